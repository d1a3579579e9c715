/*
 * Checks an emulated VBE 2 graphics card through the interrupt a program would use. The fixture's
 * tests install a card, fill the registers, raise INT 10h, then look at AX, at the bytes written
 * to a DOS memory block and at the card's own status. Because each interrupt goes through one
 * register set, a result has to be read before the next one is raised. The protected mode test
 * goes further and runs a routine out of the table the card hands over. The last two tests need no
 * DOS block and look at the default card and at the environment variables that change it.
 */
#include "pc/vbecard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/conventional.h"
#include "pc/dpmi.h"
#include "pc/monitor.h"

namespace {

// Little-endian and read bytewise, so that fields at any offset work: the bytes 61 01 give 0x161.
unsigned word(const unsigned char* at) { return at[0] | at[1] << 8; }
unsigned dword(const unsigned char* at) { return word(at) | word(at + 2) << 16; }

class VbeCard : public ::testing::Test {
 protected:
  // The headless monitor needs no display. DPMI counts DOS memory in paragraphs of 16 bytes, so 64
  // of them are 1024 bytes, enough for the 512 that the controller information test fills.
  void SetUp() override {
    pc::monitorConfigure({pc::MonitorBackend::headless, {}, "."});
    ASSERT_EQ(pc::dpmiAllocateDosMemory(64, &block_), 0);
  }
  void TearDown() override { pc::dpmiFreeDosMemory(block_.selector); }

  // A failed assertion here leaves only this helper; the calling test goes on with whatever card
  // was there before.
  void install(std::vector<pc::VbeModeSpec> modes, std::uint32_t memory = 4u << 20,
               pc::VbePMInterface pm = pc::VbePMInterface::ports) {
    ASSERT_TRUE(pc::vbeInstallCard({memory, std::move(modes), pm}));
  }

  // INT 10h with ES:DI at the DOS block; returns AX.
  unsigned call(unsigned ax, unsigned bx = 0, unsigned cx = 0, unsigned dx = 0) {
    // Starting from zero keeps the results of an earlier call out of this one, and makes DI 0, the
    // start of the block. Output registers stay in registers_ for the test to read.
    registers_ = {};
    registers_.eax = ax;
    registers_.ebx = bx;
    registers_.ecx = cx;
    registers_.edx = dx;
    registers_.es = block_.segment;
    // EXPECT and not ASSERT, as the latter can only be used in a function returning void.
    EXPECT_EQ(pc::dpmiSimulateRealModeInterrupt(0x10, &registers_), 0);
    // In a VBE answer AL is 4F when the function is supported and AH is 0 for success or 1 for
    // failure: 0x004F is success, 0x014F a refusal.
    return registers_.eax & 0xFFFF;
  }

  unsigned char* block() { return pc::realModePointer(block_.segment, 0); }
  // Follows a real mode far pointer stored in memory, offset in the first word and segment in the
  // second.
  unsigned char* farPointer(const unsigned char* at) {
    return pc::realModePointer(word(at + 2), word(at));
  }

