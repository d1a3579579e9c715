/*
 * Applies the shared circular-list steps to items that are their own link nodes.
 */
#include "list.h"

bsItem::~bsItem() = default;

bsList::bsList(bsItem* item) {
  if (item != nullptr) bsAppendNode(tail, count, item);
}

// The count guards each unlink, which reads through tail, null once empty.
bsList::~bsList() {
  while (count > 0) delete bsUnlinkHead(tail, count);
}

void bsList::add(bsItem* item) { bsAppendNode(tail, count, item); }

void bsListIterator::attach(bsList* attached) {
  list = attached;
  rewind();
}

void bsListIterator::rewind() { bsRewindCursor(current, list); }

bsItem* bsListIterator::next() { return bsStepCursor(current, list); }
