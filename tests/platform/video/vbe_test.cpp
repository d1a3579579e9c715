/*
 * Runs the VBE routines against a simulated card, with the monitor headless so that no window
 * opens. Each test installs a card with the memory size and protected-mode interface it needs,
 * calls the routines, and compares their answers with the card's own status. The protected-mode
 * table outlives a change of card, so it has to be freed before another card's table can be picked
 * up.
 */
#include "platform/vbe.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/dpmi.h"
#include "pc/monitor.h"
#include "pc/vbecard.h"
#include "support/fatalexit.h"

// A fatal exit becomes an exception, which fails the running test instead of ending the program.
void FatalError(const char* message, int code) { throw SFatalExit(message, code); }

namespace {

class VbeRoutines : public ::testing::Test {
 protected:
  void SetUp() override { pc::monitorConfigure({pc::MonitorBackend::headless, {}, "."}); }
  void TearDown() override { VBE_freePM(); }

  void install(pc::VbePMInterface pm = pc::VbePMInterface::ports, std::uint32_t memory = 4u << 20) {
    // Mode 0x100 has no linear frame buffer. Mode 0x145 needs 1600 x 1200 x 4 = 7,680,000 bytes,
    // more than the default 4 MB, so the card lists it but cannot set it.
    ASSERT_TRUE(pc::vbeInstallCard(
        {memory,
         {pc::vbeMode(0x163, 320, 240, 32), pc::vbeMode(0x100, 640, 400, 8, false),
          pc::vbeMode(0x145, 1600, 1200, 32)},
         pm}));
  }
};

TEST_F(VbeRoutines, InformationBlocks) {
  install(pc::VbePMInterface::ports, 2u << 20);
  unsigned char controller[512];
  std::memset(controller, 0xEE, sizeof controller);
  ASSERT_TRUE(VBE_getInfo(controller));
  EXPECT_EQ(std::memcmp(controller, "VESA", 4), 0);
  // Memory is counted in blocks of 64 KB: 2 MB / 64 KB = 32.
  EXPECT_EQ(vbeWord(controller, vbeTotalMemory), 32u);

  unsigned char mode[256] = {};
  ASSERT_TRUE(VBE_getModeInfo(0x163, mode));
  EXPECT_EQ(vbeWord(mode, vbeXResolution), 320u);
  EXPECT_EQ(mode[vbeBitsPerPixel], 32);
  EXPECT_FALSE(VBE_getModeInfo(0x164, mode));  // no such mode
  EXPECT_FALSE(VBE_getModeInfo(0x145, mode));  // answered, but not supported in 2 MB
  // The block is filled in even though the call returned false, so only the return value tells
  // whether the mode is usable.
  EXPECT_EQ(vbeWord(mode, vbeXResolution), 1600u);
}

TEST_F(VbeRoutines, SetModeLinearNeedsTheLinearFrameBufferAndDisplayStartAnswersZeroForSuccess) {
  install();
  EXPECT_EQ(VBE_setDisplayStart(0, 0, 0), 1);  // text mode
  EXPECT_FALSE(VBE_setModeLinear(0x100));
  EXPECT_FALSE(VBE_setModeLinear(0x145));
  EXPECT_TRUE(VBE_setMode(0x100));
  EXPECT_FALSE(pc::vbeCardStatus().linear);
  ASSERT_TRUE(VBE_setModeLinear(0x163));
  EXPECT_EQ(pc::vbeCardStatus().mode, 0x163);
  EXPECT_TRUE(pc::vbeCardStatus().linear);
  EXPECT_EQ(VBE_setDisplayStart(0, 240, 0), 0);
  EXPECT_EQ(pc::vbeCardStatus().displayStart, 240u * 1280);
  EXPECT_EQ(VBE_setDisplayStart(0, 240, 1), 0);
  EXPECT_EQ(VBE_setDisplayStart(0, 4000, 0), 1);  // past video memory
}

TEST_F(VbeRoutines, ProtectedModeInterfaceIsFoundOnceAndItsRoutineMovesTheDisplayStart) {
  for (pc::VbePMInterface pm : {pc::VbePMInterface::noPortList, pc::VbePMInterface::ports,
                                pc::VbePMInterface::portsAndMemory}) {
    SCOPED_TRACE(static_cast<int>(pm));
    install(pm);
    ASSERT_TRUE(VBE_initPM());
    ASSERT_TRUE(VBE_setModeLinear(0x163));
    // With a memory region the card's routine accepts only the selector made for it.
    EXPECT_TRUE(VBE_setDisplayStartPM(81920, 0));
    // The protected-mode call counts in units of four bytes: 81920 x 4 = 327680. Both starts used
    // here need more than 16 bits, so losing the upper half would show.
    EXPECT_EQ(pc::vbeCardStatus().displayStart, 327680u);
    EXPECT_TRUE(VBE_setDisplayStartPM(0x12345, 1));
    EXPECT_EQ(pc::vbeCardStatus().displayStart, 0x12345u * 4);
    // Without this the next round would keep the table of the previous card.
    VBE_freePM();
  }

  install(pc::VbePMInterface::absent);
  EXPECT_FALSE(VBE_initPM());
  EXPECT_FALSE(VBE_setDisplayStartPM(0, 0));

  // A table already copied is kept, whatever the card says now.
  install(pc::VbePMInterface::ports);
  ASSERT_TRUE(VBE_initPM());
  install(pc::VbePMInterface::absent);
  EXPECT_TRUE(VBE_initPM());
  VBE_freePM();
  EXPECT_FALSE(VBE_initPM());
}

TEST_F(VbeRoutines, LinearPointerIsTheMappedFrameBufferPerDepth) {
  install();
  unsigned char mode[256] = {};
  ASSERT_TRUE(VBE_getModeInfo(0x163, mode));
  void* frameBuffer = VBE_linearPointer(mode);
  std::uintptr_t mapped = 0;
  // Mapping the same physical range again yields the same address, which gives the test a value to
  // compare with.
  ASSERT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeLfbPhysical, 4u << 20, &mapped), 0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frameBuffer), mapped);
  EXPECT_EQ(VBE_linearPointer(mode), frameBuffer);
  mode[vbeBitsPerPixel] = 12;
  EXPECT_EQ(VBE_linearPointer(mode), nullptr);
}

}  // namespace
