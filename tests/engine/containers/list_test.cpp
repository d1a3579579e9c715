/*
 * Checks three circular lists that share one add, rewind and next protocol but differ in
 * ownership. The intrusive list links the elements themselves and deletes them, the reference list
 * wraps each pointer in a record, and the pooled list takes its records from a fixed set of slots.
 * Each list keeps a tail whose next is the head, so appending and wrapping need no separate head
 * pointer. Elements log their id when destroyed, which makes ownership and deletion order
 * observable.
 */
#include "engine/containers/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/containers/alist.h"
#include "engine/containers/balist.h"

namespace {

// Records its id in `deleted` when it goes, so ownership and deletion order are visible.
struct Tagged : bsItem {
  Tagged(int tag, std::vector<int>* log) : id(tag), deleted(log) {}
  ~Tagged() override {
    if (deleted != nullptr) deleted->push_back(id);
  }
  int id;
  // May be null for elements whose deletion is not followed; otherwise the vector must outlive the
  // element, since the destructor writes to it.
  std::vector<int>* deleted;
};

// Works for all three list kinds because they share rewind and a next that returns null at the end
// of a pass. It moves the list's own cursor, leaving it finished.
template <class List>
std::vector<int> ids(List& list) {
  std::vector<int> seen;
  list.rewind();
  while (Tagged* t = list.next()) seen.push_back(t->id);
  return seen;
}

TEST(Lists, NewListsIterateToNothing) {
  bsTIteratedList<Tagged> owning;
  bsTAIteratedList<Tagged> references;
  bsTBAIteratedList<Tagged> pooled;
  EXPECT_EQ(owning.next(), nullptr);
  owning.rewind();
  EXPECT_EQ(owning.next(), nullptr);
  references.rewind();
  EXPECT_EQ(references.next(), nullptr);
  pooled.rewind();
  EXPECT_EQ(pooled.next(), nullptr);
  EXPECT_EQ(owning.tail, nullptr);
  EXPECT_EQ(references.count, 0u);
  EXPECT_EQ(pooled.capacity, 8);
}

TEST(Lists, AllKindsIterateInInsertionOrderOnceAPass) {
  std::vector<Tagged*> elements;
  for (int i = 0; i < 5; ++i) elements.push_back(new Tagged(i, nullptr));
  bsTAIteratedList<Tagged> references;
  bsTBAIteratedList<Tagged> pooled;
  {
    // The owning list sits in an inner block, so it deletes the elements while the other two still
    // hold pointers to them. Destroying those two afterwards must therefore not touch the
    // elements.
    bsTIteratedList<Tagged> owning;
    for (Tagged* e : elements) {
      references.add(e);
      pooled.add(e);
    }
    for (Tagged* e : elements) owning.add(e);
    std::vector<int> expected{0, 1, 2, 3, 4};
    EXPECT_EQ(ids(owning), expected);
    EXPECT_EQ(ids(references), expected);
    EXPECT_EQ(ids(pooled), expected);
    // Circular: the tail links to the head.
    EXPECT_EQ(owning.tail->next, elements[0]);
    EXPECT_EQ(references.tail->next->data, elements[0]);
    EXPECT_EQ(owning.count, 5u);
    // A finished pass stays finished until rewound.
    EXPECT_EQ(owning.next(), nullptr);
    EXPECT_EQ(references.next(), nullptr);
    EXPECT_EQ(ids(owning), expected);
  }
}

TEST(Lists, ASingleElementLinksToItself) {
  std::vector<int> deleted;
  auto* only = new Tagged(7, &deleted);
  bsList list(only);
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.tail, only);
  // With one element the tail is also the head, so its link points back to itself. The cursor has
  // to recognise the wrap, or it would return the same element forever.
  EXPECT_EQ(only->next, only);
  bsListIterator cursor;
  cursor.attach(&list);
  EXPECT_EQ(cursor.next(), only);
  EXPECT_EQ(cursor.next(), nullptr);

  // A stack object can go into a reference list because that list never deletes what it points to.
  Tagged other(8, nullptr);
  bsTAIteratedList<Tagged> references;
  references.add(&other);
  EXPECT_EQ(references.tail->next, references.tail);
  references.rewind();
  EXPECT_EQ(references.next(), &other);
  EXPECT_EQ(references.next(), nullptr);
}

TEST(Lists, ACursorWithoutAListIgnoresRewind) {
  Tagged item(1, nullptr);
  bsListIterator plain;
  // The position is set by hand with no list attached; rewind has no tail to start from and leaves
  // it alone.
  plain.current = &item;
  plain.rewind();
  EXPECT_EQ(plain.current, &item);
  EXPECT_EQ(plain.list, nullptr);
  bsAItem record(&item);
  bsAListIterator references;
  references.current = &record;
  references.rewind();
  EXPECT_EQ(references.current, &record);
}

