/*
 * Each test assembles a small project in memory, loads it and checks the scene that comes out, so
 * what is pinned down is the reader's effect on objects, tracks and links and not its inner steps.
 * The bytes come from callbacks that write into one shared writer: scene objects go first and
 * keyframer nodes second, because nodes refer to objects by name. The results are read back
 * through list cursors that belong to the scene, so each walk rewinds its list before it starts.
 * Expected vectors have y and z exchanged against the written ones, except for colours.
 */
#include "engine/loader/kfchunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/keyframe/key.h"
#include "engine/keyframe/track.h"
#include "engine/scene/camera.h"
#include "engine/scene/dummy.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh.h"
#include "engine/scene/scene.h"
#include "projectkit.h"

using projectkit::ChunkWriter;
using projectkit::expectVector;
using projectkit::Loaded;
using projectkit::node;
using projectkit::plainKey;
using projectkit::trackHeader;

namespace {

// The kind of node matters as well as its name: the same 0xB020 track becomes a position track
// under cameraNode and a target track under targetNode.
constexpr unsigned objectNode = 0xB002, cameraNode = 0xB003, targetNode = 0xB004,
                   lightNode = 0xB005, lightTargetNode = 0xB006, ambientNode = 0xB001;

// Objects first, then the keyframer section.
template <class Objects, class Nodes>
std::vector<unsigned char> animated(Objects objects, Nodes nodes) {
  // Each callback must close every chunk it opens. The writer closes whatever was opened last, so
  // a chunk left open by a callback would take the close meant for its section and the lengths
  // would no longer nest.
  ChunkWriter w;
  w.open(0x4D4D).open(0x3D3D);
  objects(w);
  // The first close ends 0x3D3D only, which makes the keyframer section its sibling inside 0x4D4D.
  // Every file built here has the segment 0 to 100, and the hide track test relies on that end.
  w.close().open(0xB000).open(0xB008).dword(0).dword(100).close();
  nodes(w);
  w.close().close();
  return w.bytes;
}

// For tests that need no object blocks: a "$$$DUMMY" node creates its own object.
void noObjects(ChunkWriter&) {}

// A light block with nothing but a position. It has no target, which is why a light target node
// that names it is refused its link.
void omniLight(ChunkWriter& w, const std::string& name) {
  w.open(0x4000).name(name).open(0x4600).reals({0, 0, 0}).close().close();
}

// The nested 0x4610 block is what sets this apart from the omni light: with it the light has a
// target that can be linked to a parent of its own.
void spotLight(ChunkWriter& w, const std::string& name) {
  w.open(0x4000).name(name).open(0x4600).reals({0, 0, 0});
  w.open(0x4610).reals({1, 1, 1, 10, 20}).close().close().close();
}

// Gives the first track of the type, or null if the object has none; some tests expect the null.
// It moves the object's own track cursor, so it must not be called from inside a loop over the
// same list.
kfrTrack* trackOf(dvkObject* object, kfrTrackType type) {
  object->tracks.rewind();
  while (kfrTrack* track = object->tracks.next())
    if (track->trkType == type) return track;
  return nullptr;
}

// Null stands for no child as well as for several, so a non-null result also proves that exactly
// one link was made.
dvkChild* onlyChild(dvkObject* parent) {
  parent->children.rewind();
  return parent->children.count == 1 ? parent->children.next() : nullptr;
}

}  // namespace

// No nodes are needed: the segment comes from the two frame numbers in the 0xB008 chunk alone.
TEST(KeyframerChunks, FramesSetTheSegment) {
  Loaded loaded(animated(noObjects, [](ChunkWriter&) {}));
  EXPECT_EQ(loaded.scene.segmentStart, 0);
  EXPECT_EQ(loaded.scene.segmentEnd, 100);
}

