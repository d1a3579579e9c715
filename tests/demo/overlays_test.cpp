#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "demo/stages.h"

namespace {

constexpr std::uint32_t groundColour = 0x202020;

// Replaces a slot of the overlay arrays by a width x height picture of one colour, with an
// optional key-coloured pixel at its top left corner.
void place(CBitmap& slot, int width, int height, std::uint32_t colour,
           std::uint32_t keyAtCorner = 0) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, colour);
  if (keyAtCorner != 0) pixels[0] = keyAtCorner;
  slot.~CBitmap();
  new (&slot) CBitmap(width, height, 32, pixels.data(), nullptr);
}

std::vector<std::uint32_t> ground() { return std::vector<std::uint32_t>(76800, groundColour); }

int changed(const std::vector<std::uint32_t>& frame) {
  int count = 0;
  for (std::uint32_t pixel : frame) count += pixel != groundColour;
  return count;
}

std::uint32_t at(const std::vector<std::uint32_t>& frame, int x, int y) {
  return frame[y * 320 + x];
}

TEST(TunnelOverlay, SyncPicksGroupAndLineCountOfTheColumn) {
  // Groups 0 and 1 fully loaded; line i of group 1 is 20 wide, 10 + i high.
  for (int i = 0; i < 7; ++i) {
    place(tunnelPictures[0][i], 20, 10, 0x010101 * (i + 1));
    place(tunnelPictures[1][i], 20, 10 + i, 0x100000 * (i + 1), i == 0 ? 0x0000FF : 0);
  }
  std::vector<std::uint32_t> frame = ground();
  DrawTunnelOverlay(0x23, frame.data());
  // Lines 0 to 3 of group 1, each directly below the previous one; line 0's blue corner is left
  // out.
  EXPECT_EQ(at(frame, 190, 5), groundColour);
  EXPECT_EQ(at(frame, 191, 5), 0x100000u);
  EXPECT_EQ(at(frame, 190, 15), 0x200000u);
  EXPECT_EQ(at(frame, 190, 26), 0x300000u);
  EXPECT_EQ(at(frame, 209, 50), 0x400000u);
  EXPECT_EQ(at(frame, 190, 51), groundColour);
  EXPECT_EQ(at(frame, 189, 10), groundColour);
  EXPECT_EQ(changed(frame), 20 * (10 + 11 + 12 + 13) - 1);

  for (int sync = 0x00; sync <= 0x0F; ++sync) {
    std::vector<std::uint32_t> empty = ground();
    DrawTunnelOverlay(sync, empty.data());
    EXPECT_EQ(changed(empty), 0) << sync;
  }
  // A group past the three loaded ones, or more lines than a group holds, draws what exists.
  std::vector<std::uint32_t> beyond = ground();
  DrawTunnelOverlay(0x4F, beyond.data());
  EXPECT_EQ(changed(beyond), 0);
  DrawTunnelOverlay(0x1F, beyond.data());
  EXPECT_EQ(changed(beyond), 70 * 20);
}

TEST(CreditsOverlay, LowNibblePicksThePictureAtTheBottomLeft) {
  for (int i = 0; i < 5; ++i)
    place(creditPictures[i], 320, 60, 0x000100 * (i + 1), i == 4 ? 0x0000FC : 0);
  std::vector<std::uint32_t> frame = ground();
  DrawCreditsOverlay(0x15, frame.data());
  EXPECT_EQ(at(frame, 0, 180), groundColour);  // the key colour
  EXPECT_EQ(at(frame, 1, 180), 0x000500u);
  EXPECT_EQ(at(frame, 319, 239), 0x000500u);
  EXPECT_EQ(at(frame, 0, 179), groundColour);
  EXPECT_EQ(changed(frame), 320 * 60 - 1);

  for (int sync : {0x16, 0x00, 0x10, 0x17}) {
    std::vector<std::uint32_t> empty = ground();
    DrawCreditsOverlay(sync, empty.data());
    EXPECT_EQ(changed(empty), 0) << sync;
  }
}

TEST(FlowerOverlay, SyncPicksTheGreetingAtTheLowerRightCorner) {
  place(greetPictures[0], 100, 20, 0x00AA00, 0x636363);
  place(greetPictures[10], 100, 20, 0x0000AA);
  struct {
    int sync;
    std::uint32_t colour;
  } cases[] = {{0, 0x00AA00}, {10, 0x0000AA}};
  for (auto c : cases) {
    std::vector<std::uint32_t> frame = ground();
    DrawFlowerOverlay(c.sync, frame.data());
    EXPECT_EQ(at(frame, 218, 217), c.colour) << c.sync;
    EXPECT_EQ(at(frame, 316, 236), c.colour) << c.sync;
    EXPECT_EQ(at(frame, 317, 236), groundColour) << c.sync;
    EXPECT_EQ(at(frame, 216, 217), groundColour) << c.sync;
    EXPECT_EQ(at(frame, 217, 216), groundColour) << c.sync;
    EXPECT_EQ(changed(frame), c.sync == 0 ? 100 * 20 - 1 : 100 * 20) << c.sync;
  }
  std::vector<std::uint32_t> none = ground();
  DrawFlowerOverlay(22, none.data());
  DrawFlowerOverlay(-1, none.data());
  EXPECT_EQ(changed(none), 0);
}

}  // namespace
