/*
 * Builds the scene behind the credits: a chrome knot in the middle of a textured dome, with a
 * halo, glass orbs and gold shards moving round it. buildCreditScene sets the materials and then
 * has each part appended to one project, where faces refer to materials by index. Motion comes
 * from functions of the frame sampled into keys, mostly through cycle, which turns a frame into an
 * angle. The sizes depend on each other: the camera has to stay outside the shards and inside the
 * dome.
 */
#include "creditscene.h"

#include <numbers>

#include "animation.h"
#include "meshbuilder.h"
#include "scenetextures.h"
#include "staging.h"

namespace {

// 900 keyframes of 0.072 s: 65 s for a stage of 58.
constexpr int keyframes = 900;
// Must hold the whole camera path, which gets about 205 from the centre at most.
constexpr double domeRadius = 600;
// The key light hangs above the knot, close to the dome's centre, and is bright enough that the
// dome and the halo are lit beyond full everywhere: the engine then draws them as plain texture.
const SVec3 keyLight{0, 90, 0};

// Indices into the list from creditMaterials, in the same order; a material put in between shifts
// those after it.
enum Material { mNebula, mChrome, mGlass, mHalo, mGold };

double cycle(int frame, double turns) { return 2 * std::numbers::pi * turns * frame / keyframes; }

std::vector<SMaterial> creditMaterials() {
  return {
      backdropMaterial("Nebula", nebulaTexture),
      {.name = "Chrome",
       .ambient = {80, 80, 90},
       .diffuse = {200, 200, 210},
       .specular = {255, 255, 255},
       .shininess = 60,
       .strength = 60,
       .shading = Shading::phong,
       .reflectionMap = chromeTexture},
      {.name = "BlueGlass",
       .ambient = {30, 45, 90},
       .diffuse = {110, 165, 255},
       .specular = {255, 255, 255},
       .shininess = 70,
       .strength = 80,
       .transparency = 55,
       .shading = Shading::gouraud},
      {.name = "GoldHalo",
       .ambient = {255, 200, 120},
       .diffuse = {255, 200, 120},
       .transparency = 45,
       .shading = Shading::gouraud,
       .textureMap = haloTexture},
      {.name = "GoldShard",
       .ambient = {90, 60, 10},
       .diffuse = {240, 170, 50},
       .specular = {255, 240, 200},
       .shininess = 50,
       .strength = 70,
       .shading = Shading::flat},
  };
}

// A (2, 3) torus knot: its strands pass 20 apart, far more than the tube's width.
void addKnot(SProject& project) {
  constexpr int steps = 180;
  std::vector<SVec3> points;
  // The angle 2t goes round the y axis twice while 3t makes the strand wind three times, at radii
  // from 21 to 47. The last point is one step short of the first, since the path is marked as
  // closed and a repeated point would give a piece of no length.
  for (int i = 0; i < steps; ++i) {
    double t = 2 * std::numbers::pi * i / steps;
    double r = 34 + 13 * std::cos(3 * t);
    points.push_back({r * std::cos(2 * t), 13 * std::sin(3 * t), r * std::sin(2 * t)});
  }
  CMeshBuilder builder("Knot");
  STube tube;
  tube.closed = true;
  tube.radius = 5.5;
  tube.sides = 10;
  tube.material = mChrome;
  addTube(builder, pathFrames(points, true), tube);
  project.meshes.push_back(builder.finish());
  SNode node = transformNode("Knot", {});
  // One whole turn about y, with a tilt that swings 0.26 radians (15 degrees) either way, twice.
  // Both are back at their start on the last frame.
  node.rotation = sampledTrack<SQuat>(0, keyframes, 30, [](int frame) {
    return axisAngle({1, 0, 0}, 0.26 * std::sin(cycle(frame, 2))) *
           axisAngle({0, 1, 0}, cycle(frame, 1));
  });
  project.nodes.push_back(node);
}

void addHalo(SProject& project) {
  CMeshBuilder builder("Halo");
  addAnnulus(builder, {}, {0, 1, 0}, 50, 82, 48, 6, mHalo);
  project.meshes.push_back(builder.finish({0, -4, 0}));
  SNode node = transformNode("Halo", {0, -4, 0});
  // Half a turn over the segment, against the knot's spin; a key each 60 frames is 12 degrees.
  node.rotation = sampledTrack<SQuat>(0, keyframes, 60, [](int frame) {
    return axisAngle({0, 1, 0}, -cycle(frame, 0.5));
  });
  project.nodes.push_back(node);
}

struct SOrbit {
  double radius;
  double height;
  double tilt;   // of the orbit's plane, radians about x
  double turns;  // in the segment: whole, so the orbs end where they began
  double phase;
};

// Glass orbs on tilted orbits. Their keys have a little continuity, so each key is a faint
// corner of the path.
void addOrbs(SProject& project) {
  const SOrbit orbits[] = {{66, 10, 0.35, 2, 0.0},
                           {74, -6, -0.3, 1, 2.1},
                           {60, 22, 0.15, -1, 4.0},
                           {80, -14, -0.5, 2, 5.2}};
  for (size_t i = 0; i < std::size(orbits); ++i) {
    const SOrbit& orbit = orbits[i];
    std::string name = "Orb" + std::to_string(i + 1);
    CMeshBuilder builder(name);
    addSphere(builder, {}, {7, 7, 7}, 16, 10, false, mGlass, 1);
    // The circle is tilted about x first and lifted afterwards, so the height moves the orbit's
    // centre and is not tilted with it. The first orb, with radius 66 and tilt 0.35, rises and
    // falls 22.6 about its height of 10.
    auto place = [&](int frame) {
      double a = orbit.phase + cycle(frame, orbit.turns);
      SVec3 flat{orbit.radius * std::cos(a), 0, orbit.radius * std::sin(a)};
      return rotate(axisAngle({1, 0, 0}, orbit.tilt), flat) + SVec3{0, orbit.height, 0};
    };
    project.meshes.push_back(builder.finish(place(0)));
    SNode node = transformNode(name, place(0));
    node.position =
        sampledTrack<SVec3>(0, keyframes, 15, place, TrackLoop::single, SSpline{0, 0.15f, 0, 0, 0});
    project.nodes.push_back(node);
  }
}

// Gold octahedra that drift about and tumble.
void addShards(SProject& project) {
  for (int i = 0; i < 6; ++i) {
    std::string name = "Shard" + std::to_string(i + 1);
    CMeshBuilder builder(name);
    // The tips come in opposite pairs: 0 and 1 on x, 2 and 3 on y, 4 and 5 on z. The loops below
    // rely on this order to take one of each pair, which gives the eight faces.
    const SVec3 tips[6] = {{4, 0, 0}, {-4, 0, 0}, {0, 6, 0}, {0, -6, 0}, {0, 0, 4}, {0, 0, -4}};
    int corner[6];
    for (int k = 0; k < 6; ++k) corner[k] = builder.vertex(tips[k]);
    for (int x : {0, 1}) {
      for (int y : {2, 3}) {
        for (int z : {4, 5}) {
          // The sum of the three tips points into the face's own octant, away from the centre:
          // tips 1, 2 and 4 give (-4, 6, 4).
          SVec3 outward = tips[x] + tips[y] + tips[z];
          builder.face(corner[x], corner[y], corner[z], outward, mGold, 0);
        }
      }
    }
    double angle = 2 * std::numbers::pi * i / 6;
    // Odd shards go round one way and even ones the other, on one circle of radius 105, while they
    // bob up to 30 above and below its plane. The turns and bobs are whole, so each shard ends
    // where it began.
    auto place = [=](int frame) {
      double a = angle + cycle(frame, i % 2 ? 1 : -1);
      return SVec3{105 * std::cos(a), 30 * std::sin(cycle(frame, 3) + angle), 105 * std::sin(a)};
    };
    project.meshes.push_back(builder.finish(place(0)));
    SNode node = transformNode(name, place(0));
    node.position = sampledTrack<SVec3>(0, keyframes, 20, place);
    // Leans 45 degrees from the vertical, in another direction for each shard. The y of 1 means
    // the vector is never zero, so it can be normalized.
    SVec3 axis = normalized({std::cos(angle), 1, std::sin(angle)});
    // Four turns at a key each 25 frames make 40 degrees between keys; the step must stay well
    // under a half turn for the keys to show the direction.
    node.rotation = sampledTrack<SQuat>(
        0, keyframes, 25, [=](int frame) { return axisAngle(axis, cycle(frame, 4)); });
    project.nodes.push_back(node);
  }
}

void addLights(SProject& project) {
  addLight(project, {.name = "KeyLight", .position = keyLight, .multiplier = 1.5});

  // Stays 112 from the centre, so with an outer range of 220 the light ends well short of the dome
  // and does not tint it. The cool light, 133 out with a range of 300, does too.
  auto warmPlace = [](int frame) {
    double a = cycle(frame, 1);
    return SVec3{110 * std::cos(a), 20, 110 * std::sin(a)};
  };
  SLight warm{.name = "Warm",
              .position = warmPlace(0),
              .color = {1.0, 0.7, 0.3},
              .multiplier = 1.2,
              .attenuated = true,
              .innerRange = 40,
              .outerRange = 220};
  addLight(project, warm,
           {.position = sampledTrack<SVec3>(0, keyframes, 15, warmPlace),
            .color = alternatingTrack(keyframes, 150, {1.0, 0.7, 0.3}, {1.0, 0.45, 0.2})});

  // Starts opposite the warm light and goes round the other way, so they do not stay opposite: at
  // frame 225 both are on the +z side, and at 450 they face each other again.
  auto coolPlace = [](int frame) {
    double a = std::numbers::pi - cycle(frame, 1);
    return SVec3{130 * std::cos(a), -30, 130 * std::sin(a)};
  };
  SLight cool{.name = "Cool",
              .position = coolPlace(0),
              .color = {0.3, 0.5, 1.0},
              .multiplier = 1.3,
              .attenuated = true,
              .innerRange = 60,
              .outerRange = 300,
              .spot = true,
              .target = {},
              .hotspot = 25,
              .falloff = 50};
  // 900 / 225 is 4 and the warm light's 900 / 150 is 6, both even, so the colour loops close on
  // their first value.
  addLight(project, cool,
           {.position = sampledTrack<SVec3>(0, keyframes, 15, coolPlace),
            .color = alternatingTrack(keyframes, 225, {0.3, 0.5, 1.0}, {0.5, 0.3, 1.0})});
}

// A slow arc round the knot from above, aimed below it, so the knot rides over the credits.
void addCamera(SProject& project) {
  // The angle runs from -108 degrees to 0, and the radius stays between 165 and 195, outside the
  // shards' circle of 105.
  auto eye = [](int frame) {
    double a = -0.6 * std::numbers::pi + 0.6 * std::numbers::pi * frame / keyframes;
    double r = 180 + 15 * std::sin(cycle(frame, 1));
    return SVec3{r * std::cos(a), 55 + 10 * std::sin(cycle(frame, 1.5)), r * std::sin(a)};
  };
  SCamera camera{.name = "CredCam", .position = eye(0), .target = {0, -18, 0}, .lens = 40};
  addCameraWithTarget(
      project, camera,
      {.eye = sampledTrack<SVec3>(0, keyframes, 30, eye), .target = constantTrack(camera.target)});
}

}  // namespace

SProject buildCreditScene() {
  SProject project;
  project.materials = creditMaterials();
  project.segmentEnd = keyframes;
  addBackdrop(project, "Dome", domeRadius, mNebula);
  addKnot(project);
  addHalo(project);
  addOrbs(project);
  addShards(project);
  addLights(project);
  addCamera(project);
  return project;
}
