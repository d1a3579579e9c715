/*
 * Takes link records from a fixed array, using freeIndices as a stack of slot numbers: add takes
 * the entry at used and raises it, removeAll lowers it and writes the number back. Records must
 * not be deleted singly, so the destructor clears count and tail before the base destructor runs.
 */
#include "balist.h"

bsBAList::bsBAList(int32_t poolSize) { allocatePool(poolSize); }

bsBAList::~bsBAList() {
  delete[] slots;
  delete[] freeIndices;
  // Nothing left for the reference list's destructor to free: the records were the pool's.
  count = 0;
  tail = nullptr;
}

void bsBAList::allocatePool(int32_t poolSize) {
  if (poolSize < 0) poolSize = 0;
  slots = new bsAItem[poolSize];
  freeIndices = new int32_t[poolSize];
  for (int32_t i = 0; i < poolSize; ++i) {
    slots[i].index = i;
    freeIndices[i] = i;
  }
  used = 0;
  capacity = poolSize;
}

void bsBAList::add(void* element) {
  if (used >= capacity) return;
  bsAItem* slot = &slots[freeIndices[used]];
  ++used;
  slot->data = element;
  append(slot);
}

void bsBAList::removeAll() {
  while (count > 0) {
    bsAItem* record = unlinkHead();
    --used;
    freeIndices[used] = record->index;
  }
}

void bsBAList::reinit(int32_t poolSize) {
  while (count > 0) unlinkHead();
  // The unlinked slots need no return to the free stack, since allocatePool rebuilds it.
  delete[] slots;
  delete[] freeIndices;
  allocatePool(poolSize);
}
