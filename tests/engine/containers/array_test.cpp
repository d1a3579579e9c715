/*
 * Checks a growable array that owns heap-allocated elements and carries its own read cursor.
 * Elements go in through add, and the values helper rewinds the cursor and drains it to read the
 * order back. Deletions show up in two counters, a live-object count shared by all tests and a
 * flag raised by a derived destructor. The live count has to return to zero before a test ends, or
 * later exact checks on it would fail.
 */
#include "engine/containers/array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Counted {
  explicit Counted(int v) : value(v) { ++alive; }
  virtual ~Counted() { --alive; }
  static int alive;
  int value;
};
int Counted::alive = 0;

// A derived element shows that deletion goes through the virtual destructor.
struct Derived : Counted {
  explicit Derived(int v, int* flag) : Counted(v), destroyed(flag) {}
  ~Derived() override { ++*destroyed; }
  int* destroyed;
};

std::vector<int> values(bsTIteratedArray<Counted>& array) {
  std::vector<int> seen;
  // Without the rewind a second call on the same array would start where the last pass stopped and
  // return nothing.
  array.rewind();
  while (Counted* c = array.next()) seen.push_back(c->value);
  return seen;
}

TEST(Array, GrowsByDoublingFromFourAndKeepsOrder) {
  bsTIteratedArray<Counted> array;
  EXPECT_EQ(array.count, 0u);
  EXPECT_EQ(array.capacity, 4u);
  for (int i = 0; i < 4; ++i) array.add(new Counted(i));
  EXPECT_EQ(array.capacity, 4u);
  array.add(new Counted(4));
  EXPECT_EQ(array.capacity, 8u);
  EXPECT_EQ(values(array), (std::vector<int>{0, 1, 2, 3, 4}));
  // Elements six to eight fill the capacity of 8, and the ninth forces the step to 16.
  for (int i = 5; i < 9; ++i) array.add(new Counted(i));
  EXPECT_EQ(array.capacity, 16u);
  EXPECT_EQ(array.count, 9u);
}

TEST(Array, ResetAndDestructionDeleteTheElements) {
  int derivedGone = 0;
  {
    bsTIteratedArray<Counted> array;
    for (int i = 0; i < 6; ++i) array.add(new Counted(i));
    array.add(new Derived(6, &derivedGone));
    // Derived also runs the Counted constructor, so six plain elements and one derived make 7.
    EXPECT_EQ(Counted::alive, 7);
    array.reset(5);
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(derivedGone, 1);
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.capacity, 5u);
    // Reset leaves a fresh block of 5 null slots, not the old pointers.
    for (uint32_t i = 0; i < array.capacity; ++i) EXPECT_EQ(array.items[i], nullptr);
    array.add(new Derived(1, &derivedGone));
    array.add(new Counted(2));
  }
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(derivedGone, 2);
}

TEST(Array, CursorStaysAtTheEndUntilRewound) {
  bsTIteratedArray<Counted> array;
  EXPECT_EQ(array.next(), nullptr);
  array.add(new Counted(1));
  array.add(new Counted(2));
  array.rewind();
  EXPECT_EQ(array.next()->value, 1);
  EXPECT_EQ(array.next()->value, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(array.next(), nullptr);
  // The index stops at the count, 2, however often next is called past the end.
  EXPECT_EQ(array.cursor.curIndex, 2);
  array.rewind();
  EXPECT_EQ(array.next()->value, 1);
}

TEST(Array, AtIsNullOutsideTheElements) {
  bsTIteratedArray<Counted> array;
  array.add(new Counted(10));
  array.add(new Counted(11));
  struct {
    // Indices 2 and 3 lie inside the capacity of 4 but beyond the count of 2, so the bound is the
    // count. The cast gives the largest uint32_t.
    uint32_t index;
    int expected;  // -1: null
  } cases[] = {{0, 10}, {1, 11}, {2, -1}, {3, -1}, {static_cast<uint32_t>(-1), -1}};
  for (auto c : cases) {
    Counted* got = array.at(c.index);
    if (c.expected < 0) {
      EXPECT_EQ(got, nullptr) << c.index;
    } else {
      ASSERT_NE(got, nullptr) << c.index;
      EXPECT_EQ(got->value, c.expected) << c.index;
    }
  }
  bsTArrayIterator<Counted> detached;
  EXPECT_EQ(detached.next(), nullptr);
  EXPECT_EQ(detached.at(0), nullptr);
}

TEST(Array, AddAfterEmptyGrowsAgain) {
  for (uint32_t emptied : {0u, 1u}) {
    bsTIteratedArray<Counted> array;
    if (emptied == 0) {
      array.empty();
    } else {
      array.reset(0);
    }
    EXPECT_EQ(array.capacity, 0u);
    EXPECT_EQ(array.items, nullptr);
    for (int i = 0; i < 6; ++i) array.add(new Counted(i));
    // Doubling a capacity of 0 would stay at 0, so growth needs another way to start; only room
    // for six is required, not an exact size.
    EXPECT_GE(array.capacity, 6u);
    EXPECT_EQ(values(array), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  }
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
