/*
 * Guards the calls into the scene with a null test, because the nothrow new in the constructor
 * reports exhaustion as a null pointer instead of an exception.
 */
#include "engine/core/iface.h"

#include <new>

#include "engine/loader/loader.h"
#include "engine/scene/scene.h"

dvkSceneHandle::dvkSceneHandle(const char* sceneName, dvkTextureLoader loader)
    : scene(new (std::nothrow) dvkScene(sceneName, loader)) {}

dvkSceneHandle::~dvkSceneHandle() { delete scene; }

int dvkSceneHandle::load(binfile* file, bool verbose) {
  if (scene != nullptr) loadProject(scene, file, verbose);
  return 0;
}

void dvkSceneHandle::setTimeScale(double secondsPerFrame) {
  if (scene != nullptr) scene->setTimeScale(secondsPerFrame);
}

int dvkSceneHandle::initRender(int width, int height, uint32_t* target) {
  // A missing scene gives the same 1 as a scene without a camera, so one test by the caller covers
  // both.
  return scene != nullptr ? scene->initRender(width, height, target) : 1;
}

void dvkSceneHandle::setTarget(int width, int height, uint32_t* target) {
  if (scene != nullptr) scene->setTarget(width, height, target);
}

void dvkSceneHandle::render(double time) {
  if (scene != nullptr) scene->render(time);
}

int dvkSceneHandle::close() { return 0; }
