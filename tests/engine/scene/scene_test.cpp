/*
 * Runs whole scenes through initRender and render and checks what reaches the rasteriser, whose
 * two entry points are defined here as recorders that store their arguments and draw no pixels.
 * The recorders write to file-level variables, which the fixture's constructor resets before a
 * test body starts. A test adds its objects and tracks first, calls initRender, then render, and
 * reads the results from the recorded draws and from the scene's own lists. Meshes come from the
 * hand-built helpers in meshkit, so depths, normals and light sums can be worked out on paper.
 */
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/keyframe/key.h"
#include "engine/raster/raster.h"
#include "engine/scene/camera.h"
#include "engine/scene/drawface.h"
#include "engine/scene/dummy.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh.h"
#include "meshkit.h"

// The rasteriser's entry points, recorded: what the scene hands them and in which order.
namespace {

struct Drawn {
  // The depth is copied at the time of the call, so the record keeps it even if a later frame
  // writes a new depth into the same face.
  const dvkScene* scene;
  const dvkFace* face;
  float depth;
};

std::vector<Drawn> drawn;
int targetCalls = 0;
int recordedWidth = 0, recordedHeight = 0;
uint32_t* recordedBuffer = nullptr;

}  // namespace

// Defined outside the unnamed namespace: inside it the function would have internal linkage, and
// the scene's calls could not link to it.
void setRenderTarget(int width, int height, uint32_t* buffer) {
  ++targetCalls;
  recordedWidth = width;
  recordedHeight = height;
  recordedBuffer = buffer;
}

void drawFace(dvkScene* scene, dvkFace* face) {
  // The constructor sets the recorded buffer to null, so with a real target this fails for any
  // face that arrives before setRenderTarget in the first frame.
  EXPECT_EQ(recordedBuffer, scene->target) << "a face drawn before the render target was set";
  EXPECT_EQ(recordedWidth, scene->viewportWidth);
  drawn.push_back({scene, face, face->depth});
}

namespace {

class Scene : public testing::Test {
 protected:
  Scene() : scene("TestScene", nullptr) {
    drawn.clear();
    targetCalls = 0;
    recordedBuffer = nullptr;
    flat = scene.getMaterial("flat");
    flat->shading = 1;
  }

  // Unlike meshkit::makeCamera, this sets no viewport and does not call update. Both are left to
  // the scene, which lets a test tell the camera in use from one that was never touched.
  dvkCamera* addCamera(const mthVector& position, const mthVector& target) {
    auto* camera = new dvkCamera("camera", position.x, position.y, position.z, target.x, target.y,
                                 target.z, 0, 60);
    scene.addObject(camera);
    return camera;
  }

  // A mesh of one triangle facing the eye on the z axis, at depth z.
  dvkMesh* addMesh(float z, const char* name = "mesh") {
    // The corner order gives the normal (C - B) x (B - A) = (-1, 1, 0) x (1, 0, 0) = (0, 0, -1),
    // which points back at a camera at the origin looking along +z. Swapping two corners would
    // turn the face away.
    dvkMesh* mesh = meshkit::makeMesh(name);
    meshkit::addTriangle(mesh, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, flat);
    // The bounds are fitted from the vertices, so this has to come after the triangle is added.
    mesh->bounds.fit(&mesh->vertices);
    mesh->localPosition = mthVector(0, 0, z);
    scene.addObject(mesh);
    return mesh;
  }

  dvkOmniLight* addLight(const mthVector& position) {
    dvkRGB_Float colour(255, 255, 255);
    auto* light = new dvkOmniLight("light", &position, &colour, 1, false, 0, 0);
    scene.addObject(light);
    return light;
  }

  std::vector<dvkDummy*> addDummies(int count) {
    std::vector<dvkDummy*> dummies;
    for (int i = 0; i < count; ++i) {
      dummies.push_back(new dvkDummy("$$$DUMMY", objDummy));
      scene.addObject(dummies.back());
    }
    return dummies;
  }

  std::vector<dvkObject*> hierarchyOf() {
    std::vector<dvkObject*> out;
    // The list holds its own read position, so a walk has to rewind first; next returns null at
    // the end.
    scene.hierarchy.rewind();
    while (dvkObject* object = scene.hierarchy.next()) out.push_back(object);
    return out;
  }

  template <class T>
  static std::vector<T*> listed(bsTBAIteratedList<T>& list) {
    std::vector<T*> out;
    list.rewind();
    while (T* item = list.next()) out.push_back(item);
    return out;
  }

