// One loaded 3D scene: its objects in typed lists, the material library, the ambient light,
// the keyframe segment and time scale, the active camera, the render target and the frame's
// depth-sorted face list. `render` runs the whole frame.
#pragma once

#include <cstdint>

#include "engine/containers/alist.h"
#include "engine/containers/balist.h"
#include "engine/geometry/pipeline.h"
#include "engine/keyframe/track.h"
#include "engine/material/matlib.h"
#include "engine/material/rgbfloat.h"
#include "engine/material/texloader.h"

class dvkCamera;
class dvkMesh;
class dvkObject;
class dvkOmniLight;

class dvkScene {
 public:
  static constexpr int nameLength = 256;

  dvkScene(const char* sceneName, dvkTextureLoader loader);
  dvkScene(const dvkScene&) = delete;
  dvkScene& operator=(const dvkScene&) = delete;
  // Deletes the objects and the ambient track.
  ~dvkScene();

  // The scene takes the object over.
  void addObject(dvkObject* object);
  void addHierarhy(dvkObject* object);
  // Names agree on their first 256 characters, case-sensitive.
  dvkObject* getObject(const char* objectName);
  // The object whose node id or target node id is id; *isTarget tells which.
  dvkObject* findByNodeId(int id, bool* isTarget);
  void setSegment(int start, int end) {
    segmentStart = start;
    segmentEnd = end;
  }
  int getSegmentEnd() const { return segmentEnd; }
  // The scene takes the track over; a track set before is deleted.
  void setAmbientTrack(kfrTrack* track);
  kfrTrack* getAmbientTrack() const { return ambientTrack; }

  dvkMaterial* findMaterial(const char* materialName) { return materials.find(materialName); }
  dvkMaterial* getMaterial(const char* materialName) { return materials.getMaterial(materialName); }
  dvkTexture* getTexture(const char* textureName) { return materials.getTexture(textureName); }
  void setMaps(dvkMaterial* material, const char* textureName, const char* reflectionName,
               const char* bumpName) {
    materials.setMaps(material, textureName, reflectionName, bumpName);
  }

  void setTimeScale(double secondsPerFrame) { timeScale = secondsPerFrame; }
  // A null target keeps the buffer set before; the viewport goes to the camera either way.
  void setTarget(int width, int height, uint32_t* buffer);
  // Sizes the per-frame pools and the pipelines' keys, keeps only the hierarchy entries that have
  // children, prepares every track and takes the first camera. 1 when there is no camera.
  int initRender(int width, int height, uint32_t* buffer);
  // The frame at `time` seconds. Without a camera or a target buffer nothing is done.
  int render(double time);
  int close() { return 0; }

  char name[nameLength + 1];  // at most 256 characters, always terminated
  int segmentStart = 0;
  int segmentEnd = 0;
  double timeScale = 0;
  int viewportWidth = 0;
  int viewportHeight = 0;
  uint32_t* target = nullptr;
  dvkCamera* camera = nullptr;
  dvkMatLibrary materials;
  dvkRGB_Float ambient{0.125, 0.125, 0.125};
  kfrTrack* ambientTrack = nullptr;
  dvkPipeline pipeline;
  bsTAIteratedList<dvkObject> objects;
  bsTAIteratedList<dvkObject> hierarchy;
  bsTAIteratedList<dvkMesh> meshes;
  bsTAIteratedList<dvkCamera> cameras;
  bsTAIteratedList<dvkOmniLight> lights;
  bsTBAIteratedList<dvkMesh> visibleMeshes;
  bsTBAIteratedList<dvkOmniLight> visibleLights;
  bsTBAIteratedList<dvkObject> visibleObjects;

 private:
  // The time at which the tracks are evaluated for `time`, and the seconds per keyframe to
  // evaluate them with: the segment repeats every (end - start) x timeScale seconds.
  void sceneTime(double time, double* trackTime, double* secondsPerFrame) const;
};