// The word after a key's frame tells which spline floats precede its value. Each present bit takes
// four bytes, so a bit that is misread would shift the value as well; checking both catches either
// mistake.
TEST(KeyframerChunks, PositionKeysWithSplineData) {
  Loaded loaded(animated(noObjects, [](ChunkWriter& w) {
    node(w, objectNode, 0, "$$$DUMMY");
    trackHeader(w, 0xB020, 0x0003, 3);
    // Only bit 0 is set, so a single float, the tension, comes before the position.
    w.dword(0).word(0x0001).real(0.5f).reals({1, 2, 3});
    // Bit 5 carries a float that is passed over.
    w.dword(10).word(0x0021).real(0.25f).real(99).reals({4, 5, 6});
    // The frame is written as 65556, of which 20 is kept. Flags 0x001E set bits 1 to 4 and leave
    // bit 0 clear, so the four floats are continuity, bias, ease to and ease from, while tension
    // stays 0.
    w.dword(0x00010000 | 20).word(0x001E).reals({0.1f, 0.2f, 0.3f, 0.4f}).reals({7, 8, 9});
    w.close().close();
  }));
  auto* dummy = loaded.find<dvkDummy>("$$$DUMMY");
  ASSERT_NE(dummy, nullptr);
  kfrTrack* track = trackOf(dummy, trkPosition);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->count, 3u);
  EXPECT_EQ(track->loopMode, kfrTrack::loopLoop);
  // The length of a position track is the frame of its last key, not the end of the segment.
  EXPECT_DOUBLE_EQ(track->length, 20);
  auto* first = static_cast<kfrVectorKey*>(track->items[0]);
  // The file's (1, 2, 3) is read as (1, 3, 2), because y and z change places between the two
  // systems.
  expectVector(first->value, 1, 3, 2);
  EXPECT_DOUBLE_EQ(first->tension, 0.5);
  EXPECT_DOUBLE_EQ(first->continuity + first->bias + first->easeTo + first->easeFrom, 0);
  auto* second = static_cast<kfrVectorKey*>(track->items[1]);
  EXPECT_EQ(second->frame, 10);
  EXPECT_DOUBLE_EQ(second->tension, 0.25);
  expectVector(second->value, 4, 6, 5);
  auto* third = static_cast<kfrVectorKey*>(track->items[2]);
  EXPECT_EQ(third->frame, 20);  // only the low half of the frame word counts
  EXPECT_DOUBLE_EQ(third->tension, 0);
  EXPECT_FLOAT_EQ(third->continuity, 0.1f);
  EXPECT_FLOAT_EQ(third->bias, 0.2f);
  EXPECT_FLOAT_EQ(third->easeTo, 0.3f);
  EXPECT_FLOAT_EQ(third->easeFrom, 0.4f);
  expectVector(third->value, 7, 9, 8);
}

// The two low bits decide: 0 and 1 give mode 0, 2 gives mode 1 and 3 gives mode 2. The last two
// entries have higher bits set, which must not matter: 0x0012 counts as 2 and 0x0007 as 3.
TEST(KeyframerChunks, LoopModeFromTheHeaderFlags) {
  const unsigned flags[] = {0x0000, 0x0001, 0x0002, 0x0003, 0x0012, 0x0007};
  const uint8_t modes[] = {0, 0, 1, 2, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(loopModeOf(flags[i]), modes[i]) << flags[i];
}

// A rotation key in the file is a step from the key before it. The loaded key keeps that step in
// angleAxis and the accumulated orientation in rotation, so the two members are checked on
// different keys.
TEST(KeyframerChunks, RotationStepsAccumulate) {
  float quarter = static_cast<float>(std::numbers::pi / 2);
  Loaded loaded(animated(noObjects, [&](ChunkWriter& w) {
    node(w, objectNode, 0, "$$$DUMMY");
    trackHeader(w, 0xB021, 0, 2);
    // The angle in radians comes first, then the axis.
    plainKey(w, 0, {quarter, 0, 0, 1});
    plainKey(w, 10, {quarter, 0, 0, 1});
    w.close().close();
  }));
  kfrTrack* track = trackOf(loaded.find<dvkDummy>("$$$DUMMY"), trkRotation);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->count, 2u);
  auto* first = static_cast<kfrQuaternionKey*>(track->items[0]);
  EXPECT_FLOAT_EQ(first->angleAxis[0], quarter);
  EXPECT_FLOAT_EQ(first->angleAxis[2], 1);  // the file's z is the engine's y
  // Twice a quarter turn about the file's z: half a turn about the engine's y.
  const mthQuaternion& half = static_cast<kfrQuaternionKey*>(track->items[1])->rotation;
  // Half a turn has w = cos 90° = 0 and y = sin 90° = 1. Had the second key been taken on its own,
  // both would be about 0.707. The tolerance is there because a quarter turn is rounded to a
  // float.
  EXPECT_NEAR(half.w, 0, 1e-6);
  EXPECT_NEAR(half.x, 0, 1e-6);
  EXPECT_NEAR(half.y, 1, 1e-6);
  EXPECT_NEAR(half.z, 0, 1e-6);
}

