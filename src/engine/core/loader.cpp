/*
 * Walks a file of nested chunks, each a header with id and length followed by a body. readChunks
 * looks the id up in chunkTypes: a type with a handler passes its body to that reader, one without
 * is a container whose children are read by recursion. After each chunk the walk seeks to the
 * chunk's end, so a reader may leave part of its body unread. The readers share loaderState, which
 * makes the order of chunks in the file matter, and allows one load at a time.
 */
#include "engine/core/loader.h"

#include <cstdarg>
#include <cstdio>

#include "engine/core/chunkreader.h"
#include "engine/core/kfchunks.h"
#include "engine/core/matchunks.h"
#include "engine/core/meshbuilder.h"
#include "platform/binfile.h"

SLoaderState loaderState;

// A null handler says that the body consists of chunks. A body of plain data that is not wanted
// needs SkipReader instead, or its bytes would be taken for chunk headers.
const SChunkType chunkTypes[chunkTypeCount] = {
    {0x0010, "RGB float", RgbFloatReader},
    {0x0011, "RGB byte", RgbByteReader},
    {0x0030, "Byte  percents", BytePercentReader},
    {0x0031, "Float percents", FloatPercentReader},
    {0xC23D, "Project", nullptr},
    {0x3DAA, "Material Library", nullptr},
    {0x4D4D, "Main", nullptr},
    {0x3D3D, "Object Mesh", nullptr},
    {0x1200, "Background color", nullptr},
    {0x2100, "Ambient color", nullptr},
    {0x4000, "Object Block", ObjectBlockReader},
    {0x4100, "Tri-Mesh", nullptr},
    {0x4110, "Vertex list", VertexListReader},
    {0x4111, "Vertex flag list", SkipReader},
    {0x4120, "Face list", FaceListReader},
    {0x4165, "Mesh color", SkipReader},
    {0x4130, "Face material", FaceMaterialReader},
    {0x4140, "Mappings list", MappingsReader},
    {0x4170, "Texture info", SkipReader},
    {0x4150, "Smoothings", SmoothingsReader},
    {0x4160, "Matrix", MatrixReader},
    {0x4600, "Light", LightReader},
    {0x465B, "Light Multiplier", LightMultReader},
    {0x4625, "Light Attenuation", LightAttenReader},
    {0x4659, "Light Inner Range", LightInnerReader},
    {0x465A, "Light Outer Range", LightOuterReader},
    {0x4610, "Spotlight", SpotlightReader},
    {0x4700, "Camera", CameraReader},
    {0x4720, "Camera Limits", CameraLimitsReader},
    {0x4F00, "Hierarchy", nullptr},
    {0x7001, "Viewport info", SkipReader},
    {0xAFFF, "Material", MaterialReader},
    {0xA000, "Material name", MatNameReader},
    {0xA010, "Ambient color", MatAmbReader},
    {0xA020, "Diffuse color", MatDifReader},
    {0xA030, "Specular color", MatSpecReader},
    {0xA040, "Shininess", MatShinReader},
    {0xA041, "Shininess 2PCT", MatShinStrngReader},
    {0xA042, "Shininess 3PCT", nullptr},
    {0xA050, "Transparency", MatTranspReader},
    {0xA052, "XPFall", nullptr},
    {0xA053, "Reflection blur", nullptr},
    {0xA081, "Two sided", MatBisidedReader},
    {0xA100, "Shading", MatShadingReader},
    {0xA200, "Texture map", MatTexMapReader},
    {0xA220, "Reflection map", MatReflMapReader},
    {0xA230, "Bump map", MatBumpMapReader},
    {0xA300, "Map filename", MapFilenameReader},
    {0xB000, "Keyframer data", nullptr},
    {0xB001, "Ambient key", AmbientKeyReader},
    {0xB002, "Track info", nullptr},
    {0xB008, "Frames", FramesReader},
    {0xB010, "Track Obj. Name", TrackObjNameReader},
    {0xB013, "Pivot point", PivotReader},
    {0xB020, "Position keys", PositionKeysReader},
    {0xB021, "Rotation keys", RotationKeysReader},
    {0xB022, "Scale keys", ScaleKeysReader},
    {0xB026, "Morph keys", SkipReader},
    {0xB029, "Hide keys", HideKeysReader},
    {0xB030, "Object number", ObjectNumberReader},
    {0xB003, "Camera track", nullptr},
    {0xB004, "Camera target track", nullptr},
    {0xB005, "Pointlight track", nullptr},
    {0xB006, "Pointlight target track", nullptr},
    {0xB007, "Spotlight track", nullptr},
    {0xB025, "Color track", ColorTrackReader},
    {0xB023, "FOV track", FovTrackReader},
    {0xB024, "Roll track", RollTrackReader},
};

