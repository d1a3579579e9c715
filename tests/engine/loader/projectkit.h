// Loads of project files into a fresh scene, and what the checks of a load share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "chunkwriter.h"
#include "engine/loader/loader.h"
#include "engine/math/vector.h"
#include "engine/scene/mesh.h"
#include "engine/scene/scene.h"
#include "support/memorystream.h"

namespace projectkit {

// A stream whose size overstates its data, as a gzip trailer can: reads end at `held` bytes.
class ShortStream : public MemoryStream {
 public:
  ShortStream(std::vector<unsigned char> contents, int held)
      : MemoryStream(std::move(contents), readable | seekable), held(held) {}
  int read(void* buffer, int length) override {
    length = std::min(length, held - position);
    return length > 0 ? MemoryStream::read(buffer, length) : 0;
  }
  int held;
};

// One load into a scene of its own.
class Loaded {
 public:
  explicit Loaded(const std::vector<unsigned char>& bytes, dvkTextureLoader loader = nullptr,
                  bool verbose = false)
      : scene("test", loader), stream(bytes) {
    result = loadProject(&scene, &stream, verbose);
  }

  template <class T>
  T* find(const char* name) {
    return dynamic_cast<T*>(scene.getObject(name));
  }

  dvkScene scene;
  MemoryStream stream;
  int result;
};

// A texture loader that hands out 1 x 1 32-bit textures and records the names asked for.
inline std::vector<std::string>& requestedTextures() {
  static std::vector<std::string> names;
  return names;
}

inline int tinyTexture(const char* name, void** pixels, unsigned char** palette, int* log2Width,
                       int* log2Height, int* bitsPerPixel, char*) {
  requestedTextures().push_back(name);
  auto* texel = static_cast<uint32_t*>(std::malloc(4));
  *texel = 0x00FF8040;
  *pixels = texel;
  *palette = nullptr;
  *log2Width = 0;
  *log2Height = 0;
  *bitsPerPixel = 32;
  return 0;
}

inline void expectVector(const mthVector& v, double x, double y, double z,
                         double tolerance = 1e-6) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace projectkit
