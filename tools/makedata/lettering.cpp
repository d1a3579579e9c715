#include "lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// The pen's way along the text, in 64ths of a pixel from pen: kerning before each glyph; a glyph
// that loads is handed to atGlyph with the pen where it starts, then the pen moves on by its
// advance and the tracking. A glyph that does not load moves the pen by its kerning only.
template <class F>
long walkText(FT_Face face, const std::string& text, long pen, int tracking, FT_Int32 load,
              F atGlyph) {
  FT_UInt previous = 0;
  for (unsigned char letter : text) {
    FT_UInt glyph = FT_Get_Char_Index(face, letter);
    if (previous && glyph && FT_HAS_KERNING(face)) {
      FT_Vector kerning;
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
      pen += kerning.x;
    }
    previous = glyph;
    if (FT_Load_Glyph(face, glyph, load) != 0) continue;
    atGlyph(face->glyph, pen);
    pen += face->glyph->advance.x + tracking * 64L;
  }
  return pen;
}

}  // namespace

CFont::~CFont() {
  // The face belongs to the library, so it has to go first.
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

bool CFont::open(const std::string& path) {
  if (!library_ && FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    return false;
  }
  if (face_) {
    FT_Done_Face(face_);
    face_ = nullptr;
  }
  if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
    face_ = nullptr;
    return false;
  }
  return true;
}

bool CFont::setPixelSize(int size) {
  return face_ && FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) == 0;
}

int CFont::ascender() const { return static_cast<int>((face_->size->metrics.ascender + 63) >> 6); }

int CFont::lineHeight() const {
  // FreeType's descender is negative below the baseline, hence the minus; adding 63 rounds each
  // part up, so 4.2 pixels count as 5.
  return ascender() + static_cast<int>((-face_->size->metrics.descender + 63) >> 6);
}

int CFont::textWidth(const std::string& text, int tracking) const {
  long pen = walkText(face_, text, 0, tracking, FT_LOAD_DEFAULT, [](FT_GlyphSlot, long) {});
  if (!text.empty()) pen -= tracking * 64L;
  return static_cast<int>((pen + 63) >> 6);
}

CPlane CFont::render(const std::string& text, int margin, int tracking) const {
  CPlane plane(textWidth(text, tracking) + 2 * margin, lineHeight() + 2 * margin);
  int baseline = margin + ascender();
  auto draw = [&](FT_GlyphSlot slot, long pen) {
    const FT_Bitmap& bitmap = slot->bitmap;
    int left = static_cast<int>(pen >> 6) + slot->bitmap_left;
    int top = baseline - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        int x = left + static_cast<int>(column);
        int y = top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= plane.width() || y >= plane.height()) continue;
        float value = bitmap.buffer[row * bitmap.pitch + column] / 255.0f;
        if (value > plane.at(x, y)) plane.at(x, y) = value;
      }
    }
  };
  walkText(face_, text, static_cast<long>(margin) * 64, tracking, FT_LOAD_RENDER, draw);
  return plane;
}
