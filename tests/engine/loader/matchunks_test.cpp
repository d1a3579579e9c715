/*
 * Checks how camera, material and light chunks turn file values into scene objects. The helpers
 * write chunk bytes, a load runs over them, and most tests look up the result by name. Coordinates
 * change order on the way in: file (x, y, z) becomes (x, z, y). Colours and percentages sit in
 * chunks of their own inside the one that uses them. Some values, such as shading, the last colour
 * and light ranges, carry over to the next item when it does not give them.
 */
#include "engine/loader/matchunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/material/material.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/scene.h"
#include "projectkit.h"

using projectkit::ChunkWriter;
using projectkit::expectVector;
using projectkit::Loaded;

namespace {

// The outer id says which colour is meant and the inner 0x0011 carries the bytes. Both chunks are
// closed, so the caller goes on at its own level.
ChunkWriter& byteColour(ChunkWriter& w, unsigned id, unsigned r, unsigned g, unsigned b) {
  return w.open(id).open(0x0011).byte(r).byte(g).byte(b).close().close();
}

ChunkWriter& percent(ChunkWriter& w, unsigned id, unsigned value) {
  return w.open(id).open(0x0030).byte(value).close().close();
}

ChunkWriter& map(ChunkWriter& w, unsigned id, const std::string& file) {
  return w.open(id).open(0xA300).name(file).close().close();
}

// The body runs after the name and while 0xAFFF is still open, so it must close every chunk it
// opens and no more.
template <class Body>
std::vector<unsigned char> material(const std::string& name, Body body) {
  return projectkit::project([&](ChunkWriter& w) {
    w.open(0xAFFF).open(0xA000).name(name).close();
    body(w);
    w.close();
  });
}

}  // namespace

TEST(CameraChunk, LensGivesTheFieldOfView) {
  struct Case {
    double lens, fov;
  };
  // 15, 20, 35 and 50 have angles of their own: 20 gives 94.28571, not 2400 / 20 = 120. 40, 17 and
  // 2400 give 2400 / lens, as in 2400 / 40 = 60. Zero and negative lenses give maxFov instead of a
  // division.
  const Case cases[] = {{15, 115},
                        {20, 94.28571},
                        {35, 63},
                        {50, 46},
                        {200, 12},
                        {40, 60},
                        {17, 141.17647},
                        {2400, 1},
                        {0, dvkCamera::maxFov},
                        {-5, dvkCamera::maxFov}};
  for (const Case& c : cases) EXPECT_NEAR(lensFieldOfView(c.lens), c.fov, 1e-4) << c.lens;
  EXPECT_EQ(lensFieldOfView(17), static_cast<float>(2400.0 / 17));
}

TEST(CameraChunk, CreatesTheCameraInEngineOrder) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    projectkit::writeCamera(w, "cam", {1, 2, 3}, {4, 5, 6}, 30, 35);
  });
  Loaded loaded(bytes);
  auto* camera = loaded.find<dvkCamera>("cam");
  ASSERT_NE(camera, nullptr);
  expectVector(camera->position, 1, 3, 2);
  expectVector(camera->target, 4, 6, 5);
  EXPECT_DOUBLE_EQ(camera->roll, 30);
  EXPECT_DOUBLE_EQ(camera->fov, 63);
  EXPECT_EQ(loaded.scene.cameras.count, 1u);
  EXPECT_EQ(loaderState.currentObject, camera);
}

TEST(MaterialChunk, ColoursPercentagesAndShading) {
  std::vector<unsigned char> bytes = material("shiny", [](ChunkWriter& w) {
    byteColour(w, 0xA010, 10, 20, 30);
    byteColour(w, 0xA020, 40, 50, 60);
    byteColour(w, 0xA030, 70, 80, 90);
    percent(w, 0xA040, 50);
    percent(w, 0xA041, 71);
    w.open(0xA100).word(4).close();
    w.empty(0xA081);
  });
  Loaded loaded(bytes);
  dvkMaterial* m = loaded.scene.findMaterial("shiny");
  ASSERT_NE(m, loaded.scene.materials.defaultMaterial);
  const dvkShadingData& s = m->shadingData;
  EXPECT_EQ(s.ambient.red, 10);
  EXPECT_EQ(s.ambient.blue, 30);
  EXPECT_EQ(s.diffuse.green, 50);
  EXPECT_EQ(s.specular.red, 70);
  EXPECT_DOUBLE_EQ(s.exponent, 11.0);
  EXPECT_DOUBLE_EQ(s.strength, 0.71);
  EXPECT_EQ(m->shading, 3);  // metal is drawn as Phong
  EXPECT_EQ(m->mapping, 0);
  EXPECT_EQ(m->flags, 1u);  // two-sided, opaque
}

