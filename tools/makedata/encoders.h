// File encoders of the data set: JFIF through libjpeg, GIF through giflib, gzip through zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quantizer.h"
#include "raster.h"

using CBytes = std::vector<uint8_t>;

// Baseline JFIF (the "JFIF" APP0 segment right after the start marker), 3 components.
bool encodeJpeg(const CImage& image, int quality, CBytes& out);
// A one-image GIF with a 256-entry global colour table, no extensions (so giflib writes 87a).
bool encodeGif(const SIndexedPicture& picture, CBytes& out);
// One gzip member (deflate, FNAME set to name, no time stamp), so the gzip header's optional field
// is exercised.
bool encodeGzip(const CBytes& plain, const std::string& name, CBytes& out);
