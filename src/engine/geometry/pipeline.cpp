#include "engine/geometry/pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace {

// One tape of the sort: a null-ended run list, walked only by its count.
struct dvkTape {
  dvkFace* head = nullptr;
  dvkFace* tail = nullptr;
  int count = 0;

  // `faces` faces already chained from first to last.
  void appendChain(dvkFace* first, dvkFace* last, int faces) {
    if (count == 0)
      head = first;
    else
      tail->next = first;
    tail = last;
    count += faces;
  }
};

// The first `faces` faces of the source to the destination's end: they are chained already, so
// only the last of them is looked for.
void moveRun(dvkTape& source, dvkTape& destination, int faces) {
  if (faces <= 0) return;
  dvkFace* first = source.head;
  dvkFace* last = first;
  for (int i = 1; i < faces; ++i) last = last->next;
  source.head = last->next;
  source.count -= faces;
  destination.appendChain(first, last, faces);
}

// One run pair of length `run` from a and b; equal depths go to a. A run ends at its quota or
// with its tape, so once one run is used up the other is only copied. While both last, the heads
// and quotas stay in registers and the tapes are settled once after the loop.
void mergeRuns(dvkTape& a, dvkTape& b, dvkTape& destination, int run) {
  const int takeA = std::min(run, a.count), takeB = std::min(run, b.count);
  int quotaA = takeA, quotaB = takeB;
  if (quotaA > 0 && quotaB > 0) {
    dvkFace* headA = a.head;
    dvkFace* headB = b.head;
    dvkFace* first = nullptr;
    dvkFace** link = &first;
    dvkFace* face;
    do {
      bool fromA = headA->depth >= headB->depth;
      face = fromA ? headA : headB;
      dvkFace* following = face->next;
      headA = fromA ? following : headA;
      headB = fromA ? headB : following;
      *link = face;
      link = &face->next;
      quotaA -= fromA;
      quotaB -= !fromA;
    } while (quotaA > 0 && quotaB > 0);
    int movedA = takeA - quotaA, movedB = takeB - quotaB;
    a.head = headA;
    a.count -= movedA;
    b.head = headB;
    b.count -= movedB;
    destination.appendChain(first, face, movedA + movedB);
  }
  moveRun(a, destination, quotaA);
  moveRun(b, destination, quotaB);
}

}  // namespace

void dvkPipeline::tapeSort() {
  dvkTape tapes[4];
  // Every face a run of one; each tape takes its faces at the front, so in reverse.
  dvkFace* face = tail->next;
  for (int k = 0; k < count; ++k) {
    dvkFace* following = face->next;
    dvkTape& tape = tapes[k % 2];
    face->next = tape.head;
    tape.head = face;
    if (tape.count == 0) tape.tail = face;
    ++tape.count;
    face = following;
  }
  int source = 0;
  for (int run = 1; tapes[source + 1].count != 0; run *= 2) {
    int target = source ^ 2;
    tapes[target] = dvkTape();
    tapes[target + 1] = dvkTape();
    dvkTape& a = tapes[source];
    dvkTape& b = tapes[source + 1];
    // The first destination never holds fewer faces than the second, so b runs dry with a;
    // both are drained all the same, so that no face can be stranded.
    for (int pair = 0; a.count != 0 || b.count != 0; ++pair)
      mergeRuns(a, b, tapes[target + pair % 2], run);
    source = target;
  }
  dvkTape& sorted = tapes[source];
  sorted.tail->next = sorted.head;
  tail = sorted.tail;
}

