// The four scenes loaded by the engine's project loader the way the show loads them, with a
// texture loader that keeps the show's rules, prepared, and drawn at times across their stages.
// VDEMO_CAPTURE_DIR=<folder> also writes every frame drawn there as a PNG.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "datafile.h"
#include "engine/core/iface.h"
#include "engine/material/material.h"
#include "engine/raster/raster.h"
#include "engine/scene/drawface.h"
#include "engine/scene/scene.h"
#include "pictures/bitmap.h"
#include "platform/binfilecache.h"
#include "platform/binfiledir.h"
#include "platform/fatal.h"
#include "scenes.h"
#include "stagetiming.h"

// The engine's start-up ends here when its fillers cannot be patched.
namespace {

constexpr int frameWidth = 320;
constexpr int frameHeight = 240;
// No pixel the engine draws has a top byte: what keeps this one was not drawn.
constexpr uint32_t undrawnPixel = 0xFF000000;

struct SDelivery {
  std::string name;
  bool found = false;    // else "default.jpg" stood in
  bool decoded = false;  // by the show's picture code
};

std::vector<SDelivery> deliveries;
binfiledir* textureDirectory = nullptr;

// A side that is no power of two goes up to the next one only when it is more than 1.6 times
// the one below; anything above 512 becomes 512.
int bentSide(int side) {
  if (side <= 0 || (side & (side - 1)) == 0) return std::min(side, 512);
  int down = 1;
  while (down * 2 < side) down *= 2;
  int up = down * 2;
  return std::min(3 * (up - side) < 2 * (side - down) ? up : down, 512);
}

int log2Of(int side) {
  int log = 0;
  while ((1 << log) < side) ++log;
  return log;
}

// The show's rules: the named file or else "default.jpg", 32-bit texels, sides bent to powers of
// two of at most 512, levels unless 512 x 512. A texture that cannot be had arrives as 2 x 2 grey.
int loadTexture(const char* name, void** pixels, unsigned char** palette, int* log2Width,
                int* log2Height, int* bitsPerPixel, char* buildLevels) {
  SDelivery delivery;
  delivery.name = name;
  binfile* file = textureDirectory->open(name);
  delivery.found = file != nullptr;
  if (!file) file = textureDirectory->open("default.jpg");
  CBitmap picture(0, 0, 32, nullptr, nullptr);
  bool loaded = file && picture.load(file) == 0 && picture.bitsPerPixel == 32;
  delete file;
  delivery.decoded = loaded;
  int width = loaded ? bentSide(picture.width) : 2;
  int height = loaded ? bentSide(picture.height) : 2;
  if (loaded && (width != picture.width || height != picture.height))
    loaded = picture.resize(width, height) == 0;
  size_t bytes = static_cast<size_t>(width) * height * 4;
  *pixels = std::malloc(bytes);
  if (loaded) {
    std::memcpy(*pixels, picture.pixels, bytes);
  } else {
    std::memset(*pixels, 0x80, bytes);
  }
  *palette = nullptr;
  *bitsPerPixel = 32;
  *log2Width = log2Of(width);
  *log2Height = log2Of(height);
  *buildLevels = width == 512 && height == 512 ? 0 : 1;
  deliveries.push_back(delivery);
  return 0;
}

// A scene loaded as the show's set-up loads it (through a 64 KB cache over the data file),
// prepared for 320 x 240 and given its time scale. Each is loaded once for all the tests.
class CLoadedScene {
 public:
  explicit CLoadedScene(const SSceneFile& scene)
      : handle_(scene.scene, loadTexture), scene_(scene) {
    binfile* file = directory().open(scene.file);
    if (!file) return;
    binfilecache cache;
    cache.open(file, 65536);
    deliveries.clear();
    handle_.load(&cache, false);
    deliveries_ = deliveries;
    cache.close();
    delete file;
    opened_ = true;
    prepared_ = handle_.initRender(frameWidth, frameHeight, nullptr);
    handle_.setTimeScale(scene.secondsPerKeyframe);
  }

  static CLoadedScene& of(const SSceneFile& scene) {
    static std::map<std::string, std::unique_ptr<CLoadedScene>> loaded;
    std::unique_ptr<CLoadedScene>& entry = loaded[scene.file];
    if (!entry) entry = std::make_unique<CLoadedScene>(scene);
    return *entry;
  }

  static binfiledir& directory() {
    static binfiledir data((std::string(VDEMO_DATA_DIR) + "/").c_str());
    textureDirectory = &data;
    return data;
  }

  bool opened() const { return opened_; }
  // What initRender reported: 0 when the scene has a camera.
  int prepared() const { return prepared_; }
  const std::vector<SDelivery>& textures() const { return deliveries_; }
  dvkScene& scene() { return *handle_.scene; }

  // The frame at time into a buffer of undrawn pixels, as the stage draws it.
  std::vector<uint32_t> draw(double time) {
    std::vector<uint32_t> frame(frameWidth * frameHeight, undrawnPixel);
    handle_.setTarget(frameWidth, frameHeight, frame.data());
    handle_.render(time);
    capture(frame, time);
    return frame;
  }

  // The poly type of every face of the frame just drawn: each is drawn once more, into a
  // scratch frame, and the type it was given is read back.
  std::set<int> polyTypesOfLastFrame() {
    std::set<int> types;
    std::vector<uint32_t> scratch(frameWidth * frameHeight);
    setRenderTarget(frameWidth, frameHeight, scratch.data());
    dvkPipeline& faces = scene().pipeline;
    faces.rewind();
    for (dvkFace* face = faces.next(); face; face = faces.next()) {
      drawFace(&scene(), face);
      types.insert(polyType);
    }
    return types;
  }

