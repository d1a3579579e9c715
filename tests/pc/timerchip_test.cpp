#include "pc/timerchip.h"

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/ports.h"

namespace {

// Virtual time at which the chip last loaded a reload, and its input clocks since then.
double loadedAt = 0;
double clocksSince = 0;

void loaded() {
  loadedAt = pc::clockNow();
  clocksSince = 0;
}

// Moves virtual time on by `clocks` input clocks of the chip, to half a clock past them so that
// rounding never takes one away.
void advanceClocks(double clocks) {
  clocksSince += clocks;
  pc::clockAdvance(loadedAt + (clocksSince + 0.5) / pc::timerHz - pc::clockNow());
}

unsigned latchedCount() {
  pc::outp(0x43, 0x00);
  unsigned low = pc::inp(0x40);
  return low | pc::inp(0x40) << 8;
}

void program(unsigned mode, unsigned reload) {
  pc::outp(0x43, mode);
  pc::outp(0x40, reload & 0xFF);
  pc::outp(0x40, reload >> 8);
  loaded();
}

class TimerChip : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::clockReset(pc::ClockMode::virtualTime);
    program(0x34, 0);
  }
  void TearDown() override { pc::clockReset(pc::ClockMode::real); }
};

TEST_F(TimerChip, ChannelZeroCountsDownFromItsReloadAndEachPeriodIsABiosTick) {
  unsigned ticks = pc::biosReadWord(pc::biosTickCount);
  EXPECT_EQ(latchedCount(), 0u);  // 65536, freshly loaded
  advanceClocks(1000);
  EXPECT_EQ(latchedCount(), 65536u - 1000);
  advanceClocks(65536 * 3 - 1000 - 1);
  EXPECT_EQ(latchedCount(), 1u);
  EXPECT_EQ(pc::biosReadWord(pc::biosTickCount), ticks + 2);
  advanceClocks(1);
  EXPECT_EQ(latchedCount(), 0u);
  EXPECT_EQ(pc::biosReadWord(pc::biosTickCount), ticks + 3);

  program(0x34, 1193);  // about 1 kHz
  unsigned before = pc::biosReadWord(pc::biosTickCount);
  advanceClocks(1193 * 10 + 5);
  EXPECT_EQ(pc::biosReadWord(pc::biosTickCount), before + 10);
  EXPECT_EQ(latchedCount(), 1193u - 5);
}

TEST_F(TimerChip, TheLatchHoldsItsCountUntilBothBytesAreReadAndASecondLatchWaits) {
  advanceClocks(100);
  pc::outp(0x43, 0x00);
  advanceClocks(50);
  pc::outp(0x43, 0x00);  // ignored: the first latch has not been read
  EXPECT_EQ(pc::inp(0x40), (65536u - 100) & 0xFF);
  advanceClocks(50);
  EXPECT_EQ(pc::inp(0x40), (65536u - 100) >> 8);
  // Without a latch each byte is read live, low byte first.
  EXPECT_EQ(pc::inp(0x40), (65536u - 200) & 0xFF);
  EXPECT_EQ(pc::inp(0x40), (65536u - 200) >> 8);
}

TEST_F(TimerChip, AModeStopsTheCountUntilItsReloadIsWrittenAndOneByteModesWork) {
  advanceClocks(300);
  unsigned ticks = pc::biosReadWord(pc::biosTickCount);
  pc::outp(0x43, 0x34);
  advanceClocks(65536 * 2);
  pc::outp(0x40, 0x10);
  advanceClocks(65536 * 2);
  EXPECT_EQ(latchedCount(), 65536u - 300);
  EXPECT_EQ(pc::biosReadWord(pc::biosTickCount), ticks);
  pc::outp(0x40, 0x00);  // reload 0x0010
  loaded();
  advanceClocks(16 * 4 + 3);
  EXPECT_EQ(pc::biosReadWord(pc::biosTickCount), ticks + 4);

  pc::outp(0x43, 0x14);  // low byte only
  pc::outp(0x40, 200);
  loaded();
  advanceClocks(20);
  EXPECT_EQ(pc::inp(0x40), 180u);
  EXPECT_EQ(pc::inp(0x40), 180u);
  pc::outp(0x43, 0x24);  // high byte only: reload 0x0200
  pc::outp(0x40, 0x02);
  loaded();
  advanceClocks(0x100);
  EXPECT_EQ(pc::inp(0x40), 0x01u);
}

TEST_F(TimerChip, OtherChannelsPortsAndAddressesAreNotThere) {
  advanceClocks(10);
  pc::outp(0x43, 0xB6);  // channel 2 (the speaker)
  EXPECT_EQ(latchedCount(), 65536u - 10);
  EXPECT_EQ(pc::inp(0x42), 0xFFu);
  EXPECT_EQ(pc::inp(0x61), 0xFFu);
  EXPECT_EQ(pc::biosReadWord(0x3FE), 0xFFFF);
  EXPECT_EQ(pc::biosReadWord(0x500), 0xFFFF);
}

}  // namespace
