/*
 * Drives the scene handle from start to finish on small projects built in memory: load a stream,
 * prepare with initRender, set the time scale and target, then render. Preparation picks the first
 * camera and reports 1 when there is none, whereas load returns 0 whatever it read. The caller
 * owns the pixel buffer, and the scene keeps only a pointer to it.
 */
#include "engine/core/iface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/vntd.h"
#include "engine/loader/projectkit.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"

using projectkit::ChunkWriter;

namespace {

// A unit box (a scale key, without which a mesh collapses to a point) in front of the first
// camera; the second looks from the other side.
std::vector<unsigned char> twoCamerasAndABox() {
  // Chunks nest, so opens and closes must balance. The last four closes end the scale track, the
  // box's node, the 0xB000 chunk and the outermost chunk, in that order.
  ChunkWriter w;
  w.open(0x4D4D).open(0x3D3D);
  projectkit::writeMeshObject(w, "box", projectkit::cube());
  projectkit::writeCamera(w, "first", {0.5f, -10, 0.5f}, {0.5f, 0.5f, 0.5f});
  projectkit::writeCamera(w, "second", {0.5f, 10, 0.5f}, {0.5f, 0.5f, 0.5f});
  w.close().open(0xB000).open(0xB008).dword(0).dword(100).close();
  projectkit::node(w, 0xB002, 0, "box");
  projectkit::trackHeader(w, 0xB022, 0, 1);
  projectkit::plainKey(w, 0, {1, 1, 1}).close().close();
  w.close().close();
  return w.bytes;
}

}  // namespace

TEST(SceneHandle, LoadsPreparesAndRendersThroughTheFirstCamera) {
  dvkSceneHandle handle("TunnelScene", projectkit::tinyTexture);
  ASSERT_NE(handle.scene, nullptr);
  EXPECT_STREQ(handle.scene->name, "TunnelScene");
  MemoryStream file(twoCamerasAndABox());
  file.seek(20);  // load starts from position 0 whatever the stream's position
  EXPECT_EQ(handle.load(&file, false), 0);
  // The box and both cameras each count as an object.
  EXPECT_EQ(handle.scene->objects.count, 3u);

  std::vector<uint32_t> frame(320 * 240);
  // No buffer is given yet; setTarget must supply one before render writes pixels.
  EXPECT_EQ(handle.initRender(320, 240, nullptr), 0);
  EXPECT_STREQ(handle.scene->camera->name, "first");
  handle.setTimeScale(0.0601);
  EXPECT_DOUBLE_EQ(handle.scene->timeScale, 0.0601);
  handle.setTarget(320, 240, frame.data());
  handle.render(1.5);
  EXPECT_EQ(handle.scene->target, frame.data());
  // The box covers the middle of the frame and nothing of its corner.
  EXPECT_NE(frame[120 * 320 + 160], 0u);
  // Index 0 is the top-left corner; the middle pixel is row 120, column 160, at index 120 * 320 +
  // 160 = 38560.
  EXPECT_EQ(frame[0], 0u);
}

TEST(SceneHandle, SetTargetWithoutABufferKeepsTheOneBefore) {
  dvkSceneHandle handle("CityScene", nullptr);
  MemoryStream file(twoCamerasAndABox());
  handle.load(&file, false);
  std::vector<uint32_t> frame(320 * 240);
  ASSERT_EQ(handle.initRender(320, 240, frame.data()), 0);
  // The new size still reaches the scene and its camera, although the null buffer is ignored.
  handle.setTarget(160, 120, nullptr);
  EXPECT_EQ(handle.scene->target, frame.data());
  EXPECT_EQ(handle.scene->viewportWidth, 160);
  EXPECT_DOUBLE_EQ(handle.scene->camera->viewWidth, 160);
}

TEST(SceneHandle, NoCameraMeansNotReadyAndCloseChangesNothing) {
  dvkSceneHandle handle("CreditScene", nullptr);
  MemoryStream file(projectkit::project(
      [](ChunkWriter& w) { projectkit::writeMeshObject(w, "box", projectkit::cube()); }));
  EXPECT_EQ(handle.load(&file, false), 0);
  EXPECT_EQ(handle.initRender(320, 240, nullptr), 1);
  dvkScene* scene = handle.scene;
  EXPECT_EQ(handle.close(), 0);
  EXPECT_EQ(handle.scene, scene);
  EXPECT_EQ(scene->objects.count, 1u);
  // Close left the scene in place, so preparing again gives the same answer as before.
  EXPECT_EQ(handle.initRender(320, 240, nullptr), 1);
}

TEST(SceneHandle, LoadReportsNothingWhateverTheFileHolds) {
  dvkSceneHandle handle("FlowerScene", nullptr);
  MemoryStream file(std::vector<unsigned char>{0x4D, 0x4D, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
  // Capture has to begin before load, and the flush pushes buffered output into it before the text
  // is read.
  testing::internal::CaptureStdout();
  EXPECT_EQ(handle.load(&file, false), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(handle.scene->objects.count, 0u);
}