  uint32_t frame[320 * 240] = {};
  dvkScene scene;
  dvkMaterial* flat;
};

TEST_F(Scene, WithoutACameraOrABufferNothingIsRendered) {
  addMesh(10);
  // Returns 1 when there is no camera and 0 when there is one, even if the buffer is null as
  // further down. The missing buffer only shows in render, which then sets no target and draws
  // nothing.
  EXPECT_EQ(scene.initRender(320, 240, frame), 1);
  EXPECT_EQ(scene.render(0), 0);
  EXPECT_EQ(targetCalls, 0);
  EXPECT_TRUE(drawn.empty());

  addCamera({0, 0, 0}, {0, 0, 1});
  EXPECT_EQ(scene.initRender(320, 240, nullptr), 0);
  EXPECT_EQ(scene.render(0), 0);
  EXPECT_EQ(targetCalls, 0);
  EXPECT_TRUE(drawn.empty());

  // Supplying the buffer afterwards is enough: the next render draws without another initRender.
  scene.setTarget(320, 240, frame);
  scene.render(0);
  EXPECT_EQ(targetCalls, 1);
  EXPECT_EQ(recordedBuffer, frame);
  EXPECT_EQ(drawn.size(), 1u);
  EXPECT_EQ(scene.close(), 0);
}

TEST_F(Scene, TwoCamerasRenderThroughTheFirst) {
  dvkCamera* first = addCamera({0, 0, 0}, {0, 0, 1});
  dvkCamera* second = addCamera({0, 0, 50}, {0, 0, 0});
  addMesh(10);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  EXPECT_EQ(scene.camera, first);
  scene.render(0);
  // A camera looking straight along +z has 1 here once updated. The second camera still holds 0,
  // so the two values show which one the scene used.
  EXPECT_FLOAT_EQ(first->matrix.m[0][0], 1);
  EXPECT_FLOAT_EQ(second->matrix.m[0][0], 0);  // never updated
  EXPECT_EQ(second->viewWidth, 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].scene, &scene);
}

TEST_F(Scene, SetTargetWithoutABufferKeepsTheBufferAndMovesTheViewport) {
  dvkCamera* camera = addCamera({0, 0, 0}, {0, 0, 1});
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  EXPECT_EQ(camera->viewWidth, 320);
  // A null buffer means the old one is kept, while the new size reaches the camera at once, before
  // any render. The vertical centre is (480 - 1) / 2 = 239.5, and 480 / 640 keeps the aspect at
  // 0.75.
  scene.setTarget(640, 480, nullptr);
  EXPECT_EQ(scene.target, frame);
  EXPECT_EQ(scene.viewportWidth, 640);
  EXPECT_EQ(camera->viewWidth, 640);
  EXPECT_DOUBLE_EQ(camera->centreY, 239.5);
  EXPECT_DOUBLE_EQ(camera->aspect, 0.75);
  scene.render(0);
  EXPECT_EQ(recordedWidth, 640);
  EXPECT_EQ(recordedHeight, 480);
  EXPECT_EQ(recordedBuffer, frame);
}

TEST_F(Scene, TheSegmentRepeatsAndNegativeTimesReachBackBeforeIt) {
  addCamera({0, 0, 0}, {0, 0, 1});
  dvkOmniLight* light = addLight({0, 0, 0});
  auto* track = new kfrTrack(trkPosition);  // x equals the keyframe
  // The fourth argument is the keyframe, so x runs from 0 at frame 0 to 20 at frame 20 and can be
  // read back as the frame number.
  track->add(new kfrVectorKey(0, 0, 0, 0, 0, 0, 0, 0, 0));
  track->add(new kfrVectorKey(20, 0, 0, 20, 0, 0, 0, 0, 0));
  track->setLength(20);
  light->addTrack(track);
  scene.setSegment(5, 15);
  EXPECT_EQ(scene.getSegmentEnd(), 15);
  scene.setTimeScale(0.1);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);

  struct Case {
    double time, keyframe;
  };
  // Frame = 5 + remainder of (time / 0.1) over the segment length of 10. Time 2.5 is 25 frames,
  // remainder 5, giving 10; time 1.0 is exactly one length and gives 5 again. The remainder keeps
  // its sign, so -0.1 gives 5 - 1 = 4 and is not wrapped round to 14.
  const Case cases[] = {
      {0, 5}, {1.0, 5}, {0.999, 14.99}, {2.5, 10}, {-0.1, 4}, {-0.5, 0},
  };
  for (const Case& c : cases) {
    scene.render(c.time);
    EXPECT_NEAR(light->position.x, c.keyframe, 1e-4) << c.time;
  }

  // An empty segment, and a time scale of 0, stay at the segment's start.
  scene.setSegment(7, 7);
  // A segment of length 0 has nothing to take a remainder by, and a scale of 0 nothing to divide
  // by; both cases must give the start frame for every time.
  for (double time : {0.0, 3.3, -1.0}) {
    scene.render(time);
    EXPECT_NEAR(light->position.x, 7, 1e-4) << time;
  }
  scene.setSegment(5, 15);
  scene.setTimeScale(0);
  scene.render(3.3);
  EXPECT_NEAR(light->position.x, 5, 1e-4);
}