namespace {

constexpr unsigned triMeshId = 0x4100;
// Two bytes of id and four of length. The length counts the header too, so a chunk with an empty
// body has length 6.
constexpr int headerSize = 6;

// The state a keyframer node sets on entry; a kind of -1 is left unchanged.
struct SNodeState {
  uint16_t id;
  signed char linkKind;
  signed char trackKind;
};

// 0xB001 changes only the track kind, to 2; 0xB004 sets link kind 2 and track kind 1.
constexpr SNodeState nodeStates[] = {
    {0xB001, -1, 2}, {0xB002, 0, 0}, {0xB003, 1, 0}, {0xB004, 2, 1},
    {0xB005, 1, 0},  {0xB006, 2, 1}, {0xB007, 1, 0},
};

// Ids outside the table change nothing, so the chunks inside a node still find the kinds that the
// node set.
void enterNode(unsigned id) {
  for (const SNodeState& node : nodeStates) {
    if (node.id != id) continue;
    if (node.linkKind >= 0) loaderState.nodeLinkKind = node.linkKind;
    loaderState.nodeTrackKind = node.trackKind;
    return;
  }
}

// Shared by all levels of the recursion, including those that a handler such as ObjectBlockReader
// opens by calling readChunks itself.
int depth = 0;

}  // namespace

const SChunkType* findChunkType(unsigned id) {
  for (const SChunkType& type : chunkTypes)
    if (type.id == id) return &type;
  return nullptr;
}

void dump(const char* format, ...) {
  if (loaderState.quiet) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

bool readName(dvkChunkReader& reader) {
  return reader.string(loaderState.name, SLoaderState::nameSize, !loaderState.quiet);
}

// Reads sibling chunks from the current position up to end. It returns 0 when end is reached and 1
// when the level is given up. The recursive call below ignores that result: the parent seeks to
// its own chunk's end and carries on with the next sibling, so damage inside one container does
// not stop the levels above.
int readChunks(binfile* file, int indent, long end) {
  while (file->getPosition() < end) {
    long start = file->getPosition();
    // A header cut short, a length that would not take the walk past the header, or a chunk
    // that claims more than its parent holds: nothing after it on this level can be trusted.
    unsigned char header[headerSize];
    if (file->read(header, headerSize) != headerSize) return 1;
    // Low byte first: 00 41 1A 00 00 00 gives id 0x4100 and length 26, so a chunk that starts at
    // 100 ends at 126.
    unsigned id = header[0] | unsigned{header[1]} << 8;
    long length = static_cast<long>(header[2] | uint32_t{header[3]} << 8 |
                                    uint32_t{header[4]} << 16 | uint32_t{header[5]} << 24);
    // Comparing with end - start avoids adding an unchecked length to start, which could overflow.
    // Where long has 32 bits, a length of 0x80000000 or more turns negative and fails the first
    // test.
    if (length < headerSize || length > end - start) return 1;
    long chunkEnd = start + length;

    const SChunkType* type = findChunkType(id);
    // Unknown ids and chunks nested too deeply go straight to the seek below, which skips them
    // with everything inside.
    if (type != nullptr && depth < maxChunkDepth) {
      dump("%*sChunk type \"%s\", offset 0x%lX, size %d bytes\n", indent, "", type->name, start,
           static_cast<int>(length));
      // Must come before the body is read, so that the readers inside find this node's kinds.
      enterNode(id);
      ++depth;
      if (type->handler != nullptr) {
        type->handler(file, indent + 2, chunkEnd);
      } else {
        // The mesh builder's work belongs to one tri-mesh: clean at its start, dropped at its end.
        if (id == triMeshId) beginTriMesh();
        readChunks(file, indent + 2, chunkEnd);
        if (id == triMeshId) endTriMesh();
      }
      --depth;
    }
    // A stream that cannot get there (a size that overstates the data) ends the level.
    if (file->seek(static_cast<int>(chunkEnd)) != chunkEnd) return 1;
  }
  return 0;
}

int loadProject(dvkScene* scene, binfile* file, bool verbose) {
  loaderState.scene = scene;
  loaderState.quiet = verbose ? 0 : 1;
  // Pointers into the scene of an earlier load must not reach into this one.
  loaderState.currentObject = nullptr;
  endTriMesh();
  long size = file->getSize();
  file->seek(0);
  // The result is dropped: a damaged file keeps what was read before the damage, and the load
  // still returns 0.
  readChunks(file, 0, size);
  return 0;
}

int ObjectBlockReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  dump("%*sObject name \"", indent, "");
  bool named = readName(reader);
  dump("\"\n");
  // Without a name the sub-chunks are not read; the caller's seek then skips the rest of the
  // block.
  if (!named) return 1;
  // The sub-chunks follow the name, so the walk goes on from where the name ended. The indent was
  // already raised by the caller.
  readChunks(file, indent, end);
  return 0;
}

// Can leave the body unread because readChunks seeks to the chunk's end afterwards.
int SkipReader(binfile*, int, long) { return 0; }
