#include "engine/scene/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/keyframe/key.h"
#include "engine/material/colorrec.h"
#include "meshkit.h"

namespace {

using meshkit::addTriangle;

bool inPipeline(dvkPipeline& pipeline, const dvkFace* face) {
  pipeline.rewind();
  while (const dvkFace* member = pipeline.next())
    if (member == face) return true;
  return false;
}

TEST(ColorRec, BytesLieBlueZeroRedGreen) {
  dvkColorRec grey(200);
  unsigned char bytes[4];
  std::memcpy(bytes, &grey, 4);
  EXPECT_EQ(bytes[0], 200);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 200);
  EXPECT_EQ(bytes[3], 200);
  dvkColorRec colour(1, 2, 3);
  std::memcpy(bytes, &colour, 4);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[3], 2);
}

TEST(ElementLists, OutcodesAllowATenThousandthBehindAPlane) {
  dvkFrustum frustum(60, 0.75);
  frustum.planeCount = 2;
  frustum.planes[0].set(mthVector(1, 0, 0), mthVector(0, 0, 0));   // x >= 0
  frustum.planes[1].set(mthVector(0, -1, 0), mthVector(0, 0, 0));  // y <= 0
  struct Case {
    mthVector position;
    int outcode;
  };
  const Case cases[] = {
      {{0, 0, 5}, 0},        {{-0.00009f, 0, 5}, 0}, {{-0.00011f, 0, 5}, 1},
      {{0, 0.00011f, 5}, 2}, {{-1, 1, 5}, 3},        {{1, -1, 5}, 0},
  };
  dvkVertexList vertices;
  for (const Case& c : cases) vertices.add(new dvkVertex(c.position));
  vertices.classify(frustum);
  for (uint32_t i = 0; i < vertices.count; ++i)
    EXPECT_EQ(vertices.items[i]->outcode, cases[i].outcode) << i;

  dvkFrustum view(60, 0.75);
  dvkVertexList near;
  for (float z : {0.1f, 0.1f - 0.00005f, 0.1f - 0.0002f})
    near.add(new dvkVertex(mthVector(0, 0, z)));
  near.classify(view);
  EXPECT_EQ(near.items[0]->outcode, 0);
  EXPECT_EQ(near.items[1]->outcode, 0);
  EXPECT_EQ(near.items[2]->outcode, 16);
}

TEST(ElementLists, OnlyAPlaneCommonToAllThreeVerticesCullsAFace) {
  struct Case {
    int codes[3];
    bool culled;
  };
  const Case cases[] = {
      {{1, 1, 3}, true}, {{1, 2, 4}, false}, {{0, 0, 0}, false}, {{5, 6, 12}, true}};
  dvkVertex vertices[3];
  dvkNormal normal;
  dvkNode node(&normal);
  dvkFaceList faces;
  auto* face = new dvkFace(&vertices[0], &vertices[1], &vertices[2], &node, &node, &node, &normal);
  faces.add(face);
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) vertices[i].outcode = c.codes[i];
    faces.cullOutside();
    EXPECT_EQ((face->flags & dvkFace::culled) != 0, c.culled)
        << c.codes[0] << c.codes[1] << c.codes[2];
  }
}

TEST(ElementLists, ASharedNormalIsTransformedOncePerFrame) {
  dvkVertex v[3];
  dvkNormal shared, lone;
  shared.normal = mthVector(1, 0, 0);
  lone.normal = mthVector(0, 1, 0);
  dvkNode a(&shared), b(&shared);
  dvkFaceList faces;
  dvkFace* first = new dvkFace(&v[0], &v[1], &v[2], &a, &a, &a, &shared);
  dvkFace* culled = new dvkFace(&v[0], &v[1], &v[2], &b, &b, &b, &lone);
  faces.add(first);
  faces.add(culled);
  culled->flags = dvkFace::culled;

  mthMatrix quarterTurn;  // x -> y
  quarterTurn.set12(0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0);
  faces.transformNormals(quarterTurn);
  EXPECT_FLOAT_EQ(shared.eye.y, 1);
  EXPECT_EQ(lone.transformed, 0);  // a culled face's own normal is left alone

  // A second pass in the same frame finds the flag set and keeps the first result.
  mthMatrix identity;
  identity.setIdentity();
  faces.transformNormals(identity);
  EXPECT_FLOAT_EQ(shared.eye.y, 1);

  // The next frame's clearing pass lets it be transformed again.
  faces.clearFrame();
  faces.transformNormals(identity);
  EXPECT_FLOAT_EQ(shared.eye.x, 1);
  EXPECT_EQ(culled->flags, 0);
}

