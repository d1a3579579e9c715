#include "projectwriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

class CChunkWriter {
 public:
  explicit CChunkWriter(CBytes& out) : out_(out) {}

  // The length is filled in by end(), once the children are written.
  void begin(uint16_t id) {
    u16(id);
    open_.push_back(out_.size());
    u32(0);
  }
  void end() {
    size_t lengthAt = open_.back();
    open_.pop_back();
    uint32_t length = static_cast<uint32_t>(out_.size() - (lengthAt - 2));
    for (int i = 0; i < 4; ++i) out_[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
  }

  void u8(uint8_t value) { out_.push_back(value); }
  void u16(uint16_t value) {
    u8(static_cast<uint8_t>(value));
    u8(static_cast<uint8_t>(value >> 8));
  }
  void u32(uint32_t value) {
    u16(static_cast<uint16_t>(value));
    u16(static_cast<uint16_t>(value >> 16));
  }
  void f32(double value) { u32(std::bit_cast<uint32_t>(static_cast<float>(value))); }
  void text(const std::string& value) {
    out_.insert(out_.end(), value.begin(), value.end());
    u8(0);
  }
  // The file is z-up: the engine's (x, y, z) is stored as (x, z, y), and read back swapped again.
  void point(const SVec3& p) {
    f32(p.x);
    f32(p.z);
    f32(p.y);
  }

 private:
  CBytes& out_;
  std::vector<size_t> open_;
};

void writeColorByte(CChunkWriter& out, uint16_t id, const SByteRgb& color) {
  out.begin(id);
  out.begin(chunkRgbByte);
  out.u8(color.r);
  out.u8(color.g);
  out.u8(color.b);
  out.end();
  out.end();
}

// 3D Studio stores a percentage as a 16-bit integer; a reader that takes only its first byte
// gets the same value, as every percentage is at most 100.
void writePercent(CChunkWriter& out, uint16_t id, int value) {
  out.begin(id);
  out.begin(chunkPercent);
  out.u16(static_cast<uint16_t>(value));
  out.end();
  out.end();
}

void writeMap(CChunkWriter& out, uint16_t id, const std::string& file) {
  out.begin(id);
  out.begin(chunkPercent);
  out.u16(100);
  out.end();
  out.begin(chunkMapFile);
  out.text(file);
  out.end();
  out.end();
}

// Every value is written, none left out: the engine's loader keeps the last colour, percentage
// and shading it read, so an omitted chunk would take the previous material's value.
void writeMaterial(CChunkWriter& out, const SMaterial& material) {
  out.begin(chunkMaterial);
  out.begin(chunkMaterialName);
  out.text(material.name);
  out.end();
  writeColorByte(out, chunkAmbient, material.ambient);
  writeColorByte(out, chunkDiffuse, material.diffuse);
  writeColorByte(out, chunkSpecular, material.specular);
  writePercent(out, chunkShininess, material.shininess);
  writePercent(out, chunkShininessStrength, material.strength);
  writePercent(out, chunkTransparency, material.transparency);
  if (material.twoSided) {
    out.begin(chunkTwoSided);
    out.end();
  }
  out.begin(chunkShading);
  out.u16(static_cast<uint16_t>(material.shading));
  out.end();
  if (!material.textureMap.empty()) writeMap(out, chunkTextureMap, material.textureMap);
  if (!material.reflectionMap.empty()) writeMap(out, chunkReflectionMap, material.reflectionMap);
  out.end();
}

void writeMesh(CChunkWriter& out, const SMesh& mesh, const std::vector<SMaterial>& materials) {
  out.begin(chunkObject);
  out.text(mesh.name);
  out.begin(chunkTriMesh);
  // As 3D Studio keeps them: vertices in the file's world frame, and the matrix that takes them
  // back into the mesh's own frame.
  out.begin(chunkVertices);
  out.u16(static_cast<uint16_t>(mesh.positions.size()));
  for (const SVec3& p : mesh.positions) out.point(p + mesh.origin);
  out.end();
  if (!mesh.mapping.empty()) {
    out.begin(chunkMapping);
    out.u16(static_cast<uint16_t>(mesh.mapping.size()));
    for (const SUv& uv : mesh.mapping) {
      out.f32(uv.u);
      out.f32(-uv.v);  // the file's v grows up the texture
    }
    out.end();
  }
  out.begin(chunkMeshMatrix);
  // Unit axes: the mesh's frame is only moved, to its origin.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out.f32(row == column ? 1 : 0);
  }
  out.point(mesh.origin);
  out.end();
  out.begin(chunkFaces);
  out.u16(static_cast<uint16_t>(mesh.faces.size()));
  for (const SFace& face : mesh.faces) {
    for (uint16_t corner : face.corners) out.u16(corner);
    out.u16(static_cast<uint16_t>(visibleEdges | face.wrap));
  }
  for (size_t m = 0; m < materials.size(); ++m) {
    auto uses = [m](const SFace& face) { return face.material == static_cast<int>(m); };
    size_t count = static_cast<size_t>(std::count_if(mesh.faces.begin(), mesh.faces.end(), uses));
    if (count == 0) continue;
    out.begin(chunkFaceMaterial);
    out.text(materials[m].name);
    out.u16(static_cast<uint16_t>(count));
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
      if (uses(mesh.faces[f])) out.u16(static_cast<uint16_t>(f));
    }
    out.end();
  }
  out.begin(chunkSmoothing);
  for (const SFace& face : mesh.faces) out.u32(face.smoothing);
  out.end();
  out.end();
  out.end();
  out.end();
}

