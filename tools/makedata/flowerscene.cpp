/*
 * Assembles a keyframed scene of a flower that opens and then sways, under a circling coloured
 * spotlight and a slowly closing camera. The helpers append meshes and nodes to one SProject.
 * Nodes name their parent by index in project.nodes, so a parent has to be appended before its
 * children. Motion is expressed in frames from 0 to keyframes, mostly through cycle, which turns a
 * frame into a phase angle.
 */
#include "flowerscene.h"

#include <numbers>

#include "animation.h"
#include "meshbuilder.h"
#include "scenetextures.h"
#include "staging.h"

namespace {

// 1100 keyframes of 0.055 s: 60 s for a stage of 55. The flower opens over the first 20 s and
// sways from then on.
constexpr int keyframes = 1100;
constexpr int openStart = 40;
constexpr int openEnd = 380;
constexpr double degree = std::numbers::pi / 180;
constexpr int petalsPerRing = 8;

// The values are indices into the list from flowerMaterials, so both must keep the same order.
enum Material { mSky, mPetal, mStem, mPollen, mLeaf };

// Phase angle at a frame when turns full circles fit into the whole run: cycle(275, 2) is half a
// circle. A looped track needs a whole number of turns, or its last key would not meet its first.
double cycle(int frame, double turns) { return 2 * std::numbers::pi * turns * frame / keyframes; }

std::vector<SMaterial> flowerMaterials() {
  return {
      backdropMaterial("BokehSky", flowerSkyTexture),
      {.name = "Petal",
       .ambient = {200, 90, 140},
       .diffuse = {250, 150, 200},
       .specular = {255, 240, 250},
       .shininess = 30,
       .strength = 50,
       .transparency = 30,
       .shading = Shading::gouraud,
       .twoSided = true,
       .textureMap = petalTexture},
      {.name = "Stem",
       .ambient = {20, 60, 20},
       .diffuse = {60, 160, 50},
       .specular = {180, 230, 160},
       .shininess = 20,
       .strength = 30,
       .shading = Shading::gouraud},
      {.name = "Pollen",
       .ambient = {120, 80, 10},
       .diffuse = {250, 190, 40},
       .specular = {255, 250, 200},
       .shininess = 15,
       .strength = 40,
       .shading = Shading::gouraud},
      {.name = "Leaf",
       .ambient = {40, 80, 30},
       .diffuse = {120, 200, 90},
       .specular = {200, 255, 180},
       .shininess = 20,
       .strength = 20,
       .shading = Shading::flat,
       .twoSided = true,
       .textureMap = leafTexture},
  };
}

// A sheet growing up +y from base, cupped toward -z (the flower's inside once the petal is
// tilted out toward +z) with its tip curling back out; u across, v from base to tip.
void addPetalSheet(CMeshBuilder& builder, const SVec3& base, double size, double width,
                   int material) {
  CMeshBuilder::SGrid sheet;
  sheet.columns = 6;
  sheet.rows = 8;
  sheet.position = [=](int column, int row) {
    double u = static_cast<double>(column) / 6 - 0.5;
    double v = static_cast<double>(row) / 8;
    // Half the sheet's extent at v, so the petal is up to twice width across. The exponent 0.75
    // puts the widest place near v = 0.4, and the 0.12 keeps the base from shrinking to a point.
    double half =
        width * (0.12 + 0.88 * std::pow(std::sin(std::numbers::pi * std::pow(v, 0.75)), 0.7));
    // The formula would give 0.12 of width again at the tip; this draws it in, to 0.68 instead of
    // 2.04 for a width of 17.
    if (row == 8) half = width * 0.04;
    // 4 * u * u is 0 along the middle and 1 at both edges, so the bend grows towards the sides.
    // The min holds the sine at 0 from v = 0.83 upwards; without it the sine would turn negative
    // and bend the upper edges the other way.
    double cup = -0.22 * width * (4 * u * u) * std::sin(std::numbers::pi * std::min(1.0, v * 1.2));
    return base + SVec3{u * 2 * half, v * size, cup + 0.12 * size * v * v};
  };
  sheet.uv = [](int column, int row) {
    return SUv{static_cast<float>(column) / 6, static_cast<float>(row) / 8};
  };
  sheet.front = [](int, int) { return SVec3{0, 0, -1}; };
  sheet.material = material;
  sheet.smoothing = 1;
  builder.grid(sheet);
}

struct SPetalRing {
  const char* prefix;
  int count;
  double rim;  // distance of the petals' bases from the head's centre
  double size;
  double width;
  double openTilt;  // degrees out from upright once open
  double phase;     // of the first petal round the head, radians
};

// Each petal turns about its own base (its pivot): upright in the bud, then tilting out with an
// ease at both ends of the opening, then breathing a few degrees.
void addPetals(SProject& project, int head) {
  // The inner ring starts half a petal step round, 22.5 degrees for eight petals, so its petals
  // stand in the gaps of the outer ring.
  const SPetalRing rings[] = {
      {"PetalO", petalsPerRing, 7, 36, 17, 64, 0},
      {"PetalI", petalsPerRing, 4.5, 27, 13, 38, std::numbers::pi / petalsPerRing}};
  for (const SPetalRing& ring : rings) {
    for (int k = 0; k < ring.count; ++k) {
      double yaw = ring.phase + 2 * std::numbers::pi * k / ring.count;
      // Yawed so that +z, the way the petal tilts, points away from the head's axis.
      SVec3 outward{std::sin(yaw), 0, std::cos(yaw)};
      SVec3 base = outward * ring.rim;
      std::string name = ring.prefix + std::to_string(k + 1);
      CMeshBuilder builder(name);
      addPetalSheet(builder, base, ring.size, ring.width, mPetal);
      project.meshes.push_back(builder.finish());
      SNode node = transformNode(name, base, head);
      node.hasPivot = true;
      node.pivot = base;
      double bud = 12 + 0.5 * (k % 3);
      // Steps straight from bud to openTilt after openStart, which suits just the sparse keys
      // below: none falls between 40 and 380, and the spline fills in the opening. At frame 440
      // the first outer petal stands at 64 + 5 * sin(2.06), about 68.4 degrees.
      auto tilt = [&](int frame) {
        if (frame <= openStart) return bud;
        if (frame <= openEnd) return ring.openTilt;
        return ring.openTilt + 5 * std::sin(cycle(frame - openEnd, 6) + k);
      };
      auto orientation = [&](int frame) {
        double sway = 3 * degree * std::sin(cycle(frame, 5) + 0.7 * k);
        // The tilt stands on the right so that it acts in the petal's own frame, where +z leads
        // outward, before the yaw carries the petal round the head.
        return axisAngle({0, 1, 0}, yaw + sway) * axisAngle({1, 0, 0}, tilt(frame) * degree);
      };
      STrack<SQuat> rotation;
      rotation.keys.push_back({0, orientation(0), {}});
      rotation.keys.push_back({openStart, orientation(openStart), SSpline{0, 0, 0, 0, 1}});
      rotation.keys.push_back({openEnd, orientation(openEnd), SSpline{0, 0, 0, 1, 0}});
      // From 440 in steps of 60 the last key falls exactly on 1100; other values of openEnd or
      // keyframes may leave the end of the run without a key.
      for (int frame = openEnd + 60; frame <= keyframes; frame += 60) {
        rotation.keys.push_back({frame, orientation(frame), SSpline{0.5f, 0, 0, 0, 0}});
      }
      node.rotation = rotation;
      project.nodes.push_back(node);
    }
  }
}

// Unlike a petal, a leaf has its yaw built into the mesh, so its node's rotation holds nothing but
// the swing.
void addLeaf(SProject& project, int root, const std::string& name, double height, double yaw) {
  SQuat turn = axisAngle({0, 1, 0}, yaw);
  SVec3 base = rotate(turn, {1.8, height, 0});
  CMeshBuilder builder(name);
  CMeshBuilder::SGrid sheet;
  sheet.columns = 4;
  sheet.rows = 6;
  sheet.position = [&](int column, int row) {
    double u = static_cast<double>(column) / 4 - 0.5;
    double v = static_cast<double>(row) / 6;
    double half = 7 * std::pow(std::sin(std::numbers::pi * std::pow(v, 0.8)), 0.8);
    // Along the leaf the height rises to about 2 near v = 0.45 and falls to -1 at the tip. The
    // term in abs(u) lifts both edges by 1.5, which folds the leaf along its middle.
    SVec3 local{v * 30, 9 * v - 10 * v * v + 3 * std::abs(u), u * 2 * half};
    return base + rotate(turn, local);
  };
  sheet.uv = [](int column, int row) {
    return SUv{static_cast<float>(column) / 4, static_cast<float>(row) / 6};
  };
  sheet.front = [](int, int) { return SVec3{0, 1, 0}; };
  sheet.material = mLeaf;
  builder.grid(sheet);
  project.meshes.push_back(builder.finish());
  SNode node = transformNode(name, base, root);
  node.hasPivot = true;
  node.pivot = base;
  // The leaf's width axis after the yaw; turning about it moves the tip up and down. Adding yaw to
  // the phase keeps the two leaves out of step.
  SVec3 across = rotate(turn, {0, 0, 1});
  node.rotation = sampledTrack<SQuat>(
      0, keyframes, 50,
      [&](int frame) { return axisAngle(across, 5 * degree * std::sin(cycle(frame, 4) + yaw)); },
      TrackLoop::loop);
  project.nodes.push_back(node);
}

// Root (a dummy at the stem's foot) carries the stem, the leaves and the head dummy; the head
// carries the heart and the petals. Each level sways a little more than the one below.
void addFlower(SProject& project) {
  SNode root = dummyNode("FlowerBase", {0, -80, 0});
  root.hasPivot = true;
  root.rotation = sampledTrack<SQuat>(
      0, keyframes, 50,
      [](int frame) {
        return axisAngle({0, 0, 1}, 2.5 * degree * std::sin(cycle(frame, 2)));
      },
      TrackLoop::loop);
  project.nodes.push_back(root);
  // Read right after the push, since nodes already in the list shift the index; the children below
  // store it as their parent.
  int rootIndex = static_cast<int>(project.nodes.size()) - 1;

  // Both the end of the spine and the position of the head dummy, which keeps the flower on its
  // stem.
  const SVec3 top{6, 92, 0};
  std::vector<SVec3> spine;
  for (int i = 0; i <= 16; ++i) {
    double t = i / 16.0;
    spine.push_back({top.x * t * t, top.y * t, 3 * std::sin(std::numbers::pi * t)});
  }
  CMeshBuilder stem("Stem");
  STube tube;
  tube.radius = 2.2;
  tube.sides = 8;
  tube.material = mStem;
  addTube(stem, pathFrames(spine, false), tube);
  project.meshes.push_back(stem.finish());
  project.nodes.push_back(transformNode("Stem", {}, rootIndex));
  addLeaf(project, rootIndex, "Leaf1", 30, 0.4);
  addLeaf(project, rootIndex, "Leaf2", 48, 0.4 + std::numbers::pi * 0.9);

  SNode head = dummyNode("FlowerHead", top, rootIndex);
  head.hasPivot = true;
  // The head leans 20 to 28 degrees towards -z, where the camera stands, and rocks sideways by up
  // to 6. As a child of the root it also takes on the root's sway.
  head.rotation = sampledTrack<SQuat>(
      0, keyframes, 25,
      [](int frame) {
        return axisAngle({0, 0, 1}, 6 * degree * std::sin(cycle(frame, 4))) *
               axisAngle({1, 0, 0}, (-24 + 4 * std::sin(cycle(frame, 3))) * degree);
      },
      TrackLoop::loop);
  project.nodes.push_back(head);
  int headIndex = static_cast<int>(project.nodes.size()) - 1;
  CMeshBuilder heart("Heart");
  addSphere(heart, {0, 3, 0}, {6, 3, 6}, 12, 8, false, mPollen, 1);
  project.meshes.push_back(heart.finish());
  project.nodes.push_back(transformNode("Heart", {}, headIndex));
  addPetals(project, headIndex);
}

void addLights(SProject& project) {
  addLight(project, {.name = "Sun",
                     .position = {-120, 150, -160},
                     .color = {1.0, 0.95, 0.88},
                     .multiplier = 0.8});

  auto circle = [](int frame) {
    double a = cycle(frame, 3);
    return SVec3{90 * std::cos(a), 30 + 20 * std::sin(cycle(frame, 2)), 90 * std::sin(a)};
  };
  SLight glow{.name = "PinkGlow",
              .position = circle(0),
              .color = {1.0, 0.45, 0.7},
              .multiplier = 1.2,
              .attenuated = true,
              .innerRange = 40,
              .outerRange = 200,
              .spot = true,
              .target = {0, 0, 0},
              .hotspot = 35,
              .falloff = 60};
  addLight(project, glow,
           {.position = sampledTrack<SVec3>(0, keyframes, 20, circle),
            .color = alternatingTrack(keyframes, 275, {1.0, 0.45, 0.7}, {1.0, 0.75, 0.35})});

  // Dawn: the ambient light grows as the flower opens.
  STrack<SVec3> dawn;
  dawn.keys = {{0, {0.05, 0.05, 0.07}, {}},
               {openEnd, {0.18, 0.16, 0.17}, SSpline{0, 0, 0, 1, 0}},
               {keyframes, {0.22, 0.2, 0.2}, {}}};
  addAmbient(project, dawn);
}

// The flower stands left of the middle and above the greetings in the lower right corner; the
// camera drifts and slowly closes in.
void addCamera(SProject& project) {
  // The fixed position equals the eye's at frame 0, and the 54 in the lens is the first key of the
  // field of view, so they have to change together.
  SCamera camera{.name = "FlowerCam",
                 .position = {-40, 70, -170},
                 .target = {24, -8, 0},
                 .lens = 2400.0 / 54.0};
  STrack<double> closingIn;
  closingIn.keys = {{0, 54, {}}, {openEnd, 50, SSpline{0, 0, 0, 0.5f, 0}}, {keyframes, 44, {}}};
  // The eye's track plays once: it ends 20 units nearer than it began, so a loop would jump.
  addCameraWithTarget(project, camera,
                      {.eye = sampledTrack<SVec3>(
                           0, keyframes, 100,
                           [](int frame) {
                             return SVec3{-40 + 25 * std::sin(cycle(frame, 1)),
                                          70 + 12 * std::sin(cycle(frame, 1.5)),
                                          -170 + 20.0 * frame / keyframes};
                           },
                           TrackLoop::single, SSpline{0.2f, 0.1f, -0.2f, 0, 0}),
                       .target = constantTrack(camera.target),
                       .fov = closingIn});
}

}  // namespace

SProject buildFlowerScene() {
  SProject project;
  project.materials = flowerMaterials();
  project.segmentEnd = keyframes;
  addBackdrop(project, "Sky", 420, mSky);
  addFlower(project);
  addLights(project);
  addCamera(project);
  return project;
}
