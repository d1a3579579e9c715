// The project writer on a small project, read back by the test's own chunk reader, and the
// checks that keep a project from being written when the engine would not load it as meant.
#include <gtest/gtest.h>

#include <numbers>

#include "animation.h"
#include "projectfile.h"
#include "projectwriter.h"
#include "scenes.h"

namespace {

// Builds the project that the writer tests encode and the check tests spoil, new on each call so
// that changes stay within one test. Tests address its contents by index: nodes 0 to 7 are
// ambient, dummy, mesh, lamp, spot, spot target, camera and camera target. Inserting or reordering
// anything here shifts those expectations.
SProject smallProject() {
  SProject project;
  project.segmentEnd = 100;
  SMaterial red;
  red.name = "Red";
  red.diffuse = {200, 10, 10};
  red.shininess = 50;
  red.strength = 71;
  red.shading = Shading::flat;
  SMaterial glass;
  glass.name = "Glass";
  glass.transparency = 50;
  glass.twoSided = true;
  glass.shading = Shading::metal;
  glass.textureMap = "tex.jpg";
  project.materials = {red, glass};

  SMesh mesh;
  mesh.name = "Pair";
  mesh.origin = {10, 20, 30};
  // The second position has three different coordinates, so a swapped or lost axis shows up when
  // it is read back. It is also the far end of the edge that the "flat face" case collapses the
  // first face onto.
  mesh.positions = {{0, 0, 0}, {1, 2, 3}, {0, 1, 0}, {2, 0, 0}};
  mesh.mapping = {{0, 0}, {0.25f, 0.75f}, {1, 0}, {1, 1}};
  SFace first;
  first.corners = {0, 1, 2};
  first.material = 0;
  first.smoothing = 1;
  SFace second;
  second.corners = {0, 2, 3};
  second.material = 1;
  second.smoothing = 6;
  // Only the second face wraps, so the tests can tell that the flags are stored per face and not
  // for the mesh.
  second.wrap = wrapU | wrapV;
  mesh.faces = {first, second};
  project.meshes.push_back(mesh);

  SLight lamp;
  lamp.name = "Lamp";
  lamp.position = {1, 2, 3};
  lamp.attenuated = true;
  lamp.innerRange = 5;
  lamp.outerRange = 50;
  // Copied from the lamp, so the spot keeps the ranges 5 and 50 although its attenuation is
  // switched off. The light test relies on this to see that ranges are written regardless.
  SLight spot = lamp;
  spot.name = "Spot";
  spot.attenuated = false;
  spot.spot = true;
  spot.target = {4, 5, 6};
  project.lights = {lamp, spot};
  SCamera camera;
  camera.name = "Cam";
  camera.position = {0, 0, -10};
  camera.target = {0, 0, 0};
  camera.lens = 40;
  project.cameras = {camera};

  SNode ambient;
  ambient.kind = NodeKind::ambient;
  ambient.name = ambientName;
  ambient.color = constantTrack(SVec3{0.2, 0.2, 0.3});
  project.nodes.push_back(ambient);
  SNode dummy = dummyNode("Holder", {1, 0, 0});
  dummy.hasPivot = true;
  dummy.pivot = {0, 1, 0};
  project.nodes.push_back(dummy);
  // The last argument is the parent's index, here the dummy at 1, which has to come earlier in the
  // node list.
  SNode node = transformNode("Pair", {0, 5, 0}, 1);
  // Becomes the second position key, after the one transformNode supplies. Only the first and
  // fifth spline values are nonzero, which gives a gap in the flags that the key test looks for.
  node.position.keys.push_back({50, {1, 2, 3}, SSpline{0.5f, 0, 0, 0, 0.25f}});
  node.position.loop = TrackLoop::loop;
  node.hideToggles = {10, 20};
  project.nodes.push_back(node);
  project.nodes.push_back(lightNode("Lamp", NodeKind::omniLight, lamp.position));
  project.nodes.push_back(lightNode("Spot", NodeKind::spotLight, spot.position));
  // Shares its name with the spot's own node; only the kind separates the two. The camera and its
  // target below are paired the same way.
  project.nodes.push_back(lightNode("Spot", NodeKind::spotTarget, spot.target));
  SNode cameraAt = cameraNode("Cam", NodeKind::camera);
  cameraAt.position = constantTrack(camera.position);
  cameraAt.roll = constantTrack(15.0);
  project.nodes.push_back(cameraAt);
  SNode target = cameraNode("Cam", NodeKind::cameraTarget);
  target.position = constantTrack(camera.target);
  project.nodes.push_back(target);
  return project;
}

// The payload of the first chunk found by following ids down from the top.
projectfile::SChunk findChunk(const CBytes& bytes, std::initializer_list<uint16_t> path) {
  std::vector<projectfile::SChunk> level;
  projectfile::walk(bytes, 0, bytes.size(), level);
  projectfile::SChunk found;
  for (uint16_t id : path) {
    auto it = std::find_if(level.begin(), level.end(),
                           [id](const projectfile::SChunk& c) { return c.id == id; });
    // A missing id yields a default chunk and no test failure of its own, so a wrong path only
    // shows in what the caller reads next. Where an id occurs several times on a level, the first
    // one is followed and later ones cannot be reached.
    if (it == level.end()) return {};
    // Has to be a copy: the next statement replaces the vector that the iterator points into.
    found = *it;
    level = found.children;
  }
  return found;
}

TEST(ProjectWriter, NestsEveryChunkInOneMainChunk) {
  CBytes bytes = encodeProject(smallProject());
  std::vector<projectfile::SChunk> top;
  ASSERT_TRUE(projectfile::walk(bytes, 0, bytes.size(), top));
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].id, chunkMain);
  // The main chunk must end exactly at the last byte, so its stored length covers all nested
  // chunks and nothing trails it.
  EXPECT_EQ(top[0].end, bytes.size());
  std::vector<uint16_t> sections;
  for (const projectfile::SChunk& chunk : top[0].children) sections.push_back(chunk.id);
  // Compares the whole list, so the order of the three sections is fixed as well as their
  // presence.
  EXPECT_EQ(sections, (std::vector<uint16_t>{chunkVersion, chunkEditor, chunkKeyframer}));
}