class MeshFrame : public testing::Test {
 protected:
  MeshFrame()
      : camera(meshkit::makeCamera({0, 0, 0}, {0, 0, 1})),
        mesh(meshkit::makeMesh()),
        lights(camera.get()),
        flat("flat", 1, 0, 0),
        gouraud("gouraud", 2, 0, 0),
        reflective("reflective", 0, 3, 0) {
    flat.shadingData.strength = 1;
    flat.shadingData.exponent = 11;
    gouraud.shadingData.strength = 1;
    gouraud.shadingData.exponent = 11;
  }

  bool frame() { return meshkit::runFrame(mesh.get(), camera.get(), &lights.inView); }

  std::unique_ptr<dvkCamera> camera;
  std::unique_ptr<dvkMesh> mesh;
  meshkit::Lights lights;
  dvkMaterial flat, gouraud, reflective;
};

TEST_F(MeshFrame, BackFacesAreDroppedAndTwoSidedOnesKeptMirrored) {
  dvkFace* front = addTriangle(mesh.get(), {0, 0, 10}, {1, 0, 10}, {0, 1, 10}, &flat);
  dvkFace* back = addTriangle(mesh.get(), {0, 0, 10}, {0, 1, 10}, {1, 0, 10}, &flat);
  dvkFace* twoSided = addTriangle(mesh.get(), {0, 0, 11}, {0, 1, 11}, {1, 0, 11}, &flat);
  twoSided->mapFlags |= dvkFace::twoSided;
  // Its plane x = 0 passes through the eye: seen edge-on, dropped even when two-sided.
  dvkFace* edgeOn = addTriangle(mesh.get(), {0, 0, 10}, {0, 0, 20}, {0, 1, 10}, &flat);
  edgeOn->mapFlags |= dvkFace::twoSided;
  mesh->bounds.fit(&mesh->vertices);
  ASSERT_TRUE(frame());

  EXPECT_TRUE(inPipeline(mesh->pipeline, front));
  EXPECT_FALSE(inPipeline(mesh->pipeline, back));
  EXPECT_TRUE(inPipeline(mesh->pipeline, twoSided));
  EXPECT_FALSE(inPipeline(mesh->pipeline, edgeOn));
  EXPECT_EQ(front->flags & dvkFace::mirrored, 0);
  EXPECT_EQ(twoSided->flags & dvkFace::mirrored, dvkFace::mirrored);
  EXPECT_EQ(mesh->pipeline.count, 2);
  // Sorted: the farther two-sided face first.
  mesh->pipeline.rewind();
  EXPECT_EQ(mesh->pipeline.next(), twoSided);
  EXPECT_FLOAT_EQ(twoSided->depth, 11);

  EXPECT_NEAR(front->vertices[1]->screenX, 159.5 + 27.7128, 1e-3);
  EXPECT_NEAR(front->vertices[1]->screenY, 119.5, 1e-4);
  EXPECT_NEAR(front->vertices[2]->screenY, 119.5 - 27.7128, 1e-3);
}

TEST_F(MeshFrame, AMirroredFaceIsLitOnItsVisibleSide) {
  // Back toward the eye, two-sided; the light at the eye reaches its shown side only.
  dvkFace* face = addTriangle(mesh.get(), {-1, -1, 10}, {-1, 2, 10}, {2, -1, 10}, &flat);
  face->mapFlags |= dvkFace::twoSided;
  mesh->bounds.fit(&mesh->vertices);
  lights.omni({0, 0, 0});
  ASSERT_TRUE(frame());
  EXPECT_NEAR(face->faceNode.diffuse[0], 100, 1e-9);
}

