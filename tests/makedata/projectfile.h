// Reads 3D Studio project files back, independently of the generator's writer: a chunk walker
// that checks the framing, and a decoder of the chunks the generator writes into plain records,
// positions back in the engine's order (x, z, y of the file) and v as the engine reads it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace projectfile {

using CBytes = std::vector<uint8_t>;

// Turns a project file's bytes into records in two passes. walk first builds a tree of SChunk
// offsets, descending where ownFields knows a container's children begin. decode then visits the
// tree two levels below the root and hands materials, objects and nodes to their read functions,
// which append to one SProjectFile. Those functions set a CReader on a chunk's payload, so the
// byte vector must outlive the decoding. Values are read on the strength of walk's checks, so
// decode stops with empty records when the framing fails.
struct SChunk {
  uint16_t id = 0;
  size_t start = 0;    // of the header
  size_t payload = 0;  // first byte after the header
  size_t end = 0;      // one past the chunk
  std::vector<SChunk> children;
};

// A little-endian cursor confined to the bytes from at to end, usually one chunk's payload. The
// first read past the end clears ok_ for good, and from then on reads give 0 without moving. A
// caller can therefore read a whole record and test ok() once afterwards.
class CReader {
 public:
  CReader(const CBytes& bytes, size_t at, size_t end) : bytes_(bytes), at_(at), end_(end) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  bool atEnd() const { return at_ >= end_; }
  uint8_t u8() {
    if (at_ >= end_) {
      ok_ = false;
      return 0;
    }
    return bytes_[at_++];
  }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
  float f32() {
    uint32_t bits = u32();
    float value;
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
    std::memcpy(&value, &bits, 4);
    return value;
  }
  std::string text() {
    std::string value;
    // Stops at the zero byte, which is consumed so that the next field follows directly. When the
    // bytes run out first, the characters read so far are returned and ok_ is false.
    for (uint8_t c = u8(); ok_ && c != 0; c = u8()) value += static_cast<char>(c);
    return value;
  }

 private:
  // Held by reference, so the vector must outlive the reader.
  const CBytes& bytes_;
  size_t at_;
  size_t end_;
  bool ok_ = true;
};

// Bytes of a container chunk's own fields before its children; -1 for a chunk without children.
inline long ownFields(uint16_t id, const CBytes& bytes, size_t payload, size_t end) {
  // A container missing from this switch is taken for a leaf: walk keeps it but leaves its
  // children empty, and the read functions then find nothing inside it.
  switch (id) {
    case 0x4D4D:
    case 0x3D3D:
    case 0xB000:
    case 0xAFFF:
    case 0x4100:
    case 0xA010:
    case 0xA020:
    case 0xA030:
    case 0xA040:
    case 0xA041:
    case 0xA050:
    case 0xA200:
    case 0xA220:
    case 0xB001:
    case 0xB002:
    case 0xB003:
    case 0xB004:
    case 0xB005:
    case 0xB006:
    case 0xB007:
      return 0;
    case 0x4000: {
      // The object's name and its zero byte come before the children: "Box" gives 4. Without a
      // zero byte the result is one more than the payload holds, which makes walk fail.
      size_t at = payload;
      while (at < end && bytes[at] != 0) ++at;
      return static_cast<long>(at + 1 - payload);
    }
    case 0x4120:
      // A 16-bit face count, then four 16-bit values a face: 2 faces give 2 + 16 = 18 bytes before
      // the face lists. A payload too short for the count answers 2, which walk rejects.
      return payload + 2 <= end
                 ? 2 + 8 * static_cast<long>(bytes[payload] | bytes[payload + 1] << 8)
                 : 2;
    case 0x4600:
      // The light's position, three floats; its colour and range chunks follow.
      return 12;
    case 0x4700:
      // Two points and two floats, the fields readObject takes for a camera: 24 + 8 bytes.
      return 32;
    default:
      return -1;
  }
}

// False when a header is cut short, a length is below 6, a chunk ends beyond its parent, or a
// container's own fields run past its end.
inline bool walk(const CBytes& bytes, size_t at, size_t end, std::vector<SChunk>& out) {
  while (at < end) {
    if (end - at < 6) return false;
    SChunk chunk;
    chunk.id = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    // The length counts the 6 header bytes too, so an empty chunk says 6. The top byte is widened
    // to unsigned before the shift, which keeps it out of an int's sign bit.
    uint32_t length = bytes[at + 2] | bytes[at + 3] << 8 | bytes[at + 4] << 16 |
                      static_cast<uint32_t>(bytes[at + 5]) << 24;
    // A length of at least 6 also guarantees that the loop moves on. Comparing with end - at, not
    // adding to at, leaves no sum that could overflow.
    if (length < 6 || length > end - at) return false;
    chunk.start = at;
    chunk.payload = at + 6;
    chunk.end = at + length;
    long fields = ownFields(chunk.id, bytes, chunk.payload, chunk.end);
    // 0 and -1 differ here: 0 is a container whose children start at once, -1 a leaf whose payload
    // is not looked into.
    if (fields >= 0) {
      if (chunk.payload + static_cast<size_t>(fields) > chunk.end) return false;
      if (!walk(bytes, chunk.payload + static_cast<size_t>(fields), chunk.end, chunk.children))
        return false;
    }
    out.push_back(std::move(chunk));
    at += length;
  }
  return true;
}

