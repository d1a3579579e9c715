// Picture files made by the tests themselves: GIFs written by giflib or byte by byte, JPEGs written
// by libjpeg's compressor, and the peers' decodings of them.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

// Palette indices rows top to bottom, and the colours as red, green, blue triplets.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> indices;
  std::vector<unsigned char> colors;
};

// Smooth bands with some noise, so that LZW finds both runs and changes.
inline IndexedImage patternImage(int width, int height, int colorCount, unsigned seed = 1) {
  IndexedImage image{width, height,
                     std::vector<unsigned char>(static_cast<std::size_t>(width) * height),
                     std::vector<unsigned char>(3 * colorCount)};
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int value =
          (x / 3 + y / 5 + (random() % 7 == 0 ? static_cast<int>(random() % 5) : 0)) % colorCount;
      image.indices[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(value);
    }
  }
  for (int i = 0; i < 3 * colorCount; ++i) image.colors[i] = static_cast<unsigned char>(random());
  return image;
}

// Every pixel independent: the LZW table fills up quickly.
inline IndexedImage noiseImage(int width, int height, int colorCount, unsigned seed = 2) {
  IndexedImage image = patternImage(width, height, colorCount, seed);
  std::mt19937 random(seed);
  for (auto& index : image.indices) index = static_cast<unsigned char>(random() % colorCount);
  return image;
}

struct GiflibOptions {
  bool interlaced = false;
  bool localTable = false;  // the image's colours in a local table, a grey global table beside it
  bool transparency = false;
  bool comment = false;
};

inline int colorBitsFor(int colorCount) {
  int bits = 1;
  while ((1 << bits) < colorCount) ++bits;
  return bits;
}

inline std::vector<unsigned char> giflibEncode(const IndexedImage& image,
                                               const GiflibOptions& options = {}) {
  std::vector<unsigned char> bytes;
  OutputFunc append = [](GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, append, &error);
  int colorCount = static_cast<int>(image.colors.size() / 3);
  int tableSize = 1 << colorBitsFor(colorCount);
  std::vector<GifColorType> colors(tableSize, GifColorType{0, 0, 0});
  for (int i = 0; i < colorCount; ++i) {
    colors[i] = {image.colors[3 * i], image.colors[3 * i + 1], image.colors[3 * i + 2]};
  }
  ColorMapObject* imageMap = GifMakeMapObject(tableSize, colors.data());
  ColorMapObject* globalMap = imageMap;
  if (options.localTable) {
    std::vector<GifColorType> greys(tableSize);
    for (int i = 0; i < tableSize; ++i) greys[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    globalMap = GifMakeMapObject(tableSize, greys.data());
  }
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, image.width, image.height, globalMap->BitsPerPixel, 0, globalMap);
  if (options.comment) EGifPutComment(gif, "made by the picture tests");
  if (options.transparency) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, 1};
    GifByteType extension[4];
    std::size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
  }
  EGifPutImageDesc(gif, 0, 0, image.width, image.height, options.interlaced,
                   options.localTable ? imageMap : nullptr);
  std::vector<GifPixelType> line(image.width);
  auto putRow = [&](int y) {
    std::memcpy(line.data(), image.indices.data() + static_cast<std::size_t>(y) * image.width,
                image.width);
    EGifPutLine(gif, line.data(), image.width);
  };
  if (options.interlaced) {
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = starts[pass]; y < image.height; y += steps[pass]) putRow(y);
    }
  } else {
    for (int y = 0; y < image.height; ++y) putRow(y);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(imageMap);
  if (globalMap != imageMap) GifFreeMapObject(globalMap);
  return bytes;
}

