// The colour and percentage leaves, the material chunks, and the light and camera blocks of
// an object block. Leaves and sub-chunks only record values; the enclosing "Material",
// "Light" or "Camera" chunk builds its material or object from them. The values carry over
// from one material, light or load to the next unless a chunk sets them again.
#pragma once

#include "engine/material/colorrec.h"
#include "engine/material/rgbfloat.h"
#include "engine/math/vector.h"

class binfile;

struct SLeafState {
  dvkRGB_Float floatColour;  // the last "RGB float"
  dvkColorRec byteColour;    // the last "RGB byte"
  unsigned char bytePercent = 0;
  float floatPercent = 0;  // read and dumped only
};

struct SMaterialState {
  static constexpr int mapNameSize = 16;  // at most 12 characters, zero-padded
  static constexpr int mapNameLength = 12;

  char name[256] = {};
  // Cleared at the start of every "Material".
  bool hasTexture = false, hasReflection = false, hasBump = false;
  bool twoSided = false;
  char textureName[mapNameSize] = {};
  char reflectionName[mapNameSize] = {};
  char bumpName[mapNameSize] = {};
  dvkColorRec ambient, diffuse, specular;
  unsigned char strength = 0;   // percent
  unsigned char shininess = 0;  // percent
  float transparency = 0;       // percent
  signed char shading = 0;      // a dvkMaterial shading mode
};

struct SLightState {
  float multiplier = 0;                  // 1.0 at the start of every "Light"
  bool attenuate = false, spot = false;  // cleared at the start of every "Light"
  float innerRange = 0, outerRange = 0;
  mthVector spotTarget;  // engine order
  float hotspot = 0, falloff = 0;
};

extern SLeafState leafState;
extern SMaterialState materialState;
extern SLightState lightState;

// A lens of the table gives the table's angle; any other lens 2400 / lens (degrees, rounded
// to a float). A lens that is not positive has no angle of its own: it gets the widest one
// the camera can show, the limit of 2400 / lens as the lens shrinks to 0.
double lensFieldOfView(double lens);

int RgbFloatReader(binfile* file, int indent, long end);
int RgbByteReader(binfile* file, int indent, long end);
int BytePercentReader(binfile* file, int indent, long end);
int FloatPercentReader(binfile* file, int indent, long end);

int MaterialReader(binfile* file, int indent, long end);
int MatNameReader(binfile* file, int indent, long end);
int MatAmbReader(binfile* file, int indent, long end);
int MatDifReader(binfile* file, int indent, long end);
int MatSpecReader(binfile* file, int indent, long end);
int MatShinReader(binfile* file, int indent, long end);
int MatShinStrngReader(binfile* file, int indent, long end);
int MatTranspReader(binfile* file, int indent, long end);
int MatBisidedReader(binfile* file, int indent, long end);
int MatShadingReader(binfile* file, int indent, long end);
int MatTexMapReader(binfile* file, int indent, long end);
int MatReflMapReader(binfile* file, int indent, long end);
int MatBumpMapReader(binfile* file, int indent, long end);
int MapFilenameReader(binfile* file, int indent, long end);

int LightReader(binfile* file, int indent, long end);
int LightMultReader(binfile* file, int indent, long end);
int LightAttenReader(binfile* file, int indent, long end);
int LightInnerReader(binfile* file, int indent, long end);
int LightOuterReader(binfile* file, int indent, long end);
int SpotlightReader(binfile* file, int indent, long end);

int CameraReader(binfile* file, int indent, long end);
int CameraLimitsReader(binfile* file, int indent, long end);