namespace {

// Holds a depth that no comparison orders (NaN): then only the exact steps of the tape sort give
// the order.
bool unordered(const dvkPipeline& pipeline) {
  if (pipeline.tail == nullptr) return false;
  const dvkFace* face = pipeline.tail;
  do {
    if (std::isnan(face->depth)) return true;
    face = face->next;
  } while (face != pipeline.tail);
  return false;
}

// A number's key: ascending keys are descending depths, and the two zeros, which compare equal,
// have one key.
uint32_t descendingKey(float depth) {
  uint32_t bits = std::bit_cast<uint32_t>(depth);
  if (bits == 0x80000000u) bits = 0;
  const uint32_t ascending = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
  return ~ascending;
}

// With every key a number the tapes come down to a stable sort of the order in which they first
// hold the faces, S: with n odd the list reversed, with n even the list's pairs (F0 F1) (F2 F3) ...
// in reverse order, each pair as it stands. Any stable sort of S gives the same list. The place
// in S of the list's face k:
int placeInTapeOrder(int k, int n) { return n % 2 != 0 ? n - 1 - k : n - 2 - (k & ~1) + (k & 1); }

// Sorts the n keys, each a depth's key above a place (so all distinct), and links faces[place]
// in their ascending order into a circle; gives the last face.
dvkFace* linkInKeyOrder(uint64_t* keys, uint64_t* spare, dvkFace* const* faces, int n) {
  uint64_t* sorted = keys;
  if (n <= 32) {
    for (int i = 1; i < n; ++i) {
      const uint64_t key = keys[i];
      int j = i;
      for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
  } else {
    // The keys start in the order of their low halves: passes over the four bytes of the high
    // half, each stable, finish the order.
    uint32_t counts[4][256] = {};
    for (int i = 0; i < n; ++i)
      for (int b = 0; b < 4; ++b) ++counts[b][keys[i] >> (32 + 8 * b) & 255];
    // One byte for every key: that pass would leave them where they are.
    bool pass[4];
    for (int b = 0; b < 4; ++b)
      pass[b] = counts[b][keys[0] >> (32 + 8 * b) & 255] != static_cast<uint32_t>(n);
    // The four running sums in one loop, so that none waits on its own last addition.
    uint32_t start[4] = {};
    for (int d = 0; d < 256; ++d) {
      for (int b = 0; b < 4; ++b) {
        const uint32_t here = counts[b][d];
        counts[b][d] = start[b];
        start[b] += here;
      }
    }
    uint64_t* other = spare;
    for (int b = 0; b < 4; ++b) {
      if (!pass[b]) continue;
      const int shift = 32 + 8 * b;
      uint32_t* next = counts[b];
      for (int i = 0; i < n; ++i) other[next[sorted[i] >> shift & 255]++] = sorted[i];
      std::swap(sorted, other);
    }
  }
  dvkFace* first = faces[static_cast<uint32_t>(sorted[0])];
  dvkFace* last = first;
  for (int i = 1; i < n; ++i) {
    dvkFace* following = faces[static_cast<uint32_t>(sorted[i])];
    last->next = following;
    last = following;
  }
  last->next = first;
  return last;
}

}  // namespace

void dvkPipeline::reserve(int faces) {
  if (faces <= room) return;
  std::unique_ptr<uint64_t[]> moreKeys(new (std::nothrow) uint64_t[2 * size_t(faces)]);
  std::unique_ptr<dvkFace*[]> moreFaces(new (std::nothrow) dvkFace*[faces]);
  if (moreKeys == nullptr || moreFaces == nullptr) return;
  keys = std::move(moreKeys);
  keyFaces = std::move(moreFaces);
  room = faces;
}

void dvkPipeline::sort(bool mayHoldNan) {
  if (count <= 1) return;
  if (count > room || (mayHoldNan && unordered(*this))) {
    tapeSort();
    return;
  }
  const int n = count;
  dvkFace* face = tail->next;
  for (int k = 0; k < n; ++k) {
    const int place = placeInTapeOrder(k, n);
    keyFaces[place] = face;
    keys[place] = uint64_t{descendingKey(face->depth)} << 32 | static_cast<uint32_t>(place);
    face = face->next;
  }
  tail = linkInKeyOrder(keys.get(), keys.get() + room, keyFaces.get(), n);
}

void dvkPipeline::merge(dvkPipeline* from) {
  // Into an empty list the merge only takes the other over: keys are taken once two lists meet,
  // this one's first.
  if (taken >= 0 && count != 0 && from->count != 0) {
    if ((taken < room || takeKeys(*this)) && takeKeys(*from)) {
      from->forget();
      return;
    }
    // What was taken is merged now, and this list and the rest one by one.
    releaseMerges();
  }
  if (count == 0) {
    tail = from->tail;
    count = from->count;
    from->forget();
    return;
  }
  if (from->count == 0) return;
  dvkFace* a = tail->next;
  dvkFace* b = from->tail->next;
  dvkFace* fromTail = from->tail;
  // Cut both circles open behind their tails.
  tail->next = nullptr;
  fromTail->next = nullptr;
  cursor = nullptr;
  count += from->count;
  from->forget();

  dvkFace* head = nullptr;
  dvkFace** link = &head;
  while (a != nullptr && b != nullptr) {
    dvkFace*& chosen = a->depth <= b->depth ? b : a;
    *link = chosen;
    link = &chosen->next;
    chosen = chosen->next;
  }
  if (a != nullptr) {
    *link = a;  // the old tail stays the tail
  } else {
    *link = b;
    tail = fromTail;
  }
  tail->next = head;
}

// Of two equal depths the later list's face comes first, and within one list the faces keep their
// order: the merges one by one are a stable sort of the lists one after another from the last
// merged to this one. The keys are taken from the room's end down, so that their places run in
// that order. A NaN orders nothing: then only those merges give the order.
void dvkPipeline::holdMerges() { taken = room; }

bool dvkPipeline::takeKeys(const dvkPipeline& list) {
  if (list.count > taken) return false;
  int place = taken - list.count;
  dvkFace* face = list.tail->next;
  for (int k = 0; k < list.count; ++k, ++place) {
    if (std::isnan(face->depth)) return false;
    keyFaces[place] = face;
    keys[place] = uint64_t{descendingKey(face->depth)} << 32 | static_cast<uint32_t>(place);
    face = face->next;
  }
  taken -= list.count;
  return true;
}

void dvkPipeline::releaseMerges() {
  const int held = room - taken;
  if (taken >= 0 && held > count) {
    tail = linkInKeyOrder(keys.get() + taken, keys.get() + room, keyFaces.get(), held);
    count = held;
    cursor = nullptr;  // as the merges one by one leave it once two lists meet
  }
  taken = -1;
}
