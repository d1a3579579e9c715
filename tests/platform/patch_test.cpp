/*
 * Runs the patch search and the patch writer over small hand-assembled x86 byte arrays, where the
 * right answer is a known offset. Kind 0 looks for the four bytes of a marker, kind 1 for the
 * count byte of a shift instruction. The same search is then driven by a table of records and by a
 * marker set that fills the sites of an SSMData object. The last tests write into sites and change
 * the protection of mapped pages.
 */
#include "platform/patch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

using Code = std::vector<unsigned char>;

void* find(const Code& code, int marker, int kind) {
  return FindPatchSite(code.data(), code.data() + code.size(), marker, kind);
}

const void* at(const Code& code, int offset) { return code.data() + offset; }

TEST(FindPatchSite, KindZeroFindsTheMarkerAtAnyOffsetFirstMatchFirst) {
  // lea 0x12345670(%rax), %eax; movabs $0x12345670, %r8: the displacement comes first.
  Code code = {0x8D, 0x80, 0x70, 0x56, 0x34, 0x12, 0x49, 0xB8, 0x70, 0x56, 0x34, 0x12, 0, 0, 0, 0};
  // The marker is stored low byte first, as 70 56 34 12, and occurs at offsets 2 and 8; the lower
  // one wins.
  EXPECT_EQ(find(code, 0x12345670, 0), at(code, 2));
  Code movabsOnly(code.begin() + 6, code.end());
  EXPECT_EQ(find(movabsOnly, 0x12345670, 0), at(movabsOnly, 2));
  EXPECT_EQ(find(code, 0x12345671, 0), nullptr);
}

TEST(FindPatchSite, SearchStopsAtTheRoutinesEnd) {
  Code code = {0x90, 0x70, 0x56, 0x34, 0x12, 0xC1, 0xE0, 0x30};
  // The marker fills offsets 1 to 4, so an end of 4 cuts off its last byte and 5 is the first end
  // that admits it. The shift at offsets 5 to 7 likewise needs an end of 8.
  EXPECT_EQ(FindPatchSite(code.data(), code.data() + 4, 0x12345670, 0), nullptr);
  EXPECT_EQ(FindPatchSite(code.data(), code.data() + 5, 0x12345670, 0), at(code, 1));
  EXPECT_EQ(FindPatchSite(code.data(), code.data() + 7, 0x30, 1), nullptr);
  EXPECT_EQ(FindPatchSite(code.data(), code.data() + 8, 0x30, 1), at(code, 7));
  EXPECT_EQ(FindPatchSite(nullptr, code.data() + 8, 0x30, 1), nullptr);
}

TEST(FindPatchSite, KindOneFindsOnlyARegisterShiftWithTheCount) {
  // After the opcode C1 the next byte selects the operation and the register: E0 to E7 is shl, E8
  // to EF is shr, and D0 falls outside both.
  Code code = {
      0xC1, 0xD0, 0x30,  // rcl $0x30, %eax: not a shl or shr
      0xC1, 0xE0, 0x31,  // shl by another count
      0x30, 0x30,        // the count byte alone
      0xC1, 0xEA, 0x30,  // shr $0x30, %edx
      0xC1, 0xE1, 0x30,  // a later match
  };
  // The site is the count byte, not the start of the instruction: the shr begins at 8, so its
  // count is at 10.
  EXPECT_EQ(find(code, 0x30, 1), at(code, 10));
  EXPECT_EQ(find(code, 0x31, 1), at(code, 5));
  // Only the low byte of the marker counts.
  EXPECT_EQ(find(code, 0x12345631, 1), at(code, 5));
  EXPECT_EQ(find(code, 0x32, 1), nullptr);
}

TEST(FindPatchSite, OtherKindsFindNothing) {
  // Holds both a marker and a shift by the marker's low byte, 0x70, so treating another kind as 0
  // or 1 would return a site here.
  Code code = {0x70, 0x56, 0x34, 0x12, 0xC1, 0xE0, 0x70};
  for (int kind : {-1, 2, 127}) EXPECT_EQ(find(code, 0x12345670, kind), nullptr) << kind;
}