  pc::DosMemoryBlock block_{};
  pc::RealModeRegisters registers_{};
};

TEST_F(VbeCard, ControllerInformationIsAVbe2BlockWithTheModeListAndMemory) {
  install({pc::vbeMode(0x161, 320, 240, 16), pc::vbeMode(0x163, 320, 240, 32),
           pc::vbeMode(0x101, 640, 480, 8)},
          2u << 20);
  // The filler shows which bytes the card writes. The signature has to go in after it, as it is
  // what asks for the larger VBE 2 block.
  std::memset(block(), 0xEE, 512);
  std::memcpy(block(), "VBE2", 4);
  ASSERT_EQ(call(0x4F00), 0x004Fu);
  EXPECT_EQ(std::memcmp(block(), "VESA", 4), 0);
  EXPECT_EQ(word(block() + 4), 0x0200u);
  // 2 MB / 64 KB = 32.
  EXPECT_EQ(word(block() + 18), 32u);  // 64 KB units
  EXPECT_STRNE(reinterpret_cast<char*>(farPointer(block() + 6)), "");
  // The list keeps the order in which the modes were installed, not numeric order, and 0xFFFF ends
  // it.
  const unsigned char* modes = farPointer(block() + 14);
  EXPECT_EQ(word(modes), 0x161u);
  EXPECT_EQ(word(modes + 2), 0x163u);
  EXPECT_EQ(word(modes + 4), 0x101u);
  EXPECT_EQ(word(modes + 6), 0xFFFFu);
  EXPECT_EQ(block()[300], 0);

  // Without "VBE2" only the VBE 1.x part of the block is written.
  std::memset(block(), 0xEE, 512);
  // The refill has wiped the signature. Byte 300 lies beyond the first 256 bytes, so it must still
  // hold the filler.
  ASSERT_EQ(call(0x4F00), 0x004Fu);
  EXPECT_EQ(std::memcmp(block(), "VESA", 4), 0);
  EXPECT_EQ(block()[300], 0xEE);
}

// A mode and what the card should report for it. Each colour pair is the field's size in bits,
// then its lowest bit; pitch is in bytes per scan line, so 320 pixels of 24 bits give 960.
struct ModeCase {
  pc::VbeModeSpec mode;
  unsigned attributes, pitch;
  int red[2], green[2], blue[2];
  unsigned physBase;
};

TEST_F(VbeCard, ModeInformationFollowsTheVbe2Layout) {
  // A 16-bit mode with 5 bits of green: red then starts at bit 10 instead of 11, as in a 15-bit
  // mode.
  pc::VbeModeSpec fields555 = pc::vbeMode(0x142, 320, 240, 16);
  fields555.greenSize = 5;
  // In the attributes bit 7 tells of a linear frame buffer and bit 0 that the mode is supported.
  // So the banked mode has 0x1F with a physical base of 0, and the one too large for memory 0x9E.
  const ModeCase cases[] = {
      {pc::vbeMode(0x140, 320, 240, 15), 0x9F, 640, {5, 10}, {5, 5}, {5, 0}, pc::vbeLfbPhysical},
      {pc::vbeMode(0x141, 320, 240, 16), 0x9F, 640, {5, 11}, {6, 5}, {5, 0}, pc::vbeLfbPhysical},
      {fields555, 0x9F, 640, {5, 10}, {5, 5}, {5, 0}, pc::vbeLfbPhysical},
      {pc::vbeMode(0x143, 320, 240, 24), 0x9F, 960, {8, 16}, {8, 8}, {8, 0}, pc::vbeLfbPhysical},
      {pc::vbeMode(0x144, 320, 240, 32), 0x9F, 1280, {8, 16}, {8, 8}, {8, 0}, pc::vbeLfbPhysical},
      {pc::vbeMode(0x100, 640, 400, 8, false), 0x1F, 640, {0, 0}, {0, 0}, {0, 0}, 0},
      // 1600 x 1200 x 32 needs more than 4 MB: listed, but not supported.
      {pc::vbeMode(0x145, 1600, 1200, 32), 0x9E, 6400, {8, 16}, {8, 8}, {8, 0}, pc::vbeLfbPhysical},
  };
  std::vector<pc::VbeModeSpec> modes;
  for (const ModeCase& each : cases) modes.push_back(each.mode);
  install(modes);
  for (const ModeCase& each : cases) {
    SCOPED_TRACE(each.mode.number);
    // Refilled for each mode, so that values left by the previous one cannot pass for an answer.
    std::memset(block(), 0xEE, 256);
    ASSERT_EQ(call(0x4F01, 0, static_cast<unsigned>(each.mode.number)), 0x004Fu);
    const unsigned char* info = block();
    EXPECT_EQ(word(info + 0), each.attributes);
    EXPECT_EQ(word(info + 16), each.pitch);
    EXPECT_EQ(word(info + 18), static_cast<unsigned>(each.mode.width));
    EXPECT_EQ(word(info + 20), static_cast<unsigned>(each.mode.height));
    EXPECT_EQ(info[25], each.mode.bitsPerPixel);
    EXPECT_EQ(info[31], each.red[0]);
    EXPECT_EQ(info[32], each.red[1]);
    EXPECT_EQ(info[33], each.green[0]);
    EXPECT_EQ(info[34], each.green[1]);
    EXPECT_EQ(info[35], each.blue[0]);
    EXPECT_EQ(info[36], each.blue[1]);
    EXPECT_EQ(dword(info + 40), each.physBase);
  }
  EXPECT_EQ(call(0x4F01, 0, 0x1FF), 0x014Fu);
}

TEST_F(VbeCard, SetModeWantsALinearFrameBufferWhereOneIsAskedAndClearsMemory) {
  install({pc::vbeMode(0x163, 320, 240, 32), pc::vbeMode(0x100, 640, 400, 8, false),
           pc::vbeMode(0x145, 1600, 1200, 32)});
  std::uintptr_t linear = 0;
  ASSERT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeLfbPhysical, 4u << 20, &linear), 0);
  auto* video = reinterpret_cast<unsigned char*>(linear);

  // Bit 14 asks for the linear frame buffer: 0x4000 + 0x163.
  ASSERT_EQ(call(0x4F02, 0x4163), 0x004Fu);
  EXPECT_EQ(pc::vbeCardStatus().mode, 0x163);
  EXPECT_TRUE(pc::vbeCardStatus().linear);
  video[1000] = 7;
  // The last byte of the 4 MB, far beyond the 307200 bytes the mode shows, proves that clearing
  // covers the whole memory.
  video[(4u << 20) - 1] = 9;
  ASSERT_EQ(call(0x4F02, 0xC163), 0x004Fu);  // bit 15: keep video memory
  EXPECT_EQ(video[1000], 7);
  ASSERT_EQ(call(0x4F02, 0x4163), 0x004Fu);
  EXPECT_EQ(video[1000], 0);
  EXPECT_EQ(video[(4u << 20) - 1], 0);

  EXPECT_EQ(call(0x4F02, 0x4100), 0x014Fu);  // banked only
  EXPECT_EQ(call(0x4F02, 0x0100), 0x004Fu);
  EXPECT_FALSE(pc::vbeCardStatus().linear);
  EXPECT_EQ(call(0x4F02, 0x4145), 0x014Fu);  // does not fit in memory
  EXPECT_EQ(call(0x4F02, 0x4150), 0x014Fu);  // no such mode
  // The three refused calls have left the mode as it was, the banked one set in between.
  EXPECT_EQ(pc::vbeCardStatus().mode, 0x100);

  // The plain BIOS mode set, AH 0 with text mode 3 in AL. It gives no VBE status, so AX is not
  // looked at.
  call(0x0003);
  EXPECT_EQ(pc::vbeCardStatus().mode, 3);
}