TEST_F(Scene, TheAmbientTrackIsHeldWithin0To1) {
  addCamera({0, 0, 0}, {0, 0, 1});
  scene.setTimeScale(0.1);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  scene.render(0);
  // With no ambient track set, each channel is 0.125.
  EXPECT_EQ(scene.ambient.r, 0.125);
  EXPECT_EQ(scene.ambient.g, 0.125);
  EXPECT_EQ(scene.ambient.b, 0.125);

  auto* track = new kfrTrack(trkColor);
  // One channel above the range, one below and one inside: 1.5 becomes 1, -0.2 becomes 0, and 0.5
  // passes unchanged.
  track->add(new kfrVectorKey(1.5, -0.2, 0.5, 0, 0, 0, 0, 0, 0));
  scene.setAmbientTrack(track);
  EXPECT_EQ(scene.getAmbientTrack(), track);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  scene.render(0);
  EXPECT_EQ(scene.ambient.r, 1);
  EXPECT_EQ(scene.ambient.g, 0);
  EXPECT_DOUBLE_EQ(scene.ambient.b, 0.5);
}

TEST_F(Scene, InitRenderKeepsOnlyParentsInTheHierarchyInTheirOrder) {
  addCamera({0, 0, 0}, {0, 0, 1});
  std::vector<dvkDummy*> dummies = addDummies(5);
  // Only 1 and 3 get a child. Dummy 2 has none and is registered twice, so both of its entries
  // must go.
  dummies[1]->add(new dvkChild(dummies[0], chldFull));
  dummies[3]->add(new dvkChild(dummies[4], chldFull));
  for (int i : {0, 1, 2, 3, 4, 2}) scene.addHierarhy(dummies[i]);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  EXPECT_EQ(hierarchyOf(), (std::vector<dvkObject*>{dummies[1], dummies[3]}));
}

// Entries registered more than once, leaves between parents, a leaf first and last: every
// entry of a leaf goes, every entry of a parent stays where it was.
TEST_F(Scene, TheHierarchyTrimKeepsRepeatedParentsInPlace) {
  std::vector<dvkDummy*> d = addDummies(6);
  d[1]->add(new dvkChild(d[0], chldFull));
  d[3]->add(new dvkChild(d[1], chldFull));
  d[5]->add(new dvkChild(d[2], chldFull));
  for (int i : {0, 1, 0, 3, 1, 2, 2, 5, 3, 4, 0}) scene.addHierarhy(d[i]);
  // The result is 1 because this scene has no camera, yet the hierarchy is trimmed all the same.
  EXPECT_EQ(scene.initRender(320, 240, frame), 1);
  EXPECT_EQ(hierarchyOf(), (std::vector<dvkObject*>{d[1], d[3], d[1], d[5], d[3]}));
  EXPECT_EQ(scene.hierarchy.count, 5u);
  EXPECT_EQ(scene.initRender(320, 240, frame), 1);  // a second trim changes nothing
  EXPECT_EQ(hierarchyOf().size(), 5u);

  dvkScene leavesOnly("Leaves", nullptr);
  auto* leaf = new dvkDummy("$$$DUMMY", objDummy);
  leavesOnly.addObject(leaf);
  leavesOnly.addHierarhy(leaf);
  leavesOnly.addHierarhy(leaf);
  leavesOnly.initRender(320, 240, frame);
  EXPECT_EQ(leavesOnly.hierarchy.count, 0u);
  // Removing the last entry must reset the tail as well as the count, or the list would still
  // point at an entry it no longer holds.
  EXPECT_EQ(leavesOnly.hierarchy.tail, nullptr);
}

