/*
 * Keeps a circular singly linked list through its tail, so that appending and taking the head both
 * need no walk. An empty list has a null tail and a count of 0, and each change must keep the two
 * in step. The iterator starts at the head and ends its pass on meeting it again.
 */
#include "alist.h"

bsAList::~bsAList() { removeAll(); }

void bsAList::append(bsAItem* record) {
  if (tail == nullptr) {
    record->next = record;
  } else {
    record->next = tail->next;
    tail->next = record;
  }
  tail = record;
  ++count;
}

// Needs a non-empty list, as tail is read untested; the record passes to the caller.
bsAItem* bsAList::unlinkHead() {
  bsAItem* head = tail->next;
  if (head == tail) {
    tail = nullptr;
  } else {
    tail->next = head->next;
  }
  --count;
  return head;
}

void bsAList::add(void* element) { append(new bsAItem(element)); }

void bsAList::remove(void* element) {
  if (tail == nullptr) return;
  // Starting behind the head makes the head the first candidate. No link is null, so count must
  // end the search.
  bsAItem* before = tail;
  for (uint32_t examined = 0; examined < count; ++examined) {
    bsAItem* candidate = before->next;
    if (candidate->data == element) {
      before->next = candidate->next;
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

void bsAListIterator::rewind() {
  if (list != nullptr) current = list->tail != nullptr ? list->tail->next : nullptr;
}

void* bsAListIterator::next() {
  bsAItem* node = current;
  if (node == nullptr) return nullptr;
  current = node->next;
  // Back at the head: the pass has come full circle.
  if (list->tail == nullptr || current == list->tail->next) current = nullptr;
  return node->data;
}