TEST_F(VbeCard, DisplayStartIsSetInPixelsAndScanLinesAndReadBack) {
  install({pc::vbeMode(0x162, 320, 240, 24)}, 1u << 20);
  EXPECT_EQ(call(0x4F07, 0, 0, 10), 0x014Fu);  // text mode has no display start
  ASSERT_EQ(call(0x4F02, 0x4162), 0x004Fu);
  // Both counters are compared with their values here, since only the difference belongs to this
  // test.
  long before = pc::vbeCardStatus().displayStartChanges;
  long frames = pc::monitorFrameCount();

  // CX is the pixel and DX the scan line. With 3 bytes a pixel the start is 480 * 960 + 4 * 3 =
  // 460812 bytes.
  ASSERT_EQ(call(0x4F07, 0x00, 4, 480), 0x004Fu);
  EXPECT_EQ(pc::vbeCardStatus().displayStart, 480u * 960 + 4 * 3);
  ASSERT_EQ(call(0x4F07, 0x80, 0, 240), 0x004Fu);
  EXPECT_EQ(pc::vbeCardStatus().displayStart, 240u * 960);
  EXPECT_EQ(pc::vbeCardStatus().displayStartChanges, before + 2);
  // Each accepted change of the display start also brings one frame to the monitor.
  EXPECT_EQ(pc::monitorFrameCount(), frames + 2);

  ASSERT_EQ(call(0x4F07, 0x01), 0x004Fu);
  EXPECT_EQ(registers_.ecx & 0xFFFF, 0u);
  EXPECT_EQ(registers_.edx & 0xFFFF, 240u);

  EXPECT_EQ(call(0x4F07, 0x00, 0, 1093), 0x014Fu);  // 1093 * 960 is past 1 MB
  EXPECT_EQ(call(0x4F07, 0x02), 0x014Fu);
  EXPECT_EQ(pc::vbeCardStatus().displayStart, 240u * 960);
}

// What each kind of interface should offer: a table at all, a list of ports in it, and a memory
// region after the ports.
struct PMCase {
  pc::VbePMInterface kind;
  bool table;
  bool portList;
  bool memoryRegion;
};

