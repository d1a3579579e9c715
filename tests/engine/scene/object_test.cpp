/*
 * Checks how scene objects start out, how keyframe tracks become a world matrix, and how links
 * carry a parent's movement to its children. No scene is involved, so each test makes the calls
 * itself: tracks are added, then prepared, objects are animated, and updateChildren runs last on
 * the parents. Results are read by sending known points through worldMatrix, or from the position
 * and target fields. Child objects live on the stack or in a unique_ptr, so a link refers to its
 * child without owning it.
 */
#include "engine/scene/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/keyframe/key.h"
#include "engine/scene/camera.h"
#include "engine/scene/dummy.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh.h"

namespace {

const dvkRGB_Float white(255, 255, 255);

// The tolerance is absolute and leaves room for float rounding. A failure is reported at a line in
// this helper, so `what` is what tells several checks in one test apart.
void expectNear(const mthVector& v, double x, double y, double z, const char* what = "") {
  EXPECT_NEAR(v.x, x, 1e-5) << what;
  EXPECT_NEAR(v.y, y, 1e-5) << what;
  EXPECT_NEAR(v.z, z, 1e-5) << what;
}

// The single key sits at frame 0, so the track gives the same value at whatever frame the tests
// animate.
kfrTrack* vectorTrack(kfrTrackType type, double x, double y, double z) {
  auto* track = new kfrTrack(type);
  track->add(new kfrVectorKey(x, y, z, 0, 0, 0, 0, 0, 0));
  return track;
}

// A dummy of unit scale at a place, its tracks prepared.
std::unique_ptr<dvkDummy> placedDummy(double x, double y, double z) {
  auto dummy = std::make_unique<dvkDummy>("$$$DUMMY", objDummy);
  dummy->addTrack(vectorTrack(trkPosition, x, y, z));
  dummy->addTrack(vectorTrack(trkScale, 1, 1, 1));
  // Comes after both tracks are added, so that neither is left unprepared when animate reads them.
  dummy->prepareTracks();
  return dummy;
}

TEST(Object, ConstructionSetsTheDocumentedStartingState) {
  mthVector at(1, 2, 3);
  dvkOmniLight light("light", &at, &white, 1, false, 0, 0);
  EXPECT_EQ(light.nodeId, -10);
  EXPECT_EQ(light.targetNodeId, -10);
  EXPECT_EQ(light.parentId, -1);
  EXPECT_EQ(light.targetParentId, -1);
  // The matrix does not start as an identity: its first diagonal element is 0 until something
  // fills it in.
  EXPECT_EQ(light.matrix.m[0][0], 0);
  EXPECT_EQ(light.matrix.m[3][3], 1);
  expectNear(light.position, 1, 2, 3);
  std::string longName(300, 'n');
  dvkDummy dummy(longName.c_str(), objDummy);
  // The 300 characters are cut to the first 256. Comparing as std::string also shows that the
  // terminator follows directly after them.
  EXPECT_EQ(std::string(dummy.name), std::string(256, 'n'));
  expectNear(dummy.scale, 0, 0, 0);
  EXPECT_FLOAT_EQ(dummy.rotation.w, 1);
}

TEST(Dummy, WithoutTracksEveryPointCollapsesOntoTheOrigin) {
  dvkDummy dummy("$$$DUMMY", objDummy);
  dummy.animate(0, 1);
  expectNear(dummy.worldMatrix.transform(mthVector(5, -3, 2)), 0, 0, 0);
  EXPECT_EQ(dummy.worldMatrix.m[3][3], 1);
  // No camera is passed, so a dummy has to answer without looking at one.
  EXPECT_FALSE(dummy.isVisible(nullptr));
}

TEST(Dummy, ScalesThenRotatesThenMoves) {
  dvkDummy dummy("$$$DUMMY", objDummy);
  dummy.addTrack(vectorTrack(trkScale, 2, 1, 1));
  dummy.addTrack(vectorTrack(trkPosition, 0, 0, 10));
  auto* turn = new kfrTrack(trkRotation);
  const float step[4] = {0, 0, 0, 1};
  // The square root of 0.5 is both the cosine and the sine of 45 degrees, half the turn, which is
  // what a unit quaternion for 90 degrees holds.
  double half = std::sqrt(0.5);  // a quarter turn about z: x goes to y
  turn->add(new kfrQuaternionKey(step, mthQuaternion(half, 0, 0, half), 0, 0, 0, 0, 0, 0));
  dummy.addTrack(turn);
  dummy.prepareTracks();
  dummy.animate(0, 1);
  // Rotating first would give (0, 1, 10).
  expectNear(dummy.worldMatrix.transform(mthVector(1, 0, 0)), 0, 2, 10);
  // Without a scale track the scale stays 0: everything lands on the position.
  dvkDummy flat("$$$DUMMY", objDummy);
  flat.addTrack(vectorTrack(trkPosition, 4, 5, 6));
  flat.prepareTracks();
  flat.animate(0, 1);
  expectNear(flat.worldMatrix.transform(mthVector(9, 9, 9)), 4, 5, 6);
}

// The key at frame 0 hides and the key at frame 10 shows again, so frame 5 is hidden and frame 11
// is not. resetFrame comes before each animate, which keeps the first frame's flag out of the
// second check.
TEST(Dummy, AHideTrackMarksTheFrame) {
  dvkDummy dummy("$$$DUMMY", objDummy);
  auto* hide = new kfrTrack(trkHide);
  hide->add(new kfrBoolKey(1, 0));
  hide->add(new kfrBoolKey(0, 10));
  hide->setLength(20);
  dummy.addTrack(hide);
  dummy.prepareTracks();
  dummy.resetFrame();
  dummy.animate(5, 1);
  EXPECT_EQ(dummy.frameFlags, dvkObject::frameHidden);
  dummy.resetFrame();
  dummy.animate(11, 1);
  EXPECT_EQ(dummy.frameFlags, 0u);
}

// Linking from the top down moves the parent to (10, 5, 0) before it passes its matrix on, so the
// child ends at (10, 5, 1). In the other order the child takes the parent's matrix while it is
// still at (0, 5, 0) and misses the 10. The objects are made anew for each order because
// updateChildren changes their world matrices.
TEST(Dummy, TwoLevelsComposeOnlyWhenTheParentIsLinkedFirst) {
  for (bool parentFirst : {true, false}) {
    auto grandparent = placedDummy(10, 0, 0);
    auto parent = placedDummy(0, 5, 0);
    auto child = placedDummy(0, 0, 1);
    ASSERT_TRUE(grandparent->add(new dvkChild(parent.get(), chldFull)));
    ASSERT_TRUE(parent->add(new dvkChild(child.get(), chldFull)));
    for (dvkDummy* d : {grandparent.get(), parent.get(), child.get()}) d->animate(0, 1);
    if (parentFirst) {
      grandparent->updateChildren();
      parent->updateChildren();
      expectNear(child->worldMatrix.transform(mthVector(0, 0, 0)), 10, 5, 1, "grandparent first");
    } else {
      parent->updateChildren();
      grandparent->updateChildren();
      expectNear(child->worldMatrix.transform(mthVector(0, 0, 0)), 0, 5, 1, "parent first");
    }
    // The parent has only one level above it, so its place is the same in both orders.
    expectNear(parent->worldMatrix.transform(mthVector(0, 0, 0)), 10, 5, 0);
  }
}

TEST(Links, OnlyKindsTheChildsClassCanFollowAreMade) {
  mthVector origin(0, 0, 0);
  dvkDummy parent("$$$DUMMY", objDummy);
  dvkMesh mesh("mesh");
  dvkCamera camera("camera", 0, 0, 0, 0, 0, 1, 0, 60);
  dvkOmniLight omni("omni", &origin, &white, 1, false, 0, 0);
  dvkSpotLight spot("spot", &origin, &origin, &white, 1, false, 0, 0, 1, 2);
  struct Case {
    dvkObject* child;
    dvkChildType kind;
    bool made;
  };
  // A full link is for a mesh, a position link for a camera or an omni light, and a target link
  // for a camera or a spot light, which have a target to move.
  const Case cases[] = {
      {&mesh, chldFull, true},     {&camera, chldFull, false},    {&omni, chldFull, false},
      {&spot, chldFull, false},    {&camera, chldPosition, true}, {&omni, chldPosition, true},
      {&camera, chldTarget, true}, {&spot, chldTarget, true},     {&omni, chldTarget, false},
      {&mesh, chldTarget, false},
  };
  for (const Case& c : cases) {
    // A refused link must leave the child count as it was, not just return false.
    uint32_t before = parent.children.count;
    bool made = parent.add(new dvkChild(c.child, c.kind));
    EXPECT_EQ(made, c.made) << c.child->name << " kind " << int(c.kind);
    EXPECT_EQ(parent.children.count, before + (c.made ? 1 : 0));
  }
  dvkDummy grandparent("$$$DUMMY", objDummy);
  EXPECT_TRUE(grandparent.add(new dvkChild(&parent, chldFull)));
  EXPECT_FALSE(parent.add(nullptr));
}

// The camera's own (1, 2, 3) plus the dummy's (10, 0, 0) gives (11, 2, 3) in every frame. If the
// offset were added to the last frame's result, x would be 21 in the second frame.
TEST(Links, APositionChildFollowsItsParentWithoutDriftingFrameByFrame) {
  auto dummy = placedDummy(10, 0, 0);
  dvkCamera camera("camera", 1, 2, 3, 0, 0, 50, 0, 60);
  mthVector lightAt(0, 1, 0);
  dvkOmniLight light("light", &lightAt, &white, 1, false, 0, 0);
  dummy->add(new dvkChild(&camera, chldPosition));
  dummy->add(new dvkChild(&light, chldPosition));
  for (int frame = 0; frame < 3; ++frame) {
    dummy->animate(frame, 1);
    camera.animate(frame, 1);
    light.animate(frame, 1);
    dummy->updateChildren();
    expectNear(camera.position, 11, 2, 3, "camera");
    expectNear(camera.target, 0, 0, 50, "camera target");
    expectNear(light.position, 10, 1, 0, "light");
  }
}

// The position link adds the camera's place: (1, 0, 0) becomes (1, 0, -10). The target link goes
// through the view matrix, which moves by +10, so (0, 3, 0) becomes (0, 3, 10). The parent must
// therefore be updated before updateChildren.
TEST(Links, ACameraParentMovesItsChildrenByItsPositionAndTargetsByItsView) {
  dvkCamera parent("parent", 0, 0, -10, 0, 0, 0, 0, 60);
  parent.setViewport(320, 240, 0.75);
  parent.update();  // identity view moved by +10 in z
  mthVector lightAt(1, 0, 0);
  dvkOmniLight light("light", &lightAt, &white, 1, false, 0, 0);
  mthVector spotAt(0, 0, 0), spotTarget(0, 3, 0);
  dvkSpotLight spot("spot", &spotAt, &spotTarget, &white, 1, false, 0, 0, 1, 2);
  parent.add(new dvkChild(&light, chldPosition));
  parent.add(new dvkChild(&spot, chldTarget));
  for (int frame = 0; frame < 3; ++frame) {
    light.animate(frame, 1);
    spot.animate(frame, 1);
    parent.updateChildren();
    expectNear(light.position, 1, 0, -10, "position link");
    expectNear(spot.target, 0, 3, 10, "target link");
    expectNear(spot.position, 0, 0, 0, "the target link leaves the position");
  }
}

}  // namespace
