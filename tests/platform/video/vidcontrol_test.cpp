/*
 * Runs CVidControlVBE against an emulated VBE card and checks mode listing, mode choice, page
 * layout, page flips and the return to text mode. The card, the installer result and the monitor
 * are reached through free functions in pc::, so their state is global: a test installs a card,
 * then builds the controller and calls init() and setMode(). Outcomes are read from the
 * controller's return codes and lists, from pc::vbeCardStatus() and, for pixels, from a PNG that
 * the headless monitor captures. ModeList needs none of this and tests TList alone.
 */
#include "platform/vidcontrol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/dpmi.h"
#include "pc/monitor.h"
#include "pc/pngread.h"
#include "pc/univbe.h"
#include "pc/vbecard.h"
#include "platform/vbe.h"
#include "support/fatalexit.h"
#include "support/tempdir.h"

// Throws instead of ending the process, so a fatal error surfaces as a failed test. It stands
// outside the anonymous namespace because code in other files can link to it only with external
// linkage.
void FatalError(const char* message, int code) { throw SFatalExit(message, code); }

namespace {

// Still a 16-bit mode by depth, but with 5 green bits, so only the green size tells it from a
// 5-6-5 mode.
pc::VbeModeSpec mode555(int number, int width, int height) {
  pc::VbeModeSpec mode = pc::vbeMode(number, width, height, 16);
  mode.greenSize = 5;
  return mode;
}

class VideoControl : public ::testing::Test {
 protected:
  // The installer result is global and the install-code test leaves it at 9, so it is set again
  // before each test. The empty braces request no captured frame.
  void SetUp() override {
    pc::monitorConfigure({pc::MonitorBackend::headless, {}, directory_.path().string()});
    pc::univbeSetInstallResult(pc::uvVbe2BiosKept);
  }

  // Replaces the emulated card, so a second call in one test swaps the hardware under a controller
  // built earlier. A failed ASSERT_TRUE returns from this helper only, not from the test that
  // called it.
  void install(std::vector<pc::VbeModeSpec> modes, std::uint32_t memory = 4u << 20,
               pc::VbePMInterface pm = pc::VbePMInterface::ports) {
    ASSERT_TRUE(pc::vbeInstallCard({memory, std::move(modes), pm}));
  }

  TempDir directory_;
};

// The counter belongs to the test and has to outlive the list, because the destructor writes to
// it.
struct Counted : CItem {
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() override { ++*deaths; }
  int* deaths;
};

// tail->next leads back to the first item, so the tail alone gives both ends. after() must return
// null at the tail, or a walk from head() would go round for ever. The inner block destroys the
// list before deaths is read.
TEST(ModeList, AppendsAtTheTailOfACircleAndDeletesEveryItem) {
  int deaths = 0;
  {
    TList<Counted> list;
    EXPECT_EQ(list.head(), nullptr);
    Counted* items[3] = {new Counted(&deaths), new Counted(&deaths), new Counted(&deaths)};
    for (Counted* item : items) list.append(item);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.tail, items[2]);
    EXPECT_EQ(list.tail->next, items[0]);
    EXPECT_EQ(list.head(), items[0]);
    EXPECT_EQ(list.after(items[0]), items[1]);
    EXPECT_EQ(list.after(items[2]), nullptr);
  }
  EXPECT_EQ(deaths, 3);
}

TEST_F(VideoControl, InitListsSupportedColourGraphicsModesWithALinearFrameBufferInOrder) {
  // Apart from its number it matches the accepted 0x163 in size and depth, so the false last
  // argument is what should keep it off the list.
  pc::VbeModeSpec textLike = pc::vbeMode(0x130, 320, 240, 32, false);
  // Six modes go in and two are listed. 0x120 is given last yet expected first, so the list does
  // not follow the order of this call.
  install({pc::vbeMode(0x163, 320, 240, 32), pc::vbeMode(0x100, 640, 400, 8, false), textLike,
           pc::vbeMode(0x145, 1600, 1200, 32), pc::vbeMode(0x200, 320, 240, 32),
           pc::vbeMode(0x120, 320, 200, 32)});
  CVidControlVBE video;
  EXPECT_EQ(video.currentMode, nullptr);
  EXPECT_EQ(video.pageCount, 0);
  ASSERT_EQ(video.init(), 0);
  EXPECT_EQ(std::memcmp(video.controllerInfo, "VESA", 4), 0);
  ASSERT_EQ(video.modes.count, 2);
  CMode* first = video.modes.head();
  CMode* second = video.modes.after(first);
  EXPECT_EQ(first->number, 0x120);
  EXPECT_EQ(second->number, 0x163);
  EXPECT_EQ(vbeWord(first->info, vbeYResolution), 200u);
  EXPECT_EQ(vbeWord(second->info, vbeYResolution), 240u);
  EXPECT_TRUE(pc::univbeInstalled());
}