// giflib's reading of the first image: indices and the colour table in force (local before global).
inline IndexedImage giflibDecode(const std::vector<unsigned char>& bytes) {
  struct Input {
    const std::vector<unsigned char>* bytes;
    std::size_t position;
  } input{&bytes, 0};
  InputFunc readBytes = [](GifFileType* gif, GifByteType* data, int length) {
    auto* in = static_cast<Input*>(gif->UserData);
    int count = static_cast<int>(std::min<std::size_t>(length, in->bytes->size() - in->position));
    std::memcpy(data, in->bytes->data() + in->position, count);
    in->position += count;
    return count;
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&input, readBytes, &error);
  IndexedImage image;
  if (!gif) return image;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& first = gif->SavedImages[0];
    image.width = first.ImageDesc.Width;
    image.height = first.ImageDesc.Height;
    image.indices.assign(first.RasterBits,
                         first.RasterBits + static_cast<std::size_t>(image.width) * image.height);
    const ColorMapObject* map =
        first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
    for (int i = 0; map && i < map->ColorCount; ++i) {
      image.colors.insert(image.colors.end(),
                          {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    }
  }
  DGifCloseFile(gif, &error);
  return image;
}

// A GIF put together byte by byte, for files no encoder writes.
class GifBuilder {
 public:
  GifBuilder& raw(std::initializer_list<int> values) {
    for (int value : values) data.push_back(static_cast<unsigned char>(value));
    return *this;
  }
  GifBuilder& word(int value) { return raw({value & 0xFF, value >> 8 & 0xFF}); }
  // Header and logical screen; tableBits -1 for no global table, else a table of 2 << tableBits.
  GifBuilder& start(int width, int height, int tableBits, const char* version = "89a") {
    raw({'G', 'I', 'F', version[0], version[1], version[2]});
    word(width).word(height);
    return raw({tableBits < 0 ? 0 : 0x80 | tableBits, 0, 0});
  }
  GifBuilder& colors(const std::vector<unsigned char>& rgb) {
    data.insert(data.end(), rgb.begin(), rgb.end());
    return *this;
  }
  GifBuilder& comment(const std::string& text) {
    raw({0x21, 0xFE, static_cast<int>(text.size())});
    data.insert(data.end(), text.begin(), text.end());
    return raw({0});
  }
  // Image separator and descriptor; tableBits as for start, for a local table.
  GifBuilder& image(int width, int height, bool interlaced = false, int tableBits = -1) {
    raw({0x2C});
    word(0).word(0).word(width).word(height);
    return raw({(interlaced ? 0x40 : 0) | (tableBits < 0 ? 0 : 0x80 | tableBits)});
  }
  // The minimum code size, then the codes (value, width in bits) packed into sub-blocks of 255
  // bytes at most; `terminate` adds the zero-length block.
  GifBuilder& codes(int minimumCodeSize, const std::vector<std::pair<int, int>>& codes,
                    bool terminate = true) {
    raw({minimumCodeSize});
    std::vector<unsigned char> packed;
    unsigned long long bits = 0;
    int held = 0;
    for (auto [value, width] : codes) {
      bits |= static_cast<unsigned long long>(value) << held;
      held += width;
      while (held >= 8) {
        packed.push_back(static_cast<unsigned char>(bits));
        bits >>= 8;
        held -= 8;
      }
    }
    if (held > 0) packed.push_back(static_cast<unsigned char>(bits));
    for (std::size_t at = 0; at < packed.size(); at += 255) {
      std::size_t count = std::min<std::size_t>(255, packed.size() - at);
      data.push_back(static_cast<unsigned char>(count));
      data.insert(data.end(), packed.begin() + at, packed.begin() + at + count);
    }
    if (terminate) raw({0});
    return *this;
  }
  GifBuilder& trailer() { return raw({0x3B}); }

  std::vector<unsigned char> data;
};

// Each index as a code of its own (no strings), with the code widths a decoder's table growth
// calls for. Without clearWhenFull the table fills up and the codes stay 12 bits wide.
inline std::vector<std::pair<int, int>> literalCodes(const std::vector<unsigned char>& indices,
                                                     int minimumCodeSize, bool clearWhenFull) {
  const int clear = 1 << minimumCodeSize;
  std::vector<std::pair<int, int>> codes;
  int width = 0, limit = 0, next = 0;
  bool first = true;
  auto reset = [&] {
    codes.push_back({clear, width ? width : minimumCodeSize + 1});
    width = minimumCodeSize + 1;
    limit = clear << 1;
    next = clear + 2;
    first = true;
  };
  reset();
  for (unsigned char index : indices) {
    codes.push_back({index, width});
    if (!first && next < 4096) {
      ++next;
      if (next >= limit && width < 12) {
        ++width;
        limit <<= 1;
      }
    }
    first = false;
    if (clearWhenFull && next == 4096) reset();
  }
  codes.push_back({clear + 1, width});
  return codes;
}

struct JpegOptions {
  int quality = 90;
  bool progressive = false;
  J_COLOR_SPACE colorSpace = JCS_RGB;  // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
  int markerBytes = 0;                 // an APP9 marker of that many bytes after the header
};

// samples: components per pixel as the colour space says, rows top to bottom.
inline std::vector<unsigned char> jpegEncode(int width, int height,
                                             const std::vector<unsigned char>& samples,
                                             const JpegOptions& options = {}) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.in_color_space = options.colorSpace;
  cinfo.input_components = options.colorSpace == JCS_GRAYSCALE ? 1
                           : options.colorSpace == JCS_CMYK    ? 4
                                                               : 3;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (options.markerBytes > 0) {
    std::vector<unsigned char> marker(options.markerBytes, 0x5A);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 9, marker.data(), options.markerBytes);
  }
  int rowBytes = width * cinfo.input_components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(samples.data()) +
                   static_cast<std::size_t>(cinfo.next_scanline) * rowBytes;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<unsigned char> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// Gradients with a little noise, `components` samples a pixel.
inline std::vector<unsigned char> photoSamples(int width, int height, int components,
                                               unsigned seed = 5) {
  std::mt19937 random(seed);
  std::vector<unsigned char> samples(static_cast<std::size_t>(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        int value =
            (x * 255 / std::max(1, width - 1) * (c + 1) + y * 7 + static_cast<int>(random() % 16)) &
            0xFF;
        samples[(static_cast<std::size_t>(y) * width + x) * components + c] =
            static_cast<unsigned char>(value);
      }
    }
  }
  return samples;
}

// A binary PNM (P5 grey or P6 colour) as 0x00RRGGBB words; empty when the file is not one.
inline std::vector<unsigned> readPnm(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> *width >> *height >> maxValue;
  in.get();
  if ((magic != "P5" && magic != "P6") || maxValue != 255) return {};
  int components = magic == "P5" ? 1 : 3;
  std::vector<unsigned char> samples(static_cast<std::size_t>(*width) * *height * components);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  std::vector<unsigned> pixels(static_cast<std::size_t>(*width) * *height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const unsigned char* s = &samples[i * components];
    pixels[i] = components == 1 ? s[0] * 0x010101u : unsigned{s[0]} << 16 | s[1] << 8 | s[2];
  }
  return pixels;
}
