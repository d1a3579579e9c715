/*
 * Draws the show's text overlays and stores them as GIF pictures with a key colour around the
 * lettering. Each write function opens its fonts, renders its strings to coverage planes, places
 * these on a CKeyedCanvas with a vertical colour gradient, and passes the finished picture to
 * writeGif. A font must be opened and given a size before it measures or renders. The first
 * failure ends the function with false, leaving later pictures unwritten.
 */
#include "overlays.h"

#include <cstdio>
#include <vector>

#include "lettering.h"

namespace {

// Pixels added on each side of the letters in tunnel and greeting pictures. tunnelFontSize counts
// the same margin, so its fit matches the canvas that is drawn.
constexpr int margin = 3;
constexpr int outlineWidth = 2;

// The casts keep the low byte of each shift: 0x0000FC gives 0, 0, 252.
SRgb keyRgb(uint32_t key) {
  return {static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
          static_cast<uint8_t>(key)};
}

// Lettering with a hard dark outline against the key: the letters' soft edges blend into the
// outline, never into the key colour, so no fringe of the background shows around them.
class CKeyedCanvas {
 public:
  CKeyedCanvas(int width, int height) : width_(width), height_(height) {}

  // Parts are painted in the order they were added, so a later one covers an earlier one where
  // both have coverage.
  void add(const CPlane& coverage, int x, int y, const SColor& top, const SColor& bottom) {
    parts_.push_back({coverage, x, y, top, bottom});
  }

  SIndexedPicture finish(const SColor& outline, uint32_t key) const {
    // The whole image starts in the outline colour, so partly covered letter pixels mix with it
    // and the key is brought in only through the mask.
    CImage image(width_, height_, outline);
    CPlane shape(width_, height_);
    for (const SPart& part : parts_) {
      CPlane grown = part.coverage;
      grown.dilate(outlineWidth);
      shape.stamp(grown, part.x, part.y);
      for (int py = 0; py < part.coverage.height(); ++py) {
        int ty = part.y + py;
        if (ty < 0 || ty >= height_) continue;
        // The gradient spans the part's own height: in a part 20 rows high, row 10 is an even mix
        // and the last row is 0.95 of the way to bottom.
        SColor fill =
            mixColor(part.top, part.bottom, static_cast<float>(py) / part.coverage.height());
        for (int px = 0; px < part.coverage.width(); ++px) {
          int tx = part.x + px;
          if (tx < 0 || tx >= width_) continue;
          image.at(tx, ty) = mixColor(image.at(tx, ty), fill, part.coverage.at(px, py));
        }
      }
    }
    std::vector<uint8_t> keyMask(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x)
        keyMask[static_cast<size_t>(y) * width_ + x] = shape.at(x, y) < 0.5f;
    }
    return quantizeWithKey(image, keyMask, keyRgb(key));
  }

 private:
  struct SPart {
    CPlane coverage;
    int x;
    int y;
    SColor top;
    SColor bottom;
  };
  int width_;
  int height_;
  std::vector<SPart> parts_;
};

bool openFont(CFont& font, const std::string& fontDirectory, const char* file) {
  if (font.open(fontDirectory + "/" + file)) return true;
  std::fprintf(stderr, "makedata: cannot open font %s/%s\n", fontDirectory.c_str(), file);
  return false;
}

// Encoding comes before writing, so a picture that fails to encode is never handed to the data
// directory.
bool writeGif(CDataDirectory& data, const std::string& name, const SIndexedPicture& picture,
              Storage storage) {
  CBytes bytes;
  if (!encodeGif(picture, bytes)) {
    std::fprintf(stderr, "makedata: cannot encode %s\n", name.c_str());
    return false;
  }
  return data.write(name, bytes, storage);
}

struct STunnelGroup {
  // Unused entries are null. The counts in tunnelGroupLines must match the strings given below,
  // since a larger count would pass a null pointer on as text.
  std::array<const char*, 8> lines;
  SColor top;
  SColor bottom;
};

// Read top to bottom as the column builds up, one line per sync step.
constexpr STunnelGroup tunnelGroups[] = {
    {{"welcome", "aboard", "vdemo", "a journey", "through", "pixels", "and light"},
     {1.0f, 1.0f, 0.92f},
     {1.0f, 0.62f, 0.12f}},
    {{"no 3d card", "every face", "sorted", "lit and", "textured", "by the cpu", "alone"},
     {0.92f, 1.0f, 1.0f},
     {0.25f, 0.95f, 0.55f}},
    {{"the music", "is the", "clock", "sit back", "relax", "and let", "the tunnel", "carry you"},
     {1.0f, 0.94f, 1.0f},
     {1.0f, 0.35f, 0.72f}},
};

// The largest size at which every line of the group fits the column's width and height.
int tunnelFontSize(CFont& font, const STunnelGroup& group, int lines) {
  // With 8 lines in 235 pixels each box may take 29, which leaves 23 for the line height; the
  // width leaves 124 of 130 for the text. Sizes from 24 down to 9 are tried.
  for (int size = 24; size > 8; --size) {
    font.setPixelSize(size);
    bool fits = (font.lineHeight() + 2 * margin) * lines <= tunnelColumnHeight;
    for (int i = 0; i < lines && fits; ++i)
      fits = font.textWidth(group.lines[i]) + 2 * margin <= tunnelLineWidth;
    if (fits) return size;
  }
  // 8 is returned without a test, and the font is still set to 9 here, so the caller has to set
  // the returned size itself.
  return 8;
}

}  // namespace

// 9 gives '9', 10 gives 'a' and 21, the last greeting, gives 'l'.
char greetingLetter(int index) {
  return static_cast<char>(index < 10 ? '0' + index : 'a' + index - 10);
}

