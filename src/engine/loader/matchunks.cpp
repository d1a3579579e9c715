/*
 * Decodes colours, percentages, materials, lights and cameras by passing values up through shared
 * records. A leaf handler parks its value in leafState, the material sub-chunk around it copies
 * that value into materialState once its children are walked, and MaterialReader turns the record
 * into a scene material at the end. Lights work the same way through lightState, while a camera
 * has all it needs in its own data and is built before its children. Handlers return 1 when their
 * own data cannot be read and 0 otherwise.
 */
#include "engine/loader/matchunks.h"

#include <cstring>
#include <initializer_list>

#include "engine/loader/chunkreader.h"
#include "engine/loader/chunkwalker.h"
#include "engine/material/material.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/scene.h"

// There is one record of each kind for the whole program, so two loads cannot run side by side,
// and a leaf value has to be copied before the next leaf of its kind replaces it.
SLeafState leafState;
SMaterialState materialState;
SLightState lightState;

namespace {

struct SLens {
  double lens;  // millimetres
  double fov;   // degrees
};

// These angles are not samples of the 2400 / lens rule: 15 mm would give 160 degrees there, not
// 115, and 50 mm would give 48, not 46. Dropping an entry therefore changes the view of cameras
// with that lens.
constexpr SLens lensTable[9] = {{15, 115}, {20, 94.28571}, {24, 84},  {28, 76.36364}, {35, 63},
                                {50, 46},  {85, 28},       {135, 18}, {200, 12}};

// The map chunks: walk the children, then keep the first 12 characters of the last name read.
int readMap(binfile* file, int indent, long end, char* mapName, bool* present) {
  readChunks(file, indent, end);
  // The length stops at 12, so the copy into the 16 bytes leaves at least four zeros as
  // terminator: "brickwall_01.tga" is kept as "brickwall_01".
  size_t length = strnlen(loaderState.name, SMaterialState::mapNameLength);
  // Clears the tail of a longer name left by an earlier material.
  std::memset(mapName, 0, SMaterialState::mapNameSize);
  std::memcpy(mapName, loaderState.name, length);
  *present = true;
  return 0;
}

// Takes the byte leaf only; the float leaf serves the lights. The children must be walked first,
// since they fill the leaf.
int readColour(binfile* file, int indent, long end, dvkColorRec* colour) {
  readChunks(file, indent, end);
  *colour = leafState.byteColour;
  return 0;
}

// The byte is passed on as whole percent without a range check; MaterialReader scales it to a
// fraction.
int readPercent(binfile* file, int indent, long end, unsigned char* percent) {
  readChunks(file, indent, end);
  *percent = leafState.bytePercent;
  return 0;
}

bool readRange(binfile* file, long end, float* value) {
  dvkChunkReader reader(file, end);
  return reader.real(value);
}

}  // namespace

// The table is searched first and needs an exact match, which whole millimetre values survive as
// floats. 35 gives 63 from the table, while 40 matches nothing and gives 15 / 40 * 160 = 60.
double lensFieldOfView(double lens) {
  for (const SLens& entry : lensTable)
    if (entry.lens == lens) return static_cast<float>(entry.fov);
  // Written as a negation so that a NaN lens is caught as well as zero and negative ones, before
  // the division.
  if (!(lens > 0)) return dvkCamera::maxFov;
  return static_cast<float>(15 / lens * 160);
}

int RgbFloatReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  float rgb[3];
  // Reads into locals first, so a chunk that is too short leaves the previous colour whole.
  if (!reader.reals(rgb, 3)) return 1;
  leafState.floatColour = dvkRGB_Float(rgb[0], rgb[1], rgb[2]);
  dump("%*s    Red: %f, Green: %f, Blue: %f\n", indent, "", rgb[0], rgb[1], rgb[2]);
  return 0;
}

int RgbByteReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  // The reader delivers each byte in an unsigned, so the narrowing casts below lose nothing.
  unsigned r, g, b;
  if (!(reader.byte(&r) && reader.byte(&g) && reader.byte(&b))) return 1;
  leafState.byteColour =
      dvkColorRec(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  dump("%*s    Red: %d, Green: %d, Blue: %d\n", indent, "", r, g, b);
  return 0;
}

int BytePercentReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  unsigned percent;
  if (!reader.byte(&percent)) return 1;
  leafState.bytePercent = static_cast<unsigned char>(percent);
  dump("%*s    %d%%\n", indent, "", percent);
  return 0;
}

int FloatPercentReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  float percent;
  if (!reader.real(&percent)) return 1;
  leafState.floatPercent = percent;
  dump("%*s    %f%%\n", indent, "", percent);
  return 0;
}

