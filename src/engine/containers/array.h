// The growable array of owned element pointers, its cursor, and the array with a built-in cursor.
// Capacities double from 4; emptying or destroying the array deletes its elements.
#pragma once

#include <cstdint>

template <class T>
class bsTArray {
 public:
  bsTArray() { reset(4); }
  bsTArray(const bsTArray&) = delete;
  bsTArray& operator=(const bsTArray&) = delete;
  virtual ~bsTArray() { empty(); }

  void add(T* element) {
    if (count >= capacity) grow();
    items[count] = element;
    ++count;
  }

  // Deletes every element, then allocates n null slots.
  void reset(uint32_t n) {
    empty();
    if (n == 0) return;
    items = new T*[n]();
    capacity = n;
  }

  void empty() {
    if (items != nullptr) {
      for (uint32_t i = 0; i < count; ++i) delete items[i];
      delete[] items;
    }
    items = nullptr;
    capacity = 0;
    count = 0;
  }

  T** items = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;

 private:
  void grow() {
    // An emptied array has no slots to double: it starts again from 4.
    uint32_t grown = capacity > 0 ? capacity * 2 : 4;
    T** larger = new T*[grown]();
    for (uint32_t i = 0; i < capacity; ++i) larger[i] = items[i];
    delete[] items;
    items = larger;
    capacity = grown;
  }
};

template <class T>
class bsTArrayIterator {
 public:
  void attach(bsTArray<T>* attached) {
    array = attached;
    curIndex = 0;
  }

  void rewind() { curIndex = 0; }

  // Stays at the end (returning null) until rewound.
  T* next() {
    if (array == nullptr || static_cast<uint32_t>(curIndex) >= array->count) return nullptr;
    return array->items[curIndex++];
  }

  T* at(uint32_t i) const {
    if (array == nullptr || i >= array->count) return nullptr;
    return array->items[i];
  }

  int32_t curIndex = 0;
  bsTArray<T>* array = nullptr;
};

template <class T>
class bsTIteratedArray : public bsTArray<T> {
 public:
  bsTIteratedArray() { cursor.attach(this); }

  void rewind() { cursor.rewind(); }
  T* next() { return cursor.next(); }
  T* at(uint32_t i) const { return cursor.at(i); }

  bsTArrayIterator<T> cursor;
};