// The ranges are written for every light: a light without them would take the last ones read.
void writeLight(CChunkWriter& out, const SLight& light) {
  out.begin(chunkObject);
  out.text(light.name);
  out.begin(chunkLight);
  out.point(light.position);
  out.begin(chunkRgbFloat);
  out.f32(light.color.x);
  out.f32(light.color.y);
  out.f32(light.color.z);
  out.end();
  out.begin(chunkLightMultiplier);
  out.f32(light.multiplier);
  out.end();
  if (light.attenuated) {
    out.begin(chunkLightAttenuation);
    out.end();
  }
  out.begin(chunkLightInnerRange);
  out.f32(light.innerRange);
  out.end();
  out.begin(chunkLightOuterRange);
  out.f32(light.outerRange);
  out.end();
  if (light.spot) {
    out.begin(chunkSpotlight);
    out.point(light.target);
    out.f32(light.hotspot);
    out.f32(light.falloff);
    out.end();
  }
  out.end();
  out.end();
}

void writeCamera(CChunkWriter& out, const SCamera& camera) {
  out.begin(chunkObject);
  out.text(camera.name);
  out.begin(chunkCamera);
  out.point(camera.position);
  out.point(camera.target);
  out.f32(camera.bank);
  out.f32(camera.lens);
  out.begin(chunkCameraLimits);
  out.f32(camera.nearLimit);
  out.f32(camera.farLimit);
  out.end();
  out.end();
  out.end();
}

void writeTrackHeader(CChunkWriter& out, TrackLoop loop, size_t keys) {
  out.u16(static_cast<uint16_t>(loop));
  out.u32(0);
  out.u32(0);
  out.u32(static_cast<uint32_t>(keys));
}

// Frame, then a flag per spline parameter that differs from 0 and the parameter itself.
void writeKeyHead(CChunkWriter& out, int frame, const SSpline& spline) {
  out.u32(static_cast<uint32_t>(frame));
  const float parameters[] = {spline.tension, spline.continuity, spline.bias, spline.easeTo,
                              spline.easeFrom};
  uint16_t flags = 0;
  for (int bit = 0; bit < 5; ++bit) {
    if (parameters[bit] != 0) flags |= static_cast<uint16_t>(1 << bit);
  }
  out.u16(flags);
  for (int bit = 0; bit < 5; ++bit) {
    if (parameters[bit] != 0) out.f32(parameters[bit]);
  }
}

void writeVectorTrack(CChunkWriter& out, uint16_t id, const STrack<SVec3>& track, bool point) {
  if (track.keys.empty()) return;
  out.begin(id);
  writeTrackHeader(out, track.loop, track.keys.size());
  for (const SKey<SVec3>& key : track.keys) {
    writeKeyHead(out, key.frame, key.spline);
    if (point) {
      out.point(key.value);
    } else {
      out.f32(key.value.x);
      out.f32(key.value.y);
      out.f32(key.value.z);
    }
  }
  out.end();
}

void writeScalarTrack(CChunkWriter& out, uint16_t id, const STrack<double>& track) {
  if (track.keys.empty()) return;
  out.begin(id);
  writeTrackHeader(out, track.loop, track.keys.size());
  for (const SKey<double>& key : track.keys) {
    writeKeyHead(out, key.frame, key.spline);
    out.f32(key.value);
  }
  out.end();
}

