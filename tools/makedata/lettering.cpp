/*
 * Measures and draws single lines of text through FreeType. A face has to be opened and given a
 * pixel size before anything is measured or drawn; render then takes its plane's size from
 * textWidth and lineHeight and walks the letters with the same pen steps. The pen counts in 64ths
 * of a pixel, FreeType's own unit, and becomes whole pixels only at the end of a step.
 */
#include "lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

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
  long pen = 0;
  FT_UInt previous = 0;
  for (unsigned char letter : text) {
    FT_UInt glyph = FT_Get_Char_Index(face_, letter);
    if (previous && glyph && FT_HAS_KERNING(face_)) {
      FT_Vector kerning;
      FT_Get_Kerning(face_, previous, glyph, FT_KERNING_DEFAULT, &kerning);
      pen += kerning.x;
    }
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT) == 0)
      pen += face_->glyph->advance.x + tracking * 64L;
    previous = glyph;
  }
  // The loop adds tracking after the last glyph too: three letters at tracking 2 gain 6, and 2
  // come off again.
  if (!text.empty()) pen -= tracking * 64L;
  return static_cast<int>((pen + 63) >> 6);
}

CPlane CFont::render(const std::string& text, int margin, int tracking) const {
  CPlane plane(textWidth(text, tracking) + 2 * margin, lineHeight() + 2 * margin);
  long pen = static_cast<long>(margin) * 64;
  int baseline = margin + ascender();
  FT_UInt previous = 0;
  for (unsigned char letter : text) {
    FT_UInt glyph = FT_Get_Char_Index(face_, letter);
    if (previous && glyph && FT_HAS_KERNING(face_)) {
      FT_Vector kerning;
      FT_Get_Kerning(face_, previous, glyph, FT_KERNING_DEFAULT, &kerning);
      pen += kerning.x;
    }
    previous = glyph;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER) != 0) continue;
    FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    int left = static_cast<int>(pen >> 6) + slot->bitmap_left;
    int top = baseline - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        int x = left + static_cast<int>(column);
        int y = top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= plane.width() || y >= plane.height()) continue;
        float value = bitmap.buffer[row * bitmap.pitch + column] / 255.0f;
        // The larger coverage wins, so a glyph reaching into its neighbour never erases it.
        if (value > plane.at(x, y)) plane.at(x, y) = value;
      }
    }
    pen += slot->advance.x + tracking * 64L;
  }
  return plane;
}