// 40,000 dummies: a chain of 20,000 and 20,000 leaves under its first, registered in order.
TEST_F(Scene, AHierarchyOfManyNodesKeepsItsParentsInOrder) {
  const int nodes = 40000;
  std::vector<dvkDummy*> d = addDummies(nodes);
  for (int i = 0; i < nodes; ++i) {
    // Below 20,000 each node hangs under the one before it; from 20,000 on, each hangs under node
    // 0.
    if (i > 0) d[i < nodes / 2 ? i - 1 : 0]->add(new dvkChild(d[i], chldFull));
    scene.addHierarhy(d[i]);
  }
  scene.initRender(320, 240, frame);
  // The parents are nodes 0 to 19,998, which is 19,999 entries. Node 19,999 ends the chain without
  // a child and is trimmed like the other leaves.
  std::vector<dvkObject*> expected(d.begin(), d.begin() + nodes / 2 - 1);
  EXPECT_EQ(hierarchyOf(), expected);
}

TEST_F(Scene, TheHierarchyRunsInRegistrationOrder) {
  addCamera({0, 0, 0}, {0, 0, 1});
  auto place = [&](dvkDummy* dummy, double x, double y, double z) {
    auto* position = new kfrTrack(trkPosition);
    position->add(new kfrVectorKey(x, y, z, 0, 0, 0, 0, 0, 0));
    dummy->addTrack(position);
    // A unit scale is set by hand because no scale track is added; without it the children's
    // offsets would collapse.
    dummy->scale = mthVector(1, 1, 1);
    scene.addObject(dummy);
  };
  auto* top = new dvkDummy("$$$DUMMY", objDummy);
  auto* middle = new dvkDummy("$$$DUMMY", objDummy);
  dvkMesh* mesh = meshkit::makeMesh();
  place(top, 0, 0, 10);
  place(middle, 1, 0, 0);
  place(mesh, 0, 1, 0);
  top->add(new dvkChild(middle, chldFull));
  middle->add(new dvkChild(mesh, chldFull));
  // Parents are registered before their children, so that a parent's matrix is ready when it is
  // passed down. The mesh is a leaf and its entry is trimmed, but it is still placed through its
  // link to the middle dummy: (0, 0, 10) + (1, 0, 0) + (0, 1, 0) = (1, 1, 10).
  scene.addHierarhy(top);
  scene.addHierarhy(middle);
  scene.addHierarhy(mesh);
  scene.setTimeScale(0.1);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  scene.render(0);
  mthVector origin = mesh->worldMatrix.transform(mthVector(0, 0, 0));
  EXPECT_FLOAT_EQ(origin.x, 1);
  EXPECT_FLOAT_EQ(origin.y, 1);
  EXPECT_FLOAT_EQ(origin.z, 10);
}

TEST_F(Scene, ObjectsAreFoundByNameAndByNodeNumber) {
  std::string longName(300, 'a');
  longName[100] = 'B';
  auto* named = new dvkDummy(longName.c_str(), objDummy);
  scene.addObject(named);
  auto* other = new dvkDummy("other", objDummy);
  scene.addObject(other);

  // Only the first 256 characters count, so a different tail still matches. A name of 255
  // characters ends inside that range and does not, and neither does one that differs in case at
  // position 100.
  std::string sameFirst256 = longName.substr(0, 256) + "different tail";
  EXPECT_EQ(scene.getObject(sameFirst256.c_str()), named);
  EXPECT_EQ(scene.getObject(longName.substr(0, 255).c_str()), nullptr);
  std::string otherCase = longName;
  otherCase[100] = 'b';
  EXPECT_EQ(scene.getObject(otherCase.c_str()), nullptr);
  EXPECT_EQ(scene.getObject("other"), other);
  EXPECT_EQ(scene.getObject("missing"), nullptr);

  named->nodeId = 3;
  other->nodeId = 4;
  other->targetNodeId = 7;
  // Starts as true so that the first lookup proves the flag is written on a plain match too, not
  // just on a target match. The flag pointer may be null.
  bool isTarget = true;
  EXPECT_EQ(scene.findByNodeId(3, &isTarget), named);
  EXPECT_FALSE(isTarget);
  EXPECT_EQ(scene.findByNodeId(7, &isTarget), other);
  EXPECT_TRUE(isTarget);
  EXPECT_EQ(scene.findByNodeId(4, nullptr), other);
  EXPECT_EQ(scene.findByNodeId(99, &isTarget), nullptr);
}