TEST_F(VideoControl, InitPassesUpInstallCodesAboveFourAndListsNothing) {
  install({pc::vbeMode(0x163, 320, 240, 32)});
  // Codes 0 to 4 all make init() return 0; 5 and 9 come back unchanged and leave the list empty.
  // setMode() then answers 1 and not -1, so the page count has to be tested before a mode is
  // searched for.
  for (int code : {0, 1, 2, 3, 4, 5, 9}) {
    pc::univbeSetInstallResult(code);
    CVidControlVBE video;
    EXPECT_EQ(video.init(), code > 4 ? code : 0) << code;
    EXPECT_EQ(video.modes.count, code > 4 ? 0 : 1) << code;
    // No controller information either: no memory, so not one page fits.
    EXPECT_EQ(video.setMode(320, 240, 32), code > 4 ? 1 : 0) << code;
  }
}

TEST_F(VideoControl, SixteenBitsMeansFiveSixFiveAndFifteenMatchesOnlyFifteenBitModes) {
  // 0x151 has a higher number than 0x150, and among matching modes the higher number wins. Getting
  // 0x150 therefore shows that the 5-5-5 mode did not match a request for 16.
  install({pc::vbeMode(0x150, 320, 240, 16), mode555(0x151, 320, 240),
           pc::vbeMode(0x152, 320, 240, 15)});
  CVidControlVBE video;
  video.init();
  ASSERT_EQ(video.setMode(320, 240, 16), 0);
  EXPECT_EQ(video.getMode(), 0x150);
  ASSERT_EQ(video.setMode(320, 240, 15), 0);
  EXPECT_EQ(video.getMode(), 0x152);

  // With 0x152 gone, 0x151 is the only 5-5-5 mode left. It has a depth of 16, so a request for 15
  // must find nothing.
  install({pc::vbeMode(0x150, 320, 240, 16), mode555(0x151, 320, 240)});
  CVidControlVBE without15;
  without15.init();
  EXPECT_EQ(without15.setMode(320, 240, 15), -1);
  EXPECT_EQ(without15.currentMode, nullptr);
}

TEST_F(VideoControl, OfTwoMatchingModesTheHigherNumberIsSet) {
  // 0x171 has the highest number but only 200 lines, so it must drop out before numbers are
  // compared.
  install({pc::vbeMode(0x160, 320, 240, 32), pc::vbeMode(0x170, 320, 240, 32),
           pc::vbeMode(0x171, 320, 200, 32)});
  CVidControlVBE video;
  video.init();
  ASSERT_EQ(video.setMode(320, 240, 32), 0);
  EXPECT_EQ(video.getMode(), 0x170);
  EXPECT_EQ(pc::vbeCardStatus().mode, 0x170);
  EXPECT_TRUE(pc::vbeCardStatus().linear);
}

struct LayoutCase {
  std::uint32_t memory;
  pc::VbePMInterface pm;
  int bits;
  // Distance in bytes from one page to the next. Without a protected-mode interface it is the bare
  // picture, 320 * 240 * 4 = 307200; with one it is rounded up to a multiple of 65536, giving
  // 327680. At 24 bits, 230400 becomes 262144.
  int pageSize;
  // Whole pages that fit, at most 16: 4 MB / 307200 is 13.65, so 13, while 16 MB / 153600 would be
  // 109 and is held to 16.
  int pageCount;
};

