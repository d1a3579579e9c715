#include "engine/loader/meshbuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/scene/mesh.h"
#include "engine/scene/scene.h"
#include "projectkit.h"

using projectkit::ChunkWriter;
using projectkit::expectVector;
using projectkit::Loaded;
using projectkit::MeshData;

namespace {

std::vector<unsigned char> oneMesh(const MeshData& mesh) {
  return projectkit::project([&](ChunkWriter& w) { projectkit::writeMeshObject(w, "mesh", mesh); });
}

MeshData triangle() {
  MeshData mesh;
  mesh.vertices = {{1, 2, 3}, {4, 2, 3}, {1, 2, 6}};
  mesh.faces = {{0, 1, 2, 0}};
  return mesh;
}

}  // namespace

TEST(MeshBuilder, CubeWithOneSmoothingGroupPerSide) {
  MeshData cube = projectkit::cube();
  for (int f = 0; f < 12; ++f) cube.smoothing.push_back(1u << (f / 2));
  Loaded loaded(oneMesh(cube));
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertices.count, 8u);
  EXPECT_EQ(mesh->faces.count, 12u);
  EXPECT_EQ(mesh->nodes.count, 24u);
  EXPECT_EQ(mesh->normals.count, 6u);
  // Every corner of a side lies on the side's own normal.
  for (uint32_t f = 0; f < mesh->faces.count; ++f) {
    const dvkFace* face = mesh->faces.items[f];
    for (const dvkNode* corner : face->corners) EXPECT_EQ(corner->normal, face->faceNode.normal);
  }
}

TEST(MeshBuilder, CubeAllInGroupOneSmoothsEveryCorner) {
  MeshData cube = projectkit::cube();
  cube.smoothing.assign(12, 1);
  Loaded loaded(oneMesh(cube));
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->nodes.count, 8u);
  EXPECT_EQ(mesh->normals.count, 14u);
  // Each corner's normal is the sum of its three sides' normals: a cube diagonal.
  double third = 1 / std::sqrt(3.0);
  for (uint32_t f = 0; f < mesh->faces.count; ++f) {
    const dvkFace* face = mesh->faces.items[f];
    for (int k = 0; k < 3; ++k) {
      const mthVector& n = face->corners[k]->normal->normal;
      const mthVector& p = face->vertices[k]->position;
      expectVector(n, (p.x - 0.5) * 2 * third, (p.y - 0.5) * 2 * third, (p.z - 0.5) * 2 * third);
    }
  }
}

TEST(MeshBuilder, FlatFacesInOnePlaneShareTheirNormalButNotTheirNodes) {
  MeshData quad;
  quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.faces = {{0, 1, 2, 0}, {0, 2, 3, 0}};
  Loaded loaded(oneMesh(quad));
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->nodes.count, 6u);
  EXPECT_EQ(mesh->normals.count, 1u);
}

TEST(MeshBuilder, PositionsAreStoredXzyAndMappingVIsNegated) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    w.open(0x4000).name("mesh").open(0x4100);
    w.open(0x4110).word(3).reals({1, 2, 3, 4, 2, 3, 1, 2, 6}).close();
    w.open(0x4140).word(3).reals({0.25f, 0.75f, 0, 0, 1, 1}).close();
    w.open(0x4120).word(1).word(0).word(1).word(2).word(0).close();
    w.close().close();
  });
  Loaded loaded(bytes);
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->vertices.count, 3u);
  expectVector(mesh->vertices.items[0]->position, 1, 3, 2);
  EXPECT_FLOAT_EQ(mesh->vertices.items[0]->u, 0.25f);
  EXPECT_FLOAT_EQ(mesh->vertices.items[0]->v, -0.75f);
  // The file's face normal is along its y axis: the engine's z.
  const mthVector& n = mesh->faces.items[0]->faceNode.normal->normal;
  EXPECT_NEAR(std::fabs(n.z), 1, 1e-6);
  EXPECT_EQ(mesh->bounds.radius > 0, true);
}

