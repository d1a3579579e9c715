// Project files built byte by byte: nested chunks whose lengths are filled in when they
// close, meshes, cameras, keyframer nodes and tracks, and one project with every chunk kind.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace projectkit {

// Little-endian fields and nested chunks whose lengths are filled in when they close.
class ChunkWriter {
 public:
  ChunkWriter& open(unsigned id) {
    headers.push_back(bytes.size());
    word(id);
    starts.push_back(bytes.size());
    return dword(0);
  }
  ChunkWriter& close() {
    size_t lengthAt = starts.back();
    starts.pop_back();
    auto length = static_cast<uint32_t>(bytes.size() - (lengthAt - 2));
    for (int i = 0; i < 4; ++i) bytes[lengthAt + i] = static_cast<unsigned char>(length >> (8 * i));
    return *this;
  }
  ChunkWriter& byte(unsigned v) {
    bytes.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  ChunkWriter& word(unsigned v) { return byte(v).byte(v >> 8); }
  ChunkWriter& dword(uint32_t v) { return word(v & 0xFFFF).word(v >> 16); }
  ChunkWriter& real(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return dword(bits);
  }
  ChunkWriter& reals(std::initializer_list<float> values) {
    for (float v : values) real(v);
    return *this;
  }
  ChunkWriter& name(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return byte(0);
  }
  // A chunk with no payload.
  ChunkWriter& empty(unsigned id) { return open(id).close(); }

  std::vector<unsigned char> bytes;
  std::vector<size_t> starts;
  std::vector<size_t> headers;  // the offset of every chunk opened, in order
};

// A triangle mesh as the file holds it: positions in file order (x, y, z).
struct MeshData {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<unsigned, 4>> faces;  // A, B, C, flags
  std::vector<uint32_t> smoothing;             // empty: no "Smoothings" chunk
};

// The unit cube, two triangles per side, all wound the same way.
inline MeshData cube() {
  MeshData mesh;
  for (int i = 0; i < 8; ++i)
    mesh.vertices.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  // Each side's corners in order around it, seen from outside.
  const unsigned sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : sides) {
    mesh.faces.push_back({q[0], q[1], q[2], 0});
    mesh.faces.push_back({q[0], q[2], q[3], 0});
  }
  return mesh;
}

// The chunks of a tri-mesh (vertex list, face list with its smoothing groups).
inline void writeTriMesh(ChunkWriter& w, const MeshData& mesh) {
  w.open(0x4100).open(0x4110).word(static_cast<unsigned>(mesh.vertices.size()));
  for (const auto& v : mesh.vertices) w.reals({v[0], v[1], v[2]});
  w.close().open(0x4120).word(static_cast<unsigned>(mesh.faces.size()));
  for (const auto& f : mesh.faces) w.word(f[0]).word(f[1]).word(f[2]).word(f[3]);
  if (!mesh.smoothing.empty()) {
    w.open(0x4150);
    for (uint32_t mask : mesh.smoothing) w.dword(mask);
    w.close();
  }
  w.close().close();
}

inline void writeMeshObject(ChunkWriter& w, const std::string& name, const MeshData& mesh) {
  w.open(0x4000).name(name);
  writeTriMesh(w, mesh);
  w.close();
}

// Main > Object Mesh around whatever the callback writes.
template <class Body>
std::vector<unsigned char> project(Body body) {
  ChunkWriter w;
  w.open(0x4D4D).open(0x3D3D);
  body(w);
  w.close().close();
  return w.bytes;
}

// A camera object block: position, target (file order), bank, lens.
inline void writeCamera(ChunkWriter& w, const std::string& name, std::array<float, 3> position,
                        std::array<float, 3> target, float bank = 0, float lens = 50) {
  w.open(0x4000).name(name).open(0x4700);
  w.reals({position[0], position[1], position[2], target[0], target[1], target[2], bank, lens});
  w.close().close();
}

// A key without spline data.
inline ChunkWriter& plainKey(ChunkWriter& w, unsigned frame, std::initializer_list<float> value) {
  return w.dword(frame).word(0).reals(value);
}

inline ChunkWriter& trackHeader(ChunkWriter& w, unsigned id, unsigned flags, uint32_t count) {
  return w.open(id).word(flags).dword(0).dword(0).dword(count);
}

// Opens a keyframer node with its number and name; the caller writes its tracks and closes it.
inline ChunkWriter& node(ChunkWriter& w, unsigned id, unsigned number, const std::string& name,
                         unsigned parent = 0xFFFF) {
  w.open(id).open(0xB030).word(number).close();
  return w.open(0xB010).name(name).word(0).word(0).word(parent).close();
}

