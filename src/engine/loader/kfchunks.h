// The keyframer chunks: the frame segment, and per node its object (found by name, or a new
// dummy for "$$$DUMMY"), node numbers, parent link, pivot and keyframe tracks. Positions,
// scales and rotation axes are stored in engine order (x, z, y); colours are not.
#pragma once

#include <cstdint>

class binfile;
class dvkChunkReader;
class dvkObject;
class dvkScene;

struct SKeyframerState {
  int objectNumber = 0;       // the last "Object number"
  unsigned char ambient = 0;  // 1 while the children of an "Ambient key" node are walked
};

extern SKeyframerState keyframerState;

// Between these, the keyframer finds a node's object and its parent in an index by name and
// node number kept for the scene being loaded, with the same answers as the scene's own walks
// of its objects; outside them it walks. The loader brackets every load with them.
void openNodeIndex(dvkScene* scene);
void closeNodeIndex();

// The Kochanek-Bartels parameters and eases of one key.
struct SSplineParams {
  float tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
};

// One float per set bit of the spline flags, bits 0 to 4 kept in that order, the rest passed
// over. False when the chunk does not hold them.
bool readSplineParams(dvkChunkReader& reader, int indent, unsigned flags, SSplineParams* params);
// Track header flags to loop mode: bits 0 and 1 = 2 repeat, 3 loop, else single.
uint8_t loopModeOf(unsigned flags);
// Whether making child a child of parent would close a loop of links (parent == child, or
// parent already below child).
bool closesLoop(dvkObject* parent, dvkObject* child);

int FramesReader(binfile* file, int indent, long end);
int ObjectNumberReader(binfile* file, int indent, long end);
int TrackObjNameReader(binfile* file, int indent, long end);
int PivotReader(binfile* file, int indent, long end);
int AmbientKeyReader(binfile* file, int indent, long end);
int PositionKeysReader(binfile* file, int indent, long end);
int RotationKeysReader(binfile* file, int indent, long end);
int ScaleKeysReader(binfile* file, int indent, long end);
int FovTrackReader(binfile* file, int indent, long end);
int RollTrackReader(binfile* file, int indent, long end);
int ColorTrackReader(binfile* file, int indent, long end);
int HideKeysReader(binfile* file, int indent, long end);
