// The steps every kind of circular list shares (a node is the item itself or its link record):
// appending at the tail, unlinking the head, and the cursor that walks one pass from the head.
#pragma once

#include <cstdint>

template <class Node, class Count>
void bsAppendNode(Node*& tail, Count& count, Node* node) {
  if (tail == nullptr) {
    node->next = node;
  } else {
    node->next = tail->next;
    tail->next = node;
  }
  tail = node;
  ++count;
}

// Only while count is above 0; the caller deletes, frees or pools what comes back.
template <class Node>
Node* bsUnlinkHead(Node*& tail, uint32_t& count) {
  Node* head = tail->next;
  if (head == tail) {
    tail = nullptr;
  } else {
    tail->next = head->next;
  }
  --count;
  return head;
}

// With no list attached, rewinding changes nothing.
template <class Node, class List>
void bsRewindCursor(Node*& current, const List* list) {
  if (list != nullptr) current = list->tail != nullptr ? list->tail->next : nullptr;
}

template <class Node, class List>
Node* bsStepCursor(Node*& current, const List* list) {
  Node* node = current;
  if (node == nullptr) return nullptr;
  current = node->next;
  // Back at the head: the pass has come full circle.
  if (list->tail == nullptr || current == list->tail->next) current = nullptr;
  return node;
}

// A list with its own cursor, attached at construction: rewind, then next until null.
template <class List, class T, class Cursor>
class bsTIterated : public List {
 public:
  bsTIterated() { cursor.attach(this); }
  ~bsTIterated() override = default;

  void rewind() { cursor.rewind(); }
  T* next() { return static_cast<T*>(cursor.next()); }

  Cursor cursor;
};