TEST(ProjectWriter, StoresPositionsZUpWithTheOriginAndMapsVUpward) {
  CBytes bytes = encodeProject(smallProject());
  projectfile::SChunk vertices =
      findChunk(bytes, {chunkMain, chunkEditor, chunkObject, chunkTriMesh, chunkVertices});
  projectfile::CReader in(bytes, vertices.payload, vertices.end);
  EXPECT_EQ(in.u16(), 4);
  // Steps over the x, y and z of vertex 0, leaving the reader at vertex 1.
  for (int skip = 0; skip < 3; ++skip) in.f32();
  // Local (1, 2, 3) at origin (10, 20, 30): (11, 22, 33), stored as x, z, y.
  EXPECT_EQ(in.f32(), 11.0f);
  EXPECT_EQ(in.f32(), 33.0f);
  EXPECT_EQ(in.f32(), 22.0f);

  projectfile::SChunk matrix =
      findChunk(bytes, {chunkMain, chunkEditor, chunkObject, chunkTriMesh, chunkMeshMatrix});
  projectfile::CReader axes(bytes, matrix.payload, matrix.end);
  std::vector<float> values;
  for (int i = 0; i < 12; ++i) values.push_back(axes.f32());
  // Nine values for three unrotated axes, then the origin (10, 20, 30) with its last two
  // coordinates exchanged, in the same order as the vertices.
  EXPECT_EQ(values, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 30, 20}));

  // The decoder undoes both the origin and the axis exchange, so vertex 1 comes back as the local
  // (1, 2, 3) and not as (11, 22, 33).
  projectfile::SProjectFile file = projectfile::decode(bytes);
  ASSERT_EQ(file.meshes.size(), 1u);
  const projectfile::SMesh& mesh = file.meshes[0];
  ASSERT_EQ(mesh.positions.size(), 4u);
  EXPECT_NEAR(mesh.positions[1].x, 1, 1e-6);
  EXPECT_NEAR(mesh.positions[1].y, 2, 1e-6);
  EXPECT_NEAR(mesh.positions[1].z, 3, 1e-6);
  EXPECT_EQ(mesh.u[1], 0.25f);
  EXPECT_EQ(mesh.v[1], 0.75f);  // stored as -0.75
  ASSERT_EQ(mesh.faces.size(), 2u);
  EXPECT_EQ(mesh.faces[0].flags, visibleEdges);
  EXPECT_EQ(mesh.faces[1].flags, visibleEdges | wrapU | wrapV);
  // Faces are listed under the name of their material, by index into the mesh's face list, so each
  // of the two lists holds one entry.
  EXPECT_EQ(mesh.facesByMaterial.at("Red"), std::vector<uint16_t>{0});
  EXPECT_EQ(mesh.facesByMaterial.at("Glass"), std::vector<uint16_t>{1});
  EXPECT_EQ(mesh.smoothing, (std::vector<uint32_t>{1, 6}));
}

