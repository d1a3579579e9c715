// The pictures of the data set, decoded by the peers the show's own readers follow: djpeg and
// giflib.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gif_lib.h>

#include "datafile.h"

namespace {

struct SGifPicture {
  int width = 0;
  int height = 0;
  int colorTableSize = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB, as the show's 8-to-32 conversion makes them
  std::vector<uint8_t> indices;
  // Does no range check on x and y. The index itself is always in range, because decodeGif fills
  // the palette up to 256 entries.
  uint32_t pixel(int x, int y) const {
    return palette[indices[static_cast<size_t>(y) * width + x]];
  }
};

// The read position giflib carries through UserData. It points at the caller's bytes, which must
// outlive the decoding.
struct SReader {
  const CBytes* bytes;
  size_t at;
};

// Giflib's input callback. At the end of the data it returns fewer bytes than asked for, which
// giflib takes as a read error, so a truncated file fails to decode.
int readGifBytes(GifFileType* gif, GifByteType* target, int length) {
  SReader* reader = static_cast<SReader*>(gif->UserData);
  // The position never passes the size, so the subtraction cannot wrap round.
  size_t count = std::min<size_t>(static_cast<size_t>(length), reader->bytes->size() - reader->at);
  std::memcpy(target, reader->bytes->data() + reader->at, count);
  reader->at += count;
  return static_cast<int>(count);
}

// Takes the first image only. On failure the picture stays as it was passed in, so a fresh one
// keeps width 0, which checkOverlay uses to stop early.
bool decodeGif(const CBytes& bytes, SGifPicture& picture) {
  SReader reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, readGifBytes, &error);
  if (!gif) return false;
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
  if (ok) {
    const SavedImage& image = gif->SavedImages[0];
    // An image's own colour table takes precedence over the file's global one. With neither, the
    // indices have no colours and decoding counts as failed.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    ok = map != nullptr;
    if (ok) {
      picture.width = image.ImageDesc.Width;
      picture.height = image.ImageDesc.Height;
      picture.colorTableSize = map->ColorCount;
      // A table may have fewer than 256 colours; the rest become black so that a stray index still
      // finds an entry.
      picture.palette.assign(256, 0);
      for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& color = map->Colors[i];
        picture.palette[i] =
            (uint32_t{color.Red} << 16) | (uint32_t{color.Green} << 8) | color.Blue;
      }
      picture.indices.assign(
          image.RasterBits, image.RasterBits + static_cast<size_t>(picture.width) * picture.height);
    }
  }
  // Closing frees the saved images and colour tables, so everything needed has been copied out
  // before this.
  DGifCloseFile(gif, &error);
  return ok;
}

// An overlay decodes, shows its key colour all round its border (so the blit leaves the
// background out) and carries lettering inside.
SGifPicture checkOverlay(const std::string& name, uint32_t key) {
  SGifPicture picture;
  EXPECT_TRUE(decodeGif(readDataFile(name), picture)) << name;
  // Without a decoded picture there are no pixels to look up, and the failure is already recorded.
  if (picture.width == 0) return picture;
  for (int x = 0; x < picture.width; ++x) {
    EXPECT_EQ(picture.pixel(x, 0), key) << name << " top border at " << x;
    EXPECT_EQ(picture.pixel(x, picture.height - 1), key) << name << " bottom border at " << x;
  }
  for (int y = 0; y < picture.height; ++y) {
    EXPECT_EQ(picture.pixel(0, y), key) << name << " left border at " << y;
    EXPECT_EQ(picture.pixel(picture.width - 1, y), key) << name << " right border at " << y;
  }
  // Counts each pixel that is not exactly the key colour, so smoothed letter edges count as
  // lettering. For 130 x 30 pixels, 3900 in all, the count must lie above 195 and below 3510.
  size_t letters = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) letters += picture.pixel(x, y) != key;
  }
  EXPECT_GT(letters, picture.indices.size() / 20) << name << " has hardly any lettering";
  EXPECT_LT(letters, picture.indices.size() * 9 / 10) << name << " hides its key colour";
  return picture;
}

struct SPnmSize {
  int width = 0;
  int height = 0;
};

// Decodes with djpeg into a PPM and reads back its size; 0 x 0 when djpeg fails.
SPnmSize djpegSize(const std::string& name) {
  int status = -1;
  std::string ppm = commandOutput("djpeg -pnm '" + dataPath(name) + "'", &status);
  SPnmSize size;
  std::istringstream header(ppm);
  std::string magic;
  int maximum = 0;
  // The four header fields are separated by white space. djpeg writes a grey picture as P5, so
  // only a colour JPEG gets past the magic test.
  if (status != 0 || !(header >> magic >> size.width >> size.height >> maximum) || magic != "P6")
    return {};
  // Reading stops right after the maximum value, and one more byte of white space ends the header.
  // For 320 x 240 the header takes 15 bytes and 230400 bytes of pixels must follow; a shorter or
  // longer output counts as a failure.
  size_t pixels = ppm.size() - static_cast<size_t>(header.tellg()) - 1;
  if (pixels != static_cast<size_t>(size.width) * size.height * 3) return {};
  return size;
}