// A project with every kind of chunk the loader reads (percentages as 3D Studio writes them,
// 16 bits, of which the loader reads the low byte): materials with maps, two meshes with
// mappings, matrix, face materials and smoothing groups, an omni and a spot light, a camera,
// and a keyframer section with a hierarchy and every kind of track.
inline ChunkWriter richProject() {
  ChunkWriter w;
  w.open(0x4D4D).open(0x3D3D);
  w.open(0xAFFF).open(0xA000).name("red").close();
  w.open(0xA010).open(0x0011).byte(200).byte(10).byte(10).close().close();
  w.open(0xA020)
      .open(0x0010)
      .reals({0.8f, 0.1f, 0.1f})
      .close()
      .open(0x0011)
      .byte(220)
      .byte(20)
      .byte(20)
      .close()
      .close();
  w.open(0xA030).open(0x0011).byte(255).byte(255).byte(255).close().close();
  w.open(0xA040).open(0x0030).word(50).close().close();
  w.open(0xA041).open(0x0031).real(71).close().open(0x0030).word(71).close().close();
  // Transparent would build a 64 K blend table per load: 0 % keeps the chunk and the time.
  w.open(0xA050).open(0x0030).word(0).close().close();
  w.empty(0xA081).open(0xA100).word(2).close();
  w.open(0xA200).open(0x0030).word(100).close().open(0xA300).name("bricks.jpg").close().close();
  w.open(0xA220).open(0xA300).name("sky.jpg").close().close();
  w.open(0xA230).open(0xA300).name("bumps.gif").close().close();
  w.close();
  w.open(0xAFFF).open(0xA000).name("blue").close().open(0xA100).word(1).close().close();

  MeshData box = cube();
  w.open(0x4000).name("box").open(0x4100);
  w.open(0x4110).word(8);
  for (const auto& v : box.vertices) w.reals({v[0], v[1], v[2]});
  w.close().open(0x4111).word(8).close();
  w.open(0x4140).word(8);
  for (const auto& v : box.vertices) w.reals({v[0], v[1]});
  w.close().open(0x4160).reals({1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f}).close();
  w.open(0x4120).word(12);
  for (const auto& f : box.faces) w.word(f[0]).word(f[1]).word(f[2]).word(0x0808);
  w.open(0x4130).name("red").word(6);
  for (unsigned f = 0; f < 6; ++f) w.word(f);
  w.close().open(0x4130).name("blue").word(6);
  for (unsigned f = 6; f < 12; ++f) w.word(f);
  w.close().open(0x4150);
  for (unsigned f = 0; f < 12; ++f) w.dword(f < 6 ? 1 : 1u << (f / 2));
  w.close().close().open(0x4165).byte(3).close().close().close();
  writeMeshObject(w, "tri", MeshData{{{3, 0, 0}, {4, 0, 0}, {3, 1, 0}}, {{0, 1, 2, 0}}, {}});

  w.open(0x4000).name("omni").open(0x4600).reals({5, 5, 5});
  w.open(0x0010).reals({255, 200, 100}).close().open(0x465B).real(1.5f).close().empty(0x4625);
  w.open(0x4659).real(10).close().open(0x465A).real(100).close().close().close();
  w.open(0x4000).name("spot").open(0x4600).reals({-5, 5, 5});
  w.open(0x0010).reals({100, 100, 255}).close().open(0x4610).reals({0, 0, 0, 30, 45}).close();
  w.close().close();
  w.open(0x4000).name("cam").open(0x4700).reals({0, -20, 5, 0, 0, 0, 0, 35});
  w.open(0x4720).reals({1, 1000}).close().close().close();
  w.open(0x7001).word(1).close();
  w.close();

  w.open(0xB000).open(0xB008).dword(0).dword(100).close();
  node(w, 0xB001, 0xFFFF, "$AMBIENT$");
  trackHeader(w, 0xB025, 0, 2);
  plainKey(w, 0, {0.1f, 0.1f, 0.1f});
  plainKey(w, 100, {0.3f, 0.3f, 0.3f}).close().close();
  node(w, 0xB002, 0, "$$$DUMMY").open(0xB013).reals({1, 2, 3}).close();
  trackHeader(w, 0xB020, 0x0003, 3);
  w.dword(0).word(0x0007).reals({0.5f, 0.2f, -0.2f, 1, 2, 3});
  w.dword(50).word(0x0018).reals({0.3f, 0.3f, 4, 5, 6});
  w.dword(100).word(0x0021).reals({0.1f, 9, 1, 2, 3}).close();
  trackHeader(w, 0xB021, 0, 2);
  plainKey(w, 0, {0, 0, 0, 1});
  plainKey(w, 100, {3.14159f, 0, 0, 1}).close();
  trackHeader(w, 0xB022, 0x0002, 1);
  plainKey(w, 0, {1, 1, 1}).close();
  trackHeader(w, 0xB029, 0, 2).dword(20).word(0).dword(40).word(0).close();
  w.open(0xB026).dword(0).close().close();
  node(w, 0xB002, 1, "box", 0);
  trackHeader(w, 0xB022, 0, 1);
  plainKey(w, 0, {1, 1, 1}).close();
  trackHeader(w, 0xB021, 0, 1);
  plainKey(w, 0, {1, 1, 0, 0}).close().close();
  node(w, 0xB002, 2, "tri", 1);
  trackHeader(w, 0xB022, 0, 1);
  plainKey(w, 0, {1, 1, 1}).close().close();
  node(w, 0xB003, 3, "cam");
  trackHeader(w, 0xB020, 0, 2);
  plainKey(w, 0, {0, -20, 5});
  plainKey(w, 100, {0, -30, 5}).close();
  trackHeader(w, 0xB023, 0, 1);
  plainKey(w, 0, {60}).close();
  trackHeader(w, 0xB024, 0, 1);
  plainKey(w, 0, {5}).close().close();
  node(w, 0xB004, 4, "cam", 0);
  trackHeader(w, 0xB020, 0, 1);
  plainKey(w, 0, {0, 0, 0}).close().close();
  node(w, 0xB005, 5, "omni", 0);
  trackHeader(w, 0xB025, 0, 1);
  plainKey(w, 0, {255, 0, 0}).close().close();
  node(w, 0xB007, 6, "spot");
  trackHeader(w, 0xB020, 0, 1);
  plainKey(w, 0, {-5, 5, 5}).close().close();
  node(w, 0xB006, 7, "spot", 1);
  trackHeader(w, 0xB020, 0, 1);
  plainKey(w, 0, {0, 0, 0}).close().close();
  w.close().close();
  return w;
}

}  // namespace projectkit
