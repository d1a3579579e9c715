#include "engine/scene/scene.h"

#include <cmath>
#include <cstring>

#include "engine/raster/raster.h"
#include "engine/scene/camera.h"
#include "engine/scene/drawface.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh.h"

dvkScene::dvkScene(const char* sceneName, dvkTextureLoader loader) : materials(loader) {
  std::strncpy(name, sceneName, nameLength);
  name[nameLength] = 0;
}

dvkScene::~dvkScene() {
  objects.rewind();
  while (dvkObject* object = objects.next()) delete object;
  delete ambientTrack;
}

void dvkScene::addObject(dvkObject* object) {
  objects.add(object);
  // The type decides the list; the class must agree, since each list reads its own members.
  switch (object->type) {
    case objMesh:
      if (auto* mesh = dynamic_cast<dvkMesh*>(object)) meshes.add(mesh);
      break;
    case objCamera:
      if (auto* asCamera = dynamic_cast<dvkCamera*>(object)) cameras.add(asCamera);
      break;
    case objLight:
      if (auto* light = dynamic_cast<dvkOmniLight*>(object)) lights.add(light);
      break;
    default:
      break;
  }
}

void dvkScene::addHierarhy(dvkObject* object) { hierarchy.add(object); }

dvkObject* dvkScene::getObject(const char* objectName) {
  objects.rewind();
  while (dvkObject* object = objects.next())
    if (std::strncmp(object->name, objectName, nameLength) == 0) return object;
  return nullptr;
}

dvkObject* dvkScene::findByNodeId(int id, bool* isTarget) {
  objects.rewind();
  while (dvkObject* object = objects.next()) {
    if (object->nodeId != id && object->targetNodeId != id) continue;
    if (isTarget != nullptr) *isTarget = object->nodeId != id;
    return object;
  }
  return nullptr;
}

void dvkScene::setAmbientTrack(kfrTrack* track) {
  if (track != ambientTrack) delete ambientTrack;
  ambientTrack = track;
}

void dvkScene::setTarget(int width, int height, uint32_t* buffer) {
  viewportWidth = width;
  viewportHeight = height;
  if (buffer != nullptr) target = buffer;
  if (camera != nullptr) camera->setViewport(width, height, 0.75);
}

int dvkScene::initRender(int width, int height, uint32_t* buffer) {
  visibleMeshes.reinit(static_cast<int32_t>(meshes.count));
  visibleLights.reinit(static_cast<int32_t>(lights.count));
  visibleObjects.reinit(static_cast<int32_t>(objects.count));
  // The faces are all built when the scene is loaded, so this room fits every frame.
  int faces = 0;
  meshes.rewind();
  while (dvkMesh* mesh = meshes.next()) {
    mesh->pipeline.reserve(static_cast<int>(mesh->faces.count));
    faces += static_cast<int>(mesh->faces.count);
  }
  pipeline.reserve(faces);

  // One turn of the list: every entry comes off the head, where removing it finds it at once,
  // and a parent's goes back on at the tail. The parents keep their registration order,
  // duplicates included, in time linear in the entries.
  for (uint32_t left = hierarchy.count; left > 0; --left) {
    hierarchy.rewind();
    dvkObject* object = hierarchy.next();
    hierarchy.remove(object);
    if (object->children.count != 0) hierarchy.add(object);
  }

  if (ambientTrack != nullptr) ambientTrack->prepare();
  objects.rewind();
  while (dvkObject* object = objects.next()) object->prepareTracks();

  cameras.rewind();
  camera = cameras.next();
  if (camera == nullptr) return 1;
  setTarget(width, height, buffer);
  return 0;
}

void dvkScene::sceneTime(double time, double* trackTime, double* secondsPerFrame) const {
  // Without a time scale there is no keyframe to compute: stay at the segment's start.
  if (timeScale == 0 || !std::isfinite(timeScale)) {
    *trackTime = segmentStart;
    *secondsPerFrame = 1;
    return;
  }
  double length = (double(segmentEnd) - segmentStart) * timeScale;
  double start = segmentStart * timeScale;
  // An empty segment (no frames chunk) would be a remainder by zero.
  *trackTime = length != 0 && std::isfinite(time) ? std::fmod(time, length) + start : start;
  *secondsPerFrame = timeScale;
}

namespace {

double clampUnit(double value) {
  if (value < 0) return 0;
  if (value > 1) return 1;
  return value;
}

}  // namespace

int dvkScene::render(double time) {
  if (camera == nullptr || target == nullptr) return 0;

  pipeline.empty();
  objects.rewind();
  while (dvkObject* object = objects.next()) object->resetFrame();
  visibleMeshes.removeAll();
  visibleLights.removeAll();
  visibleObjects.removeAll();

  double t, secondsPerFrame;
  sceneTime(time, &t, &secondsPerFrame);
  if (ambientTrack != nullptr) {
    mthVector value(ambient.r, ambient.g, ambient.b);
    ambientTrack->evaluateVector(t, secondsPerFrame, &value);
    ambient = dvkRGB_Float(clampUnit(value.x), clampUnit(value.y), clampUnit(value.z));
  }
  objects.rewind();
  while (dvkObject* object = objects.next()) object->animate(t, secondsPerFrame);

  hierarchy.rewind();
  while (dvkObject* object = hierarchy.next()) object->updateChildren();

  camera->update();
  objects.rewind();
  while (dvkObject* object = objects.next())
    if (object->isVisible(camera)) visibleObjects.add(object);
  meshes.rewind();
  while (dvkMesh* mesh = meshes.next())
    if (!(mesh->frameFlags & dvkObject::frameHidden)) visibleMeshes.add(mesh);
  lights.rewind();
  while (dvkOmniLight* light = lights.next())
    if (!(light->frameFlags & dvkObject::frameHidden)) visibleLights.add(light);

  visibleObjects.rewind();
  while (dvkObject* object = visibleObjects.next()) object->toCameraSpace(camera);
  // Each stage runs over every visible mesh before the next begins.
  visibleMeshes.rewind();
  while (dvkMesh* mesh = visibleMeshes.next()) mesh->cullAndProject(camera);
  visibleMeshes.rewind();
  while (dvkMesh* mesh = visibleMeshes.next()) mesh->sortFaces();
  visibleMeshes.rewind();
  while (dvkMesh* mesh = visibleMeshes.next()) mesh->light(&visibleLights);
  // Held, so that the scene's list is not walked once for every mesh that merges into it.
  pipeline.holdMerges();
  visibleObjects.rewind();
  while (dvkObject* object = visibleObjects.next()) object->addToPipeline(&pipeline);
  pipeline.releaseMerges();

  setRenderTarget(viewportWidth, viewportHeight, target);
  // In depth order the faces lie all over memory: while one is drawn, the records that the next
  // one reads are fetched, and so is the face after it, whose links say where its records lie.
  // The circle makes every link valid.
  pipeline.rewind();
  while (dvkFace* face = pipeline.next()) {
    const dvkFace* following = face->next;
    __builtin_prefetch(following->next);
    __builtin_prefetch(following->faceNode.normal);
    for (int i = 0; i < 3; ++i) {
      __builtin_prefetch(following->vertices[i]);
      __builtin_prefetch(following->corners[i]);
    }
    drawFace(this, face);
  }
  return 0;
}