bool writeTunnelLines(const std::string& fontDirectory, CDataDirectory& data) {
  CFont font;
  if (!openFont(font, fontDirectory, "DejaVuSans-Bold.ttf")) return false;
  for (int group = 0; group < static_cast<int>(tunnelGroupLines.size()); ++group) {
    const STunnelGroup& text = tunnelGroups[group];
    // One size serves the whole group, so its lines come out equally high.
    font.setPixelSize(tunnelFontSize(font, text, tunnelGroupLines[group]));
    for (int line = 0; line < tunnelGroupLines[group]; ++line) {
      CPlane letters = font.render(text.lines[line], 0);
      int height = letters.height() + 2 * margin;
      CKeyedCanvas canvas(tunnelLineWidth, height);
      // Letters 100 pixels wide start at x = 15, which centres them in the 130 pixel column.
      canvas.add(letters, (tunnelLineWidth - letters.width()) / 2, margin, text.top, text.bottom);
      char name[48];
      std::snprintf(name, sizeof name, "tunnel/ds%d%d.gif", group, line);
      // The middle group is stored compressed, so the show reads some overlays through the gzip
      // stream.
      Storage storage = group == 1 ? Storage::gzip : Storage::plain;
      if (!writeGif(data, name, canvas.finish({0.05f, 0.04f, 0.16f}, tunnelKey), storage))
        return false;
    }
  }
  return true;
}

namespace {

struct SCredit {
  const char* role;
  const char* name;
};

// The position in the list becomes the number in the file name, so reordering entries changes
// which picture shows which credit.
constexpr SCredit credits[creditCount] = {
    {"a production of", "the vdemo crew"},
    {"code", "Kestrune"},
    {"graphics", "Ombrell"},
    {"music", "Vantaquil"},
    {"3d scenes", "Drislo & Pell"},
};

}  // namespace

bool writeCredits(const std::string& fontDirectory, CDataDirectory& data) {
  CFont roleFont;
  CFont nameFont;
  if (!openFont(roleFont, fontDirectory, "DejaVuSans-BoldOblique.ttf") ||
      !openFont(nameFont, fontDirectory, "DejaVuSans-Bold.ttf")) {
    return false;
  }
  roleFont.setPixelSize(15);
  nameFont.setPixelSize(29);
  for (int i = 0; i < creditCount; ++i) {
    CKeyedCanvas canvas(creditWidth, creditHeight);
    // Rows 8 to 51 of the 60, which leaves 8 rows free above and below the bar.
    CPlane bar(4, 44, 1.0f);
    canvas.add(bar, 8, 8, {1.0f, 0.75f, 0.2f}, {0.95f, 0.2f, 0.55f});
    canvas.add(roleFont.render(credits[i].role, 0, 2), 22, 4, {1.0f, 0.85f, 0.35f},
               {1.0f, 0.55f, 0.15f});
    // Text starts at x = 22, so 298 pixels remain; the canvas cuts off anything longer without an
    // error.
    canvas.add(nameFont.render(credits[i].name, 0), 22, 21, {1.0f, 1.0f, 1.0f},
               {0.62f, 0.78f, 1.0f});
    char name[48];
    std::snprintf(name, sizeof name, "credits/cred%d.gif", i);
    if (!writeGif(data, name, canvas.finish({0.03f, 0.03f, 0.1f}, creditKey), Storage::plain))
      return false;
  }
  return true;
}

namespace {

// Invented names only: the first picture is the heading of the list.
constexpr const char* greetings[greetingCount] = {
    "greetings to", "Quenderfolk", "Mirrowisp", "Tallowmere", "Fenwickle",  "Orvanthi",
    "Skellidar",    "Pondhollow",  "Zuberine",  "Glimmerack", "Vossendrel", "Brackenloop",
    "Ulmarine",     "Cindrevoss",  "Haverlune", "Knottaway",  "Plimtarn",   "Wexmoor",
    "Ysselbrook",   "Darnquill",   "Nobrovane", "and you!",
};

}  // namespace

bool writeGreetings(const std::string& fontDirectory, CDataDirectory& data) {
  CFont headingFont;
  CFont nameFont;
  if (!openFont(headingFont, fontDirectory, "DejaVuSerif-BoldItalic.ttf") ||
      !openFont(nameFont, fontDirectory, "DejaVuSans-Bold.ttf")) {
    return false;
  }
  headingFont.setPixelSize(20);
  nameFont.setPixelSize(20);
  for (int i = 0; i < greetingCount; ++i) {
    // The closing line shares the heading's font and warm colours, so the last entry of the list
    // is treated as a heading too.
    bool heading = i == 0 || i == greetingCount - 1;
    CPlane letters = (heading ? headingFont : nameFont).render(greetings[i], 0);
    // Unlike the other overlays, each greeting gets a canvas cut to its own text, so the widths
    // differ from picture to picture.
    CKeyedCanvas canvas(letters.width() + 2 * margin, letters.height() + 2 * margin);
    if (heading) {
      canvas.add(letters, margin, margin, {1.0f, 0.95f, 0.6f}, {1.0f, 0.6f, 0.1f});
    } else {
      canvas.add(letters, margin, margin, {1.0f, 1.0f, 1.0f}, {0.55f, 1.0f, 0.35f});
    }
    char name[48];
    std::snprintf(name, sizeof name, "greets/g%c.gif", greetingLetter(i));
    // The pictures whose names end in a letter, ga to gl, are the compressed ones; g0 to g9 are
    // stored plain.
    Storage storage = i >= 10 ? Storage::gzip : Storage::plain;
    if (!writeGif(data, name, canvas.finish({0.04f, 0.06f, 0.05f}, greetingKey), storage))
      return false;
  }
  return true;
}
