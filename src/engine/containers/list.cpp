/*
 * Links items into a circle through their own next field, entered at tail. An item has a single
 * link, so it can be in one list at a time, and it must come from new because the destructor
 * deletes it.
 */
#include "list.h"

bsItem::~bsItem() = default;

bsList::bsList(bsItem* item) {
  if (item != nullptr) {
    item->next = item;
    tail = item;
    count = 1;
  }
}

bsList::~bsList() {
  while (count > 0) {
    bsItem* head = tail->next;
    if (head == tail) {
      tail = nullptr;
    } else {
      tail->next = head->next;
    }
    --count;
    delete head;
  }
}

void bsList::add(bsItem* item) {
  if (tail == nullptr) {
    item->next = item;
  } else {
    item->next = tail->next;
    tail->next = item;
  }
  tail = item;
  ++count;
}

void bsListIterator::attach(bsList* attached) {
  list = attached;
  rewind();
}

// A cursor attached to an empty list stays null after items are added, until it is rewound.
void bsListIterator::rewind() {
  if (list != nullptr) current = list->tail != nullptr ? list->tail->next : nullptr;
}

bsItem* bsListIterator::next() {
  bsItem* node = current;
  if (node == nullptr) return nullptr;
  current = node->next;
  // Back at the head: the pass has come full circle.
  if (list->tail == nullptr || current == list->tail->next) current = nullptr;
  return node;
}
