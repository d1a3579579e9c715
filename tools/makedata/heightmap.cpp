/*
 * Adds up noise ground, a raised frame and blurred lettering in a plane of floats, clamps the sum
 * and stores it as a grey GIF. The font is opened first, so a missing one ends the work before
 * anything is drawn or written.
 */
#include "heightmap.h"

#include <algorithm>
#include <cstdio>

#include "lettering.h"

bool writeHeightMap(const std::string& fontDirectory, CDataDirectory& data) {
  CFont titleFont;
  CFont lineFont;
  const std::string path = fontDirectory + "/DejaVuSans-Bold.ttf";
  if (!titleFont.open(path) || !titleFont.setPixelSize(62) || !lineFont.open(path) ||
      !lineFont.setPixelSize(26)) {
    std::fprintf(stderr, "makedata: cannot open font %s\n", path.c_str());
    return false;
  }
  const int width = heightMapWidth;
  const int height = heightMapHeight;
  CPlane heights(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float ground = 0.2f + 0.16f * fractalNoise(x / 36.0f, y / 36.0f, 4, 23);
      // A raised frame with rounded shoulders a few pixels in from the border.
      float edge =
          static_cast<float>(std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y)));
      // Product of a rising and a falling ramp over the distance to the nearest border: at x = 10,
      // y = 100 edge is 10, between both ramps, and frame is 1.
      float frame = smoothEdge(2.0f, 9.0f, edge) * (1.0f - smoothEdge(11.0f, 18.0f, edge));
      heights.at(x, y) = ground + 0.32f * frame;
    }
  }
  CPlane letters(width, height);
  CPlane title = titleFont.render("VDEMO", 0, 2);
  letters.stamp(title, (width - title.width()) / 2, 40);
  CPlane line = lineFont.render("bump mapped", 0, 3);
  letters.stamp(line, (width - line.width()) / 2, 150);
  // Blurred so the letters rise as rounded ridges: steps of one grey level would read as noise.
  letters.blur(3);
  // Ground, frame and letters can sum past 1, as 0.2 + 0.32 + 0.55 does, hence the clamp.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      heights.at(x, y) = clamp01(heights.at(x, y) + 0.55f * letters.at(x, y));
  }
  CBytes bytes;
  if (!encodeGif(greyIndexed(heights), bytes)) {
    std::fprintf(stderr, "makedata: cannot encode bump/height.gif\n");
    return false;
  }
  return data.write("bump/height.gif", bytes, Storage::gzip);
}