TEST_F(VbeCard, ProtectedModeInterfaceTableAndItsDisplayStartRoutine) {
  const PMCase cases[] = {
      {pc::VbePMInterface::absent, false, false, false},
      {pc::VbePMInterface::noPortList, true, false, false},
      {pc::VbePMInterface::ports, true, true, false},
      {pc::VbePMInterface::portsAndMemory, true, true, true},
  };
  for (const PMCase& each : cases) {
    SCOPED_TRACE(static_cast<int>(each.kind));
    install({pc::vbeMode(0x163, 320, 240, 32)}, 4u << 20, each.kind);
    unsigned ax = call(0x4F0A, 0);
    if (!each.table) {
      EXPECT_EQ(ax, 0x014Fu);
      continue;
    }
    ASSERT_EQ(ax, 0x004Fu);
    // Length and address must be taken now, because the mode set further down goes through call(),
    // which clears the registers.
    unsigned length = registers_.ecx & 0xFFFF;
    const unsigned char* rom =
        pc::realModePointer(registers_.es, static_cast<std::uint16_t>(registers_.edi));
    ASSERT_NE(rom, nullptr);
    // The routines work from a copy, as a program runs them.
    std::vector<unsigned char> table(rom, rom + length);
    // The word at offset 6 is the list's offset from the start of the table, 0 when there is none.
    unsigned list = word(&table[6]);
    EXPECT_EQ(list != 0, each.portList);
    std::uint16_t selector = 0;
    if (each.portList) {
      // The ports end with 0xFFFF and the memory part begins right after it. Another 0xFFFF there
      // means no region; otherwise a 4-byte physical address and a 2-byte length follow.
      unsigned at = list;
      while (word(&table[at]) != 0xFFFF) at += 2;
      at += 2;
      EXPECT_EQ(word(&table[at]) != 0xFFFF, each.memoryRegion);
      if (each.memoryRegion) {
        EXPECT_EQ(dword(&table[at]), pc::vbeMmioPhysical);
        EXPECT_EQ(word(&table[at + 4]), pc::vbeMmioSize);
        std::uintptr_t linear = 0;
        ASSERT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeMmioPhysical, pc::vbeMmioSize, &linear), 0);
        ASSERT_EQ(pc::dpmiAllocateSelector(&selector), 0);
        pc::dpmiSetSelectorBase(selector, linear);
        // A limit is the last offset that can be reached, hence the size less one.
        pc::dpmiSetSelectorLimit(selector, pc::vbeMmioSize - 1);
      }
    }
    ASSERT_EQ(call(0x4F02, 0x4163), 0x004Fu);
    pc::RealModeRegisters pm{};
    // The word at offset 2 locates the display start routine, counted from the start of the table,
    // so it holds in the copy too.
    const unsigned char* routine = &table[word(&table[2])];
    if (each.memoryRegion) {
      // Without its selector in ES the routine cannot reach the card's registers.
      pm.ecx = 0x4B00;
      ASSERT_EQ(pc::dpmiCallProtectedModeRoutine(routine, &pm), 0);
      EXPECT_EQ(pm.eax & 0xFFFF, 0x014Fu);
      EXPECT_EQ(pc::vbeCardStatus().displayStart, 0u);
    }
    pm = {};
    pm.ecx = 0x4B00;  // page 1 of 320 x 240 x 32: 307200 / 4
    pm.edx = 0x0001;  // plus 65536 * 4 bytes
    pm.es = selector;
    ASSERT_EQ(pc::dpmiCallProtectedModeRoutine(routine, &pm), 0);
    EXPECT_EQ(pm.eax & 0xFFFF, 0x004Fu);
    // DX is the high half and CX the low half of a start counted in units of 4 bytes: (65536 +
    // 19200) * 4 = 338944.
    EXPECT_EQ(pc::vbeCardStatus().displayStart, (0x10000u + 0x4B00) * 4);
    if (selector) pc::dpmiFreeSelector(selector);
  }
}

TEST_F(VbeCard, InvalidCardsAreRefusedAndTheOldCardStays) {
  install({pc::vbeMode(0x163, 320, 240, 32)});
  pc::VbeModeSpec odd = pc::vbeMode(0x150, 320, 240, 16);
  odd.blueSize = 6;
  // In order: no memory, a size that is not a multiple of 64 KB, one over the maximum, an unknown
  // depth, colour fields of 5 + 6 + 6 = 17 bits in a 16-bit pixel, a number used twice, a number
  // below 0x100, and a width of 0.
  const pc::VbeCardSpec refused[] = {
      {0, {}, pc::VbePMInterface::ports},
      {(4u << 20) + 1024, {}, pc::VbePMInterface::ports},
      {pc::vbeMaxMemory + 0x10000, {}, pc::VbePMInterface::ports},
      {4u << 20, {pc::vbeMode(0x150, 320, 240, 12)}, pc::VbePMInterface::ports},
      {4u << 20, {odd}, pc::VbePMInterface::ports},
      {4u << 20,
       {pc::vbeMode(0x150, 320, 240, 32), pc::vbeMode(0x150, 320, 200, 32)},
       pc::VbePMInterface::ports},
      {4u << 20, {pc::vbeMode(0x50, 320, 240, 32)}, pc::VbePMInterface::ports},
      {4u << 20, {pc::vbeMode(0x150, 0, 240, 32)}, pc::VbePMInterface::ports},
  };
  for (const pc::VbeCardSpec& spec : refused) EXPECT_FALSE(pc::vbeInstallCard(spec));
  EXPECT_EQ(call(0x4F01, 0, 0x163), 0x004Fu);
}