// Four kinds of track on three kinds of object. Field of view and roll hold one number per key,
// colour and scale hold three.
TEST(KeyframerChunks, ScaleFovRollAndColourTracks) {
  Loaded loaded(animated(
      [](ChunkWriter& w) {
        projectkit::writeCamera(w, "cam", {0, 0, 0}, {0, 1, 0});
        omniLight(w, "lamp");
      },
      [](ChunkWriter& w) {
        node(w, cameraNode, 0, "cam");
        trackHeader(w, 0xB023, 0, 1);
        plainKey(w, 5, {45}).close();
        trackHeader(w, 0xB024, 0, 1);
        plainKey(w, 6, {12}).close().close();
        node(w, lightNode, 1, "lamp");
        trackHeader(w, 0xB025, 0, 1);
        plainKey(w, 7, {0.1f, 0.2f, 0.3f}).close().close();
        node(w, objectNode, 2, "$$$DUMMY");
        trackHeader(w, 0xB022, 0, 1);
        plainKey(w, 8, {1, 2, 3}).close().close();
      }));
  auto* camera = loaded.find<dvkCamera>("cam");
  ASSERT_NE(camera, nullptr);
  auto* fov = static_cast<kfrDoubleKey*>(trackOf(camera, trkFov)->items[0]);
  EXPECT_DOUBLE_EQ(fov->value, 45);
  EXPECT_EQ(static_cast<kfrDoubleKey*>(trackOf(camera, trkRoll)->items[0])->value, 12);
  kfrTrack* colour = trackOf(loaded.scene.getObject("lamp"), trkColor);
  ASSERT_NE(colour, nullptr);
  // A colour is not a place in space, so its components keep the file's order, whereas the scale
  // below has its last two exchanged.
  expectVector(static_cast<kfrVectorKey*>(colour->items[0])->value, 0.1, 0.2, 0.3);
  kfrTrack* scale = trackOf(loaded.scene.getObject("$$$DUMMY"), trkScale);
  expectVector(static_cast<kfrVectorKey*>(scale->items[0])->value, 1, 3, 2);
}

// Hide keys in the file carry a frame and flags but no value: each one flips the state. The loader
// therefore puts a key with value 0 at frame 0 in front, and the two keys written here become
// three with the values 0, 1, 0.
TEST(KeyframerChunks, HideKeysToggleFromAFirstShownKey) {
  Loaded loaded(animated(noObjects, [](ChunkWriter& w) {
    node(w, objectNode, 0, "$$$DUMMY");
    trackHeader(w, 0xB029, 0, 2).dword(10).word(0).dword(20).word(0).close().close();
  }));
  kfrTrack* track = trackOf(loaded.find<dvkDummy>("$$$DUMMY"), trkHide);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->count, 3u);
  const int frames[] = {0, 10, 20};
  const int values[] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    auto* k = static_cast<kfrBoolKey*>(track->items[i]);
    EXPECT_EQ(k->frame, frames[i]);
    EXPECT_EQ(k->value, values[i]);
  }
  EXPECT_DOUBLE_EQ(track->length, 100);  // the segment's end
}

