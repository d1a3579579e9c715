// The show's own scenes, where the build's data directory holds them: each loads through the
// 64 KB cache over its gzip stream, prepares with a camera, renders, and gives assimp's counts
// (which makes one mesh of each material's faces in an object).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/iface.h"
#include "engine/loader/assimpkit.h"
#include "engine/loader/projectkit.h"
#include "engine/scene/scene.h"
#include "platform/binfilecache.h"
#include "platform/binfiledir.h"
#include "support/tempdir.h"

namespace {

struct SceneFile {
  const char* file;
  const char* scene;
  double secondsPerFrame;
};

constexpr SceneFile sceneFiles[] = {{"ts24.prj", "TunnelScene", 0.0601},
                                    {"creds16.prj", "CreditScene", 0.072},
                                    {"flow28.prj", "FlowerScene", 0.055},
                                    {"scne320.prj", "CityScene", 0.052}};

// The build's data directory as seen from this test's working directory, unless
// VDEMO_DATA_DIR names it.
std::string dataDirectory() {
  const char* set = std::getenv("VDEMO_DATA_DIR");
  std::string dir = set != nullptr ? set : "../../../data";
  return dir.back() == '/' ? dir : dir + "/";
}

// The whole decompressed file; empty when it is not there.
std::vector<unsigned char> readScene(const char* file) {
  binfiledir data(dataDirectory().c_str());
  binfile* stream = data.open(file);
  if (stream == nullptr) return {};
  std::vector<unsigned char> bytes(stream->getSize());
  if (!bytes.empty() && !stream->readExact(bytes.data(), static_cast<int>(bytes.size())))
    bytes.clear();
  delete stream;
  return bytes;
}

}  // namespace

TEST(DataSet, EveryScenePreparesAndRenders) {
  std::vector<uint32_t> frame(320 * 240);
  for (const SceneFile& s : sceneFiles) {
    SCOPED_TRACE(s.file);
    binfiledir data(dataDirectory().c_str());
    binfile* stream = data.open(s.file);
    if (stream == nullptr) GTEST_SKIP() << s.file << " is not in " << dataDirectory();
    binfilecache cache;
    ASSERT_EQ(cache.open(stream, 65536), 1);
    dvkSceneHandle handle(s.scene, projectkit::tinyTexture);
    EXPECT_EQ(handle.load(&cache, false), 0);
    cache.close();
    delete stream;

    EXPECT_GT(handle.scene->meshes.count, 0u);
    ASSERT_EQ(handle.initRender(320, 240, nullptr), 0);
    handle.setTimeScale(s.secondsPerFrame);
    for (double time : {0.0, 2.5, 10.0}) {
      handle.setTarget(320, 240, frame.data());
      handle.render(time);
    }
  }
}

TEST(DataSet, AssimpReadsTheSameMeshesFacesLightsAndKeys) {
  if (!assimpkit::installed()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  TempDir dir;
  for (const SceneFile& s : sceneFiles) {
    SCOPED_TRACE(s.file);
    std::vector<unsigned char> bytes = readScene(s.file);
    if (bytes.empty()) GTEST_SKIP() << s.file << " is not in " << dataDirectory();
    projectkit::Loaded loaded(bytes, projectkit::tinyTexture);
    std::map<std::string, int> peer = assimpkit::info(dir.write("scene.3ds", bytes));
    ASSERT_TRUE(peer.count("Faces")) << "assimp could not read it";
    EXPECT_EQ(assimpkit::meshesByMaterial(loaded.scene), peer["Meshes"]);
    EXPECT_EQ(assimpkit::totalFaces(loaded.scene), peer["Faces"]);
    EXPECT_EQ(static_cast<int>(loaded.scene.cameras.count), peer["Cameras"]);
    EXPECT_EQ(static_cast<int>(loaded.scene.lights.count), peer["Lights"]);
    EXPECT_GT(assimpkit::compareKeys(loaded.scene, assimpkit::animationKeys(dir.file("scene.3ds"),
                                                                            dir.file("scene.xml"))),
              0);
  }
}