 private:
  void capture(const std::vector<uint32_t>& frame, double time) const {
    const char* folder = std::getenv("VDEMO_CAPTURE_DIR");
    if (!folder) return;
    std::vector<uint8_t> rows;
    for (int y = 0; y < frameHeight; ++y) {
      rows.push_back(0);
      for (int x = 0; x < frameWidth; ++x) {
        uint32_t pixel = frame[y * frameWidth + x];
        rows.insert(rows.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
      }
    }
    uLongf packedSize = compressBound(rows.size());
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, rows.data(), rows.size());
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
      for (int shift : {24, 16, 8, 0}) png.push_back(uint8_t(data.size() >> shift));
      std::vector<uint8_t> body(type, type + 4);
      body.insert(body.end(), data.begin(), data.end());
      png.insert(png.end(), body.begin(), body.end());
      uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
      for (int shift : {24, 16, 8, 0}) png.push_back(uint8_t(crc >> shift));
    };
    chunk("IHDR", {0, 0, frameWidth >> 8, frameWidth & 0xFF, 0, 0, 0, frameHeight, 8, 2, 0, 0, 0});
    chunk("IDAT", packed);
    chunk("IEND", {});
    char name[64];
    std::snprintf(name, sizeof name, "/%s-%05.1f.png", scene_.scene, time);
    std::filesystem::create_directories(folder);
    std::ofstream(std::string(folder) + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  dvkSceneHandle handle_;
  const SSceneFile& scene_;
  bool opened_ = false;
  int prepared_ = -1;
  std::vector<SDelivery> deliveries_;
};

// Every 3 s from the stage's start, and its end.
std::vector<double> stageTimes(const SSceneFile& scene) {
  double stage = stageSeconds(scene.stage);
  std::vector<double> times;
  for (double time = 0; time < stage; time += 3.0) times.push_back(time);
  times.push_back(stage);
  return times;
}

TEST(SceneRender, LoadsEverySceneWithAllItsTextures) {
  for (const SSceneFile& scene : sceneFiles()) {
    SCOPED_TRACE(scene.file);
    CLoadedScene& loaded = CLoadedScene::of(scene);
    ASSERT_TRUE(loaded.opened());
    ASSERT_EQ(loaded.prepared(), 0);
    SProject project = scene.build();
    EXPECT_EQ(loaded.scene().meshes.count, project.meshes.size());
    EXPECT_EQ(loaded.scene().lights.count, project.lights.size());
    EXPECT_EQ(loaded.scene().cameras.count, project.cameras.size());
    std::set<std::string> maps;
    for (const SMaterial& material : project.materials) {
      if (!material.textureMap.empty()) maps.insert(material.textureMap);
      if (!material.reflectionMap.empty()) maps.insert(material.reflectionMap);
    }
    std::set<std::string> asked;
    for (const SDelivery& delivery : loaded.textures()) {
      EXPECT_TRUE(delivery.found) << delivery.name << " is not in the data directory";
      EXPECT_TRUE(delivery.decoded) << delivery.name << " does not decode";
      asked.insert(delivery.name);
    }
    EXPECT_EQ(asked, maps);
    dvkScene& engine = loaded.scene();
    engine.materials.rewind();
    for (dvkMaterial* material = engine.materials.next(); material;
         material = engine.materials.next()) {
      if (material->mapping == 2) {
        EXPECT_NE(material->maps.texture, nullptr) << material->name;
      }
      if (material->mapping == 3) {
        EXPECT_NE(material->maps.reflection, nullptr) << material->name;
      }
    }
  }
}

// The tunnel, credits and flower frames are drawn over the last one, never cleared: every
// pixel must be drawn anew. The city is cleared first and may keep a black sky.
TEST(SceneRender, TunnelCreditsAndFlowerDrawEveryPixel) {
  for (const SSceneFile& scene : sceneFiles()) {
    SCOPED_TRACE(scene.file);
    CLoadedScene& loaded = CLoadedScene::of(scene);
    ASSERT_EQ(loaded.prepared(), 0);
    for (double time : stageTimes(scene)) {
      std::vector<uint32_t> frame = loaded.draw(time);
      long undrawn = std::count(frame.begin(), frame.end(), undrawnPixel);
      if (scene.stage == ShowStage::city) {
        EXPECT_LT(undrawn, frameWidth * frameHeight * 7 / 10)
            << "at " << time << " s the city is mostly sky";
      } else {
        EXPECT_EQ(undrawn, 0) << "at " << time << " s";
      }
    }
  }
}

// Flat and Gouraud, untextured and 32-bit textured, opaque and blended, and the two that only
// a face lit beyond full gives: textured without shading, opaque (20) and blended (28).
TEST(SceneRender, DrawsEveryPolyTypeTheShowCan) {
  std::set<int> types;
  for (const SSceneFile& scene : sceneFiles()) {
    CLoadedScene& loaded = CLoadedScene::of(scene);
    ASSERT_EQ(loaded.prepared(), 0);
    for (double time : stageTimes(scene)) {
      loaded.draw(time);
      std::set<int> drawn = loaded.polyTypesOfLastFrame();
      types.insert(drawn.begin(), drawn.end());
    }
  }
  EXPECT_EQ(types, (std::set<int>{17, 19, 20, 21, 23, 25, 27, 28, 29, 31}));
}

}  // namespace