// The file holds each key's rotation as a step (angle, axis) after the previous key's; the
// reader multiplies the steps up again. The steps are taken from the orientation that reader
// arrives at with the rounded values, so rounding does not add up over the keys, and each step
// is the short way round (at most half a turn).
void writeRotationTrack(CChunkWriter& out, const STrack<SQuat>& track) {
  if (track.keys.empty()) return;
  out.begin(chunkRotationTrack);
  writeTrackHeader(out, track.loop, track.keys.size());
  SQuat reached;
  for (const SKey<SQuat>& key : track.keys) {
    SQuat wanted = key.value;
    double along =
        wanted.w * reached.w + wanted.x * reached.x + wanted.y * reached.y + wanted.z * reached.z;
    if (along < 0) wanted = {-wanted.w, -wanted.x, -wanted.y, -wanted.z};
    SQuat step = wanted * conjugate(reached);
    double half = std::acos(std::clamp(step.w, -1.0, 1.0));
    SVec3 axis{step.x, step.y, step.z};
    axis = length(axis) > 1e-12 ? normalized(axis) : SVec3{0, 1, 0};
    float angle = static_cast<float>(2 * half);
    SVec3 stored{static_cast<float>(axis.x), static_cast<float>(axis.y),
                 static_cast<float>(axis.z)};
    writeKeyHead(out, key.frame, key.spline);
    out.f32(angle);
    out.point(stored);
    reached = SQuat{std::cos(angle * 0.5), stored.x * std::sin(angle * 0.5),
                    stored.y * std::sin(angle * 0.5), stored.z * std::sin(angle * 0.5)} *
              reached;
  }
  out.end();
}

// The first toggle hides the object, the next shows it again, and so on.
void writeHideTrack(CChunkWriter& out, const std::vector<int>& toggles) {
  if (toggles.empty()) return;
  out.begin(chunkHideTrack);
  writeTrackHeader(out, TrackLoop::single, toggles.size());
  for (int frame : toggles) {
    out.u32(static_cast<uint32_t>(frame));
    out.u16(0);
  }
  out.end();
}

void writeNode(CChunkWriter& out, const SNode& node, int id) {
  out.begin(static_cast<uint16_t>(node.kind));
  // The node's number comes first: the name chunk that follows files the object under it.
  out.begin(chunkNodeId);
  out.u16(static_cast<uint16_t>(id));
  out.end();
  out.begin(chunkNodeName);
  out.text(node.name);
  out.u16(0);
  out.u16(0);
  out.u16(node.parent < 0 ? 0xFFFF : static_cast<uint16_t>(node.parent));
  out.end();
  if (!node.instance.empty()) {
    out.begin(chunkInstanceName);
    out.text(node.instance);
    out.end();
  }
  if (node.hasPivot) {
    out.begin(chunkPivot);
    out.point(node.pivot);
    out.end();
  }
  writeVectorTrack(out, chunkPositionTrack, node.position, true);
  writeRotationTrack(out, node.rotation);
  writeVectorTrack(out, chunkScaleTrack, node.scale, true);
  writeVectorTrack(out, chunkColorTrack, node.color, false);
  writeScalarTrack(out, chunkFovTrack, node.fov);
  writeScalarTrack(out, chunkRollTrack, node.roll);
  writeHideTrack(out, node.hideToggles);
  out.end();
}

}  // namespace

CBytes encodeProject(const SProject& project) {
  CBytes bytes;
  CChunkWriter out(bytes);
  out.begin(chunkMain);
  out.begin(chunkVersion);
  out.u32(3);
  out.end();
  out.begin(chunkEditor);
  out.begin(chunkMeshVersion);
  out.u32(3);
  out.end();
  for (const SMaterial& material : project.materials) writeMaterial(out, material);
  out.begin(chunkMasterScale);
  out.f32(1.0);
  out.end();
  for (const SMesh& mesh : project.meshes) writeMesh(out, mesh, project.materials);
  for (const SLight& light : project.lights) writeLight(out, light);
  for (const SCamera& camera : project.cameras) writeCamera(out, camera);
  out.end();
  out.begin(chunkKeyframer);
  out.begin(chunkKeyframerHeader);
  out.u16(5);
  out.text("");
  out.u32(static_cast<uint32_t>(project.segmentEnd));
  out.end();
  out.begin(chunkFrames);
  out.u32(static_cast<uint32_t>(project.segmentStart));
  out.u32(static_cast<uint32_t>(project.segmentEnd));
  out.end();
  for (size_t i = 0; i < project.nodes.size(); ++i)
    writeNode(out, project.nodes[i], static_cast<int>(i));
  out.end();
  out.end();
  return bytes;
}
