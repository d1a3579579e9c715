// A depth-ordered list of faces: circular, singly linked through the faces' own `next`, so
// filling, sorting and merging only relink faces and never allocate. The faces belong to
// their mesh; a face is in one pipeline at a time.
#pragma once

#include "engine/geometry/geometry.h"

class dvkPipeline {
 public:
  dvkPipeline() = default;
  dvkPipeline(const dvkPipeline&) = delete;
  dvkPipeline& operator=(const dvkPipeline&) = delete;

  // Forgets the faces; the cursor is left as it is.
  void empty() {
    tail = nullptr;
    count = 0;
  }
  // Appends at the end: faces stay in arrival order.
  void add(dvkFace* face) {
    if (tail == nullptr) {
      face->next = face;
    } else {
      face->next = tail->next;
      tail->next = face;
    }
    tail = face;
    ++count;
  }
  void rewind() { cursor = tail != nullptr ? tail->next : nullptr; }
  // The faces from the first to the last, then null.
  dvkFace* next() {
    dvkFace* face = cursor;
    if (face == nullptr) return nullptr;
    cursor = face->next;
    if (cursor == tail->next) cursor = nullptr;
    return face;
  }

  // Largest depth first. Equal depths keep the order the four-tape merge gives them: two
  // equal faces stay in list order, three come out reversed. A caller that knows no depth is
  // NaN passes false and saves the walk that looks for one.
  void sort(bool mayHoldNan = true);
  // Merges the sorted `from` into this sorted pipeline and empties `from`; of two equal
  // depths the face of `from` comes first.
  void merge(dvkPipeline* from);
  // The same as merging from[0], from[1], ... one after another, without walking the growing
  // list once per pipeline. May reorder the array.
  void mergeAll(dvkPipeline** from, int count);

  dvkFace* tail = nullptr;  // tail->next is the first face
  dvkFace* cursor = nullptr;
  int count = 0;

 private:
  // The four tapes step by step: the order whatever the keys, NaN included.
  void tapeSort();
  // The tapes' order when every depth is a number: keys sorted on the stack, or, for a list too
  // long for that, the chains merged in place.
  void keyedSort();
  void chainSort();
  // mergeAll through keys when every depth is a number and the faces fit on the stack; false,
  // with nothing changed, otherwise. At least two of the lists hold faces.
  bool keyedMerge(dvkPipeline** from, int count, int total);
};