int MaterialReader(binfile* file, int indent, long end) {
  SMaterialState& m = materialState;
  // A chunk that is absent sends no signal, so these must be false before the walk. The map names
  // need no clearing because they are used only when their flag is set.
  m.hasTexture = m.hasReflection = m.hasBump = false;
  m.twoSided = false;
  readChunks(file, indent, end);

  dvkScene* scene = loaderState.scene;
  const char* texture = m.hasTexture ? m.textureName : nullptr;
  const char* reflection = m.hasReflection ? m.reflectionName : nullptr;
  const char* bump = m.hasBump ? m.bumpName : nullptr;
  // Each named map is requested from the scene before setMaps refers to it by name; the returned
  // value is not needed here.
  for (const char* map : {texture, reflection, bump})
    if (map != nullptr) scene->getTexture(map);
  // Looked up only after the walk, because the name itself arrives in a child chunk.
  dvkMaterial* material = scene->getMaterial(m.name);
  scene->setMaps(material, texture, reflection, bump);

  dvkShadingData& shading = material->shadingData;
  shading.ambient = m.ambient;
  shading.diffuse = m.diffuse;
  shading.specular = m.specular;
  shading.strength = m.strength * 0.01;
  // Maps 0 to 100 percent onto exponents 1 to 21; 50 percent gives 1 + 20 * 0.5 = 11.
  shading.exponent = 1 + 20 * (m.shininess * 0.01);
  material->shading = m.shading;
  // A reflection map wins over a texture when both are present, and a bump map alone leaves the
  // mapping at mapNone.
  material->mapping = reflection != nullptr ? dvkMaterial::mapReflection
                      : texture != nullptr  ? dvkMaterial::mapTexture
                                            : dvkMaterial::mapNone;
  // 100 * 0.01 rounds to exactly 1 in double, which the comparison with 1 below relies on.
  double t = m.transparency * 0.01;
  // Exactly 100 % stays opaque; a table refused (above 100 %) leaves the flag as it was.
  if (t != 0 && t != 1 && shading.buildBlendTable(t) == 0)
    material->flags |= dvkMaterial::transparent;
  // The bit is replaced either way, so a material that was two-sided before loses it when this
  // chunk does not ask for it.
  material->flags =
      (material->flags & ~dvkMaterial::twoSided) | (m.twoSided ? dvkMaterial::twoSided : 0u);
  return 0;
}

int MatNameReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  dump("%*sMaterial name \"", indent, "");
  bool named = readName(reader);
  dump("\"\n");
  if (!named) return 1;
  // Copied out at once because a later "Map filename" in the same material overwrites
  // loaderState.name. The copy takes the full 256 bytes, so the source buffer must be at least
  // that large.
  std::memcpy(materialState.name, loaderState.name, sizeof materialState.name);
  return 0;
}

int MatAmbReader(binfile* file, int indent, long end) {
  return readColour(file, indent, end, &materialState.ambient);
}

int MatDifReader(binfile* file, int indent, long end) {
  return readColour(file, indent, end, &materialState.diffuse);
}

int MatSpecReader(binfile* file, int indent, long end) {
  return readColour(file, indent, end, &materialState.specular);
}

int MatShinReader(binfile* file, int indent, long end) {
  return readPercent(file, indent, end, &materialState.shininess);
}

int MatShinStrngReader(binfile* file, int indent, long end) {
  return readPercent(file, indent, end, &materialState.strength);
}

// Does not go through readPercent because transparency is a float, while that helper writes an
// unsigned char.
int MatTranspReader(binfile* file, int indent, long end) {
  readChunks(file, indent, end);
  materialState.transparency = leafState.bytePercent;
  return 0;
}

// The chunk's presence is the whole message; no data is read.
int MatBisidedReader(binfile*, int, long) {
  materialState.twoSided = true;
  return 0;
}

int MatShadingReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  unsigned value;
  if (!reader.word(&value)) return 1;
  static constexpr const char* names[5] = {nullptr, "flat", "gouraud", "phong", "metal"};
  // An unknown mode keeps the shading already recorded and still counts as success, since the word
  // itself was readable. The test also keeps the index into names within 1 to 4.
  if (value < 1 || value > 4) {
    dump("%*sShading UNKNOWN_SHADING %d\n", indent, "", value);
    return 0;
  }
  // Metal is drawn as Phong.
  materialState.shading = static_cast<signed char>(value);
  if (value == 4) materialState.shading = dvkMaterial::shadePhong;
  // Uses the value from the file, so metal is dumped as "metal" although Phong is stored.
  dump("%*sShading %s\n", indent, "", names[value]);
  return 0;
}

int MatTexMapReader(binfile* file, int indent, long end) {
  return readMap(file, indent, end, materialState.textureName, &materialState.hasTexture);
}

int MatReflMapReader(binfile* file, int indent, long end) {
  return readMap(file, indent, end, materialState.reflectionName, &materialState.hasReflection);
}