struct SVec {
  double x = 0, y = 0, z = 0;
};

// Reads three floats in file order and swaps the last two: 1, 2, 3 in the file becomes x 1, y 3, z
// 2.
inline SVec point(CReader& in) {
  double x = in.f32(), y = in.f32(), z = in.f32();
  return {x, z, y};
}

struct SMaterial {
  std::string name;
  int shading = 0;
  int transparency = 0;
  int strength = 0;
  int shininess = 0;
  bool twoSided = false;
  std::string textureMap;
  std::string reflectionMap;
  // Counts the header: a leaf holding just a 16-bit percentage gives 8. Stays 0 when no such leaf
  // was found.
  size_t percentChunkLength = 0;  // of the last percentage leaf read
};

struct SFace {
  uint16_t a = 0, b = 0, c = 0, flags = 0;
};

struct SMesh {
  std::string name;
  std::vector<SVec> positions;  // with the matrix's origin taken off, as the engine does
  std::vector<float> u, v;
  std::vector<SFace> faces;
  // Indices into faces; several lists for one material name are joined.
  std::map<std::string, std::vector<uint16_t>> facesByMaterial;
  std::vector<uint32_t> smoothing;
  std::vector<float> matrix;  // the 12 floats as written
};

struct SLight {
  std::string name;
  SVec position;
  float color[3] = {};
  float multiplier = 0;
  bool attenuated = false;
  float inner = 0, outer = 0;
  bool spot = false;
  SVec target;
};

struct SCamera {
  std::string name;
  SVec position, target;
  float bank = 0, lens = 0;
};

struct SKey {
  int frame = 0;
  uint16_t splineFlags = 0;
  float spline[5] = {};      // tension, continuity, bias, ease to, ease from
  std::vector<float> value;  // as stored: rotation angle and axis, or three floats, or one
};

struct STrack {
  uint16_t flags = 0;
  std::vector<SKey> keys;
};

struct SNode {
  uint16_t kind = 0;
  int id = -1;
  std::string name;
  std::string instance;
  int parent = -1;
  bool hasPivot = false;
  SVec pivot;
  std::map<uint16_t, STrack> tracks;  // by chunk id
  std::vector<uint16_t> order;        // ids of the node's chunks as they come
};

struct SProjectFile {
  bool framed = false;  // one "Main" chunk spanning the file, every chunk inside its parent
  std::vector<SMaterial> materials;
  std::vector<SMesh> meshes;
  std::vector<SLight> lights;
  std::vector<SCamera> cameras;
  int segmentStart = 0, segmentEnd = 0;
  std::vector<SNode> nodes;
};

// Takes the first 0x0030 leaf and notes its length in the material. Without one the result is -1,
// which keeps a missing percentage apart from a stored 0.
inline int percentOf(const CBytes& bytes, const SChunk& parent, SMaterial& material) {
  for (const SChunk& leaf : parent.children) {
    if (leaf.id != 0x0030) continue;
    CReader in(bytes, leaf.payload, leaf.end);
    material.percentChunkLength = leaf.end - leaf.start;
    return in.u16();
  }
  return -1;
}

inline std::string mapFileOf(const CBytes& bytes, const SChunk& parent) {
  for (const SChunk& leaf : parent.children) {
    if (leaf.id == 0xA300) {
      CReader in(bytes, leaf.payload, leaf.end);
      return in.text();
    }
  }
  return {};
}

inline void readMaterial(const CBytes& bytes, const SChunk& chunk, SProjectFile& file) {
  SMaterial material;
  for (const SChunk& part : chunk.children) {
    CReader in(bytes, part.payload, part.end);
    switch (part.id) {
      case 0xA000:
        material.name = in.text();
        break;
      case 0xA040:
        material.shininess = percentOf(bytes, part, material);
        break;
      case 0xA041:
        material.strength = percentOf(bytes, part, material);
        break;
      case 0xA050:
        material.transparency = percentOf(bytes, part, material);
        break;
      case 0xA081:
        // The chunk's presence is the value; its payload is not read.
        material.twoSided = true;
        break;
      case 0xA100:
        material.shading = in.u16();
        break;
      case 0xA200:
        material.textureMap = mapFileOf(bytes, part);
        break;
      case 0xA220:
        material.reflectionMap = mapFileOf(bytes, part);
        break;
      default:
        break;
    }
  }
  file.materials.push_back(material);
}