TEST_F(MeshFrame, OneCornerUnderOneOmniLight) {
  // Corner 0 at (0, 0, 10) on the view axis, its normal toward the eye.
  dvkFace* face = addTriangle(mesh.get(), {0, 0, 10}, {2, 0, 10}, {0, 2, 10}, &gouraud);
  mesh->bounds.fit(&mesh->vertices);
  const dvkNode* corner = face->corners[0];

  struct Case {
    const char* what;
    mthVector light;
    double multiplier;
    bool ranged;
    double inner, outer;
    double diffuse, specular;  // red channel; the light's red is 100
  };
  const Case cases[] = {
      // The eye on the mirror direction: s = 1 exactly, no power taken.
      {"at the eye", {0, 0, 0}, 1, false, 0, 0, 100, 100},
      {"multiplied", {0, 0, 0}, 2, false, 0, 0, 200, 200},
      {"behind the face", {0, 0, 20}, 1, false, 0, 0, 0, 0},
      {"within the inner range", {0, 0, 0}, 1, true, 10, 20, 100, 100},
      {"half way out", {0, 0, 0}, 1, true, 5, 15, 50, 50},
      // At exactly the outer range the light is not skipped but fades to nothing.
      {"at the outer range", {0, 0, 0}, 1, true, 0, 10, 0, 0},
      {"beyond the outer range", {0, 0, 0}, 1, true, 0, 9.9, 0, 0},
      // Equal ranges: full strength up to the outer range, none beyond.
      {"hard cut-off edge", {0, 0, 0}, 1, true, 10, 10, 100, 100},
      {"hard cut-off beyond", {0, 0, 0}, 1, true, 9.9, 9.9, 0, 0},
  };
  for (const Case& c : cases) {
    meshkit::Lights one(camera.get());
    one.omni(c.light, c.multiplier, c.ranged, c.inner, c.outer);
    ASSERT_TRUE(meshkit::runFrame(mesh.get(), camera.get(), &one.inView)) << c.what;
    EXPECT_NEAR(corner->diffuse[0], c.diffuse, 1e-9) << c.what;
    EXPECT_NEAR(corner->specular[0], c.specular, 1e-9) << c.what;
    EXPECT_NEAR(corner->diffuse[2], c.diffuse * 2, 1e-9) << c.what;
  }
}

TEST_F(MeshFrame, AFlatFaceIsLitOnceAtItsCentroid) {
  dvkFace* face = addTriangle(mesh.get(), {-1, -1, 10}, {2, -1, 10}, {-1, 2, 10}, &flat);
  mesh->bounds.fit(&mesh->vertices);
  lights.omni({0, 0, 0});
  lights.omni({0, 0, 0}, 0.5);
  ASSERT_TRUE(frame());
  EXPECT_NEAR(face->faceNode.diffuse[0], 150, 1e-4);
  EXPECT_NEAR(face->faceNode.specular[0], 150, 1e-4);
  for (const dvkNode* corner : face->corners) EXPECT_EQ(corner->diffuse[0], 0);
}

TEST_F(MeshFrame, TheNextFrameStartsFromClearState) {
  addTriangle(mesh.get(), {-1, -1, 10}, {2, -1, 10}, {-1, 2, 10}, &gouraud);
  addTriangle(mesh.get(), {-1, -1, 12}, {2, -1, 12}, {-1, 2, 12}, &flat);
  mesh->bounds.fit(&mesh->vertices);
  lights.omni({0, 0, 0});
  ASSERT_TRUE(frame());
  ASSERT_EQ(mesh->pipeline.count, 2);
  mesh->resetFrame();
  EXPECT_EQ(mesh->pipeline.count, 0);
  for (uint32_t i = 0; i < mesh->normals.count; ++i)
    EXPECT_EQ(mesh->normals.items[i]->transformed, 0) << "normal " << i;
  for (uint32_t i = 0; i < mesh->nodes.count; ++i) {
    const dvkNode* node = mesh->nodes.items[i];
    EXPECT_EQ(node->litFlags, 0) << "node " << i;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(node->diffuse[c] + node->specular[c], 0) << "node " << i;
  }
  for (uint32_t i = 0; i < mesh->faces.count; ++i) {
    const dvkFace* face = mesh->faces.items[i];
    EXPECT_EQ(face->flags, 0);
    EXPECT_EQ(face->depth, 0);
    EXPECT_EQ(face->faceNode.diffuse[0], 0);
  }
  for (uint32_t i = 0; i < mesh->vertices.count; ++i)
    EXPECT_EQ(mesh->vertices.items[i]->frameFlags, 0);
  // A pass leaves the list's cursor at its end, as a walk with it would.
  EXPECT_EQ(mesh->nodes.next(), nullptr);
  EXPECT_EQ(mesh->faces.next(), nullptr);
}