TEST(FindPatchSites, FillsSitesAndOutPointersUpToTheNullRecord) {
  Code code = {0x70, 0x56, 0x34, 0x12, 0xC1, 0xE8, 0x31, 0x71, 0x56, 0x34, 0x12};
  const void* end = code.data() + code.size();
  void* first = nullptr;
  void* third = nullptr;
  // A non-null address outside the code, so a record that was skipped can be told from one that
  // was searched and got nullptr.
  void* unset = &first;
  SPatchRecord table[] = {
      {0x12345670, 0, code.data(), end, &first, nullptr},
      {0x31, 1, code.data(), end, nullptr, nullptr},
      {0x12345671, 0, code.data(), end, &third, nullptr},
      {0x12345672, 5, code.data(), end, nullptr, unset},
      {0, 0, nullptr, nullptr, nullptr, unset},
      {0x12345670, 0, code.data(), end, &third, unset},
  };
  // The result is the site of the last record before the null one. Record 3 has kind 5, so its
  // site and the result are both null, although records 0 to 2 were found.
  EXPECT_EQ(FindPatchSites(table), nullptr);  // the last record's kind is unknown
  EXPECT_EQ(table[0].site, at(code, 0));
  EXPECT_EQ(first, at(code, 0));
  EXPECT_EQ(table[1].site, at(code, 6));
  EXPECT_EQ(table[2].site, at(code, 7));
  EXPECT_EQ(third, at(code, 7));
  EXPECT_EQ(table[3].site, nullptr);
  EXPECT_EQ(table[4].site, unset);
  EXPECT_EQ(table[5].site, unset);

  // A null code pointer ends the table even when the marker is not zero. Record 2 is now the last
  // one, and its site at offset 7 becomes the result.
  table[3].code = nullptr;
  EXPECT_EQ(FindPatchSites(table), at(code, 7));
}

TEST(FindPatchSites, ATableStartingWithTheNullRecordLocatesNothing) {
  Code code = {0x70, 0x56, 0x34, 0x12};
  void* out = nullptr;
  // The second record would match at offset 0 if it were reached, so the null results show that
  // the walk stopped before it.
  SPatchRecord table[] = {
      {0, 0, nullptr, nullptr, nullptr, nullptr},
      {0x12345670, 0, code.data(), code.data() + 4, &out, nullptr},
  };
  EXPECT_EQ(FindPatchSites(table), nullptr);
  EXPECT_EQ(table[1].site, nullptr);
  EXPECT_EQ(out, nullptr);
}

// Eight sites of a span filler's shape: five 32-bit immediates and three shift counts.
class SEightSites : public SSMData {
 public:
  SEightSites(const void* code, const void* end) : SSMData(code, end, 8) {}
  // Copies the sites at the moment of the call, so a site filled only afterwards would show up as
  // a wrong entry in seen. The 42 lets the test see that findSites passes this result on.
  int assignSites() override {
    for (int i = 0; i < count; ++i) seen.push_back(sites[i]);
    return 42;
  }
  std::vector<void*> seen;
};

TEST(SSMData, FindSitesFillsEverySiteInMarkerOrderBeforeAssigning) {
  Code code = {
      0x90, 0x70, 0x56, 0x34, 0x12, 0xC1, 0xE0, 0x30, 0x60, 0x56, 0x34, 0x12, 0xC1, 0xE8, 0x31,
      0x61, 0x56, 0x34, 0x12, 0x72, 0x56, 0x34, 0x12, 0xC1, 0xE3, 0x33, 0x73, 0x56, 0x34, 0x12,
  };
  // The markers are deliberately out of code order. sites[0] belongs to 0x12345673 at offset 26
  // and sites[4] to the shift by 0x33 at offset 25, so filling by position in the code would fail.
  const int markers[8] = {0x12345673, 0x30,       0x12345670, 0x12345661,
                          0x33,       0x12345660, 0x31,       0x12345672};
  const char kinds[8] = {0, 1, 0, 0, 1, 0, 1, 0};
  SValueData set(8, markers, kinds);
  EXPECT_EQ(set.count, 8);
  EXPECT_EQ(set.kinds[4], 1);
  SEightSites sites(code.data(), code.data() + code.size());
  EXPECT_EQ(sites.findSites(set), 42);
  std::vector<void*> expected;
  for (int offset : {26, 7, 1, 15, 25, 8, 14, 19}) expected.push_back(code.data() + offset);
  EXPECT_EQ(sites.seen, expected);
}

