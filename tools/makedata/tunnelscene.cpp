#include "tunnelscene.h"

#include <algorithm>
#include <numbers>

#include "animation.h"
#include "meshbuilder.h"
#include "scenetextures.h"
#include "staging.h"

namespace {

// 720 keyframes of 0.0601 s: 43 s, a little longer than the stage, and every track comes back
// to where it started, so the wrap at the segment's end does not show either.
constexpr int keyframes = 720;
constexpr double tubeRadius = 14;
constexpr int tubeRings = 200;
constexpr int tubeSides = 16;
constexpr int tubeMeshes = 8;
constexpr int ringsPerMesh = tubeRings / tubeMeshes;
constexpr int textureTurns = 2;        // around the tube
constexpr double textureLengths = 40;  // along the whole loop: whole, so the texture meets itself
constexpr int holoRings = 6;
constexpr int keyStep = 8;

enum Material { mWall, mRib, mHolo };

// The tunnel's axis: three lobes round the centre, rising and falling. Its tightest bend has a
// radius of about 80, far wider than the tube, and the loop never comes near itself.
class CLoopPath {
 public:
  CLoopPath() {
    lengths_.resize(samples + 1);
    SVec3 previous = curve(0);
    for (int i = 1; i <= samples; ++i) {
      SVec3 point = curve(2 * std::numbers::pi * i / samples);
      lengths_[i] = lengths_[i - 1] + ::length(point - previous);
      previous = point;
    }
  }

  double length() const { return lengths_.back(); }

  // s is the distance along the loop, taken round as often as it needs.
  SVec3 at(double s) const {
    double total = length();
    s = std::fmod(s, total);
    if (s < 0) s += total;
    size_t i = static_cast<size_t>(std::upper_bound(lengths_.begin(), lengths_.end(), s) -
                                   lengths_.begin());
    i = std::clamp<size_t>(i, 1, samples);
    double t = (s - lengths_[i - 1]) / (lengths_[i] - lengths_[i - 1]);
    return curve(2 * std::numbers::pi * (static_cast<double>(i - 1) + t) / samples);
  }

  // Forward, and two directions across the tunnel: level sideways and roughly up.
  void frame(double s, SVec3& forward, SVec3& side, SVec3& up) const {
    forward = normalized(at(s + 0.5) - at(s - 0.5));
    side = normalized(cross(SVec3{0, 1, 0}, forward));
    up = cross(forward, side);
  }

 private:
  static constexpr int samples = 8192;

  static SVec3 curve(double angle) {
    double r = 260 + 70 * std::sin(3 * angle);
    return {r * std::cos(angle), 35 * std::sin(2 * angle) + 15 * std::sin(5 * angle),
            r * std::sin(angle)};
  }