TEST(MeshBuilder, MatrixMovesTheVerticesIntoTheObjectFrame) {
  struct Case {
    const char* what;
    std::vector<float> matrix;   // rows X, Y, Z, then the origin (file order)
    std::array<float, 3> first;  // the stored first vertex; the file's is (1, 2, 3)
  };
  const std::vector<Case> cases = {
      {"unit axes, origin (10, 0, 0)", {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0}, {-9, 3, 2}},
      {"a zero-length axis only subtracts the origin",
       {1, 0, 0, 0, 0, 0, 0, 0, 1, 10, 0, 0},
       {-9, 3, 2}},
      // The file's X axis along its y: a point's new x is its old y.
      {"axes turned about the file's z", {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}, {2, 3, -1}},
      {"scaled axes are made unit", {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, {1, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes = projectkit::project([&](ChunkWriter& w) {
      w.open(0x4000).name("mesh").open(0x4100);
      w.open(0x4110).word(3).reals({1, 2, 3, 4, 2, 3, 1, 2, 6}).close();
      w.open(0x4160);
      for (float v : c.matrix) w.real(v);
      w.close();
      w.open(0x4120).word(1).word(0).word(1).word(2).word(0).close();
      w.close().close();
    });
    Loaded loaded(bytes);
    auto* mesh = loaded.find<dvkMesh>("mesh");
    ASSERT_NE(mesh, nullptr);
    expectVector(mesh->vertices.items[0]->position, c.first[0], c.first[1], c.first[2]);
  }
}

TEST(MeshBuilder, FaceFlagsGiveTheWrapBits) {
  MeshData mesh = triangle();
  mesh.vertices.push_back({9, 9, 9});
  mesh.faces = {{0, 1, 2, 0x0808}, {0, 1, 2, 0x0010}, {0, 2, 3, 0x0008}};
  Loaded loaded(oneMesh(mesh));
  auto* built = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->faces.items[0]->mapFlags, dvkFace::wrapU | dvkFace::wrapV);
  EXPECT_EQ(built->faces.items[1]->mapFlags, 0);
  EXPECT_EQ(built->faces.items[2]->mapFlags, dvkFace::wrapU);
}

TEST(MeshBuilder, TheHundredAndFirstFaceOfAVertexIsLeftOutOfItsSmoothing) {
  // A fan of 100 flat faces round vertex 0, then a steep one that shares vertex 0.
  MeshData fan;
  fan.vertices.push_back({0, 0, 0});
  for (int i = 0; i <= 100; ++i) {
    double a = i * 0.06;
    fan.vertices.push_back({float(std::cos(a)), float(std::sin(a)), 0});
  }
  for (unsigned i = 0; i < 100; ++i) fan.faces.push_back({0, i + 1, i + 2, 0});
  fan.vertices.push_back({0, 0, 5});
  fan.faces.push_back({0, 1, 102, 0});
  fan.smoothing.assign(101, 1);

  testing::internal::CaptureStdout();
  Loaded loaded(oneMesh(fan));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "tooo many faces per vertex\n");
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->faces.count, 101u);
  // Its corner at vertex 0 joins the fan's node there, on the fan's normal.
  const dvkFace* steep = mesh->faces.items[100];
  EXPECT_EQ(steep->corners[0], mesh->faces.items[0]->corners[0]);
  // The fan lies in the file's xy plane: its normal is along the engine's y.
  const mthVector& fanNormal = mesh->faces.items[0]->faceNode.normal->normal;
  EXPECT_NEAR(std::fabs(fanNormal.y), 1, 1e-6);
  expectVector(steep->corners[0]->normal->normal, 0, fanNormal.y, 0);
}

TEST(MeshBuilder, FacesWithAVertexPastTheListAreDropped) {
  MeshData mesh = triangle();
  mesh.faces = {{0, 1, 3, 0}, {0, 1, 2, 0}, {65535, 0, 1, 0}};
  mesh.smoothing = {1, 1, 1};
  Loaded loaded(oneMesh(mesh));
  auto* built = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(built->faces.count, 1u);
  EXPECT_EQ(built->faces.items[0]->vertices[2], built->vertices.items[2]);
  EXPECT_EQ(built->nodes.count, 3u);
  EXPECT_EQ(built->normals.count, 1u);
}

// The material's two-sided flag makes its faces two-sided, so their backs are drawn mirrored.
TEST(MeshBuilder, FacesOfATwoSidedMaterialAreTwoSided) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    w.open(0xAFFF).open(0xA000).name("both").close().open(0xA081).close().close();
    w.open(0xAFFF).open(0xA000).name("front").close().close();
    w.open(0x4000).name("mesh").open(0x4100);
    w.open(0x4110).word(3).reals({1, 2, 3, 4, 2, 3, 1, 2, 6}).close();
    w.open(0x4120).word(2).word(0).word(1).word(2).word(0x0008).word(0).word(2).word(1).word(0);
    w.open(0x4130).name("both").word(1).word(0).close();
    w.open(0x4130).name("front").word(1).word(1).close();
    w.close().close().close();
  });
  Loaded loaded(bytes);
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->faces.count, 2u);
  EXPECT_EQ(mesh->faces.items[0]->mapFlags, dvkFace::wrapU | dvkFace::twoSided);
  EXPECT_EQ(mesh->faces.items[1]->mapFlags, 0);
}