inline void readTriMesh(const CBytes& bytes, const SChunk& chunk, const std::string& name,
                        SProjectFile& file) {
  SMesh mesh;
  mesh.name = name;
  // Stays zero for a mesh without a matrix chunk, which leaves the positions as stored.
  SVec origin;
  for (const SChunk& part : chunk.children) {
    CReader in(bytes, part.payload, part.end);
    if (part.id == 0x4110) {
      for (int count = in.u16(); count > 0; --count) mesh.positions.push_back(point(in));
    } else if (part.id == 0x4140) {
      for (int count = in.u16(); count > 0; --count) {
        mesh.u.push_back(in.f32());
        // The sign is turned: a stored 0.25 is kept as -0.25.
        mesh.v.push_back(-in.f32());
      }
    } else if (part.id == 0x4160) {
      for (int i = 0; i < 12; ++i) mesh.matrix.push_back(in.f32());
      // The last three of the 12 floats are the origin in file order, so 10 and 11 change places
      // just as point does for the vertices.
      origin = {mesh.matrix[9], mesh.matrix[11], mesh.matrix[10]};
    } else if (part.id == 0x4120) {
      for (int count = in.u16(); count > 0; --count) {
        SFace face;
        face.a = in.u16();
        face.b = in.u16();
        face.c = in.u16();
        face.flags = in.u16();
        mesh.faces.push_back(face);
      }
      // The face lists are children of the face chunk. walk found them past the count and face
      // records, so they have readers of their own.
      for (const SChunk& list : part.children) {
        CReader inner(bytes, list.payload, list.end);
        if (list.id == 0x4130) {
          std::string material = inner.text();
          std::vector<uint16_t>& faces = mesh.facesByMaterial[material];
          for (int count = inner.u16(); count > 0; --count) faces.push_back(inner.u16());
        } else if (list.id == 0x4150) {
          while (!inner.atEnd()) mesh.smoothing.push_back(inner.u32());
        }
      }
    }
  }
  // Done after the loop because the vertices may come before the matrix: both must be read, in
  // either order, before the origin can be taken off.
  for (SVec& p : mesh.positions) p = {p.x - origin.x, p.y - origin.y, p.z - origin.z};
  file.meshes.push_back(std::move(mesh));
}

inline void readObject(const CBytes& bytes, const SChunk& chunk, SProjectFile& file) {
  CReader head(bytes, chunk.payload, chunk.end);
  // The name belongs to the enclosing object chunk and is passed to the mesh, light or camera
  // found inside it.
  std::string name = head.text();
  for (const SChunk& part : chunk.children) {
    CReader in(bytes, part.payload, part.end);
    if (part.id == 0x4100) {
      readTriMesh(bytes, part, name, file);
    } else if (part.id == 0x4600) {
      SLight light;
      light.name = name;
      light.position = point(in);
      for (const SChunk& leaf : part.children) {
        CReader value(bytes, leaf.payload, leaf.end);
        switch (leaf.id) {
          case 0x0010:
            for (float& channel : light.color) channel = value.f32();
            break;
          case 0x465B:
            light.multiplier = value.f32();
            break;
          case 0x4625:
            light.attenuated = true;
            break;
          case 0x4659:
            light.inner = value.f32();
            break;
          case 0x465A:
            light.outer = value.f32();
            break;
          // A light is a spot exactly when it has this chunk, which carries the target; otherwise
          // target stays at zero.
          case 0x4610:
            light.spot = true;
            light.target = point(value);
            break;
          default:
            break;
        }
      }
      file.lights.push_back(light);
    } else if (part.id == 0x4700) {
      SCamera camera;
      camera.name = name;
      camera.position = point(in);
      camera.target = point(in);
      camera.bank = in.f32();
      camera.lens = in.f32();
      file.cameras.push_back(camera);
    }
  }
}