TEST(MaterialChunk, TransparencyBuildsTheBlendTableBelowAHundredPercent) {
  struct Case {
    unsigned percent;
    bool transparent;
  };
  // Only 50 makes the material transparent, stored as 50 / 100 = 0.5. With 0, 100 and 150 it stays
  // opaque, and the flag and the blend table must agree in each case.
  const Case cases[] = {{50, true}, {0, false}, {100, false}, {150, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    Loaded loaded(material("glass", [&](ChunkWriter& w) { percent(w, 0xA050, c.percent); }));
    dvkMaterial* m = loaded.scene.findMaterial("glass");
    EXPECT_EQ((m->flags & 2) != 0, c.transparent);
    EXPECT_EQ(m->shadingData.blendTable != nullptr, c.transparent);
    if (c.transparent) {
      EXPECT_DOUBLE_EQ(m->shadingData.transparency, 0.5);
    }
  }
}

TEST(MaterialChunk, MapsGiveTheTextureModeAndLoadEachNameOnce) {
  // The list of requests outlives a load, so earlier names must go before the exact comparison
  // below.
  projectkit::requestedTextures().clear();
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    w.open(0xAFFF).open(0xA000).name("plain").close();
    // The extra close ends the 0xAFFF block, since map closes its own two chunks.
    map(w, 0xA200, "bricks_and_mortar.gif").close();
    w.open(0xAFFF).open(0xA000).name("chrome").close();
    map(w, 0xA200, "bricks_and_mortar.jpg");
    map(w, 0xA220, "sky.jpg");
    w.close();
  });
  Loaded loaded(bytes, projectkit::tinyTexture);
  // Map names keep 12 characters, so the two brick names are one texture.
  EXPECT_EQ(projectkit::requestedTextures(), (std::vector<std::string>{"bricks_and_m", "sky.jpg"}));
  dvkMaterial* plain = loaded.scene.findMaterial("plain");
  EXPECT_EQ(plain->mapping, 2);
  ASSERT_NE(plain->maps.texture, nullptr);
  EXPECT_EQ(plain->maps.reflection, nullptr);
  dvkMaterial* chrome = loaded.scene.findMaterial("chrome");
  // Mode 2 is a texture alone, 3 a texture with a reflection.
  EXPECT_EQ(chrome->mapping, 3);
  EXPECT_EQ(chrome->maps.texture, plain->maps.texture);
  EXPECT_NE(chrome->maps.reflection, nullptr);
}

TEST(MaterialChunk, ValuesCarryOverToTheNextMaterial) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    // This colour stands outside a material and only fills the shared byte colour, which the
    // second material then takes as its diffuse.
    w.open(0x0011).byte(1).byte(2).byte(3).close();
    w.open(0xAFFF).open(0xA000).name("first").close();
    w.open(0xA100).word(1).close();
    w.close();
    // Its diffuse chunk holds a float colour only: the last byte colour read counts.
    w.open(0xAFFF).open(0xA000).name("second").close();
    w.open(0xA020).open(0x0010).reals({0.9f, 0.9f, 0.9f}).close().close();
    // 9 is not taken as a shading value, so the 1 read for the first material stays.
    w.open(0xA100).word(9).close();
    w.close();
  });
  Loaded loaded(bytes);
  EXPECT_EQ(loaded.scene.findMaterial("first")->shading, 1);
  dvkMaterial* second = loaded.scene.findMaterial("second");
  EXPECT_EQ(second->shading, 1);
  EXPECT_EQ(second->shadingData.diffuse.red, 1);
  EXPECT_EQ(second->shadingData.diffuse.blue, 3);
}

TEST(LightChunk, SpotAndOmniLights) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    w.open(0x4000).name("spot").open(0x4600).reals({1, 2, 3});
    w.open(0x0010).reals({100, 150, 200}).close();
    w.open(0x465B).real(2.5f).close();
    // The presence of this empty chunk turns attenuation on. The omni light has no such chunk and
    // must not inherit it; its multiplier is likewise back at 1.0, not 2.5.
    w.empty(0x4625);
    w.open(0x4659).real(10).close();
    w.open(0x465A).real(50).close();
    // Three reals of target, then hotspot 20 and falloff 40. This chunk makes the light a
    // dvkSpotLight; the omni block has none.
    w.open(0x4610).reals({1, 2, 3, 20, 40}).close();
    w.close().close();
    w.open(0x4000).name("omni").open(0x4600).reals({4, 5, 6}).close().close();
  });
  Loaded loaded(bytes);
  auto* spot = loaded.find<dvkSpotLight>("spot");
  ASSERT_NE(spot, nullptr);
  expectVector(spot->position, 1, 3, 2);
  expectVector(spot->target, 1, 3, 2);
  EXPECT_DOUBLE_EQ(spot->multiplier, 2.5);
  EXPECT_TRUE(spot->attenuates());
  EXPECT_DOUBLE_EQ(spot->hotspot, 20);
  EXPECT_DOUBLE_EQ(spot->falloff, 40);
  EXPECT_DOUBLE_EQ(spot->colour.g, 150);

  dvkObject* omni = loaded.scene.getObject("omni");
  ASSERT_NE(dynamic_cast<dvkOmniLight*>(omni), nullptr);
  EXPECT_EQ(dynamic_cast<dvkSpotLight*>(omni), nullptr);
  auto* light = static_cast<dvkOmniLight*>(omni);
  EXPECT_DOUBLE_EQ(light->multiplier, 1.0);
  EXPECT_FALSE(light->attenuates());
  // Ranges and colour carry over from the light before.
  EXPECT_DOUBLE_EQ(light->innerRange, 10);
  EXPECT_DOUBLE_EQ(light->outerRange, 50);
  EXPECT_DOUBLE_EQ(light->colour.b, 200);
  EXPECT_EQ(loaded.scene.lights.count, 2u);
}

TEST(LightChunk, ALightWithoutItsPositionIsNotMade) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    // Two reals give 8 of the 12 bytes a position needs. The light is dropped whole rather than
    // made with a partly read position.
    w.open(0x4000).name("broken").open(0x4600).reals({1, 2}).close().close();
  });
  Loaded loaded(bytes);
  EXPECT_EQ(loaded.scene.objects.count, 0u);
}
