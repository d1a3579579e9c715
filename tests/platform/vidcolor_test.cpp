/*
 * Checks the pixel converters against plain loops, then the choice of converter and screen mode
 * made by CVidColor. The first tests call the converters directly, and two of them look inside the
 * machine code of the packing routines, whose address constants are patched on a full frame. The
 * later tests install an emulated card with chosen depths, open a CVidColor on it and convert
 * frames into its video pages.
 */
#include "platform/vidcolor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "pc/monitor.h"
#include "pc/vbecard.h"
#include "platform/vidcontrol.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
Bytes randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

// Copies the bytes because a pixel inside a byte buffer need not be aligned for a 32-bit load.
std::uint32_t pixel32(const unsigned char* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

void put16(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
}

// Plain per-pixel statements of each conversion.
void reference16(unsigned char* out, const unsigned char* in, unsigned count,
                 const unsigned char*) {
  for (unsigned i = 0; i < count; ++i) {
    std::uint32_t p = pixel32(in + 4 * i);
    // Keeps the top 5, 6 and 5 bits of the three colour bytes and drops the top byte. For
    // 0x00FF8040 the parts are 0xF800, 0x0400 and 0x0008, together 0xFC08.
    put16(out + 2 * i, ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
  }
}

void reference15(unsigned char* out, const unsigned char* in, unsigned count,
                 const unsigned char*) {
  for (unsigned i = 0; i < count; ++i) {
    std::uint32_t p = pixel32(in + 4 * i);
    // The middle colour keeps only 5 bits here, so the upper two fields sit one bit lower than in
    // reference16: 0x00FF8040 gives 0x7C00 + 0x0200 + 0x0008 = 0x7E08.
    put16(out + 2 * i, ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
  }
}

void reference24(unsigned char* out, const unsigned char* in, unsigned count,
                 const unsigned char*) {
  for (unsigned i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) out[3 * i + c] = in[4 * i + c];
  }
}

// Inside this template Bytes is the number of bytes in a pixel and hides the vector alias of the
// same name.
template <int Bytes>
void referenceCopy(unsigned char* out, const unsigned char* in, unsigned count,
                   const unsigned char*) {
  for (unsigned i = 0; i < count * Bytes; ++i) out[i] = in[i];
}

void reference8To32(unsigned char* out, const unsigned char* in, unsigned count,
                    const unsigned char* palette) {
  for (unsigned i = 0; i < count; ++i) {
    // A palette entry is four bytes, so index 5 copies bytes 20 to 23, the fourth byte included.
    for (int c = 0; c < 4; ++c) out[4 * i + c] = palette[4 * in[i] + c];
  }
}

void referenceNone(unsigned char*, const unsigned char*, unsigned, const unsigned char*) {}

struct ConverterCase {
  const char* name;
  PixelConverter converter;
  void (*reference)(unsigned char*, const unsigned char*, unsigned, const unsigned char*);
  // Bytes per pixel, used to size the buffers. The "none" case still gets a real destination so
  // that any write to it would show.
  int sourceBytes, destinationBytes;
};

const ConverterCase converterCases[] = {
    {"32 to 16", convert32To16, reference16, 4, 2},
    {"32 to 15", convert32To15, reference15, 4, 2},
    {"32 to 24", convert32To24, reference24, 4, 3},
    {"32 to 32", convert32To32, referenceCopy<4>, 4, 4},
    {"24 to 24", convert24To24, referenceCopy<3>, 3, 3},
    {"16 to 16", convert16To16, referenceCopy<2>, 2, 2},
    {"8 to 32", convert8To32, reference8To32, 1, 4},
    {"none", convertNone, referenceNone, 4, 4},
};

TEST(Converters, MatchThePlainLoopOnRandomFramesAndWriteNothingBeyond) {
  // Zero, odd and even counts exercise the empty frame and a pixel left over from a pair; 76800 is
  // a full 320 x 240 frame.
  const unsigned counts[] = {0, 1, 2, 3, 4, 77, 320, 76800};
  const Bytes palette = randomBytes(1024, 99);
  for (const ConverterCase& c : converterCases) {
    for (unsigned count : counts) {
      Bytes source = randomBytes(std::size_t{count} * c.sourceBytes, count + 1);
      // Filler on both sides of the destination shows any stray write.
      const std::size_t guard = 16;
      // Page and source use different seeds, so a converter that did nothing would not match by
      // chance. The copy for the reference is taken before either conversion runs, which makes the
      // untouched filler comparable too.
      Bytes page = randomBytes(guard + std::size_t{count} * c.destinationBytes + guard, count + 2);
      Bytes expected = page;
      c.reference(expected.data() + guard, source.data(), count, palette.data());
      c.converter(page.data() + guard, source.data(), count, palette.data());
      EXPECT_EQ(page, expected) << c.name << ", " << count << " pixels";
    }
  }
}

TEST(Converters, PackTheWorkedPixel) {
  // The second pixel has its top byte set, which must not leak into the packed word: only the low
  // colour survives, as 0x001F.
  const std::uint32_t frame[2] = {0x00FF8040, 0xFF0000FF};
  std::uint16_t words[2] = {};
  convert32To16(words, frame, 2, nullptr);
  EXPECT_EQ(words[0], 0xFC08);
  EXPECT_EQ(words[1], 0x001F);
  convert32To15(words, frame, 2, nullptr);
  EXPECT_EQ(words[0], 0x7E08);
  EXPECT_EQ(words[1], 0x001F);
}

// The patched sites of one packing routine, with the address just past its code as the upper bound
// for them.
struct PackingRoutine {
  const char* name;
  PixelConverter converter;
  const unsigned char* end;
  void** sites;
};

const PackingRoutine packingRoutines[] = {
    {"32 to 16", convert32To16, convert32To16End, convert16Sites},
    {"32 to 15", convert32To15, convert32To15End, convert15Sites},
};

// An immediate inside an instruction has no alignment guarantee, hence the copy.
std::uintptr_t immediate64(const void* site) {
  std::uintptr_t value;
  std::memcpy(&value, site, sizeof value);
  return value;
}

TEST(PackingConverters, EachSiteIsAMovabsImmediateInsideItsOwnRoutine) {
  for (const PackingRoutine& r : packingRoutines) {
    auto* begin = reinterpret_cast<const unsigned char*>(r.converter);
    for (int i = 0; i < 3; ++i) {
      auto* site = static_cast<const unsigned char*>(r.sites[i]);
      ASSERT_NE(site, nullptr) << r.name << " site " << i;
      // The instruction starts two bytes before its immediate and ends eight bytes after the site;
      // both ends have to lie within the routine.
      EXPECT_GE(site - 2, begin) << r.name << " site " << i;
      EXPECT_LE(site + 8, r.end) << r.name << " site " << i;
      // REX.W (with or without REX.B), then B8+r: mov of a 64-bit immediate.
      EXPECT_EQ(site[-2] & 0xFE, 0x48) << r.name << " site " << i;
      EXPECT_EQ(site[-1] & 0xF8, 0xB8) << r.name << " site " << i;
      // Two entries naming the same immediate would leave another one unpatched.
      for (int j = 0; j < i; ++j) EXPECT_NE(r.sites[i], r.sites[j]) << r.name;
    }
  }
}

TEST(PackingConverters, AFullFramePatchesTheWholeAddressesOfItsPairs) {
  const unsigned count = 320 * 240;
  Bytes frame = randomBytes(4 * count, 5);
  Bytes page(2 * count);
  for (const PackingRoutine& r : packingRoutines) {
    r.converter(page.data(), frame.data(), count, nullptr);
    // Bases past the last pair: the index runs over the 38400 pairs from -38400 up to -1.
    auto source = reinterpret_cast<std::uintptr_t>(frame.data());
    // A pair is 8 source bytes, so index -38400 on a base of source + 307200 reaches the first
    // pixel. The second site is 4 higher for the other pixel of the pair. A pair takes 4 bytes on
    // the page, which puts the third base 153600 past its start.
    EXPECT_EQ(immediate64(r.sites[0]), source + 4 * count) << r.name;
    EXPECT_EQ(immediate64(r.sites[1]), source + 4 * count + 4) << r.name;
    EXPECT_EQ(immediate64(r.sites[2]), reinterpret_cast<std::uintptr_t>(page.data()) + 2 * count)
        << r.name;
  }
}

TEST(CVidColor, ConvertsNothingUntilOpen) {
  CVidColor colors;
  const std::uint32_t frame[4] = {};
  EXPECT_EQ(colors.convert(frame, 0), 1);
  // Opening without a video object fails and must leave convert refusing frames as before.
  EXPECT_EQ(colors.open(nullptr, 320, 240, 32), 1);
  EXPECT_EQ(colors.convert(frame, 0), 1);
  EXPECT_EQ(colors.reset(), 0);
  EXPECT_EQ(colors.converter, nullptr);
  EXPECT_EQ(colors.video, nullptr);
  EXPECT_EQ(colors.pixelCount, 0);
}

class Opening : public ::testing::Test {
 protected:
  void SetUp() override { pc::monitorConfigure({pc::MonitorBackend::headless, {}, "."}); }

  // A card whose 320 x 240 modes have the given depths, numbered from 0x160 up.
  static void installCard(std::initializer_list<int> depths) {
    // The 640 x 480 mode is present on each card, so the mode list is not empty even when no
    // depths are given. It must not be picked for a 320 x 240 request.
    std::vector<pc::VbeModeSpec> modes = {pc::vbeMode(0x111, 640, 480, 16)};
    int number = 0x160;
    // Numbers follow the order of the list: for {15, 16} the 15-bit mode is 0x160 and the 16-bit
    // mode 0x161.
    for (int bits : depths) modes.push_back(pc::vbeMode(number++, 320, 240, bits));
    ASSERT_TRUE(pc::vbeInstallCard({4u << 20, modes, pc::VbePMInterface::ports}));
  }

  // open's result, with what it printed.
  int open(CVidColor& colors, CVidControlVBE& video, int sourceBits) {
    // Only the output of open itself is captured, so messages from video.init do not disturb the
    // comparison.
    testing::internal::CaptureStdout();
    int result = colors.open(&video, 320, 240, sourceBits);
    printed = testing::internal::GetCapturedStdout();
    return result;
  }

  std::string printed;
};

TEST_F(Opening, ThirtyTwoBitFramesOnASixteenBitCardArePackedAsFiveSixFive) {
  installCard({16});
  CVidControlVBE video;
  ASSERT_EQ(video.init(), 0);
  CVidColor colors;
  ASSERT_EQ(open(colors, video, 32), 0);
  EXPECT_EQ(printed, "32 to 16 open\n");
  EXPECT_EQ(colors.converter, convert32To16);
  EXPECT_EQ(colors.video, &video);
  EXPECT_EQ(colors.pixelCount, 76800);
  EXPECT_EQ(pc::vbeCardStatus().mode, 0x160);

  std::vector<std::uint32_t> frame(76800, 0x00FFFFFF);
  // The first and last pixels differ from the white rest, so a frame that is shifted or cut short
  // shows at one of its ends.
  frame[0] = 0x00FF8040;
  frame[76799] = 0x00FF8040;
  ASSERT_GE(video.pageCount, 2);
  ASSERT_EQ(colors.convert(frame.data(), 1), 0);
  auto* page = static_cast<const std::uint16_t*>(video.pages[1]);
  EXPECT_EQ(page[0], 0xFC08);
  EXPECT_EQ(page[1], 0xFFFF);
  EXPECT_EQ(page[76799], 0xFC08);
  // Page 0 still being zero shows that the page argument selected page 1 alone.
  EXPECT_EQ(static_cast<const std::uint16_t*>(video.pages[0])[0], 0);
  // The page count is one past the last valid index and is refused.
  EXPECT_EQ(colors.convert(frame.data(), video.pageCount), 1);
}

struct OpenCase {
  std::initializer_list<int> cardDepths;
  int sourceBits;
  int result;
  int modeNumber;  // what the card is left in: 3 is text mode
  const char* printed;
  PixelConverter converter;
};

TEST_F(Opening, TriesTheScreenDepthsOfTheSourceDepthInOrder) {
  // Taking away the preferred depth reveals the next choice: 32, 24, 16, 15 for a 32-bit source
  // and 16, 15, 32, 24 for a 16-bit one. Pairs with convertNone still open and set a mode, but
  // their converter writes no pixels. Source depths 8 and 0 fail even with every screen depth on
  // offer, and the card stays in text mode.
  const OpenCase cases[] = {
      {{15, 16, 24, 32}, 32, 0, 0x163, "32 to 32 open\n", convert32To32},
      {{15, 16, 24}, 32, 0, 0x162, "32 to 24 open\n", convert32To24},
      {{15, 16}, 32, 0, 0x161, "32 to 16 open\n", convert32To16},
      {{15}, 32, 0, 0x160, "32 to 15 open\n", convert32To15},
      {{15, 16, 32}, 24, 0, 0x162, "", convertNone},
      {{24}, 24, 0, 0x160, "", convert24To24},
      {{15, 16, 24, 32}, 16, 0, 0x161, "16 to 16 open\n", convert16To16},
      {{24, 32, 15}, 16, 0, 0x162, "16 to 15 open\n", convertNone},
      {{24, 32}, 16, 0, 0x161, "16 to 32 open\n", convertNone},
      {{24}, 16, 0, 0x160, "16 to 24 open\n", convertNone},
      {{15, 16}, 15, 0, 0x160, "", convert16To16},
      {{24, 16}, 15, 0, 0x161, "", convertNone},
      {{}, 32, 1, 3, "", nullptr},
      {{15, 16, 24, 32}, 8, 1, 3, "", nullptr},
      {{15, 16, 24, 32}, 0, 1, 3, "", nullptr},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.sourceBits << ", card mode " << c.modeNumber);
    installCard(c.cardDepths);
    CVidControlVBE video;
    ASSERT_EQ(video.init(), 0);
    CVidColor colors;
    EXPECT_EQ(open(colors, video, c.sourceBits), c.result);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(colors.converter, c.converter);
    EXPECT_EQ(pc::vbeCardStatus().mode, c.modeNumber);
    std::vector<std::uint32_t> frame(76800, 0x00FF8040);
    // After a successful open convert returns 0 even with convertNone; after a failed one it
    // returns 1, so both calls share the expected result.
    EXPECT_EQ(colors.convert(frame.data(), 0), c.result);
  }
}

TEST_F(Opening, AFailedOpenForgetsTheConverterOfTheLastOne) {
  installCard({32});
  CVidControlVBE video;
  ASSERT_EQ(video.init(), 0);
  CVidColor colors;
  ASSERT_EQ(open(colors, video, 32), 0);
  // The same object is opened again without a reset, with a source depth that is not supported.
  EXPECT_EQ(open(colors, video, 8), 1);
  EXPECT_EQ(colors.converter, nullptr);
  std::vector<std::uint32_t> frame(76800);
  EXPECT_EQ(colors.convert(frame.data(), 0), 1);
}

}  // namespace
