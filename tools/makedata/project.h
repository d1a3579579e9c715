// A 3D Studio project as the generator builds it: materials, meshes, lights, cameras, and the
// keyframer's nodes with their tracks. Geometry is in the engine's axes (space.h); the project
// writer turns it into the file's order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "space.h"

struct SByteRgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

enum class Shading : uint16_t { flat = 1, gouraud = 2, phong = 3, metal = 4 };

// The scenes write materials, lights and cameras as designated initialisers: every member has a
// default, so an entry names only what it sets.
struct SMaterial {
  std::string name{};
  SByteRgb ambient{};
  SByteRgb diffuse{};
  SByteRgb specular{};
  int shininess = 0;     // percent
  int strength = 0;      // percent; 0 switches the highlight off
  int transparency = 0;  // percent; 0 is opaque
  Shading shading = Shading::gouraud;
  bool twoSided = false;
  std::string textureMap{};  // a file of the data directory, at most 12 characters; empty for none
  std::string reflectionMap{};  // drawn in place of the texture map when both are given
};

// Face flags of the file: the three edges visible, and the texture wraps.
constexpr uint16_t visibleEdges = 0x0007;
constexpr uint16_t wrapU = 0x0008;
constexpr uint16_t wrapV = 0x0800;

struct SFace {
  std::array<uint16_t, 3> corners{};
  int material = 0;        // index into SProject::materials
  uint32_t smoothing = 0;  // bit i: smoothing group i + 1; 0 for a face of its own
  uint16_t wrap = 0;       // wrapU, wrapV
};

struct SUv {
  float u = 0;
  float v = 0;  // growing down the texture, as the engine reads it
};

struct SMesh {
  std::string name;
  SVec3 origin;                  // the local frame's origin in the file's coordinates
  std::vector<SVec3> positions;  // local
  std::vector<SUv> mapping;      // empty, or one pair per position
  std::vector<SFace> faces;
};

struct SLight {
  std::string name{};
  SVec3 position{};
  SVec3 color{1, 1, 1};  // red, green, blue; 1.0 is full
  double multiplier = 1;
  bool attenuated = false;  // the ranges count only when set
  double innerRange = 0;
  double outerRange = 1;
  bool spot = false;
  SVec3 target{};  // spot lights only
  double hotspot = 0;
  double falloff = 0;
};

struct SCamera {
  std::string name{};
  SVec3 position{};
  SVec3 target{};
  double bank = 0;  // degrees
  double lens =
      50;  // millimetres; the engine takes 2400 / lens degrees of view for a lens outside its table
  double nearLimit = 1;
  double farLimit = 10000;
};

struct SSpline {
  float tension = 0;
  float continuity = 0;
  float bias = 0;
  float easeTo = 0;
  float easeFrom = 0;
};

// The loop bits of a track header: "repeat" jumps back at the end, "loop" also joins the
// curve smoothly across the seam.
enum class TrackLoop : uint16_t { single = 0, repeat = 2, loop = 3 };

template <class T>
struct SKey {
  int frame = 0;
  T value{};
  SSpline spline{};
};

template <class T>
struct STrack {
  TrackLoop loop = TrackLoop::single;
  std::vector<SKey<T>> keys;
};

// Node chunks of the keyframer, by what they animate.
enum class NodeKind : uint16_t {
  ambient = 0xB001,
  object = 0xB002,  // a mesh, or a dummy
  camera = 0xB003,
  cameraTarget = 0xB004,
  omniLight = 0xB005,
  spotTarget = 0xB006,
  spotLight = 0xB007,
};

constexpr const char* dummyName = "$$$DUMMY";
constexpr const char* ambientName = "$AMBIENT$";

struct SNode {
  NodeKind kind = NodeKind::object;
  std::string
      name;  // the object animated; dummyName for a dummy, ambientName for the ambient light
  std::string instance;  // a dummy's own name, for other readers of the format
  int parent = -1;       // index of an earlier node, or -1
  bool hasPivot = false;
  SVec3 pivot;
  STrack<SVec3> position;  // the target's position in the two target kinds
  STrack<SQuat>
      rotation;  // absolute orientations; the file stores each key's step from the one before
  STrack<SVec3> scale;  // a mesh or dummy without one collapses to a point
  STrack<SVec3> color;
  STrack<double> fov;            // degrees
  STrack<double> roll;           // degrees
  std::vector<int> hideToggles;  // frames at which the object disappears, reappears, disappears ...
};

struct SProject {
  std::vector<SMaterial> materials;
  std::vector<SMesh> meshes;
  std::vector<SLight> lights;
  std::vector<SCamera> cameras;
  int segmentStart = 0;
  int segmentEnd = 0;
  std::vector<SNode> nodes;
};

// Empty when the project can be written and would load as meant; else the first problem found.
std::string checkProject(const SProject& project);

// A track of one key: a value that does not change.
template <class T>
STrack<T> constantTrack(const T& value) {
  STrack<T> track;
  track.keys.push_back({0, value, {}});
  return track;
}
