// The engine facade: the demo drives each 3D scene through one handle and nothing else of
// the engine. Every operation forwards to the handle's scene.
#pragma once

#include <cstdint>

#include "engine/material/texloader.h"

class binfile;
class dvkScene;

class dvkSceneHandle {
 public:
  // Creates the scene; the scene is null when it cannot be allocated, and every operation
  // then does nothing (initRender reports 1).
  dvkSceneHandle(const char* sceneName, dvkTextureLoader loader);
  dvkSceneHandle(const dvkSceneHandle&) = delete;
  dvkSceneHandle& operator=(const dvkSceneHandle&) = delete;
  // The demo keeps its handles for the whole run; a handle that goes takes its scene along.
  ~dvkSceneHandle();

  // Walks the project from position 0 to the stream's size into the scene; verbose prints
  // the chunk dump on stdout. Always 0, whatever the file held.
  int load(binfile* file, bool verbose);
  void setTimeScale(double secondsPerFrame);
  // 0 ready (the render target is then set as setTarget does), 1 the scene has no camera.
  int initRender(int width, int height, uint32_t* target);
  // A null target keeps the buffer set before.
  void setTarget(int width, int height, uint32_t* target);
  void render(double time);
  // Frees and changes nothing.
  int close();

  dvkScene* scene;
};
