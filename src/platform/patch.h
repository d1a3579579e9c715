// Patch sites of self-modifying routines. A routine carries per-call values as immediates in its
// own machine code; in the source each is a placeholder (the marker). The sites are located once
// at start-up; the routine's owner writes the real values there before the routine runs.
//
// Kinds of site:
//   0  the marker's 4 bytes, least significant first, at any byte offset; the site is their
//      address (a 32-bit immediate, or the low half of a 64-bit one that receives an address)
//   1  C1 E0..EF followed by the marker's low byte (shl/shr of a 32-bit register by an immediate);
//      the site is the count byte
//
// Every search is bounded by the routine's end (one past its last byte): a marker missing from
// its routine gives a null site instead of a walk into whatever code follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// One entry of a patch table; a table ends with an entry whose code is null.
struct SPatchRecord {
  int marker;
  signed char kind;
  const void* code;  // first byte of the routine
  const void* end;   // one past its last byte
  void** out;        // receives the site as well, unless null
  void* site;
};

// The first site of the marker in [code, end), or null when there is none or the kind is neither
// 0 nor 1.
void* FindPatchSite(const void* code, const void* end, int marker, int kind);
// Locates the site of every record up to the terminating one; the last site found.
void* FindPatchSites(SPatchRecord* table);

// Makes the whole pages holding [begin, end) readable, writable and executable. Done once at
// start-up: changing permissions around each patch would cost far more than the patch.
bool MakeCodeWritable(const void* begin, const void* end);

// Writes size bytes of value to a site; a site that already holds them is left alone (a store into
// code makes the processor throw away what it has fetched, even when the bytes stay the same).
// Under ThreadSanitizer it is out of line and goes byte by byte (patch.cpp says why).
#if defined(__SANITIZE_THREAD__)
#define VDEMO_PATCH_BYTEWISE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VDEMO_PATCH_BYTEWISE 1
#endif
#endif
#if defined(VDEMO_PATCH_BYTEWISE)
void WritePatchSite(void* site, const void* value, int size);
#else
namespace patch_detail {
template <class Word>
inline void writeWord(void* site, const void* value) {
  Word old, word;
  std::memcpy(&old, site, sizeof old);
  std::memcpy(&word, value, sizeof word);
  if (old != word) std::memcpy(site, &word, sizeof word);
}
}  // namespace patch_detail

// Inline, so that the size its callers pass as a constant picks one compare and one store.
inline void WritePatchSite(void* site, const void* value, int size) {
  switch (size) {
    case 1:
      return patch_detail::writeWord<std::uint8_t>(site, value);
    case 2:
      return patch_detail::writeWord<std::uint16_t>(site, value);
    case 4:
      return patch_detail::writeWord<std::uint32_t>(site, value);
    case 8:
      return patch_detail::writeWord<std::uint64_t>(site, value);
    default:
      if (size > 0 && std::memcmp(site, value, static_cast<std::size_t>(size)) != 0)
        std::memcpy(site, value, static_cast<std::size_t>(size));
  }
}
#endif

// The markers of one patch set, with the kind of each.
class SValueData {
 public:
  SValueData(int count, const int* markers, const char* kinds);
  SValueData(const SValueData&) = delete;
  SValueData& operator=(const SValueData&) = delete;
  ~SValueData();

  int count;
  int* values;
  signed char* kinds;
};

// The located sites of one routine, in the order of the markers of the set they were found for.
// A derived class copies them into members named for what they receive.
class SSMData {
 public:
  SSMData(const void* code, const void* end, int count);
  SSMData(const SSMData&) = delete;
  SSMData& operator=(const SSMData&) = delete;

  // Markers beyond this object's count are not looked for. The result is assignSites'.
  int findSites(const SValueData& set);
  virtual int assignSites() = 0;

  int count;
  const void* code;
  const void* end;
  void** sites;

 protected:
  // Not virtual: the sets live as static objects of their derived type and are never deleted
  // through this base.
  ~SSMData();
};
