// The circular list of references: one heap link record per entry, elements not owned.
#pragma once

#include <cstdint>

#include "engine/containers/circular.h"

class bsAItem {
 public:
  bsAItem() = default;
  explicit bsAItem(void* element) : data(element) {}

  void* data = nullptr;
  bsAItem* next = nullptr;
  int32_t index = -1;  // pool slot number; -1 for a record from the heap
};

class bsAList : public bsAItem {
 public:
  bsAList() = default;
  bsAList(const bsAList&) = delete;
  bsAList& operator=(const bsAList&) = delete;
  virtual ~bsAList();

  // Heap exhaustion here ends the program: a silently dropped entry would lose an object.
  void add(void* element);
  // Drops the first record (from the head) that refers to element; elements are never freed.
  void remove(void* element);
  void removeAll();

  bsAItem* tail = nullptr;  // tail->next is the head
  uint32_t count = 0;

 protected:
  void append(bsAItem* record);
  bsAItem* unlinkHead();
};

// Field order is list first, the reverse of bsListIterator.
class bsAListIterator {
 public:
  void attach(bsAList* attached);
  void rewind();
  void* next();

  bsAList* list = nullptr;
  bsAItem* current = nullptr;  // null at the end of a pass
};

template <class T>
class bsTAList : public bsAList {
 public:
  ~bsTAList() override = default;

  void add(T* element) { bsAList::add(element); }
  void remove(T* element) { bsAList::remove(element); }
};

template <class T>
using bsTAIteratedList = bsTIterated<bsTAList<T>, T, bsAListIterator>;