TEST(MeshBuilder, FaceMaterialsAndSmoothingsIgnoreFacesTheListDoesNotHave) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    w.open(0xAFFF).open(0xA000).name("red").close().close();
    w.open(0x4000).name("mesh").open(0x4100);
    w.open(0x4110).word(3).reals({1, 2, 3, 4, 2, 3, 1, 2, 6}).close();
    w.open(0x4120).word(2).word(0).word(1).word(2).word(0).word(0).word(2).word(1).word(0);
    w.open(0x4130).name("red").word(3).word(1).word(2).word(40000).close();
    w.open(0x4130).name("no such material").word(1).word(0).close();
    w.open(0x4150).dword(1).dword(2).dword(4).dword(8).close();
    w.close().close().close();
  });
  Loaded loaded(bytes);
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->faces.count, 2u);
  EXPECT_EQ(mesh->faces.items[0]->material, loaded.scene.materials.defaultMaterial);
  EXPECT_STREQ(mesh->faces.items[1]->material->name, "red");
  EXPECT_EQ(mesh->nodes.count, 6u);
}

// Mesh chunks act only on the mesh of the tri-mesh they are in, and only in 3D Studio's order.
TEST(MeshBuilder, StrayMeshChunksTouchNothing) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    // A face list without a vertex list, and a matrix in a light block.
    w.open(0x4000).name("lonely").open(0x4100);
    w.open(0x4120).word(1).word(0).word(1).word(2).word(0).close().close().close();
    w.open(0x4000).name("lamp").open(0x4600).reals({0, 0, 0});
    w.open(0x4160).reals({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5}).close().close().close();
    // After the face list: mappings, matrix, another face list, smoothings, face material.
    w.open(0x4000).name("mesh").open(0x4100);
    w.open(0x4110).word(3).reals({1, 2, 3, 4, 2, 3, 1, 2, 6}).close();
    w.open(0x4120).word(1).word(0).word(1).word(2).word(0);
    // Inside the face list: a vertex list, a face list and a tri-mesh of their own.
    w.open(0x4110).word(1).reals({7, 7, 7}).close();
    w.open(0x4120).word(1).word(0).word(0).word(0).word(0).close();
    w.open(0x4100).close();
    w.close();
    w.open(0x4140).word(3).reals({1, 1, 1, 1, 1, 1}).close();
    w.open(0x4160).reals({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5}).close();
    w.open(0x4120).word(1).word(0).word(1).word(2).word(0).close();
    w.open(0x4150).dword(1).close();
    w.open(0x4130).name("x").word(1).word(0).close();
    w.close().close();
    // A mesh chunk outside any tri-mesh.
    w.open(0x4110).word(1).reals({1, 1, 1}).close();
  });
  Loaded loaded(bytes);
  EXPECT_EQ(loaded.scene.meshes.count, 1u);
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertices.count, 3u);
  EXPECT_EQ(mesh->faces.count, 1u);
  expectVector(mesh->vertices.items[0]->position, 1, 3, 2);
  EXPECT_FLOAT_EQ(mesh->vertices.items[0]->u, 0);
  EXPECT_EQ(meshWork.vertexCount, 0);
  EXPECT_EQ(meshWork.faceCount, 0);
  EXPECT_TRUE(meshWork.vertices.empty());
}

TEST(MeshBuilder, CountsBeyondTheChunkAreCutToIt) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    w.open(0x4000).name("mesh").open(0x4100);
    w.open(0x4110).word(60000).reals({1, 2, 3, 4, 2, 3, 1, 2, 6}).close();
    w.open(0x4140).word(60000).reals({0.5f, 0.5f}).close();
    w.open(0x4120).word(60000).word(0).word(1).word(2).word(0).close();
    w.close().close();
  });
  Loaded loaded(bytes);
  auto* mesh = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertices.count, 3u);
  EXPECT_EQ(mesh->faces.count, 1u);
  EXPECT_FLOAT_EQ(mesh->vertices.items[0]->v, -0.5f);
}