// The count in a track header is not taken at its word, since it could ask for far more keys than
// there are bytes.
TEST(KeyframerChunks, KeyCountsAreCutToWhatTheChunkHolds) {
  Loaded loaded(animated(noObjects, [](ChunkWriter& w) {
    node(w, objectNode, 0, "$$$DUMMY");
    trackHeader(w, 0xB020, 0, 0xFFFFFFFF);
    // The one key present takes 4 + 2 + 12 = 18 bytes, so the huge count in the header comes down
    // to 1.
    plainKey(w, 4, {1, 2, 3}).close();
    // One key of six bytes is there, and the added key at frame 0 makes the loaded count 2.
    trackHeader(w, 0xB029, 0, 60000).dword(9).word(0).close();
    // A count of zero still gives the object a track, with no keys and length 0.
    trackHeader(w, 0xB024, 0, 0).close().close();
  }));
  dvkObject* dummy = loaded.scene.getObject("$$$DUMMY");
  EXPECT_EQ(trackOf(dummy, trkPosition)->count, 1u);
  EXPECT_DOUBLE_EQ(trackOf(dummy, trkPosition)->length, 4);
  EXPECT_EQ(trackOf(dummy, trkHide)->count, 2u);
  EXPECT_EQ(trackOf(dummy, trkRoll)->count, 0u);
  EXPECT_DOUBLE_EQ(trackOf(dummy, trkRoll)->length, 0);
}

// Dummies share one name, so a second node must not be matched to the dummy the first one made.
// They are objects of the scene but do not enter its mesh list.
TEST(KeyframerChunks, EveryDummyNodeMakesADummy) {
  Loaded loaded(animated(noObjects, [](ChunkWriter& w) {
    node(w, objectNode, 0, "$$$DUMMY").close();
    node(w, objectNode, 1, "$$$DUMMY").close();
  }));
  EXPECT_EQ(loaded.scene.objects.count, 2u);
  EXPECT_EQ(loaded.scene.meshes.count, 0u);
  loaded.scene.objects.rewind();
  EXPECT_EQ(loaded.scene.objects.next()->type, objDummy);
}

// Both nodes name the same camera. The second one fills the separate target number and target
// track and leaves the camera's own number and position track alone.
TEST(KeyframerChunks, CameraTargetNodeAnimatesTheTarget) {
  Loaded loaded(animated(
      [](ChunkWriter& w) {
        projectkit::writeCamera(w, "cam", {0, 0, 0}, {0, 1, 0});
      },
      [](ChunkWriter& w) {
        node(w, cameraNode, 0, "cam").close();
        node(w, targetNode, 1, "cam");
        trackHeader(w, 0xB020, 0, 1);
        plainKey(w, 0, {1, 2, 3}).close().close();
      }));
  auto* camera = loaded.find<dvkCamera>("cam");
  EXPECT_EQ(camera->nodeId, 0);
  EXPECT_EQ(camera->targetNodeId, 1);
  ASSERT_NE(trackOf(camera, trkTarget), nullptr);
  EXPECT_EQ(trackOf(camera, trkPosition), nullptr);
  EXPECT_EQ(loaded.scene.hierarchy.count, 1u);  // the camera node only
}

