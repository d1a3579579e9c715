// The intrusive circular list: elements derive from bsItem and carry their own link.
// The list owns its items and deletes them, head first, when it goes.
#pragma once

#include <cstdint>

#include "engine/containers/circular.h"

class bsItem {
 public:
  bsItem() = default;
  bsItem(const bsItem&) = delete;
  bsItem& operator=(const bsItem&) = delete;
  virtual ~bsItem();

  bsItem* next = nullptr;
};

class bsList : public bsItem {
 public:
  // Null makes an empty list; an item makes a list of that item alone.
  explicit bsList(bsItem* item);
  ~bsList() override;

  void add(bsItem* item);

  bsItem* tail = nullptr;  // tail->next is the head
  uint32_t count = 0;
};

class bsListIterator {
 public:
  void attach(bsList* attached);
  void rewind();
  bsItem* next();

  bsItem* current = nullptr;  // null at the end of a pass
  bsList* list = nullptr;
};

template <class T>
class bsTList : public bsList {
 public:
  bsTList() : bsList(nullptr) {}
  ~bsTList() override = default;

  void add(T* item) { bsList::add(item); }
};

template <class T>
using bsTIteratedList = bsTIterated<bsTList<T>, T, bsListIterator>;
