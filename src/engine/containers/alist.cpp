/*
 * Keeps untyped pointers in a ring of records reached through the tail, whose next is the head,
 * with an iterator that walks it. The list deletes its records but not the elements they point to.
 */
#include "alist.h"

bsAList::~bsAList() { removeAll(); }

void bsAList::append(bsAItem* record) { bsAppendNode(tail, count, record); }

bsAItem* bsAList::unlinkHead() { return bsUnlinkHead(tail, count); }

void bsAList::add(void* element) { append(new bsAItem(element)); }

// Takes out the first match only, so later duplicates stay. The count ends the search, as a ring
// has no null end.
void bsAList::remove(void* element) {
  if (tail == nullptr) return;
  bsAItem* before = tail;
  for (uint32_t examined = 0; examined < count; ++examined) {
    bsAItem* candidate = before->next;
    if (candidate->data == element) {
      before->next = candidate->next;
      // A record that follows itself is the only one.
      if (candidate == before) {
        tail = nullptr;
      } else if (candidate == tail) {
        tail = before;
      }
      --count;
      delete candidate;
      return;
    }
    before = candidate;
  }
}

void bsAList::removeAll() {
  while (count > 0) delete unlinkHead();
}

void bsAListIterator::attach(bsAList* attached) {
  list = attached;
  rewind();
}

void bsAListIterator::rewind() { bsRewindCursor(current, list); }

void* bsAListIterator::next() {
  bsAItem* node = bsStepCursor(current, list);
  return node != nullptr ? node->data : nullptr;
}