  std::vector<double> lengths_;
};

double cycle(int frame, double turns) { return 2 * std::numbers::pi * turns * frame / keyframes; }

std::vector<SMaterial> tunnelMaterials() {
  return {
      {.name = "TunWall",
       .ambient = {60, 64, 72},
       .diffuse = {170, 175, 185},
       .specular = {230, 235, 255},
       .shininess = 25,
       .strength = 35,
       .shading = Shading::gouraud,
       .textureMap = tunnelWallTexture},
      {.name = "RibMetal",
       .ambient = {40, 42, 52},
       .diffuse = {95, 100, 118},
       .specular = {210, 210, 230},
       .shininess = 40,
       .strength = 30,
       .shading = Shading::flat},
      {.name = "HoloGlass",
       .ambient = {90, 40, 90},
       .diffuse = {220, 160, 240},
       .specular = {255, 255, 255},
       .shininess = 10,
       .strength = 20,
       .transparency = 50,
       .shading = Shading::flat,
       .textureMap = holoTexture},
  };
}

// A ring standing out of the wall: two flat faces and the inner band. Its outer edge lies
// outside the wall, so no gap shows where they meet.
void addRib(CMeshBuilder& builder, const SPathFrame& frame) {
  constexpr double inner = 12.3;
  constexpr double outer = 14.4;
  constexpr double halfWidth = 0.8;
  auto around = [&](int column, double radius, double along) {
    double angle = 2 * std::numbers::pi * column / tubeSides;
    return frame.point + frame.tangent * along +
           (frame.normal * std::cos(angle) + frame.binormal * std::sin(angle)) * radius;
  };
  for (int side : {-1, 1}) {
    CMeshBuilder::SGrid face;
    face.columns = tubeSides;
    face.rows = 1;
    face.closedAround = true;
    face.position = [&](int column, int row) {
      return around(column, row == 0 ? inner : outer, side * halfWidth);
    };
    face.uv = [](int, int) { return SUv{}; };
    face.front = [&](int, int) { return frame.tangent * side; };
    face.material = mRib;
    builder.grid(face);
  }
  CMeshBuilder::SGrid band;
  band.columns = tubeSides;
  band.rows = 1;
  band.closedAround = true;
  band.position = [&](int column, int row) {
    return around(column, inner, row == 0 ? -halfWidth : halfWidth);
  };
  band.uv = [](int, int) { return SUv{}; };
  band.front = [&](int column, int) { return frame.point - around(column, inner, 0); };
  band.material = mRib;
  builder.grid(band);
}

void addTunnelTube(SProject& project, const CLoopPath& path) {
  std::vector<SVec3> centres;
  for (int ring = 0; ring < tubeRings; ++ring)
    centres.push_back(path.at(path.length() * ring / tubeRings));
  std::vector<SPathFrame> frames = pathFrames(centres, true);
  std::vector<double> along(tubeRings + 1, 0);
  for (int ring = 1; ring <= tubeRings; ++ring) {
    along[ring] = along[ring - 1] + length(centres[ring % tubeRings] - centres[ring - 1]);
  }
  for (int part = 0; part < tubeMeshes; ++part) {
    // Every part has the same origin, so the rings two parts share are the same floats in both
    // and their edges meet without a crack.
    CMeshBuilder builder("Tube" + std::to_string(part + 1));
    std::vector<SPathFrame> section;
    for (int ring = part * ringsPerMesh; ring <= (part + 1) * ringsPerMesh; ++ring) {
      section.push_back(frames[ring % tubeRings]);
    }
    STube tube;
    tube.radius = tubeRadius;
    tube.sides = tubeSides;
    tube.inward = true;
    tube.uTurns = textureTurns;
    tube.vPerLength = textureLengths / along[tubeRings];
    tube.vStart = along[part * ringsPerMesh] * tube.vPerLength;
    tube.material = mWall;
    addTube(builder, section, tube);
    for (int ring = part * ringsPerMesh; ring < (part + 1) * ringsPerMesh; ++ring) {
      if (ring % 10 == 5) addRib(builder, frames[ring]);
    }
    project.meshes.push_back(builder.finish());
    project.nodes.push_back(transformNode(project.meshes.back().name, {}));
  }
}

// Glyph rings across the tunnel that turn and blink; the camera flies through their middles.
void addHoloRings(SProject& project, const CLoopPath& path) {
  for (int ring = 0; ring < holoRings; ++ring) {
    double s = path.length() * (ring + 0.35) / holoRings;
    SVec3 forward, side, up;
    path.frame(s, forward, side, up);
    SVec3 centre = path.at(s);
    CMeshBuilder builder("Holo" + std::to_string(ring + 1));
    addAnnulus(builder, {}, -forward, 7.5, 13.2, 24, 4, mHolo);
    project.meshes.push_back(builder.finish(centre));
    SNode node = transformNode(project.meshes.back().name, centre);
    double turns = ring % 2 ? 2 : -2;
    node.rotation = sampledTrack<SQuat>(
        0, keyframes, 60, [&](int frame) { return axisAngle(forward, cycle(frame, turns)); });
    for (int blink = 45 + 15 * ring; blink + 15 < keyframes; blink += 90) {
      node.hideToggles.push_back(blink);
      node.hideToggles.push_back(blink + 15);
    }
    project.nodes.push_back(node);
  }
}

struct SGlow {
  const char* name;
  double turns;  // loops of the tunnel in the segment; negative ones fly against the camera
  double ahead;  // of the camera at the start, as a share of the loop
  SVec3 color;
  SVec3 otherColor;
};

void addLights(SProject& project, const CLoopPath& path) {
  const SGlow glows[] = {
      {"Glow1", 1, 0.12, {0.3, 0.9, 1.0}, {0.55, 1.0, 0.9}},
      {"Glow2", -1, 0.5, {1.0, 0.6, 0.2}, {1.0, 0.35, 0.15}},
      {"Glow3", 2, 0.3, {1.0, 0.3, 0.8}, {0.6, 0.3, 1.0}},
  };
  for (const SGlow& glow : glows) {
    auto place = [&](int frame) {
      return path.at(path.length() * (glow.ahead + glow.turns * frame / keyframes));
    };
    SLight light{.name = glow.name,
                 .position = place(0),
                 .color = glow.color,
                 .multiplier = 1.4,
                 .attenuated = true,
                 .innerRange = 15,
                 .outerRange = 100};
    addLight(project, light,
             {.position = sampledTrack<SVec3>(0, keyframes, keyStep, place),
              .color = alternatingTrack(keyframes, 180, glow.color, glow.otherColor)});
  }
}

double cameraDistance(int frame, double length) { return length * frame / keyframes; }

void addCamera(SProject& project, const CLoopPath& path) {
  auto eye = [&](int frame) {
    double s = cameraDistance(frame, path.length());
    SVec3 forward, side, up;
    path.frame(s, forward, side, up);
    return path.at(s) + side * (2.4 * std::sin(cycle(frame, 3))) +
           up * (2.0 * std::cos(cycle(frame, 2)));
  };
  auto lookAt = [&](int frame) {
    double s = cameraDistance(frame, path.length()) + 45;
    SVec3 forward, side, up;
    path.frame(s, forward, side, up);
    return path.at(s) + side * (1.5 * std::sin(cycle(frame, 4)));
  };
  SCamera camera{.name = "Camera01",
                 .position = eye(0),
                 .target = lookAt(0),
                 .lens = 2400.0 / 68.0,
                 .nearLimit = 0.5,
                 .farLimit = 2000};
  addCameraWithTarget(
      project, camera,
      {.eye = sampledTrack<SVec3>(0, keyframes, keyStep, eye),
       .target = sampledTrack<SVec3>(0, keyframes, keyStep, lookAt),
       .fov = sampledTrack<double>(
           0, keyframes, 90, [](int frame) { return 68 + 6 * std::sin(cycle(frame, 2)); },
           TrackLoop::loop),
       // A little tension: the roll lingers at its turning points.
       .roll = sampledTrack<double>(
           0, keyframes, 24,
           [](int frame) {
             return 28 * std::sin(cycle(frame, 2)) + 12 * std::sin(cycle(frame, 5));
           },
           TrackLoop::single, SSpline{0.3f, 0, 0.1f, 0, 0})});

  // A head lamp just ahead of the camera, shining down the tunnel.
  auto lamp = [&](int frame) { return path.at(cameraDistance(frame, path.length()) + 4); };
  auto beam = [&](int frame) { return path.at(cameraDistance(frame, path.length()) + 60); };
  SLight light{.name = "HeadLamp",
               .position = lamp(0),
               .color = {0.85, 0.9, 1.0},
               .multiplier = 1.0,
               .attenuated = true,
               .innerRange = 25,
               .outerRange = 160,
               .spot = true,
               .target = beam(0),
               .hotspot = 30,
               .falloff = 45};
  addLight(project, light,
           {.position = sampledTrack<SVec3>(0, keyframes, keyStep, lamp),
            .target = sampledTrack<SVec3>(0, keyframes, keyStep, beam)});
}

}  // namespace

SProject buildTunnelScene() {
  CLoopPath path;
  SProject project;
  project.materials = tunnelMaterials();
  project.segmentEnd = keyframes;
  const SVec3 dim[] = {{0.07, 0.07, 0.1}, {0.12, 0.09, 0.14}, {0.07, 0.08, 0.11}, {0.1, 0.1, 0.16}};
  addAmbient(project, sampledTrack<SVec3>(
                          0, keyframes, 180, [&](int frame) { return dim[frame / 180 % 4]; },
                          TrackLoop::loop));
  addTunnelTube(project, path);
  addHoloRings(project, path);
  addLights(project, path);
  addCamera(project, path);
  return project;
}