TEST_F(MeshFrame, SpecularFollowsTheExponentAndVanishesWithoutStrength) {
  dvkFace* face = addTriangle(mesh.get(), {-1, -1, 10}, {2, -1, 10}, {-1, 2, 10}, &flat);
  mesh->bounds.fit(&mesh->vertices);
  // Off the mirror direction: L at 45 degrees, R points away from the eye's direction.
  lights.omni({10, 0, 0});
  ASSERT_TRUE(frame());
  double distance = std::sqrt(200.0);
  double cosine = 0.5 + 0.5 * (10 / distance);  // R = (-10, 0, -10), V = (0, 0, -1)
  EXPECT_NEAR(face->faceNode.specular[0], 100 * std::pow(cosine, 11), 1e-4);
  EXPECT_NEAR(face->faceNode.diffuse[0], 100 * 10 / distance, 1e-4);

  flat.shadingData.strength = 0;
  flat.shadingData.exponent = 0.5;
  ASSERT_TRUE(frame());
  EXPECT_EQ(face->faceNode.specular[0], 0);
  EXPECT_NEAR(face->faceNode.diffuse[0], 100 * 10 / distance, 1e-4);
}

TEST_F(MeshFrame, GouraudCornersAreLitOnceAndACornerFacingAwaySeesNoHighlight) {
  dvkNormal* faceNormal = meshkit::addNormal(mesh.get(), {0, 0, -1});
  // A smoothed corner normal that points away from the eye, as at a silhouette.
  dvkNormal* away = meshkit::addNormal(mesh.get(), {0, 0, 1});
  dvkNormal* toward = meshkit::addNormal(mesh.get(), {0, 0, -1});
  dvkVertex* a = meshkit::addVertex(mesh.get(), {0, 0, 10});
  dvkVertex* b = meshkit::addVertex(mesh.get(), {1, 0, 10});
  dvkVertex* c = meshkit::addVertex(mesh.get(), {0, 1, 10});
  dvkVertex* d = meshkit::addVertex(mesh.get(), {1, 1, 10});
  dvkNode* shared = meshkit::addNode(mesh.get(), away);
  dvkNode* nb = meshkit::addNode(mesh.get(), toward);
  dvkNode* nc = meshkit::addNode(mesh.get(), toward);
  dvkNode* nd = meshkit::addNode(mesh.get(), toward);
  meshkit::addFace(mesh.get(), a, b, c, shared, nb, nc, faceNormal, &gouraud);
  meshkit::addFace(mesh.get(), c, b, d, nc, nb, nd, faceNormal, &gouraud);
  meshkit::addFace(mesh.get(), a, b, d, shared, nb, nd, faceNormal, &gouraud);
  mesh->bounds.fit(&mesh->vertices);
  // Behind the mesh: only the corner whose normal faces away from the eye receives it, and
  // its mirrored light runs exactly away from the eye.
  lights.omni({0, 0, 20});
  for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
    ASSERT_TRUE(frame());
    EXPECT_NEAR(shared->diffuse[0], 100, 1e-9);  // once, though two faces share it
    EXPECT_EQ(shared->specular[0], 0);
    EXPECT_EQ(nb->diffuse[0], 0);
    EXPECT_EQ(shared->litFlags, dvkNode::lit);
  }
}