// Subtracting 1 flips the lowest set bit and those below it, so the AND is zero only for a single
// set bit: 256 & 255 is 0, but 96 & 95 is 64. Zero and negative values are refused first.
bool powerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

TEST(DataPictures, JpegsAreJfifAndDecodeWithDjpeg) {
  for (const char* name : {"drav_my.jpg", "flower.jpg", "default.jpg"}) {
    CBytes bytes = readDataFile(name);
    ASSERT_GT(bytes.size(), 10u) << name;
    // The show recognises a JPEG by "JFIF" at offset 6 only.
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JFIF") << name;
    SPnmSize size = djpegSize(name);
    EXPECT_GT(size.width, 0) << name << " does not decode";
    if (std::string(name) == "default.jpg") {
      EXPECT_TRUE(powerOfTwo(size.width) && powerOfTwo(size.height) && size.width <= 512 &&
                  size.height <= 512)
          << size.width << " x " << size.height;
    } else {
      // A failed decode gives height 0, which the maximum keeps out of the division. The tolerance
      // accepts ratios from about 1.25 to 1.41.
      double aspect = static_cast<double>(size.width) / std::max(size.height, 1);
      EXPECT_NEAR(aspect, 4.0 / 3.0, 0.08) << name;
      EXPECT_GE(size.width, 320) << name;
    }
  }
}

TEST(DataPictures, TunnelColumnsFitBesideTheTunnel) {
  const int groupLines[] = {7, 7, 8};
  for (int group = 0; group < 3; ++group) {
    int columnHeight = 0;
    // The heights add up over the group. With 8 lines, the pictures may average at most 29 pixels
    // in height.
    for (int line = 0; line < groupLines[group]; ++line) {
      std::string name = "tunnel/ds" + std::to_string(group) + std::to_string(line) + ".gif";
      SGifPicture picture = checkOverlay(name, 0x0000FF);
      EXPECT_LE(picture.width, 130) << name;
      columnHeight += picture.height;
    }
    // Stacked from y = 5, the column must end inside the 240-line frame.
    EXPECT_LE(columnHeight, 235) << "group " << group;
  }
}

TEST(DataPictures, CreditsFitTheirStrip) {
  for (int credit = 0; credit < 5; ++credit) {
    std::string name = "credits/cred" + std::to_string(credit) + ".gif";
    // This key is not the 0x0000FF of the tunnel columns, and checkOverlay compares exactly, so
    // the two kinds of overlay cannot be swapped unnoticed.
    SGifPicture picture = checkOverlay(name, 0x0000FC);
    EXPECT_LE(picture.width, 320) << name;
    EXPECT_LE(picture.height, 60) << name;
  }
}

TEST(DataPictures, GreetingsAreEightBitAndFitTheCorner) {
  for (char letter : std::string("0123456789abcdefghijkl")) {
    std::string name = std::string("greets/g") + letter + ".gif";
    SGifPicture picture = checkOverlay(name, 0x636363);
    EXPECT_EQ(picture.colorTableSize, 256) << name;
    // Drawn 3 pixels in from the lower right corner of the 320 x 240 frame.
    EXPECT_LE(picture.width, 317) << name;
    EXPECT_LE(picture.height, 237) << name;
  }
}

TEST(DataPictures, HeightMapIsASmoothGreyRelief) {
  SGifPicture picture;
  // Stops the test here on failure, since the loops below index the palette and the pixels
  // directly.
  ASSERT_TRUE(decodeGif(readDataFile("bump/height.gif"), picture));
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 240);
  ASSERT_EQ(picture.colorTableSize, 256);
  // The show reads the indices as heights; the grey ramp makes the file show what they are.
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(picture.palette[i], i * 0x010101u) << i;
  int lowest = 255;
  int highest = 0;
  long steps = 0;
  long steepSteps = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      int height = picture.indices[static_cast<size_t>(y) * picture.width + x];
      lowest = std::min(lowest, height);
      highest = std::max(highest, height);
      // Looking only right and down visits each pair of neighbours once. Pixels in the last column
      // or row have no such neighbour and are skipped.
      for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        if (x + dx >= picture.width || y + dy >= picture.height) continue;
        int step = std::abs(height -
                            picture.indices[static_cast<size_t>(y + dy) * picture.width + x + dx]);
        steps += step;
        // Adds 1 for a difference of 25 or more; a step of exactly 24 is still accepted.
        steepSteps += step > 24;
      }
    }
  }
  EXPECT_GE(highest - lowest, 128) << "too flat to show a relief";
  // Each pixel adds about two steps, hence the division by 2: 153040 pairs against 2 x 76800. The
  // mean difference between neighbours must stay below about 4 grey levels.
  EXPECT_LT(static_cast<double>(steps) / picture.indices.size() / 2, 4.0)
      << "too rough for the lighting to read";
  EXPECT_EQ(steepSteps, 0) << "cliffs in the relief";
}

}  // namespace
