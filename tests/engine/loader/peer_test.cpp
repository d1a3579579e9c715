// The loader against another reader of the format: files written by assimp's exporter, and
// files written here and read by assimp, give the same mesh, face and key counts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "assimpkit.h"
#include "engine/keyframe/track.h"
#include "engine/scene/camera.h"
#include "projectkit.h"
#include "support/tempdir.h"

namespace {

// Three objects, one material each: a cube of quads, a triangle and a 4 x 4 grid.
std::string objModel() {
  // OBJ numbers vertices from 1 and keeps counting across objects, so every face below uses
  // file-wide indices: the cube takes 1 to 8, the triangle 9 to 11, the grid 12 to 36. Adding or
  // dropping a vertex shifts all the faces after it.
  std::string obj = "o Cube\n";
  // The bits of i give the corner: i = 3 is (1, 1, 0) and becomes vertex 4.
  for (int i = 0; i < 8; ++i)
    obj += "v " + std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " +
           std::to_string((i >> 2) & 1) + "\n";
  obj += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  obj += "o Tri\nv 3 0 0\nv 4 0 0\nv 3 1 0\nf 9 10 11\n";
  obj += "o Grid\n";
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 5\n";
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // 12 is the grid's first vertex and 5 its row length. The last cell, x = 3 and y = 3, gives
      // a = 30 and the face 30 31 36 35, ending on the last vertex.
      int a = 12 + y * 5 + x;
      obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 6) +
             " " + std::to_string(a + 5) + "\n";
    }
  return obj;
}

}  // namespace

TEST(PeerFiles, WrittenByAssimpLoadWithItsMeshAndFaceCounts) {
  if (!assimpkit::installed()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  TempDir dir;
  std::ofstream(dir.file("model.obj")) << objModel();
  assimpkit::run("assimp export '" + dir.file("model.obj") + "' '" + dir.file("model.3ds") + "'");
  std::vector<unsigned char> bytes = dir.read("model.3ds");
  ASSERT_FALSE(bytes.empty()) << "assimp wrote no file";

  projectkit::Loaded loaded(bytes);
  std::map<std::string, int> peer = assimpkit::info(dir.file("model.3ds"));
  // Indexing a std::map with a missing key inserts 0, so a report without this entry has to stop
  // the test here instead of being compared as a count of zero.
  ASSERT_TRUE(peer.count("Meshes"));
  EXPECT_EQ(assimpkit::meshesByMaterial(loaded.scene), peer["Meshes"]);
  EXPECT_EQ(assimpkit::totalFaces(loaded.scene), peer["Faces"]);
  // The fixed sum catches faces lost by both readers alike: six cube quads make 12 triangles, the
  // triangle 1, the sixteen grid quads 32, together 45.
  EXPECT_EQ(assimpkit::totalFaces(loaded.scene), 12 + 1 + 32);
}

TEST(PeerFiles, WrittenHereReadByAssimpWithTheSameCounts) {
  if (!assimpkit::installed()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  TempDir dir;
  projectkit::ChunkWriter project = projectkit::richProject();
  std::string file = dir.write("rich.3ds", project.bytes);
  projectkit::Loaded loaded(project.bytes, projectkit::tinyTexture);

  std::map<std::string, int> peer = assimpkit::info(file);
  ASSERT_TRUE(peer.count("Faces")) << "assimp could not read the file";
  EXPECT_EQ(assimpkit::meshesByMaterial(loaded.scene), peer["Meshes"]);
  EXPECT_EQ(assimpkit::totalFaces(loaded.scene), peer["Faces"]);
  EXPECT_EQ(static_cast<int>(loaded.scene.cameras.count), peer["Cameras"]);
  EXPECT_EQ(static_cast<int>(loaded.scene.lights.count), peer["Lights"]);

  // assimp lists the nodes whose tracks hold more than one key.
  std::map<std::string, assimpkit::NodeKeys> keys =
      assimpkit::animationKeys(file, dir.file("rich.xml"));
  // Both names must be present before the lookups below, which would otherwise create empty
  // entries and report wrong key counts instead of a missing node.
  ASSERT_TRUE(keys.count("$$$DUMMY") && keys.count("cam"));
  EXPECT_EQ(assimpkit::compareKeys(loaded.scene, keys), 2);
  // Fixed key counts, so that agreement between the two readers is not the only evidence.
  EXPECT_EQ(keys["$$$DUMMY"].position, 3);
  EXPECT_EQ(keys["$$$DUMMY"].rotation, 2);
}