TEST_F(VideoControl, PagesAreLaidOutConsecutivelyFromTheFrameBuffer) {
  const LayoutCase cases[] = {
      {2u << 20, pc::VbePMInterface::absent, 32, 307200, 6},
      {2u << 20, pc::VbePMInterface::ports, 32, 327680, 6},
      {16u << 20, pc::VbePMInterface::absent, 16, 153600, 16},
      {4u << 20, pc::VbePMInterface::absent, 32, 307200, 13},
      {1u << 20, pc::VbePMInterface::noPortList, 24, 262144, 4},
  };
  for (const LayoutCase& each : cases) {
    SCOPED_TRACE(each.pageSize);
    install({pc::vbeMode(0x161, 320, 240, 16), pc::vbeMode(0x162, 320, 240, 24),
             pc::vbeMode(0x163, 320, 240, 32)},
            each.memory, each.pm);
    CVidControlVBE video;
    // Checked before init(), so the constructor has to find the interface.
    EXPECT_EQ(video.hasPMInterface, each.pm != pc::VbePMInterface::absent);
    video.init();
    ASSERT_EQ(video.setMode(320, 240, each.bits), 0);
    ASSERT_EQ(video.pageCount, each.pageCount);
    std::uintptr_t frameBuffer = 0;
    // Mapping the same range again has to yield the address the controller got, or the pointer
    // comparison below could not hold.
    ASSERT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeLfbPhysical, each.memory, &frameBuffer), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(video.pages[0]), frameBuffer);
    for (int page = 0; page < video.pageCount; ++page) {
      EXPECT_EQ(static_cast<char*>(video.pages[page]) - static_cast<char*>(video.pages[0]),
                static_cast<long>(page) * each.pageSize);
      // Starts are kept in units of four bytes: page 2 of 327680-byte pages starts at 163840.
      EXPECT_EQ(video.pageStarts[page], page * each.pageSize / 4);
    }
    // Every page lies inside video memory: its last byte can be written.
    static_cast<char*>(video.pages[video.pageCount - 1])[each.pageSize - 1] = 1;
    EXPECT_EQ(pc::vbeCardStatus().displayStart, 0u);
  }
}

TEST_F(VideoControl, ShowPageMovesTheDisplayStartByScanLinesOrThroughTheProtectedModeRoutine) {
  for (pc::VbePMInterface pm : {pc::VbePMInterface::absent, pc::VbePMInterface::ports,
                                pc::VbePMInterface::portsAndMemory}) {
    SCOPED_TRACE(static_cast<int>(pm));
    install({pc::vbeMode(0x163, 320, 240, 32)}, 4u << 20, pm);
    CVidControlVBE video;
    video.init();
    EXPECT_EQ(video.showPage(0), 1);  // no mode yet
    ASSERT_EQ(video.setMode(320, 240, 32), 0);
    // Read after setMode(), so only flips from here on are counted.
    long changes = pc::vbeCardStatus().displayStartChanges;
    video.showPage(2);
    EXPECT_EQ(pc::vbeCardStatus().displayStartChanges, changes + 1);
    if (pm == pc::VbePMInterface::absent) {
      // Scan line 480 of a 1280-byte pitch.
      pc::RealModeRegisters registers{};
      registers.eax = 0x4F07;
      registers.ebx = 0x01;
      pc::dpmiSimulateRealModeInterrupt(0x10, &registers);
      EXPECT_EQ(registers.edx & 0xFFFF, 480u);
      EXPECT_EQ(registers.ecx & 0xFFFF, 0u);
    } else {
      EXPECT_EQ(pc::vbeCardStatus().displayStart, 2u * 327680);
    }
    EXPECT_EQ(video.showPage(video.pageCount), 1);
    EXPECT_EQ(video.showPage(-1), 1);
    // A page number outside 0 to pageCount - 1 must be turned down before the card is touched.
    EXPECT_EQ(pc::vbeCardStatus().displayStartChanges, changes + 1);
  }
}

TEST_F(VideoControl, SetModeFailures) {
  // Nothing at the size: -1, with the page count of the request kept.
  install({pc::vbeMode(0x163, 320, 200, 32)}, 2u << 20, pc::VbePMInterface::absent);
  CVidControlVBE video;
  video.init();
  EXPECT_EQ(video.setMode(320, 240, 32), -1);
  // 2 MB / 307200 leaves 6 whole pages, worked out before the search for a mode fails.
  EXPECT_EQ(video.pageCount, 6);
  EXPECT_EQ(video.currentMode, nullptr);
  EXPECT_EQ(video.setMode(320, 240, 8), -1);
  EXPECT_EQ(video.setMode(0, 240, 32), -1);

  // Not one page fits: 1.
  install({pc::vbeMode(0x163, 320, 240, 32)}, 0x10000u);
  // 64 KB cannot hold one 327680-byte page. The mode itself exists, which is why the answer is 1
  // and not -1.
  CVidControlVBE small;
  small.init();
  EXPECT_EQ(small.setMode(320, 240, 32), 1);
  EXPECT_EQ(small.pageCount, 0);

  // A listed mode the card then refuses: 1, and no mode is set.
  install({pc::vbeMode(0x163, 320, 240, 32)});
  CVidControlVBE refused;
  refused.init();
  // Swapping the card after init() leaves 0x163 in the controller's list while the card now knows
  // only 0x164.
  install({pc::vbeMode(0x164, 320, 240, 32)});
  EXPECT_EQ(refused.setMode(320, 240, 32), 1);
  EXPECT_EQ(refused.currentMode, nullptr);
  EXPECT_EQ(pc::vbeCardStatus().mode, 3);
}

