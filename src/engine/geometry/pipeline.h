// A depth-ordered list of faces: circular, singly linked through the faces' own `next`, so
// filling, sorting and merging only relink faces and never allocate. The faces belong to
// their mesh; a face is in one pipeline at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/containers/circular.h"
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
  void add(dvkFace* face) { bsAppendNode(tail, count, face); }
  void rewind() { bsRewindCursor(cursor, this); }
  // The faces from the first to the last, then null.
  dvkFace* next() { return bsStepCursor(cursor, this); }

  // Room for the keys of `faces` faces, so that sorting and the held merges never allocate in a
  // frame. It never shrinks, and stays as it was when memory runs out: a list longer than the
  // room takes the tape sort and the merges one by one, which give the same order.
  void reserve(int faces);

  // Largest depth first. Equal depths keep the order the four-tape merge gives them: two
  // equal faces stay in list order, three come out reversed. A caller that knows no depth is
  // NaN passes false and saves the walk that looks for one.
  void sort(bool mayHoldNan = true);
  // Merges the sorted `from` into this sorted pipeline and empties `from`; of two equal
  // depths the face of `from` comes first. While merges are held it only takes the keys of
  // `from`'s faces.
  void merge(dvkPipeline* from);
  // The merges from holdMerges to releaseMerges are made together at the release, in the order
  // of the merges one by one, without walking the growing list once per merge. In between only
  // merge may be called.
  void holdMerges();
  void releaseMerges();

  dvkFace* tail = nullptr;  // tail->next is the first face
  dvkFace* cursor = nullptr;
  int count = 0;

 private:
  // Empty, with no cursor: what a merge leaves of the list it takes.
  void forget() {
    empty();
    cursor = nullptr;
  }
  // The four tapes step by step: the order whatever the keys, NaN included.
  void tapeSort();
  // The keys of `list`'s faces below those taken so far; false, with none taken, when a depth is
  // NaN or they do not fit.
  bool takeKeys(const dvkPipeline& list);

  std::unique_ptr<uint64_t[]> keys;  // 2 x room: the keys, then the radix passes' spare
  std::unique_ptr<dvkFace*[]> keyFaces;
  int room = 0;
  // While merges are held, the first key taken (they fill the room from its end); -1 otherwise.
  int taken = -1;
};