TEST(ProjectWriter, WritesEveryMaterialValueWithSixteenBitPercentages) {
  projectfile::SProjectFile file = projectfile::decode(encodeProject(smallProject()));
  ASSERT_EQ(file.materials.size(), 2u);
  const projectfile::SMaterial& red = file.materials[0];
  EXPECT_EQ(red.name, "Red");
  EXPECT_EQ(red.shading, 1);
  EXPECT_EQ(red.shininess, 50);
  EXPECT_EQ(red.strength, 71);
  // The fixture leaves transparency, two-sidedness and texture unset for this material, so these
  // three lines check the defaults; the glass material checks the same fields when set.
  EXPECT_EQ(red.transparency, 0);
  EXPECT_FALSE(red.twoSided);
  EXPECT_TRUE(red.textureMap.empty());
  // Header and a 16-bit value: a reader of one byte takes the low byte, the whole percentage.
  EXPECT_EQ(red.percentChunkLength, 8u);
  const projectfile::SMaterial& glass = file.materials[1];
  EXPECT_EQ(glass.shading, 4);
  EXPECT_EQ(glass.transparency, 50);
  EXPECT_TRUE(glass.twoSided);
  EXPECT_EQ(glass.textureMap, "tex.jpg");
}

TEST(ProjectWriter, WritesLightsWithTheirRangesAndCameras) {
  projectfile::SProjectFile file = projectfile::decode(encodeProject(smallProject()));
  ASSERT_EQ(file.lights.size(), 2u);
  EXPECT_TRUE(file.lights[0].attenuated);
  EXPECT_FALSE(file.lights[0].spot);
  EXPECT_EQ(file.lights[0].inner, 5.0f);
  EXPECT_EQ(file.lights[0].outer, 50.0f);
  // Not set in the fixture: the default multiplier must reach the file as 1.
  EXPECT_EQ(file.lights[0].multiplier, 1.0f);
  EXPECT_FALSE(file.lights[1].attenuated);
  EXPECT_TRUE(file.lights[1].spot);
  EXPECT_NEAR(file.lights[1].target.y, 5, 1e-6);
  // Ranges are written for a light without attenuation too, so it cannot take the last ones read.
  EXPECT_EQ(file.lights[1].outer, 50.0f);
  ASSERT_EQ(file.cameras.size(), 1u);
  EXPECT_EQ(file.cameras[0].lens, 40.0f);
  EXPECT_NEAR(file.cameras[0].position.z, -10, 1e-6);
}

TEST(ProjectWriter, NumbersNodesAndNamesThemAfterTheirNumber) {
  projectfile::SProjectFile file = projectfile::decode(encodeProject(smallProject()));
  EXPECT_EQ(file.segmentEnd, 100);
  ASSERT_EQ(file.nodes.size(), 8u);
  // One kind per fixture node, in order. The dummy and the mesh share 0xB002, and the spot's own
  // node is 0xB007 while its target is 0xB006.
  const std::vector<uint16_t> kinds = {0xB001, 0xB002, 0xB002, 0xB005,
                                       0xB007, 0xB006, 0xB003, 0xB004};
  for (size_t i = 0; i < file.nodes.size(); ++i) {
    const projectfile::SNode& node = file.nodes[i];
    EXPECT_EQ(node.kind, kinds[i]);
    // Ids equal list positions, which is what lets a parent index be stored unchanged as the
    // parent's id.
    EXPECT_EQ(node.id, static_cast<int>(i));
    ASSERT_GE(node.order.size(), 2u);
    // The id must come first and the name second; chunks after these two may follow in any order
    // as far as this test is concerned.
    EXPECT_EQ(node.order[0], chunkNodeId);
    EXPECT_EQ(node.order[1], chunkNodeName);
  }
  // A dummy is stored under the common dummy name, and its own name moves to the instance field.
  EXPECT_EQ(file.nodes[1].name, dummyName);
  EXPECT_EQ(file.nodes[1].instance, "Holder");
  EXPECT_TRUE(file.nodes[1].hasPivot);
  EXPECT_NEAR(file.nodes[1].pivot.y, 1, 1e-6);
  EXPECT_EQ(file.nodes[2].parent, 1);
  // A node without a parent reads back as -1, since 0 is a valid id.
  EXPECT_EQ(file.nodes[0].parent, -1);
  EXPECT_TRUE(file.nodes[6].tracks.count(chunkRollTrack));
}