TEST(SSMData, ASetLargerThanTheSitesFillsOnlyTheSites) {
  Code code = {0x70, 0x56, 0x34, 0x12, 0x71, 0x56, 0x34, 0x12};
  const int markers[2] = {0x12345671, 0x12345670};
  const char kinds[2] = {0, 0};
  SValueData set(2, markers, kinds);
  // Has room for one site while the set lists two markers. Only the first marker, found at offset
  // 4, may be stored; a loop over the set's own count would run past the site array.
  struct SOneSite : SSMData {
    using SSMData::SSMData;
    int assignSites() override { return 0; }
  } one(code.data(), code.data() + code.size(), 1);
  EXPECT_EQ(one.findSites(set), 0);
  EXPECT_EQ(one.sites[0], code.data() + 4);
}

TEST(WritePatchSite, WritesExactlyTheValuesBytes) {
  struct Case {
    int offset, size;
    Code after;
  } cases[] = {
      {1, 1, {0xAA, 0x11, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {2, 4, {0xAA, 0xAA, 0x11, 0x22, 0x33, 0x44, 0xAA, 0xAA, 0xAA, 0xAA}},
      {1, 8, {0xAA, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xAA}},
      {3, 2, {0xAA, 0xAA, 0xAA, 0x11, 0x22, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {4, 3, {0xAA, 0xAA, 0xAA, 0xAA, 0x11, 0x22, 0x33, 0xAA, 0xAA, 0xAA}},
      // Bytes that already hold the value: the rest still change.
      {0, 4, {0xAA, 0x22, 0x33, 0x44, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
  };
  const unsigned char value[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  const unsigned char startsAlike[4] = {0xAA, 0x22, 0x33, 0x44};
  for (const Case& c : cases) {
    Code code(10, 0xAA);
    // Offset 0 marks the case whose first value byte equals the 0xAA filler. A writer that
    // compared only that byte would wrongly leave the other three unwritten.
    WritePatchSite(code.data() + c.offset, c.offset == 0 ? startsAlike : value, c.size);
    EXPECT_EQ(code, c.after) << c.offset << " " << c.size;
  }
}

// A site that already holds the value is not stored to: on a read-only page a store would fault.
TEST(WritePatchSite, LeavesASiteThatHoldsTheValueAlone) {
  long page = sysconf(_SC_PAGESIZE);
  void* mapping = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(mapping);
  const unsigned char value[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::memcpy(bytes + 3, value, sizeof value);
  ASSERT_EQ(mprotect(mapping, page, PROT_READ), 0);
  // Each size takes a prefix of the same eight bytes, so the site already matches every time.
  for (int size : {1, 2, 4, 8, 3}) WritePatchSite(bytes + 3, value, size);
  EXPECT_EQ(std::memcmp(bytes + 3, value, sizeof value), 0);
  munmap(mapping, page);
}

TEST(MakeCodeWritable, OpensTheWholePagesOfTheRange) {
  long page = sysconf(_SC_PAGESIZE);
  void* mapping =
      mmap(nullptr, 2 * page, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(mapping);
  // A range straddling the page boundary opens both pages.
  ASSERT_TRUE(MakeCodeWritable(bytes + page - 3, bytes + page + 5));
  bytes[0] = 1;
  bytes[2 * page - 1] = 2;
  EXPECT_EQ(bytes[0] + bytes[2 * page - 1], 3);
  // An end before the start is refused.
  EXPECT_FALSE(MakeCodeWritable(bytes + 8, bytes + 4));
  munmap(mapping, 2 * page);
}

}  // namespace