TEST_F(VideoControl, CloseRemovesTheKitAndReturnsToTextMode) {
  install({pc::vbeMode(0x163, 320, 240, 32)});
  {
    CVidControlVBE video;
    video.init();
    ASSERT_EQ(video.setMode(320, 240, 32), 0);
    EXPECT_EQ(video.close(), 0);
    EXPECT_EQ(pc::vbeCardStatus().mode, 3);
    EXPECT_FALSE(pc::univbeInstalled());
    // There is no second init(), so the mode list has to survive close().
    ASSERT_EQ(video.setMode(320, 240, 32), 0);
  }
  // The destructor closes too.
  EXPECT_EQ(pc::vbeCardStatus().mode, 3);
}

// The mode's bytes for a pixel at (x, y), and what the capture shows for it.
void patternPixel(int bits, int x, int y, unsigned char* out, std::uint32_t* shown) {
  // Repeating the top bits at the bottom makes full scale reach 255: 31 gives 248 | 7, and 63
  // gives 252 | 3.
  auto widen5 = [](unsigned v) { return v << 3 | v >> 2; };
  auto widen6 = [](unsigned v) { return v << 2 | v >> 4; };
  unsigned r = static_cast<unsigned>(x) & 31, g = static_cast<unsigned>(y) & 63,
           b = static_cast<unsigned>(x + y) & 31;
  // For x = 1, y = 2 the parts are r = 1, g = 2, b = 3. They pack to 0x0843, stored low byte
  // first, and the capture shows 0x080818.
  if (bits == 16) {
    unsigned word = r << 11 | g << 5 | b;
    out[0] = static_cast<unsigned char>(word);
    out[1] = static_cast<unsigned char>(word >> 8);
    *shown = widen5(r) << 16 | widen6(g) << 8 | widen5(b);
  } else if (bits == 15) {
    // A sixth green bit would spill into red, which starts at bit 10 here.
    g &= 31;
    unsigned word = r << 10 | g << 5 | b;
    out[0] = static_cast<unsigned char>(word);
    out[1] = static_cast<unsigned char>(word >> 8);
    *shown = widen5(r) << 16 | widen5(g) << 8 | widen5(b);
  } else {
    // Blue wraps modulo 256 from x = 86 and red from x = 256. *shown is built from the stored
    // bytes, so both sides wrap alike.
    out[0] = static_cast<unsigned char>(x * 3);    // blue
    out[1] = static_cast<unsigned char>(y);        // green
    out[2] = static_cast<unsigned char>(255 - x);  // red
    // The fourth byte is not part of *shown, so it must not affect the captured colour.
    if (bits == 32) out[3] = 0xAB;
    *shown =
        static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[1]) << 8 | out[0];
  }
}

TEST_F(VideoControl, APatternInPageOneArrivesInTheModesFormat) {
  install(pc::vbeDefaultCard().modes);
  for (int bits : {15, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    CVidControlVBE video;
    video.init();
    ASSERT_EQ(video.setMode(320, 240, bits), 0);
    // Rounds up to whole bytes, so 15 bits take 22 / 8 = 2.
    int bytes = (bits + 7) / 8;
    auto* page = static_cast<unsigned char*>(video.pages[1]);
    std::vector<std::uint32_t> expected(320 * 240);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        patternPixel(bits, x, y, page + (y * 320 + x) * bytes, &expected[y * 320 + x]);
    // Taken right before the flip, so the one frame number to capture is the frame that
    // showPage(1) produces.
    long frame = pc::monitorFrameCount() + 1;
    pc::monitorConfigure({pc::MonitorBackend::headless, {frame}, directory_.path().string()});
    // With a protected-mode interface a valid page also returns 1, the value an out-of-range page
    // gets, so the captured picture has to prove the flip.
    ASSERT_EQ(video.showPage(1), video.hasPMInterface ? 1 : 0);
    Picture picture;
    ASSERT_TRUE(readPng(pc::monitorCaptureFile(frame), &picture));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    int wrong = 0;
    // Counting mismatches gives one failure for a wrong format instead of up to 76800.
    for (std::size_t i = 0; i < expected.size(); ++i) wrong += picture.pixels[i] != expected[i];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(picture.at(317, 239), expected[239 * 320 + 317]);
  }
}

}  // namespace