TEST(VbeCardSettings, DefaultCardOffers320x240AtEveryDepthWithALinearFrameBuffer) {
  pc::VbeCardSpec card = pc::vbeDefaultCard();
  EXPECT_EQ(card.memoryBytes, 4u << 20);
  EXPECT_NE(card.pmInterface, pc::VbePMInterface::absent);
  for (int bits : {15, 16, 24, 32}) {
    bool found = false;
    for (const pc::VbeModeSpec& mode : card.modes)
      found = found ||
              (mode.width == 320 && mode.height == 240 && mode.bitsPerPixel == bits && mode.linear);
    EXPECT_TRUE(found) << bits;
  }
  // The default card has to pass the same checks as any other.
  EXPECT_TRUE(pc::vbeInstallCard(card));
}

TEST(VbeCardSettings, EnvironmentChangesTheDefaultCardAndBadValuesAreIgnored) {
  setenv("VDEMO_VBE_MEMORY", "2048", 1);
  // Numbers may be hexadecimal or decimal: 338 is 0x152. After the depth, /555 makes green 5 bits
  // wide and /banked takes the linear frame buffer away.
  setenv("VDEMO_VBE_MODES", "0x150=320x240x16/555,0x151=320x240x16,338=640x480x8/banked", 1);
  setenv("VDEMO_VBE_PM", "memory", 1);
  pc::VbeCardSpec card = pc::vbeCardFromEnvironment();
  EXPECT_EQ(card.memoryBytes, 2u << 20);
  EXPECT_EQ(card.pmInterface, pc::VbePMInterface::portsAndMemory);
  ASSERT_EQ(card.modes.size(), 3u);
  EXPECT_EQ(card.modes[0].number, 0x150);
  EXPECT_EQ(card.modes[0].bitsPerPixel, 16);
  EXPECT_EQ(card.modes[0].greenSize, 5);
  EXPECT_EQ(card.modes[1].greenSize, 6);
  EXPECT_EQ(card.modes[2].number, 0x152);
  EXPECT_FALSE(card.modes[2].linear);
  EXPECT_TRUE(card.modes[0].linear);

  // One bad entry drops the whole list, even beside a good one, and the default modes come back.
  // Comparing sizes shows this for the repeated number, as the default card has at least four
  // modes.
  const char* badModes[] = {"",
                            "0x150=320x240",
                            "0x150=320x240x12",
                            "0x150=320x240x32/555",
                            "0x150=320x240x16/x",
                            "0x150=320x240x32,0x150=640x480x32",
                            "320x240x32",
                            "0x150=-320x240x32"};
  for (const char* bad : badModes) {
    setenv("VDEMO_VBE_MODES", bad, 1);
    EXPECT_EQ(pc::vbeCardFromEnvironment().modes.size(), pc::vbeDefaultCard().modes.size()) << bad;
  }
  // The value is in KB: 100 is no multiple of 64, and 1048576 would be 1 GB. Each falls back to
  // the default 4 MB.
  for (const char* bad : {"100", "0", "abc", "1048576"}) {
    setenv("VDEMO_VBE_MEMORY", bad, 1);
    EXPECT_EQ(pc::vbeCardFromEnvironment().memoryBytes, 4u << 20) << bad;
  }
  setenv("VDEMO_VBE_PM", "sometimes", 1);
  EXPECT_EQ(pc::vbeCardFromEnvironment().pmInterface, pc::vbeDefaultCard().pmInterface);
  // The environment belongs to the whole process, so these values would otherwise reach tests that
  // run later.
  unsetenv("VDEMO_VBE_MEMORY");
  unsetenv("VDEMO_VBE_MODES");
  unsetenv("VDEMO_VBE_PM");
}

}  // namespace
