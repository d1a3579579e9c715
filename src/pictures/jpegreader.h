// JFIF input through libjpeg, with a data source that reads any binfile.
#pragma once

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

class binfile;
class CBitmap;

struct JpegSource {
  jpeg_source_mgr pub;
  binfile* file;
  JOCTET* buffer;
  boolean startOfFile;
};

// Installs the binfile source on the record (allocated once per record, from its permanent pool).
void JpegBinfileSource(j_decompress_ptr cinfo, binfile* file);

// Decodes the whole stream from position 0 into 0x00RRGGBB pixels. 0 ok; 1 when the file decodes to
// neither grey nor RGB (the picture stays empty). Corrupt data, and a size past maxPicturePixels
// or past what the stream could code, end the program through the library's standard error exit.
int ReadJpeg(CBitmap* picture, binfile* file);