TEST(ProjectWriter, KeysCarryTheSetSplineParametersInOrder) {
  CBytes bytes = encodeProject(smallProject());
  projectfile::SProjectFile file = projectfile::decode(bytes);
  const projectfile::STrack& position = file.nodes[2].tracks.at(chunkPositionTrack);
  EXPECT_EQ(position.flags, 3);
  ASSERT_EQ(position.keys.size(), 2u);
  EXPECT_EQ(position.keys[0].splineFlags, 0);
  EXPECT_EQ(position.keys[1].frame, 50);
  // One bit per spline value that is set: the first and fifth give 1 + 16 = 0x11. The first key
  // sets none and has flags 0.
  EXPECT_EQ(position.keys[1].splineFlags, 0x11);
  EXPECT_EQ(position.keys[1].spline[0], 0.5f);
  EXPECT_EQ(position.keys[1].spline[4], 0.25f);
  // Key positions exchange y and z just as vertices do: (1, 2, 3) is stored as 1, 3, 2.
  EXPECT_EQ(position.keys[1].value, (std::vector<float>{1, 3, 2}));

  // Header of 14 bytes, then frame and one unused word per key: the first hides, the next shows.
  projectfile::SChunk hide = findChunk(bytes, {chunkMain, chunkKeyframer});
  const projectfile::SChunk& meshNode =
      hide.children[4];  // after the header, the frames and two nodes
  auto it = std::find_if(meshNode.children.begin(), meshNode.children.end(),
                         [](const projectfile::SChunk& c) { return c.id == chunkHideTrack; });
  ASSERT_NE(it, meshNode.children.end());
  // 6 bytes of chunk header, 14 of track header and two keys of 4 + 2 bytes: 32 in all.
  EXPECT_EQ(it->end - it->start, 6u + 14u + 2u * 6u);
  const projectfile::STrack& toggles = file.nodes[2].tracks.at(chunkHideTrack);
  ASSERT_EQ(toggles.keys.size(), 2u);
  EXPECT_EQ(toggles.keys[0].frame, 10);
  EXPECT_EQ(toggles.keys[1].frame, 20);
}

// Orientations that need the short way round between keys: the quaternion of the third is the
// negated form of a turn close to the second.
TEST(ProjectWriter, RotationStepsMultiplyBackToTheOrientations) {
  SProject project = smallProject();
  // The second and third turns share an axis and lie 0.4 apart. With the third negated, a step
  // taken straight from the quaternions would be 2 pi - 0.4, about 5.88, so the writer has to pick
  // the sign that gives the short turn.
  const SQuat wanted[] = {axisAngle({0, 1, 0}, 0.3), axisAngle({1, 0, 1}, 2.5),
                          SQuat{-1, 0, 0, 0} * axisAngle({1, 0, 1}, 2.9),
                          axisAngle({0, 0, 1}, -1.0)};
  // The four orientations replace whatever rotation keys the node came with; a leftover one would
  // shift the indexes compared below.
  project.nodes[2].rotation.keys.clear();
  for (int i = 0; i < 4; ++i) project.nodes[2].rotation.keys.push_back({i * 20, wanted[i], {}});
  // Makes sure the changed project is still valid before it is encoded, so a failure further down
  // points at the rotation steps.
  ASSERT_EQ(checkProject(project), "");
  projectfile::SProjectFile file = projectfile::decode(encodeProject(project));
  const projectfile::STrack& track = file.nodes[2].tracks.at(chunkRotationTrack);
  ASSERT_EQ(track.keys.size(), 4u);
  // Keys hold an axis and an angle relative to the key before, so the orientations only appear
  // once the steps are multiplied up from the first key.
  std::vector<std::array<double, 4>> reached = projectfile::orientations(track);
  for (int i = 0; i < 4; ++i) {
    // The first value is the angle. Keeping it within 0 to pi means that no single step takes the
    // long way; the small margin allows for float rounding.
    EXPECT_GE(track.keys[i].value[0], 0.0f);
    EXPECT_LE(track.keys[i].value[0], std::numbers::pi_v<float> + 1e-6f);
    const SQuat& q = wanted[i];
    double along =
        q.w * reached[i][0] + q.x * reached[i][1] + q.y * reached[i][2] + q.z * reached[i][3];
    // A quaternion and its negative are the same orientation, so a dot product of -1 counts as a
    // match as well as 1.
    EXPECT_NEAR(std::abs(along), 1.0, 1e-6) << "key " << i;
    if (i > 0) {
      // A negative dot product between neighbours would mean they lie on opposite signs, and
      // blending between them would go the long way round.
      double previous = reached[i][0] * reached[i - 1][0] + reached[i][1] * reached[i - 1][1] +
                        reached[i][2] * reached[i - 1][2] + reached[i][3] * reached[i - 1][3];
      EXPECT_GE(previous, 0) << "key " << i << " turns the long way";
    }
  }
}

