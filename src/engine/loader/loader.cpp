/*
 * Maps 3D Studio chunk ids to the handlers that decode them and runs a load over a whole stream. A
 * load first resets the state the handlers share, then hands the range from offset 0 to the file
 * size to the chunk walker, with the node index open for exactly that walk. Handlers meet only
 * through loaderState: an object block leaves its name there before its children are walked, and
 * the light and camera handlers build their objects under that name.
 */
#include "engine/loader/loader.h"

#include "engine/loader/chunkreader.h"
#include "engine/loader/kfchunks.h"
#include "engine/loader/matchunks.h"
#include "engine/loader/meshbuilder.h"
#include "platform/binfile.h"

// The entries are not sorted by id (0x4165 stands before 0x4130, 0xB003 after 0xB030), so a search
// must not assume order. Names are not unique either: "Ambient color" labels both 0x2100 and
// 0xA010. An initialiser list shorter than chunkTypeCount still compiles and leaves empty entries
// at the end, so change the count together with the table.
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
    {0x4100, "Tri-Mesh", TriMeshReader},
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

int loadProject(dvkScene* scene, binfile* file, bool verbose) {
  // Set before the walk, because handlers add their objects and materials to the scene through
  // loaderState.
  loaderState.scene = scene;
  loaderState.quiet = verbose ? 0 : 1;
  // Pointers into the scene of an earlier load must not reach into this one.
  loaderState.currentObject = nullptr;
  endTriMesh();
  long size = file->getSize();
  // The walk starts at the beginning wherever the caller left the file, which matches taking the
  // full size as the outermost end.
  file->seek(0);
  // An early return added between this call and closeNodeIndex would leave the index open after
  // the load.
  openNodeIndex(scene);
  readChunks(file, 0, size);
  closeNodeIndex();
  return 0;
}

// The name comes first in the chunk and the children follow it, so the walk below continues where
// readName stopped. Without a readable name the children are not walked and the result is 1.
int ObjectBlockReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  dump("%*sObject name \"", indent, "");
  bool named = readName(reader);
  // Printed before the result is tested, so the dump line is closed even when the name fails.
  dump("\"\n");
  if (!named) return 1;
  readChunks(file, indent, end);
  return 0;
}

// Returns the same 0 as a handler that succeeded, without touching the file or the shared state.
int SkipReader(binfile*, int, long) { return 0; }
