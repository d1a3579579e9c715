// Damaged copies of a valid project by the thousand: every load returns, and the sanitizers
// see nothing read or written out of bounds. The scenes are then prepared and rendered, so
// that what the loader made is also sound for the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/loader/loader.h"
#include "engine/scene/scene.h"
#include "projectkit.h"

namespace {

void loadAndRender(const std::vector<unsigned char>& bytes) {
  projectkit::Loaded loaded(bytes, projectkit::tinyTexture);
  ASSERT_EQ(loaded.result, 0);
  static std::vector<uint32_t> frame(320 * 240);
  if (loaded.scene.initRender(320, 240, frame.data()) != 0) return;
  loaded.scene.setTimeScale(0.05);
  for (double time : {0.0, 1.3, -2.0}) loaded.scene.render(time);
}

void putLittleEndian(std::vector<unsigned char>& bytes, size_t at, uint32_t value, int count) {
  for (int i = 0; i < count && at + i < bytes.size(); ++i)
    bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

class Mutation : public testing::Test {
 protected:
  Mutation() : project(projectkit::richProject()) {}
  projectkit::ChunkWriter project;
  std::mt19937 random{20240611};
};

}  // namespace

TEST_F(Mutation, TheUndamagedProjectLoadsWhole) {
  projectkit::Loaded loaded(project.bytes, projectkit::tinyTexture);
  EXPECT_EQ(loaded.scene.meshes.count, 2u);
  EXPECT_EQ(loaded.scene.lights.count, 2u);
  EXPECT_EQ(loaded.scene.cameras.count, 1u);
  EXPECT_EQ(loaded.scene.objects.count, 6u);  // with the dummy
  EXPECT_NE(loaded.scene.getAmbientTrack(), nullptr);
  loadAndRender(project.bytes);
}

TEST_F(Mutation, Truncations) {
  for (size_t size = 0; size < project.bytes.size(); ++size) {
    std::vector<unsigned char> cut(project.bytes.begin(), project.bytes.begin() + size);
    loadAndRender(cut);
  }
}

// A stream whose size claims the whole file while its data ends early, as a damaged gzip
// file gives: the chunks fit their parents, but the reads inside them come up short.
TEST_F(Mutation, DataEndingBeforeTheStreamSize) {
  for (size_t held = 0; held < project.bytes.size(); ++held) {
    projectkit::ShortStream stream(project.bytes, static_cast<int>(held));
    dvkScene scene("short", projectkit::tinyTexture);
    EXPECT_EQ(loadProject(&scene, &stream, false), 0);
    static std::vector<uint32_t> frame(320 * 240);
    if (scene.initRender(320, 240, frame.data()) == 0) scene.render(0.5);
  }
}

TEST_F(Mutation, ChunkLengths) {
  for (size_t header : project.headers) {
    uint32_t length = project.bytes[header + 2] | project.bytes[header + 3] << 8 |
                      project.bytes[header + 4] << 16 | uint32_t{project.bytes[header + 5]} << 24;
    const uint32_t lengths[] = {0,          1,          5,
                                6,          7,          length - 1,
                                length + 1, length + 7, length * 2,
                                0x7FFFFFFF, 0xFFFFFFFF, static_cast<uint32_t>(random())};
    for (uint32_t flipped : lengths) {
      std::vector<unsigned char> bytes = project.bytes;
      putLittleEndian(bytes, header + 2, flipped, 4);
      loadAndRender(bytes);
    }
  }
}

// The first fields of a payload are mostly counts: numbers of vertices, faces, keys.
TEST_F(Mutation, CountsAtThePayloadStart) {
  for (size_t header : project.headers) {
    const uint32_t values[] = {0, 1, 0xFFFF, 0x7FFF, 0xFFFFFFFF, static_cast<uint32_t>(random())};
    for (uint32_t value : values) {
      for (int width : {2, 4}) {
        std::vector<unsigned char> bytes = project.bytes;
        putLittleEndian(bytes, header + 6, value, width);
        loadAndRender(bytes);
      }
    }
  }
}

// Indices, frames, flags, names and floats anywhere.
TEST_F(Mutation, WordsOverwrittenAnywhere) {
  std::uniform_int_distribution<size_t> offset(0, project.bytes.size() - 1);
  std::uniform_int_distribution<int> words(1, 4);
  const uint32_t specials[] = {0, 0xFFFF, 0x7FC00000 /* NaN */, 0x7F800000 /* infinity */,
                               0x00008000};
  for (int round = 0; round < 2000; ++round) {
    std::vector<unsigned char> bytes = project.bytes;
    for (int n = words(random); n > 0; --n) {
      uint32_t value = round % 3 == 0 ? specials[random() % 5] : static_cast<uint32_t>(random());
      putLittleEndian(bytes, offset(random), value, round % 2 == 0 ? 2 : 4);
    }
    loadAndRender(bytes);
  }
}