TEST(Lists, OnlyTheIntrusiveListOwnsItsElementsAndDeletesThemHeadFirst) {
  std::vector<int> deleted;
  std::vector<Tagged*> kept;
  for (int i = 0; i < 3; ++i) kept.push_back(new Tagged(10 + i, &deleted));
  {
    bsTAIteratedList<Tagged> references;
    bsTBAIteratedList<Tagged> pooled;
    for (Tagged* e : kept) {
      references.add(e);
      pooled.add(e);
    }
    references.removeAll();
    EXPECT_EQ(references.count, 0u);
    EXPECT_EQ(references.tail, nullptr);
  }
  EXPECT_TRUE(deleted.empty());
  {
    bsTList<Tagged> owning;
    // The same elements join the intrusive list only after the other lists are gone. The log is
    // still empty at that point, so the three ids recorded later come from this list alone.
    for (Tagged* e : kept) owning.add(e);
  }
  EXPECT_EQ(deleted, (std::vector<int>{10, 11, 12}));
}

TEST(Lists, RemoveUnlinksTheFirstMatchAndKeepsTailAndCount) {
  struct Case {
    const char* name;
    std::vector<int> contents;  // indices into the element pool; repeats allowed
    // Also an index into the pool; 3 is never in the contents, which makes it the absent case.
    int removed;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"head", {0, 1, 2}, 0, {1, 2}},
      {"middle", {0, 1, 2}, 1, {0, 2}},
      {"tail", {0, 1, 2}, 2, {0, 1}},
      {"only", {0}, 0, {}},
      {"absent", {0, 1}, 3, {0, 1}},
      {"empty", {}, 0, {}},
      {"first of a repeat", {1, 0, 1}, 1, {0, 1}},
  };
  Tagged pool[4] = {{0, nullptr}, {1, nullptr}, {2, nullptr}, {3, nullptr}};
  for (const Case& c : cases) {
    bsTAIteratedList<Tagged> list;
    for (int i : c.contents) list.add(&pool[i]);
    // Only the first match goes: contents 1, 0, 1 with 1 removed leave 0, 1, not just 0. Removing
    // the tail must move the tail back to its predecessor, and removing the only element must
    // clear it.
    list.remove(&pool[c.removed]);
    EXPECT_EQ(ids(list), c.expected) << c.name;
    EXPECT_EQ(list.count, c.expected.size()) << c.name;
    if (c.expected.empty()) {
      EXPECT_EQ(list.tail, nullptr) << c.name;
    } else {
      EXPECT_EQ(list.tail->data, &pool[c.expected.back()]) << c.name;
      EXPECT_EQ(list.tail->next->data, &pool[c.expected.front()]) << c.name;
    }
    // The list still appends correctly after the removal.
    list.add(&pool[3]);
    EXPECT_EQ(list.tail->data, &pool[3]) << c.name;
    EXPECT_EQ(list.count, c.expected.size() + 1) << c.name;
  }
}

TEST(Lists, AFullPoolDropsAddsAndRemoveAllFreesEverySlot) {
  Tagged pool[10] = {{0, nullptr}, {1, nullptr}, {2, nullptr}, {3, nullptr}, {4, nullptr},
                     {5, nullptr}, {6, nullptr}, {7, nullptr}, {8, nullptr}, {9, nullptr}};
  bsTBAIteratedList<Tagged> list;
  // Ten adds meet eight slots, so the last two are dropped silently and count and used both stay
  // at 8.
  for (Tagged& t : pool) list.add(&t);
  EXPECT_EQ(list.count, 8u);
  EXPECT_EQ(list.used, 8);
  EXPECT_EQ(ids(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

  // Each pass needs all eight slots back. A slot lost by removeAll would make a later refill come
  // up short, and the reversed order shows that old links do not survive.
  for (int pass = 0; pass < 3; ++pass) {
    list.removeAll();
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.used, 0);
    EXPECT_EQ(list.tail, nullptr);
    for (int i = 7; i >= 0; --i) list.add(&pool[i]);
    EXPECT_EQ(ids(list), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0})) << pass;
  }
  // Every slot is handed out exactly once.
  std::vector<bool> taken(8);
  // The first used entries of freeIndices are the slots handed out. A slot given out twice would
  // leave another one false in taken.
  for (int i = 0; i < list.used; ++i) taken[list.freeIndices[i]] = true;
  EXPECT_EQ(taken, std::vector<bool>(8, true));
}

TEST(Lists, ReinitEmptiesTheListAndResizesThePool) {
  Tagged pool[3] = {{0, nullptr}, {1, nullptr}, {2, nullptr}};
  bsTBAIteratedList<Tagged> list;
  list.add(&pool[0]);
  list.reinit(2);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.capacity, 2);
  EXPECT_EQ(list.used, 0);
  // The pool now has two slots, so the third add is dropped.
  for (Tagged& t : pool) list.add(&t);
  EXPECT_EQ(ids(list), (std::vector<int>{0, 1}));
  EXPECT_EQ(list.slots[1].index, 1);

  // A pool of zero slots is valid: the add is refused and iteration ends at once.
  list.reinit(0);
  list.add(&pool[0]);
  EXPECT_EQ(list.count, 0u);
  list.rewind();
  EXPECT_EQ(list.next(), nullptr);
}

}  // namespace
