// What Debian's assimp tool (assimp-utils) makes of a 3D Studio file: the peer that the
// loader's counts are compared with. Tests skip when the tool is not installed.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/keyframe/track.h"
#include "engine/scene/mesh.h"
#include "engine/scene/scene.h"

namespace assimpkit {

inline std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

inline bool installed() { return run("command -v assimp").find("assimp") != std::string::npos; }

// The figures of `assimp info` without its post-processing (which would merge meshes of
// equal shape): "Meshes", "Faces", "Cameras", "Lights"...; empty on failure.
inline std::map<std::string, int> info(const std::string& file) {
  std::map<std::string, int> figures;
  std::string output = run("assimp info '" + file + "' -r");
  size_t start = 0;
  for (size_t end = output.find('\n'); end != std::string::npos; end = output.find('\n', start)) {
    std::string line = output.substr(start, end - start);
    start = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon + 1 >= line.size()) continue;
    size_t digits = line.find_first_not_of(' ', colon + 1);
    if (digits == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[digits])) ||
        line.find_first_not_of("0123456789", digits) != std::string::npos)
      continue;
    figures[line.substr(0, colon)] = std::atoi(line.c_str() + digits);
  }
  return figures;
}

// Per animated node of `assimp dump`: the number of position and rotation keys.
struct NodeKeys {
  int position = 0, rotation = 0;
};

// The number in `<tag num="N"` within [from, to) of the text, or 0.
inline int countIn(const std::string& text, const std::string& tag, size_t from, size_t to) {
  size_t at = text.find("<" + tag + " num=\"", from);
  if (at == std::string::npos || at >= to) return 0;
  return std::atoi(text.c_str() + at + tag.size() + 7);
}

// Plain searches: std::regex recurses per character and overflows on a dump this size.
inline std::map<std::string, NodeKeys> animationKeys(const std::string& file,
                                                     const std::string& dumpFile) {
  run("assimp dump '" + file + "' '" + dumpFile + "'");
  std::string xml = run("cat '" + dumpFile + "'");
  std::map<std::string, NodeKeys> keys;
  const std::string open = "<NodeAnim node=\"";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    size_t nameStart = at + open.size();
    std::string name = xml.substr(nameStart, xml.find('"', nameStart) - nameStart);
    size_t end = xml.find("</NodeAnim>", at);
    keys[name] = {countIn(xml, "PositionKeyList", at, end),
                  countIn(xml, "RotationKeyList", at, end)};
  }
  return keys;
}

// assimp makes a mesh of each material's faces in an object.
inline int meshesByMaterial(dvkScene& scene) {
  int meshes = 0;
  scene.meshes.rewind();
  while (dvkMesh* mesh = scene.meshes.next()) {
    std::set<const dvkMaterial*> materials;
    for (uint32_t f = 0; f < mesh->faces.count; ++f)
      materials.insert(mesh->faces.items[f]->material);
    meshes += static_cast<int>(materials.size());
  }
  return meshes;
}

inline int keysOf(dvkObject* object, kfrTrackType type) {
  object->tracks.rewind();
  while (kfrTrack* track = object->tracks.next())
    if (track->trkType == type) return static_cast<int>(track->count);
  return 0;
}

// Compares the position and rotation keys of every animated node that assimp names after
// an object of the scene (assimp gives a node without a track one key of its own); the
// number of nodes compared.
inline int compareKeys(dvkScene& scene, const std::map<std::string, NodeKeys>& peer) {
  int compared = 0;
  for (const auto& [name, keys] : peer) {
    dvkObject* object = scene.getObject(name.c_str());
    if (object == nullptr) continue;
    ++compared;
    if (int position = keysOf(object, trkPosition)) {
      EXPECT_EQ(position, keys.position) << name;
    }
    if (int rotation = keysOf(object, trkRotation)) {
      EXPECT_EQ(rotation, keys.rotation) << name;
    }
  }
  return compared;
}

inline int totalFaces(dvkScene& scene) {
  int faces = 0;
  scene.meshes.rewind();
  while (dvkMesh* mesh = scene.meshes.next()) faces += static_cast<int>(mesh->faces.count);
  return faces;
}

}  // namespace assimpkit