TEST_F(MeshFrame, ReflectionCoordinatesDoNotDependOnTheShadingMode) {
  dvkFace* face = addTriangle(mesh.get(), {0, 0, 10}, {10, 0, 10}, {0, 10, 10}, &reflective);
  mesh->bounds.fit(&mesh->vertices);
  for (dvkNode* corner : face->corners) corner->envU = corner->envV = -7;
  ASSERT_TRUE(frame());
  EXPECT_FLOAT_EQ(face->corners[0]->envU, 0.5f);
  EXPECT_FLOAT_EQ(face->corners[0]->envV, 0.5f);
  // Corner 1 at (10, 0, 10): E = (-1, 0, -1)/sqrt 2 mirrored about (0, 0, -1) is (1, 0, -1)/sqrt 2.
  EXPECT_NEAR(face->corners[1]->envU, 0.5 + 0.5 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(face->corners[1]->envV, 0.5, 1e-6);
  EXPECT_NEAR(face->corners[2]->envV, 0.5 + 0.5 / std::sqrt(2.0), 1e-6);
  EXPECT_EQ(face->corners[1]->diffuse[0], 0);  // shading 0: no light at all
}

TEST_F(MeshFrame, AMeshOutOfViewOrHiddenIsNeitherTransformedNorListed) {
  addTriangle(mesh.get(), {0, 0, -10}, {0, 1, -10}, {1, 0, -10}, &flat);
  mesh->bounds.fit(&mesh->vertices);
  EXPECT_FALSE(frame());
  EXPECT_EQ(mesh->frameFlags, dvkObject::frameHidden);
  EXPECT_EQ(mesh->vertices.items[0]->frameFlags, 0);

  std::unique_ptr<dvkMesh> hidden(meshkit::makeMesh("hidden"));
  addTriangle(hidden.get(), {0, 0, 10}, {1, 0, 10}, {0, 1, 10}, &flat);
  hidden->bounds.fit(&hidden->vertices);
  auto* hide = new kfrTrack(trkHide);
  hide->add(new kfrBoolKey(1, 0));
  hidden->addTrack(hide);
  hidden->prepareTracks();
  EXPECT_FALSE(meshkit::runFrame(hidden.get(), camera.get(), &lights.inView));
  EXPECT_EQ(hidden->frameFlags & dvkObject::frameTransformed, 0u);
  EXPECT_EQ(hidden->pipeline.count, 0);
  EXPECT_FLOAT_EQ(hidden->vertices.items[0]->eye.z, 0);
}

TEST_F(MeshFrame, TheCameraMatrixShiftsByThePivotThenPlacesTheMesh) {
  dvkFace* face = addTriangle(mesh.get(), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &flat);
  mesh->bounds.fit(&mesh->vertices);
  mesh->pivot = mthVector(0, 1, 0);
  mesh->localPosition = mthVector(0, 0, 10);
  mesh->scale = mthVector(2, 2, 2);
  ASSERT_TRUE(frame());
  const mthVector& eye = face->vertices[1]->eye;  // ((1, 0, 0) - pivot) x 2, moved by 10 in z
  EXPECT_FLOAT_EQ(eye.x, 2);
  EXPECT_FLOAT_EQ(eye.y, -2);
  EXPECT_FLOAT_EQ(eye.z, 10);
}

TEST_F(MeshFrame, FacesWhollyOutsideOnePlaneAreCulledBeforeTheirNormalsAreTransformed) {
  dvkFace* inside = addTriangle(mesh.get(), {0, 0, 10}, {1, 0, 10}, {0, 1, 10}, &flat);
  dvkFace* beyondLeft = addTriangle(mesh.get(), {-50, 0, 10}, {-40, 0, 10}, {-50, 1, 10}, &flat);
  mesh->bounds.fit(&mesh->vertices);
  ASSERT_TRUE(frame());
  EXPECT_EQ(beyondLeft->flags & dvkFace::culled, dvkFace::culled);
  EXPECT_EQ(beyondLeft->faceNode.normal->transformed, 0);
  EXPECT_EQ(inside->faceNode.normal->transformed, 1);
  EXPECT_EQ(mesh->pipeline.count, 1);
}

// The nearest any vertex of the mesh comes to lying inside every plane of the camera's own
// frustum, in camera space: positive when one vertex is inside all of them by that much.
double deepestInside(dvkMesh* mesh, const dvkCamera* camera) {
  double deepest = -std::numeric_limits<double>::infinity();
  for (uint32_t v = 0; v < mesh->vertices.count; ++v) {
    mthVector eye = mesh->cameraMatrix.transform(mesh->vertices.items[v]->position);
    double inside = std::numeric_limits<double>::infinity();
    for (int i = 0; i < camera->frustum.planeCount; ++i)
      inside = std::min(inside, camera->frustum.planes[i].signedDistance(eye));
    deepest = std::max(deepest, inside);
  }
  return deepest;
}

// A box of the given half extents about the origin, as twelve triangles.
void addBox(dvkMesh* mesh, const mthVector& half, dvkMaterial* material) {
  auto corner = [&](int i) {
    return mthVector(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
  };
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : sides) {
    addTriangle(mesh, corner(q[0]), corner(q[1]), corner(q[2]), material);
    addTriangle(mesh, corner(q[0]), corner(q[2]), corner(q[3]), material);
  }
}

// A turn by `degrees` about the unit axis (x, y, z).
mthQuaternion turn(double degrees, double x, double y, double z) {
  double half = degrees * std::numbers::pi / 360;
  return mthQuaternion(std::cos(half), x * std::sin(half), y * std::sin(half), z * std::sin(half));
}

// Scaled differently along its axes, a mesh with a vertex well inside the view stays in view,
// however it is turned.
TEST_F(MeshFrame, AMeshScaledUnevenlyStaysInView) {
  struct Case {
    const char* what;
    mthVector half;  // of the box, before scaling
    mthVector scale;
    mthQuaternion rotation;
    mthVector position;
  } cases[] = {
      {"a unit cube stretched along the view axis",
       {0.5f, 0.5f, 0.5f},
       {1, 1, 10},
       turn(0, 1, 0, 0),
       {0, 0, 20}},
      {"a unit cube stretched, tilted 30 degrees",
       {0.5f, 0.5f, 0.5f},
       {1, 1, 10},
       turn(30, 1, 0, 0),
       {0, 0, 20}},
      {"a unit cube stretched, turned 45 degrees",
       {0.5f, 0.5f, 0.5f},
       {1, 1, 10},
       turn(45, 0, 1, 0),
       {0, 0, 20}},
      {"a wheel near the top edge", {5, 0.1f, 5}, {0.1f, 1.5f, 0.1f}, turn(90, 1, 0, 0), {0, 3, 8}},
  };
  for (const Case& c : cases) {
    mesh.reset(meshkit::makeMesh());
    addBox(mesh.get(), c.half, &flat);
    mesh->bounds.fit(&mesh->vertices);
    mesh->scale = c.scale;
    mesh->rotation = c.rotation;
    mesh->localPosition = c.position;
    bool visible = frame();
    ASSERT_GT(deepestInside(mesh.get(), camera.get()), 0.1) << c.what;
    EXPECT_TRUE(visible) << c.what;
  }
}

// An octahedron of radius r about the origin: eight faces, each slanted to all three axes,
// their normals outward.
void addOctahedron(dvkMesh* mesh, float r, dvkMaterial* material) {
  for (int i = 0; i < 8; ++i) {
    mthVector a(i & 1 ? r : -r, 0, 0), b(0, i & 2 ? r : -r, 0), c(0, 0, i & 4 ? r : -r);
    if (mthVector::dot(meshkit::faceNormal(a, b, c), a + b + c) > 0)
      addTriangle(mesh, a, b, c, material);
    else
      addTriangle(mesh, a, c, b, material);
  }
}

// Whatever the matrix, a camera-space normal is of unit length, lies across its face as the
// face lies in camera space, and points to the side the object-space normal pointed to.
TEST_F(MeshFrame, NormalsStayAcrossTheirFacesUnderAnyScale) {
  mthMatrix none;
  none.setIdentity();
  mthMatrix wide = none;
  wide.setDiagonal(mthVector(3, 1, 1));
  struct Case {
    const char* what;
    mthVector scale;
    mthQuaternion rotation;
    mthMatrix parent;  // composed after the mesh's own matrix, as a full link does
    bool flat;         // flattened onto a plane: no side to point to
  } cases[] = {
      {"one scale", {3, 3, 3}, turn(30, 0, 1, 0), none, false},
      {"one scale, mirrored", {-2, 2, 2}, turn(50, 1, 0, 0), none, false},
      {"stretched along the view", {1, 1, 10}, turn(0, 1, 0, 0), none, false},
      {"stretched and tilted", {1, 1, 10}, turn(30, 1, 0, 0), none, false},
      {"squashed and mirrored", {-2, 0.5f, 1}, turn(45, 0, 1, 0), none, false},
      {"sheared by a wide parent", {1, 1, 1}, turn(30, 0, 0, 1), wide, false},
      {"flattened", {1, 1, 0}, turn(20, 0, 1, 0), none, true},
  };
  for (const Case& c : cases) {
    mesh.reset(meshkit::makeMesh());
    addOctahedron(mesh.get(), 1, &flat);
    mesh->bounds.fit(&mesh->vertices);
    mesh->scale = c.scale;
    mesh->rotation = c.rotation;
    mesh->localPosition = mthVector(0, 0, 40);
    mesh->resetFrame();
    mesh->animate(0, 1);
    mesh->worldMatrix.multiply(c.parent);
    ASSERT_TRUE(mesh->isVisible(camera.get())) << c.what;
    mesh->toCameraSpace(camera.get());
    for (uint32_t f = 0; f < mesh->faces.count; ++f) {
      const dvkFace* face = mesh->faces.items[f];
      const dvkNormal* normal = face->faceNode.normal;
      ASSERT_EQ(normal->transformed, 1) << c.what;
      const mthVector& n = normal->eye;
      EXPECT_NEAR(n.length(), 1, 1e-6) << c.what << " face " << f;
      const mthVector& a = face->vertices[0]->eye;
      for (const dvkVertex* other : {face->vertices[1], face->vertices[2]}) {
        mthVector edge = other->eye - a;
        EXPECT_NEAR(mthVector::dot(n, edge) / edge.length(), 0, 1e-5) << c.what << " face " << f;
      }
      if (c.flat) continue;
      mthVector centre = (face->vertices[0]->position + face->vertices[1]->position +
                          face->vertices[2]->position) *
                         (1.0 / 3);
      mthVector off = mesh->cameraMatrix.transform(centre + normal->normal) -
                      mesh->cameraMatrix.transform(centre);
      EXPECT_GT(mthVector::dot(n, off), 0.01 * off.length()) << c.what << " face " << f;
    }
  }
}

// Scaled (1, 1, 10), two faces slanted at 45 degrees in object space lie nearly level: the one
// above the eye shows its back and is culled, the one below is lit as it lies.
TEST_F(MeshFrame, ASlantedFaceUnderUnevenScaleIsCulledAndLitAsItLies) {
  dvkFace* above = addTriangle(mesh.get(), {-1, 3, 2}, {1, 3, 2}, {0, 3.5f, 2.5f}, &flat);
  dvkFace* below = addTriangle(mesh.get(), {-1, -3, 2}, {1, -3, 2}, {0, -2.5f, 2.5f}, &flat);
  ASSERT_NEAR(below->faceNode.normal->normal.y, std::sqrt(0.5), 1e-6);  // (0, 1, -1), unit
  mesh->bounds.fit(&mesh->vertices);
  mesh->scale = mthVector(1, 1, 10);
  lights.omni({0, 0, 0});
  ASSERT_TRUE(frame());
  EXPECT_FALSE(inPipeline(mesh->pipeline, above));
  ASSERT_TRUE(inPipeline(mesh->pipeline, below));

  // The face in camera space: (-1, -3, 20), (1, -3, 20), (0, -2.5, 25), normal (0, 10, -1).
  mthVector truth(0, 10, -1);
  truth.normalize();
  const mthVector& n = below->faceNode.normal->eye;
  EXPECT_NEAR(n.x, truth.x, 1e-6);
  EXPECT_NEAR(n.y, truth.y, 1e-6);
  EXPECT_NEAR(n.z, truth.z, 1e-6);
  mthVector toLight =
      -(mthVector(-1, -3, 20) + mthVector(1, -3, 20) + mthVector(0, -2.5, 25)) * (1.0 / 3);
  double cosine = mthVector::dot(truth, toLight) / toLight.length();
  EXPECT_NEAR(below->faceNode.diffuse[0], 100 * cosine, 1e-3);  // about 22.8, not 79
}

// Under one scale, mirrored or not, normals take the unit rows of the camera matrix as they
// always did, to the bit.
TEST_F(MeshFrame, UnderOneScaleNormalsAreTheUnitRowsToTheBit) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(-1, 1), size(0.05, 5);
  int compared = 0;
  for (int trial = 0; trial < 40; ++trial) {
    mesh.reset(meshkit::makeMesh());
    addOctahedron(mesh.get(), 1, &gouraud);
    mesh->bounds.fit(&mesh->vertices);
    double s = size(rng);
    mesh->scale = trial % 2 ? mthVector(s, s, s) : mthVector(s, -s, s);
    double w = unit(rng), x = unit(rng), y = unit(rng), z = unit(rng);
    double length = std::sqrt(w * w + x * x + y * y + z * z);
    mesh->rotation = mthQuaternion(w / length, x / length, y / length, z / length);
    mesh->localPosition = mthVector(5 * unit(rng), 5 * unit(rng), 40 + 10 * unit(rng));
    ASSERT_TRUE(frame()) << trial;
    ASSERT_TRUE(mesh->cameraMatrix.scalesUniformly()) << trial;
    mthMatrix rows = mesh->cameraMatrix;
    rows.setTranslation(mthVector(0, 0, 0));
    rows.normalizeRows();
    for (uint32_t i = 0; i < mesh->normals.count; ++i) {
      const dvkNormal* normal = mesh->normals.items[i];
      ASSERT_EQ(normal->transformed, 1) << trial;
      mthVector expected = rows.transform(normal->normal);
      EXPECT_EQ(normal->eye.x, expected.x) << trial;
      EXPECT_EQ(normal->eye.y, expected.y) << trial;
      EXPECT_EQ(normal->eye.z, expected.z) << trial;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 40 * 8);
}

TEST(Bounds, FitEnclosesTheVerticesAndAlwaysEnds) {
  dvkVertexList empty;
  dvkBounds bounds;
  bounds.centre = mthVector(5, 5, 5);
  bounds.fit(&empty);
  EXPECT_EQ(bounds.radius, 0);
  EXPECT_EQ(bounds.centre.x, 0);

  dvkVertexList pair;
  pair.add(new dvkVertex(mthVector(0, 0, 0)));
  pair.add(new dvkVertex(mthVector(10, 0, 0)));
  bounds.fit(&pair);
  EXPECT_NEAR(bounds.centre.x, 5, 0.35);
  EXPECT_NEAR(bounds.radius, 5, 0.35);

  // Every vertex at one point: each step is zero, which never counts as an improvement.
  dvkVertexList point;
  for (int i = 0; i < 3; ++i) point.add(new dvkVertex(mthVector(1, 2, 3)));
  bounds.fit(&point);
  EXPECT_EQ(bounds.radius, 0);
  EXPECT_FLOAT_EQ(bounds.centre.y, 2);

  dvkVertexList broken;
  broken.add(new dvkVertex(mthVector(0, 0, 0)));
  broken.add(new dvkVertex(mthVector(std::numeric_limits<float>::quiet_NaN(), 0, 0)));
  bounds.fit(&broken);
  EXPECT_TRUE(std::isinf(bounds.radius));

  dvkVertexList extreme;
  extreme.add(new dvkVertex(mthVector(-3e38f, 0, 0)));
  extreme.add(new dvkVertex(mthVector(3e38f, 1e38f, 0)));
  bounds.fit(&extreme);
  EXPECT_TRUE(std::isfinite(bounds.radius));
  EXPECT_TRUE(std::isfinite(bounds.centre.x));

  // Positions of a damaged file, near 1e30 beside ones near 100: each cycle still shrinks the
  // radius a little, for millions of cycles. The search gives up with the sphere it has.
  const float far[9][3] = {{-24.2999992f, 25.1596794f, 17.8125362f},
                           {-76.5999985f, 44.2809868f, 79.4316025f},
                           {75.6999969f, 1.10154259f, -73.2201996f},
                           {1.00000002e30f, 116.656464f, -9.89019569e29f},
                           {-41.4000015f, 4.14580993e28f, -1.01841715e29f},
                           {47.2999992f, 95.4017258f, -26.0116348f},
                           {60.2000008f, -17.1852131f, -61.3809509f},
                           {3.5999999f, 102.250191f, 7.81357002f},
                           {-36.7000008f, 89.3500824f, 39.4010925f}};
  dvkVertexList damaged;
  for (const auto& p : far) damaged.add(new dvkVertex(mthVector(p[0], p[1], p[2])));
  bounds.fit(&damaged);
  for (uint32_t i = 0; i < damaged.count; ++i) {
    mthVector d = damaged.items[i]->position - bounds.centre;
    double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    ASSERT_LE(distance, bounds.radius * (1 + 1e-6)) << i;
  }

  std::mt19937 random(3);
  std::uniform_real_distribution<float> coordinate(-100, 100);
  dvkVertexList cloud;
  for (int i = 0; i < 500; ++i)
    cloud.add(
        new dvkVertex(mthVector(coordinate(random), coordinate(random) * 0.2, coordinate(random))));
  bounds.fit(&cloud);
  for (uint32_t i = 0; i < cloud.count; ++i)
    ASSERT_LE((cloud.items[i]->position - bounds.centre).length(), bounds.radius + 1e-3) << i;
  EXPECT_LT(bounds.radius, 175);  // well inside the 100 x 20 x 100 box's half diagonal of 142
}

}  // namespace
