#include "patch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

void* FindPatchSite(const void* code, const void* end, int marker, int kind) {
  if (code == nullptr || end == nullptr) return nullptr;
  auto* at = static_cast<const unsigned char*>(code);
  auto* stop = static_cast<const unsigned char*>(end);
  auto low = static_cast<unsigned char>(marker);
  if (kind == 0) {
    unsigned char b1 = static_cast<unsigned char>(marker >> 8);
    unsigned char b2 = static_cast<unsigned char>(marker >> 16);
    unsigned char b3 = static_cast<unsigned char>(marker >> 24);
    for (; stop - at >= 4; ++at) {
      if (at[0] == low && at[1] == b1 && at[2] == b2 && at[3] == b3)
        return const_cast<unsigned char*>(at);
    }
  } else if (kind == 1) {
    // C1 /4 is shl, C1 /5 shr; with a register operand (mod 11) that is E0..EF.
    for (; stop - at >= 3; ++at) {
      if (at[0] == 0xC1 && (at[1] & 0xF0) == 0xE0 && at[2] == low)
        return const_cast<unsigned char*>(at + 2);
    }
  }
  return nullptr;
}

void* FindPatchSites(SPatchRecord* table) {
  void* site = nullptr;
  for (SPatchRecord* record = table; record->code != nullptr; ++record) {
    site = FindPatchSite(record->code, record->end, record->marker, record->kind);
    record->site = site;
    if (record->out != nullptr) *record->out = site;
  }
  return site;
}

bool MakeCodeWritable(const void* begin, const void* end) {
  auto first = reinterpret_cast<std::uintptr_t>(begin);
  auto last = reinterpret_cast<std::uintptr_t>(end);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (begin == nullptr || last < first || pageSize <= 0) return false;
  auto page = static_cast<std::uintptr_t>(pageSize);
  first &= ~(page - 1);
  last = (last + page - 1) & ~(page - 1);
  return mprotect(reinterpret_cast<void*>(first), last - first,
                  PROT_READ | PROT_WRITE | PROT_EXEC) == 0;
}

#if defined(VDEMO_PATCH_BYTEWISE)
// ThreadSanitizer keeps no shadow memory for the program's code: an instrumented load or store
// there (or memcmp/memcpy, which it intercepts) faults. Only the main flow patches and runs the
// patched code, so there is no race for it to see; the bytes go one at a time through volatile
// pointers so that no optimisation turns the loops back into intercepted library calls.
[[gnu::no_sanitize_thread]] void WritePatchSite(void* site, const void* value, int size) {
  auto* to = static_cast<volatile unsigned char*>(site);
  auto* from = static_cast<const volatile unsigned char*>(value);
  int i = 0;
  while (i < size && to[i] == from[i]) ++i;
  for (; i < size; ++i) to[i] = from[i];
}
#endif

SValueData::SValueData(int markerCount, const int* markers, const char* markerKinds) {
  count = markerCount > 0 ? markerCount : 0;
  values = new (std::nothrow) int[count];
  kinds = new (std::nothrow) signed char[count];
  if (values == nullptr || kinds == nullptr) count = 0;
  for (int i = 0; i < count; ++i) {
    values[i] = markers[i];
    kinds[i] = static_cast<signed char>(markerKinds[i]);
  }
}

SValueData::~SValueData() {
  delete[] values;
  delete[] kinds;
}

SSMData::SSMData(const void* routine, const void* routineEnd, int siteCount)
    : count(siteCount > 0 ? siteCount : 0), code(routine), end(routineEnd) {
  sites = new (std::nothrow) void*[count]();
  if (sites == nullptr) count = 0;
}

SSMData::~SSMData() { delete[] sites; }

int SSMData::findSites(const SValueData& set) {
  for (int i = 0; i < set.count && i < count; ++i)
    sites[i] = FindPatchSite(code, end, set.values[i], set.kinds[i]);
  return assignSites();
}
