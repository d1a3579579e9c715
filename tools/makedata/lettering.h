// Lettering from a TrueType font through FreeType, as coverage planes (1.0 inside the glyphs).
#pragma once

#include <string>

#include "raster.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

class CFont {
 public:
  CFont() = default;
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  bool open(const std::string& path);
  bool setPixelSize(int size);

  // Ascender minus descender of the current size: the height of one line box.
  int lineHeight() const;
  // Pen advance of the whole text, kerning and the extra tracking between letters included.
  int textWidth(const std::string& text, int tracking = 0) const;
  // The text's line box with margin pixels on every side; the baseline lies at margin + ascender.
  CPlane render(const std::string& text, int margin, int tracking = 0) const;

 private:
  int ascender() const;

  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
};