// Each of the five dummies is the parent in exactly one attempt, so its child list shows the
// outcome of that attempt alone. The node kind asks for a link and the class of the named object
// decides whether it is made and of which type.
TEST(KeyframerChunks, ChildLinksFollowTheChildsClass) {
  Loaded loaded(animated(
      [](ChunkWriter& w) {
        omniLight(w, "omni");
        spotLight(w, "spot");
        projectkit::writeCamera(w, "cam", {0, 0, 0}, {0, 1, 0});
        projectkit::writeMeshObject(w, "box", projectkit::cube());
      },
      [](ChunkWriter& w) {
        node(w, objectNode, 0, "$$$DUMMY").close();  // 0: light parent
        node(w, objectNode, 1, "$$$DUMMY").close();  // 1: refused target link
        node(w, objectNode, 2, "$$$DUMMY").close();  // 2: target link
        node(w, objectNode, 3, "$$$DUMMY").close();  // 3: refused full link
        node(w, objectNode, 4, "$$$DUMMY").close();  // 4: full link
        node(w, lightNode, 10, "omni", 0).close();
        node(w, lightTargetNode, 11, "omni", 1).close();
        node(w, lightTargetNode, 12, "spot", 2).close();
        // An object node that names a camera asks for a full link, which a camera does not get;
        // the mesh on the next line does.
        node(w, objectNode, 13, "cam", 3).close();
        node(w, objectNode, 14, "box", 4).close();
      }));
  // Dummies are added in node order, so an index in this vector equals the node number used as
  // parent above.
  std::vector<dvkObject*> dummies;
  loaded.scene.objects.rewind();
  while (dvkObject* object = loaded.scene.objects.next())
    if (object->type == objDummy) dummies.push_back(object);
  ASSERT_EQ(dummies.size(), 5u);
  ASSERT_NE(onlyChild(dummies[0]), nullptr);
  EXPECT_EQ(onlyChild(dummies[0])->chldType, chldPosition);
  EXPECT_EQ(onlyChild(dummies[0])->object, loaded.scene.getObject("omni"));
  EXPECT_EQ(dummies[1]->children.count, 0u);
  ASSERT_NE(onlyChild(dummies[2]), nullptr);
  EXPECT_EQ(onlyChild(dummies[2])->chldType, chldTarget);
  EXPECT_EQ(dummies[3]->children.count, 0u);
  ASSERT_NE(onlyChild(dummies[4]), nullptr);
  EXPECT_EQ(onlyChild(dummies[4])->chldType, chldFull);
  // A target link is recorded in a parent number of its own, apart from the parentId that the box
  // gets.
  EXPECT_EQ(loaded.scene.getObject("spot")->targetParentId, 2);
  EXPECT_EQ(loaded.scene.getObject("box")->parentId, 4);
}

// The same pivot chunk is written for both objects. On the camera it must have no effect, and its
// position is checked to show that the values did not land there instead.
TEST(KeyframerChunks, PivotOnlyForDummiesAndMeshes) {
  Loaded loaded(animated(
      [](ChunkWriter& w) {
        projectkit::writeCamera(w, "cam", {0, 0, 0}, {0, 1, 0});
        projectkit::writeMeshObject(w, "box", projectkit::cube());
      },
      [](ChunkWriter& w) {
        node(w, cameraNode, 0, "cam").open(0xB013).reals({1, 2, 3}).close().close();
        node(w, objectNode, 1, "box").open(0xB013).reals({1, 2, 3}).close().close();
      }));
  expectVector(loaded.find<dvkMesh>("box")->pivot, 1, 3, 2);
  expectVector(loaded.find<dvkCamera>("cam")->position, 0, 0, 0);
}

// A node with an unknown name creates nothing and its track goes nowhere. A known object with an
// unknown parent is still found and animated; it just stays unnumbered.
TEST(KeyframerChunks, UnknownNamesAndParents) {
  Loaded loaded(animated([](ChunkWriter& w) { omniLight(w, "lamp"); },
                         [](ChunkWriter& w) {
                           node(w, objectNode, 0, "nobody");
                           trackHeader(w, 0xB020, 0, 1);
                           plainKey(w, 0, {1, 2, 3}).close().close();
                           node(w, lightNode, 1, "lamp", 77);
                           trackHeader(w, 0xB020, 0, 1);
                           plainKey(w, 0, {1, 2, 3}).close().close();
                         }));
  EXPECT_EQ(loaded.scene.objects.count, 1u);
  // The number -10 is what an object holds as long as no node has numbered it.
  dvkObject* lamp = loaded.scene.getObject("lamp");
  // A parent that matches no node: registered, but without numbers; its tracks still read.
  EXPECT_EQ(lamp->nodeId, -10);
  EXPECT_EQ(loaded.scene.hierarchy.count, 1u);
  EXPECT_NE(trackOf(lamp, trkPosition), nullptr);
}