TEST_F(Scene, TheFrameDrawsEveryVisibleFaceFarthestFirst) {
  dvkCamera* camera = addCamera({0, 0, 0}, {0, 0, 1});
  // Added at depths 5, 20 and 12, so neither the order of adding nor its reverse gives the
  // expected drawing order.
  dvkMesh* near = addMesh(5, "near");
  dvkMesh* far = addMesh(20, "far");
  dvkMesh* middle = addMesh(12, "middle");
  addLight({0, 0, 0});
  scene.setTimeScale(0.1);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
    drawn.clear();
    scene.render(frameNumber * 0.1);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].face, far->faces.items[0]);
    EXPECT_EQ(drawn[1].face, middle->faces.items[0]);
    EXPECT_EQ(drawn[2].face, near->faces.items[0]);
    EXPECT_FLOAT_EQ(drawn[0].depth, 20);
    // Lit once per frame: the sums do not pile up from frame to frame.
    // The centroid (1/3, 1/3, 5) sees the light at the eye at a cosine of 5 / |centroid|.
    EXPECT_NEAR(near->faces.items[0]->faceNode.diffuse[0], 255 * 5 / std::sqrt(25 + 2.0 / 9), 1e-3);
  }
  // The camera is always in view and adds no face.
  std::vector<dvkObject*> visible = listed(scene.visibleObjects);
  EXPECT_EQ(std::count(visible.begin(), visible.end(), camera), 1);
  // Still 3 after two frames, so the list is refilled for each frame and does not grow.
  EXPECT_EQ(scene.pipeline.count, 3);
  EXPECT_EQ(listed(scene.visibleLights).size(), 1u);
}

// Merged one by one, of two equal depths the later mesh's face comes first.
TEST_F(Scene, MeshesAtOneDepthDrawTheLaterAddedFirst) {
  addCamera({0, 0, 0}, {0, 0, 1});
  std::vector<dvkMesh*> meshes;
  for (const char* name : {"first", "second", "third"}) meshes.push_back(addMesh(10, name));
  meshes.push_back(addMesh(30, "far"));
  scene.setTimeScale(0.1);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  scene.render(0);
  ASSERT_EQ(drawn.size(), 4u);
  const int order[] = {3, 2, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(drawn[i].face, meshes[order[i]]->faces.items[0]) << i;
  // After the merge the faces are in the scene's list and the meshes' own lists are left empty.
  for (dvkMesh* mesh : meshes) EXPECT_EQ(mesh->pipeline.count, 0);
}

TEST_F(Scene, AHiddenMeshIsInNoVisibleList) {
  addCamera({0, 0, 0}, {0, 0, 1});
  dvkMesh* shown = addMesh(10, "shown");
  // Stands at the same place as the shown mesh, so only its hide track can keep it out.
  dvkMesh* hidden = addMesh(10, "hidden");
  auto* hide = new kfrTrack(trkHide);
  hide->add(new kfrBoolKey(1, 0));
  hidden->addTrack(hide);
  dvkMesh* behind = addMesh(-10, "behind");
  scene.setTimeScale(0.1);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  scene.render(0);
  EXPECT_EQ(listed(scene.visibleMeshes), (std::vector<dvkMesh*>{shown}));
  std::vector<dvkObject*> visible = listed(scene.visibleObjects);
  EXPECT_EQ(std::count(visible.begin(), visible.end(), hidden), 0);
  EXPECT_EQ(std::count(visible.begin(), visible.end(), behind), 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].face, shown->faces.items[0]);
}

TEST_F(Scene, PoolsGrowPastEightAndObjectsAddedLaterAreLeftOutQuietly) {
  addCamera({0, 0, 0}, {0, 0, 1});
  std::vector<dvkMesh*> meshes;
  // Depths run from 10 to 29 in the order of adding, so farthest first is exactly the reverse of
  // it.
  for (int i = 0; i < 20; ++i) meshes.push_back(addMesh(10.0f + i));
  scene.setTimeScale(0.1);
  ASSERT_EQ(scene.initRender(320, 240, frame), 0);
  scene.render(0);
  EXPECT_EQ(listed(scene.visibleMeshes).size(), 20u);
  ASSERT_EQ(drawn.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(drawn[i].face, meshes[19 - i]->faces.items[0]);

  // At depth 1 it would be the nearest face and a 21st draw. It was added after initRender, so the
  // next frame passes over it and the counts stay at 20.
  addMesh(1, "late");
  drawn.clear();
  scene.render(0);
  EXPECT_EQ(listed(scene.visibleMeshes).size(), 20u);
  EXPECT_EQ(drawn.size(), 20u);
}

}  // namespace
