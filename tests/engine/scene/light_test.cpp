/*
 * Checks omni and spot lights: the range values derived at construction, when a light counts as in
 * view, how keyframe tracks drive colour and target, and how a light shades a mesh. Visibility and
 * shading are judged through a camera, and the shading test runs a whole mesh frame for either
 * kind of light. Tracks are added, then prepared, then animated, before the animated values are
 * read.
 */
#include "engine/scene/light.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/keyframe/key.h"
#include "meshkit.h"

namespace {

const dvkRGB_Float white(255, 255, 255);

// The inner range is half the outer, so the fade has a width whenever the outer range is not zero.
std::unique_ptr<dvkOmniLight> ranged(const mthVector& position, double outer) {
  return std::make_unique<dvkOmniLight>("light", &position, &white, 1, true, outer / 2, outer);
}

TEST(OmniLight, ConstructionKeepsTheRangesAndTheirInverseWidth) {
  mthVector at(1, 2, 3);
  dvkRGB_Float colour(10, 20, 30);
  // Outer range 6 is kept as 36, and the fade width 6 - 2 = 4 as its inverse, 0.25. The multiplier
  // 0.5 is not folded into the stored colour: green stays 20.
  dvkOmniLight light("lamp", &at, &colour, 0.5, true, 2, 6);
  EXPECT_EQ(light.type, objLight);
  EXPECT_EQ(light.flags, dvkObject::flagAttenuate);
  EXPECT_DOUBLE_EQ(light.outerRangeSquared, 36);
  EXPECT_DOUBLE_EQ(light.inverseRangeWidth, 0.25);
  EXPECT_DOUBLE_EQ(light.colour.g, 20);
  // Equal ranges: no width to fade over, a hard cut-off instead of an infinite inverse.
  dvkOmniLight sharp("sharp", &at, &colour, 1, true, 6, 6);
  EXPECT_EQ(sharp.inverseRangeWidth, 0);
  dvkOmniLight plain("plain", &at, &colour, 1, false, 0, 0);
  EXPECT_EQ(plain.flags, 0u);
  EXPECT_EQ(plain.inverseRangeWidth, 0);
}

TEST(OmniLight, VisibilityByTheOuterSphere) {
  std::unique_ptr<dvkCamera> camera(meshkit::makeCamera({0, 0, 0}, {0, 0, 1}));
  struct Case {
    const char* what;
    mthVector position;
    double outer;
    bool visible;
  };
  // From z = -3, a radius of 3.2 reaches z = 0.2, in front of the near plane, while a radius of 3
  // ends at the eye itself, z = 0.
  const Case cases[] = {
      {"in view", {0, 0, 20}, 1, true},
      {"behind, reaching past the near plane", {0, 0, -3}, 3.2, true},
      {"behind, short of the near plane", {0, 0, -3}, 3, false},
      {"beyond the left plane", {-50, 0, 10}, 5, false},
      {"beyond the left plane but reaching in", {-50, 0, 10}, 50, true},
  };
  for (const Case& c : cases) {
    auto light = ranged(c.position, c.outer);
    light->resetFrame();
    EXPECT_EQ(light->isVisible(camera.get()), c.visible) << c.what;
    EXPECT_EQ((light->frameFlags & dvkObject::frameHidden) == 0, c.visible) << c.what;
  }
  // Without range a light is in view wherever it is.
  mthVector behind(0, 0, -1000);
  dvkOmniLight everywhere("sun", &behind, &white, 1, false, 0, 1);
  EXPECT_TRUE(everywhere.isVisible(camera.get()));
  EXPECT_EQ(everywhere.frameFlags, 0u);
}

TEST(OmniLight, ColourTracksAreHeldWithin0To255) {
  mthVector origin(0, 0, 0);
  dvkOmniLight light("light", &origin, &white, 1, false, 0, 0);
  auto* track = new kfrTrack(trkColor);
  // One channel above the range, one below and one inside it: 0.5 must come through unrounded.
  track->add(new kfrVectorKey(300, -5, 0.5, 0, 0, 0, 0, 0, 0));
  light.addTrack(track);
  light.prepareTracks();
  light.animate(0, 1);
  EXPECT_EQ(light.colour.r, 255);
  EXPECT_EQ(light.colour.g, 0);
  EXPECT_DOUBLE_EQ(light.colour.b, 0.5);
}

TEST(SpotLight, LightsExactlyLikeAnOmniLightWhateverItsCone) {
  std::unique_ptr<dvkCamera> camera(meshkit::makeCamera({0, 0, 0}, {0, 0, 1}));
  dvkMaterial material("m", 2, 0, 0);
  material.shadingData.strength = 0.7;
  material.shadingData.exponent = 5;
  dvkRGB_Float colour(50, 60, 70);
  // The spot points away from the triangle at z = 10, so any effect of its cone would show as a
  // difference. The corners lie about 13 units from the light, between ranges 5 and 40, so fading
  // takes part too.
  mthVector position(3, 4, -2), awayTarget(0, 0, -100);

  double sums[2][3];
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<dvkMesh> mesh(meshkit::makeMesh());
    dvkFace* face =
        meshkit::addTriangle(mesh.get(), {-1, -1, 10}, {2, -1, 10}, {-1, 2, 10}, &material);
    mesh->bounds.fit(&mesh->vertices);
    meshkit::Lights lights(camera.get());
    if (kind == 0)
      lights.add(new dvkOmniLight("omni", &position, &colour, 1.5, true, 5, 40));
    else
      lights.add(new dvkSpotLight("spot", &position, &awayTarget, &colour, 1.5, true, 5, 40, 1, 2));
    ASSERT_TRUE(meshkit::runFrame(mesh.get(), camera.get(), &lights.inView));
    for (int i = 0; i < 3; ++i)
      sums[kind][i] = face->corners[i]->diffuse[1] + face->corners[i]->specular[1];
  }
  for (int i = 0; i < 3; ++i) {
    // Two unlit corners would also compare equal, so the light must first be shown to arrive.
    EXPECT_GT(sums[0][i], 0);
    EXPECT_EQ(sums[0][i], sums[1][i]);
  }
}

TEST(SpotLight, TargetTracksAndCameraSpace) {
  std::unique_ptr<dvkCamera> camera(meshkit::makeCamera({0, 0, -10}, {0, 0, 0}));
  mthVector position(1, 0, 0), target(0, 0, 5);
  dvkSpotLight spot("spot", &position, &target, &white, 1, false, 0, 0, 10, 20);
  EXPECT_EQ(spot.roll, 0);
  EXPECT_EQ(spot.fov, 0);
  auto* track = new kfrTrack(trkTarget);
  // The key replaces the target (0, 0, 5) with (0, 7, 0). Seen from the camera at z = -10, its
  // depth is therefore 10, not 15.
  track->add(new kfrVectorKey(0, 7, 0, 0, 0, 0, 0, 0, 0));
  spot.addTrack(track);
  spot.prepareTracks();
  spot.animate(0, 1);
  EXPECT_FLOAT_EQ(spot.target.y, 7);
  spot.toCameraSpace(camera.get());
  EXPECT_FLOAT_EQ(spot.eyePosition.z, 10);
  EXPECT_FLOAT_EQ(spot.eyeTarget.y, 7);
  EXPECT_FLOAT_EQ(spot.eyeTarget.z, 10);
}

}  // namespace