// The second node puts b below a. The two nodes after it would make the hierarchy circular, and a
// walk down the children would then never end.
TEST(KeyframerChunks, LinksThatCloseALoopAreRefused) {
  Loaded loaded(animated(
      [](ChunkWriter& w) {
        projectkit::writeMeshObject(w, "a", projectkit::cube());
        projectkit::writeMeshObject(w, "b", projectkit::cube());
      },
      [](ChunkWriter& w) {
        node(w, objectNode, 1, "a").close();
        node(w, objectNode, 2, "b", 1).close();
        node(w, objectNode, 3, "a", 2).close();  // a below b below a
        node(w, objectNode, 4, "b", 2).close();  // b below itself
      }));
  dvkObject* a = loaded.scene.getObject("a");
  dvkObject* b = loaded.scene.getObject("b");
  ASSERT_NE(onlyChild(a), nullptr);
  EXPECT_EQ(onlyChild(a)->object, b);
  EXPECT_EQ(b->children.count, 0u);
  // The refused third node did not renumber a either.
  EXPECT_EQ(a->nodeId, 1);
  // The first argument is the intended parent, the second the child. An object below itself is a
  // loop, and so is a below b while b is already below a; b below a only repeats the existing
  // link.
  EXPECT_TRUE(closesLoop(a, a));
  EXPECT_TRUE(closesLoop(b, a));
  EXPECT_FALSE(closesLoop(a, b));
}

// The object that has `child` among its children, or null.
dvkObject* parentOf(dvkScene& scene, dvkObject* child) {
  // Searches the scene in order and returns the first object with such a link. It moves the cursor
  // of the object list and those of the child lists, so a caller must finish its own walk over
  // them first.
  scene.objects.rewind();
  while (dvkObject* object = scene.objects.next()) {
    object->children.rewind();
    while (dvkChild* link = object->children.next())
      if (link->object == child) return object;
  }
  return nullptr;
}