TEST(MeshBuilder, FaceListCutShortLeavesTheMeshEmpty) {
  std::vector<unsigned char> bytes = projectkit::project([](ChunkWriter& w) {
    w.open(0x4000).name("mesh").open(0x4100);
    w.open(0x4110).word(3).reals({1, 2, 3, 4, 2, 3, 1, 2, 6}).close();
    w.open(0x4120).word(2).word(0).word(1).word(2).word(0).word(0).word(1).word(2).word(0).close();
    w.close().close();
  });
  // The stream claims the whole file, but its data ends inside the second face.
  projectkit::ShortStream stream(bytes, static_cast<int>(bytes.size()) - 4);
  dvkScene scene("test", nullptr);
  loadProject(&scene, &stream, false);
  auto* mesh = dynamic_cast<dvkMesh*>(scene.getObject("mesh"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->faces.count, 0u);
  EXPECT_EQ(mesh->vertices.count, 0u);
  EXPECT_EQ(meshWork.mesh, nullptr);
}

// The octant sharing against the plain rule: every slot compared with the kept slots of its
// octant before it, in order. Flat faces whose normals scatter round directions that lie on
// the boundaries of the builder's direction grid, by about the equality threshold.
TEST(MeshBuilder, NormalSharingMatchesTheOneByOneComparison) {
  std::mt19937 random(7);
  std::normal_distribution<double> jitter(0, 2e-6);
  const double bases[][3] = {{0.6, 0.8, 0}, {0, 0, 1}, {-0.28, 0.96, 0}, {0.0001, 0.0002, -1}};
  MeshData mesh;
  std::vector<mthVector> normals;  // the builder's face normals, engine order
  for (int f = 0; f < 400; ++f) {
    const double* base = bases[f % 4];
    double n[3] = {base[0] + jitter(random), base[1] + jitter(random), base[2] + jitter(random)};
    // Two directions across n, then a triangle in that plane (engine order).
    double helper[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0};
    double e1[3] = {n[1] * helper[2] - n[2] * helper[1], n[2] * helper[0] - n[0] * helper[2],
                    n[0] * helper[1] - n[1] * helper[0]};
    double e2[3] = {n[1] * e1[2] - n[2] * e1[1], n[2] * e1[0] - n[0] * e1[2],
                    n[0] * e1[1] - n[1] * e1[0]};
    float p[3][3];
    for (int i = 0; i < 3; ++i) {
      p[0][i] = static_cast<float>(f * 0.01);
      p[1][i] = static_cast<float>(p[0][i] + e1[i]);
      p[2][i] = static_cast<float>(p[0][i] + e2[i]);
    }
    unsigned first = static_cast<unsigned>(mesh.vertices.size());
    for (const float* q : p) mesh.vertices.push_back({q[0], q[2], q[1]});  // file order
    mesh.faces.push_back({first, first + 1, first + 2, 0});
    double cb[3], ba[3];
    for (int i = 0; i < 3; ++i) {
      cb[i] = double(p[2][i]) - p[1][i];
      ba[i] = double(p[1][i]) - p[0][i];
    }
    double c[3] = {cb[1] * ba[2] - cb[2] * ba[1], cb[2] * ba[0] - cb[0] * ba[2],
                   cb[0] * ba[1] - cb[1] * ba[0]};
    double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    normals.push_back(mthVector(c[0] / length, c[1] / length, c[2] / length));
  }

  // Every slot of a flat face holds its face normal.
  auto octant = [](const mthVector& v) { return (v.x > 0) | (v.y > 0) << 1 | (v.z > 0) << 2; };
  std::vector<mthVector> kept;
  std::vector<int> faceNormal;
  for (const mthVector& a : normals) {
    for (int slot = 0; slot < 4; ++slot) {
      int index = -1;
      for (size_t k = 0; k < kept.size() && index < 0; ++k) {
        const mthVector& b = kept[k];
        double d = mthVector::dot(a, b);
        if (octant(a) == octant(b) && d > 0 &&
            d * d > 0.99999999999 * mthVector::dot(a, a) * mthVector::dot(b, b))
          index = static_cast<int>(k);
      }
      if (index < 0) {
        index = static_cast<int>(kept.size());
        kept.push_back(a);
      }
      if (slot == 3) faceNormal.push_back(index);
    }
  }

  Loaded loaded(oneMesh(mesh));
  auto* built = loaded.find<dvkMesh>("mesh");
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(built->normals.count, kept.size());
  EXPECT_GT(kept.size(), 8u);    // the jitter makes some directions differ...
  EXPECT_LT(kept.size(), 390u);  // ...and leaves others equal
  for (uint32_t f = 0; f < built->faces.count; ++f)
    EXPECT_EQ(built->faces.items[f]->faceNode.normal, built->normals.items[faceNormal[f]]) << f;
}