TEST(ProjectCheck, RefusesWhatWouldNotLoadAsMeant) {
  struct SCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work on
    // the project they are given.
    void (*spoil)(SProject&);
    // A fragment of the expected message, not the whole text, so wording around it may change.
    const char* message;
  };
  // Each row breaks one rule, often just past its limit: a file name of 13 characters where 12
  // fit, material 2 of a list that ends at 1, a hide key at frame 101 of 100, an outer range equal
  // to the inner 5. Indexes refer to the nodes, lights and faces of smallProject.
  const SCase cases[] = {
      {"no scale", [](SProject& p) { p.nodes[2].scale.keys.clear(); }, "no scale track"},
      {"no node", [](SProject& p) { p.nodes.erase(p.nodes.begin() + 2); }, "has no node"},
      {"late parent", [](SProject& p) { p.nodes[2].parent = 5; }, "parent"},
      {"light parent", [](SProject& p) { p.nodes[5].parent = 3; }, "not a dummy or mesh"},
      {"long map", [](SProject& p) { p.materials[1].textureMap = "thirteen.jpeg"; },
       "12 characters"},
      {"flat face",
       [](SProject& p) {
         // Halfway between corners (0, 0, 0) and (1, 2, 3), so the first face has three valid,
         // distinct corners but no area.
         p.meshes[0].positions[2] = {0.5, 1, 1.5};
       },
       "degenerate"},
      {"corner", [](SProject& p) { p.meshes[0].faces[0].corners[2] = 9; }, "corner out of range"},
      {"material", [](SProject& p) { p.meshes[0].faces[0].material = 2; }, "without a material"},
      {"one-key loop", [](SProject& p) { p.nodes[2].scale.loop = TrackLoop::repeat; },
       "loops over no time"},
      {"key order", [](SProject& p) { p.nodes[2].position.keys[1].frame = 0; }, "out of order"},
      {"tension", [](SProject& p) { p.nodes[2].position.keys[1].spline.tension = 1.5f; }, "-1..1"},
      {"ranges", [](SProject& p) { p.lights[0].outerRange = 5; }, "outer range"},
      {"unknown", [](SProject& p) { p.nodes[3].name = "Nobody"; }, "animates no object"},
      {"kind", [](SProject& p) { p.nodes[3].kind = NodeKind::spotLight; }, "animates no object"},
      {"hide late", [](SProject& p) { p.nodes[2].hideToggles.push_back(101); }, "hide keys"},
      {"camera track", [](SProject& p) { p.nodes[2].fov = constantTrack(40.0); }, "camera track"},
      {"no camera", [](SProject& p) { p.cameras.clear(); }, "no camera"},
      {"twice", [](SProject& p) { p.lights[1].name = "Lamp"; }, "twice"},
      {"segment", [](SProject& p) { p.segmentEnd = 0; }, "segment"},
  };
  // The unspoiled project must pass first; otherwise a case could match a complaint about the
  // fixture itself.
  ASSERT_EQ(checkProject(smallProject()), "");
  for (const SCase& c : cases) {
    // A new copy per case, so the damage of one row cannot carry over into the next.
    SProject project = smallProject();
    c.spoil(project);
    std::string problem = checkProject(project);
    // An accepted project gives an empty string, in which no fragment is found, so a missed
    // problem fails here too. The output names the case and quotes what was reported.
    EXPECT_NE(problem.find(c.message), std::string::npos) << c.what << ": \"" << problem << "\"";
  }
}

TEST(ProjectCheck, PassesTheShowsScenes) {
  // Builds each of the show's scenes and checks it without writing a file. EXPECT lets the loop go
  // on after a failure, so one run reports every scene that is refused.
  for (const SSceneFile& scene : sceneFiles())
    EXPECT_EQ(checkProject(scene.build()), "") << scene.file;
}

}  // namespace