// When several objects hold a parent's number, the parent is the first of them in the scene's
// order (the object blocks, then the keyframer's dummies), whatever order the nodes numbered
// them in; a number taken away by a later node is no longer held, and a target number counts.
TEST(KeyframerChunks, AParentNumberHeldTwiceNamesTheFirstHolderInTheScene) {
  // The lambdas below capture nothing, so they convert to plain function pointers and the cases
  // fit in a constant table.
  struct Case {
    const char* what;
    void (*nodes)(ChunkWriter&);
    const char* parent;  // null: no parent found
  };
  const Case cases[] = {
      {"numbered in the other order",
       [](ChunkWriter& w) {
         // Number 5 goes to b first, yet c is linked to a, because a's block comes earlier in the
         // scene.
         node(w, objectNode, 5, "b").close();
         node(w, objectNode, 5, "a").close();
         node(w, objectNode, 6, "c", 5).close();
       },
       "a"},
      {"the first holder renumbered",
       [](ChunkWriter& w) {
         node(w, objectNode, 1, "a").close();
         node(w, objectNode, 1, "b").close();
         // This takes number 1 away from a, which leaves b as its only holder.
         node(w, objectNode, 3, "a").close();
         node(w, objectNode, 6, "c", 1).close();
       },
       "b"},
      {"the only holder renumbered",
       [](ChunkWriter& w) {
         node(w, objectNode, 1, "a").close();
         node(w, objectNode, 2, "a").close();
         node(w, objectNode, 6, "c", 1).close();
       },
       nullptr},
      {"a dummy numbered first",
       [](ChunkWriter& w) {
         // The dummy gets number 9 first but is added to the scene after all object blocks, so b
         // comes before it.
         node(w, objectNode, 9, "$$$DUMMY").close();
         node(w, objectNode, 9, "b").close();
         node(w, objectNode, 6, "c", 9).close();
       },
       "b"},
      {"a target number",
       [](ChunkWriter& w) {
         node(w, objectNode, 4, "a").close();
         // The camera's block stands before a's, so its target number 4 wins over a's node number
         // 4.
         node(w, targetNode, 4, "cam").close();
         node(w, objectNode, 6, "c", 4).close();
       },
       "cam"},
      {"renumbered but still held as a target number",
       [](ChunkWriter& w) {
         node(w, cameraNode, 4, "cam").close();
         node(w, targetNode, 4, "cam").close();
         // The camera's node number moves on to 5 while its target number stays 4, so it still
         // holds 4 and still precedes a.
         node(w, cameraNode, 5, "cam").close();
         node(w, objectNode, 4, "a").close();
         node(w, objectNode, 6, "c", 4).close();
       },
       "cam"},
  };
  for (const Case& c : cases) {
    Loaded loaded(animated(
        [](ChunkWriter& w) {
          // The order cam, a, b, c is what the expected parents above depend on.
          projectkit::writeCamera(w, "cam", {0, 0, 0}, {0, 1, 0});
          for (const char* name : {"a", "b", "c"})
            projectkit::writeMeshObject(w, name, projectkit::cube());
        },
        c.nodes));
    dvkObject* child = loaded.scene.getObject("c");
    dvkObject* expected = c.parent != nullptr ? loaded.scene.getObject(c.parent) : nullptr;
    EXPECT_EQ(parentOf(loaded.scene, child), expected) << c.what;
    // A child whose parent is not found is not numbered, so it keeps -10 and does not get 6.
    EXPECT_EQ(child->nodeId, expected != nullptr ? 6 : -10) << c.what;
  }
}

// A node's name picks the first object of that name in the scene's order, also one whose
// block comes after an earlier keyframer section.
TEST(KeyframerChunks, ANodeNameNamesTheFirstObjectOfThatName) {
  // Written by hand because it takes two object sections and two keyframer sections in turn, while
  // the helper makes one of each.
  ChunkWriter w;
  w.open(0x4D4D).open(0x3D3D);
  projectkit::writeMeshObject(w, "twin", projectkit::cube());
  omniLight(w, "twin");
  w.close().open(0xB000);
  node(w, objectNode, 1, "twin").close();
  w.close().open(0x3D3D);
  omniLight(w, "late");
  w.close().open(0xB000);
  // This node needs both earlier results: the light from the second object section and number 1
  // from the first keyframer section. Names and numbers must therefore last across sections.
  node(w, lightNode, 2, "late", 1).close();
  w.close().close();
  Loaded loaded(w.bytes);
  // Objects of equal name are both kept; the second "twin" does not replace the first.
  ASSERT_EQ(loaded.scene.objects.count, 3u);
  loaded.scene.objects.rewind();
  dvkObject* mesh = loaded.scene.objects.next();
  dvkObject* light = loaded.scene.objects.next();
  dvkObject* late = loaded.scene.objects.next();
  EXPECT_EQ(mesh->nodeId, 1);
  // The second twin is never reached by name, so it stays unnumbered.
  EXPECT_EQ(light->nodeId, -10);
  EXPECT_EQ(late->nodeId, 2);
  EXPECT_EQ(parentOf(loaded.scene, late), mesh);
}

