// The pool-backed list of references: link records come from a fixed pool allocated once,
// so filling and emptying the list touches no heap. A full pool makes add a no-op.
#pragma once

#include <cstdint>

#include "engine/containers/alist.h"

class bsBAList : public bsAList {
 public:
  explicit bsBAList(int32_t poolSize);
  ~bsBAList() override;

  void add(void* element);
  void removeAll();
  // Empties the list and replaces the pool by a fresh one of the given size.
  void reinit(int32_t poolSize);
  // A pool record must go back to the pool, never to the heap.
  void remove(void* element) = delete;

  bsAItem* slots = nullptr;
  int32_t* freeIndices = nullptr;  // entries from position `used` upward are free
  int32_t used = 0;
  int32_t capacity = 0;

 private:
  void allocatePool(int32_t poolSize);
};

template <class T>
class bsTBAList : public bsBAList {
 public:
  bsTBAList() : bsBAList(8) {}
  ~bsTBAList() override = default;

  void add(T* element) { bsBAList::add(element); }
};

template <class T>
using bsTBAIteratedList = bsTIterated<bsTBAList<T>, T, bsAListIterator>;