int MatBumpMapReader(binfile* file, int indent, long end) {
  return readMap(file, indent, end, materialState.bumpName, &materialState.hasBump);
}

// Serves all three map kinds without knowing which one encloses it: the name stays in
// loaderState.name, and readMap copies it to the right slot after the walk.
int MapFilenameReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  dump("%*sMap filename \"", indent, "");
  bool named = readName(reader);
  dump("\"\n");
  return named ? 0 : 1;
}

// The position precedes the children in the chunk, but the light is created only after them,
// because they decide its class as well as its colour, multiplier and ranges.
int LightReader(binfile* file, int indent, long end) {
  SLightState& l = lightState;
  l.multiplier = 1.0f;
  l.attenuate = l.spot = false;
  dvkChunkReader reader(file, end);
  float p[3];
  if (!reader.reals(p, 3)) return 1;
  // Swaps the last two coordinates into engine order: (1, 2, 3) in the file becomes (1, 3, 2).
  mthVector position(p[0], p[2], p[1]);
  dump("%*s    X: %f, Y: %f, Z: %f\n", indent, "", position.x, position.y, position.z);
  readChunks(file, indent, end);

  dvkOmniLight* light;
  // Bound to the shared leaf, which by now holds the colour read by an "RGB float" child.
  const dvkRGB_Float& colour = leafState.floatColour;
  if (l.spot) {
    light = new dvkSpotLight(loaderState.name, &position, &l.spotTarget, &colour, l.multiplier,
                             l.attenuate, l.innerRange, l.outerRange, l.hotspot, l.falloff);
  } else {
    light = new dvkOmniLight(loaderState.name, &position, &colour, l.multiplier, l.attenuate,
                             l.innerRange, l.outerRange);
  }
  loaderState.currentObject = light;
  loaderState.scene->addObject(light);
  return 0;
}

int LightMultReader(binfile* file, int indent, long end) {
  if (!readRange(file, end, &lightState.multiplier)) return 1;
  dump("%*s  Multiplier : %f\n", indent, "", lightState.multiplier);
  return 0;
}

// Carries no value of its own: being present switches attenuation on, while the ranges come from
// their own chunks.
int LightAttenReader(binfile*, int indent, long) {
  lightState.attenuate = true;
  dump("%*s  Attenuated\n", indent, "");
  return 0;
}

int LightInnerReader(binfile* file, int indent, long end) {
  if (!readRange(file, end, &lightState.innerRange)) return 1;
  dump("%*s  Inner Range : %f\n", indent, "", lightState.innerRange);
  return 0;
}

int LightOuterReader(binfile* file, int indent, long end) {
  if (!readRange(file, end, &lightState.outerRange)) return 1;
  dump("%*s  Outer Range : %f\n", indent, "", lightState.outerRange);
  return 0;
}

int SpotlightReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  float v[5];
  if (!reader.reals(v, 5)) return 1;
  SLightState& l = lightState;
  l.spotTarget = mthVector(v[0], v[2], v[1]);
  l.hotspot = v[3];
  l.falloff = v[4];
  // Set only once all five floats are in, so a spotlight chunk that is too short does not turn the
  // light into a spot with a partial target or cone.
  l.spot = true;
  dump("%*s    Target X: %f, Y: %f, Z: %f; Hotspot %f, Falloff %f\n", indent, "", l.spotTarget.x,
       l.spotTarget.y, l.spotTarget.z, l.hotspot, l.falloff);
  return 0;
}

// The eight floats are position, target, bank and lens, in that order. Both points have their last
// two coordinates swapped into engine order, in the dump as well as in the camera.
int CameraReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  float v[8];
  if (!reader.reals(v, 8)) return 1;
  float bank = v[6], lens = v[7];
  dump("%*s    Position: X: %f, Y: %f, Z: %f\n", indent, "", v[0], v[2], v[1]);
  dump("%*s    Target: X: %f, Y: %f, Z: %f\n", indent, "", v[3], v[5], v[4]);
  dump("%*s    Bank: %f, Lens: %f\n", indent, "", bank, lens);
  auto* camera = new dvkCamera(loaderState.name, v[0], v[2], v[1], v[3], v[5], v[4], bank,
                               lensFieldOfView(lens));
  loaderState.currentObject = camera;
  loaderState.scene->addObject(camera);
  // Walked after the camera exists, unlike in LightReader, since no value from a child goes into
  // its constructor.
  readChunks(file, indent, end);
  return 0;
}

// The limits are only dumped; neither the camera nor any shared record receives them.
int CameraLimitsReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  float limits[2];
  if (!reader.reals(limits, 2)) return 1;
  dump("%*s    zmin: %f, zmax: %f\n", indent, "", limits[0], limits[1]);
  return 0;
}