// A long chain of dummies in which every number is held twice: the parent of a node of the
// second half is the dummy of the first half with that number, never the newer one.
TEST(KeyframerChunks, ManyNodesWithRepeatedNumbersLinkToTheFirstHolder) {
  // All numbers stay below 0xFFFF, the value that stands for no parent.
  constexpr int half = 20000, nodes = 2 * half;
  Loaded loaded(animated(noObjects, [](ChunkWriter& w) {
    for (int i = 0; i < nodes; ++i)
      node(w, objectNode, i % half, "$$$DUMMY", i == 0 ? 0xFFFF : (i - 1) % half).close();
  }));
  std::vector<dvkObject*> dummies;
  loaded.scene.objects.rewind();
  while (dvkObject* object = loaded.scene.objects.next()) dummies.push_back(object);
  ASSERT_EQ(dummies.size(), size_t{nodes});
  std::vector<std::vector<dvkObject*>> expected(nodes);
  // The parent's index for dummy i. Dummy 20000 has parent number 19999 and goes below dummy
  // 19999; dummy 20001 has parent number 0 and goes below dummy 0, which already has dummy 1.
  // Dummies of the second half get no children.
  for (int i = 1; i < nodes; ++i) expected[i <= half ? i - 1 : i - half - 1].push_back(dummies[i]);
  for (int i = 0; i < nodes; ++i) {
    std::vector<dvkObject*> children;
    dummies[i]->children.rewind();
    while (dvkChild* link = dummies[i]->children.next()) children.push_back(link->object);
    // Comparing whole vectors also checks the order of the links. The assertion ends the test at
    // the first difference, which spares thousands of repeated messages.
    ASSERT_EQ(children, expected[i]) << "dummy " << i;
    ASSERT_EQ(dummies[i]->nodeId, i % half);
  }
}

// The mesh bears the ambient node's name on purpose: the node belongs to the scene itself, so no
// object may be looked up for it and none of its tracks may end up on the mesh.
TEST(KeyframerChunks, AmbientNodeTakesColourTracksOnly) {
  Loaded loaded(animated(
      [](ChunkWriter& w) { projectkit::writeMeshObject(w, "$AMBIENT$", projectkit::cube()); },
      [](ChunkWriter& w) {
        node(w, ambientNode, 0, "$AMBIENT$");
        trackHeader(w, 0xB025, 0, 2);
        plainKey(w, 0, {0.5f, 0.25f, 0.125f});
        plainKey(w, 30, {1, 1, 1}).close();
        // Neither this position track nor the hide track after it has a place on the ambient
        // light. They must leave the colour track with its two keys and its length of 30.
        trackHeader(w, 0xB020, 0, 1);
        plainKey(w, 0, {1, 2, 3}).close();
        trackHeader(w, 0xB029, 0, 1).dword(10).word(0).close();
        w.close();
        // Outside any node, after the ambient one: its track kind must not make rotations.
        trackHeader(w, 0xB020, 0, 1);
        plainKey(w, 0, {1, 2, 3}).close();
      }));
  kfrTrack* ambient = loaded.scene.getAmbientTrack();
  ASSERT_NE(ambient, nullptr);
  ASSERT_EQ(ambient->count, 2u);
  EXPECT_DOUBLE_EQ(ambient->length, 30);
  expectVector(static_cast<kfrVectorKey*>(ambient->items[0])->value, 0.5, 0.25, 0.125);
  EXPECT_EQ(loaded.scene.getObject("$AMBIENT$")->tracks.count, 0u);
}

// Had the loader entered the morph chunk and read the chunks nested in it, the dummy would end up
// with a position track of one key.
TEST(KeyframerChunks, MorphKeysAreSkippedWhole) {
  Loaded loaded(animated(noObjects, [](ChunkWriter& w) {
    node(w, objectNode, 0, "$$$DUMMY");
    // Its payload holds what would read as a position track.
    w.open(0xB026);
    trackHeader(w, 0xB020, 0, 1);
    plainKey(w, 0, {1, 2, 3}).close().close().close();
  }));
  EXPECT_EQ(loaded.scene.getObject("$$$DUMMY")->tracks.count, 0u);
}