inline STrack readTrack(const CBytes& bytes, const SChunk& chunk) {
  CReader in(bytes, chunk.payload, chunk.end);
  STrack track;
  track.flags = in.u16();
  // Two 32-bit fields that are not kept, but must be passed to reach the key count.
  in.u32();
  in.u32();
  uint32_t count = in.u32();
  // Testing ok() ends the loop soon after the bytes run out, however large the stored count is.
  for (uint32_t k = 0; k < count && in.ok(); ++k) {
    SKey key;
    key.frame = static_cast<int>(in.u32() & 0xFFFF);
    key.splineFlags = in.u16();
    // Keys of a 0xB029 track end after the frame and flags, so their value stays empty.
    if (chunk.id != 0xB029) {
      // Each set bit announces one float, in bit order. Flags 0x09 bring two, for spline[0] and
      // spline[3]. Floats of bits above 4 are dropped but still read, or the key's value would be
      // taken from the wrong place.
      for (int bit = 0; bit < 16; ++bit) {
        if (key.splineFlags & (1 << bit)) {
          float value = in.f32();
          if (bit < 5) key.spline[bit] = value;
        }
      }
      int floats = chunk.id == 0xB021 ? 4 : chunk.id == 0xB023 || chunk.id == 0xB024 ? 1 : 3;
      for (int i = 0; i < floats; ++i) key.value.push_back(in.f32());
    }
    // A key cut short by the chunk's end is left out, so the keys kept are complete.
    if (in.ok()) track.keys.push_back(key);
  }
  return track;
}

inline void readNode(const CBytes& bytes, const SChunk& chunk, SProjectFile& file) {
  SNode node;
  node.kind = chunk.id;
  for (const SChunk& part : chunk.children) {
    // Noted before the chunk is examined, so ids that are not decoded appear here as well,
    // repeated ones included.
    node.order.push_back(part.id);
    CReader in(bytes, part.payload, part.end);
    if (part.id == 0xB030) {
      node.id = in.u16();
    } else if (part.id == 0xB010) {
      node.name = in.text();
      in.u16();
      in.u16();
      uint16_t parent = in.u16();
      // 0xFFFF marks a node without a parent and becomes -1, the same value as when this chunk is
      // absent.
      node.parent = parent == 0xFFFF ? -1 : parent;
    } else if (part.id == 0xB011) {
      node.instance = in.text();
    } else if (part.id == 0xB013) {
      node.hasPivot = true;
      node.pivot = point(in);
    } else if (part.id >= 0xB020 && part.id <= 0xB029) {
      node.tracks[part.id] = readTrack(bytes, part);
    }
  }
  file.nodes.push_back(std::move(node));
}

inline SProjectFile decode(const CBytes& bytes) {
  SProjectFile file;
  std::vector<SChunk> top;
  // The order matters: top is filled by walk, and top[0] may be touched only once the size is
  // known to be 1. An empty file passes walk but fails on the size.
  file.framed = walk(bytes, 0, bytes.size(), top) && top.size() == 1 && top[0].id == 0x4D4D;
  if (!file.framed) return file;
  for (const SChunk& section : top[0].children) {
    for (const SChunk& chunk : section.children) {
      if (section.id == 0x3D3D && chunk.id == 0xAFFF) readMaterial(bytes, chunk, file);
      if (section.id == 0x3D3D && chunk.id == 0x4000) readObject(bytes, chunk, file);
      if (section.id == 0xB000 && chunk.id == 0xB008) {
        CReader in(bytes, chunk.payload, chunk.end);
        file.segmentStart = static_cast<int>(in.u32());
        file.segmentEnd = static_cast<int>(in.u32());
      }
      if (section.id == 0xB000 && chunk.id >= 0xB001 && chunk.id <= 0xB007)
        readNode(bytes, chunk, file);
    }
  }
  return file;
}

// The absolute orientations (w, x, y, z, engine axes) that a rotation track's steps multiply up
// to, the way the engine's loader does it: q = (cos a/2, axis sin a/2), P = q P.
inline std::vector<std::array<double, 4>> orientations(const STrack& track) {
  // One entry a key, each including the steps before it. Two quarter turns about engine x give
  // (0.707, 0.707, 0, 0) and then (0, 1, 0, 0). The track must be a 0xB021 one, whose keys hold
  // four floats.
  std::vector<std::array<double, 4>> result;
  std::array<double, 4> p = {1, 0, 0, 0};
  for (const SKey& key : track.keys) {
    double a = key.value[0];
    double s = std::sin(a / 2);
    // The stored axis is in file order, so its second and third parts change places, as in point.
    std::array<double, 4> q = {std::cos(a / 2), key.value[1] * s, key.value[3] * s,
                               key.value[2] * s};
    // The right side is built completely from the old p before it is assigned. The new step stands
    // on the left; swapping the factors would give other orientations once the axes differ.
    p = {q[0] * p[0] - q[1] * p[1] - q[2] * p[2] - q[3] * p[3],
         q[0] * p[1] + q[1] * p[0] + q[2] * p[3] - q[3] * p[2],
         q[0] * p[2] - q[1] * p[3] + q[2] * p[0] + q[3] * p[1],
         q[0] * p[3] + q[1] * p[2] - q[2] * p[1] + q[3] * p[0]};
    result.push_back(p);
  }
  return result;
}

}  // namespace projectfile
