/*
 * Tests drawFace, which turns one lit and projected triangle into a filled polygon, through the
 * setup it leaves in polyType and polyParm, the pixels in the fixture's frame, and the state left
 * on the face. A test makes a material, places a face in camera space, sets light and texture
 * coordinates, then draws. Placing a face may exchange two corners, so values per corner are set
 * after it. The polygon setup outlives a draw, so it is read right after the draw it belongs to.
 */
#include "engine/scene/drawface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/geometry.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/raster/raster.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr int guard = 1024;  // words on either side of the frame that no filler may touch
// The colours the tests expect have a zero top byte, so none of them can be mistaken for this
// marker.
constexpr uint32_t untouched = 0xDEADBEEF;

// One face of its own three vertices, three corner nodes and a face normal, in camera space.
struct STestFace {
  // The nodes and the face point at members of this same object, so a copy or a move would leave
  // them pointing into the old one.
  dvkVertex vertices[3];
  dvkNormal normal;
  dvkNode nodes[3]{dvkNode(&normal), dvkNode(&normal), dvkNode(&normal)};
  dvkFace face{&vertices[0], &vertices[1], &vertices[2], &nodes[0], &nodes[1], &nodes[2], &normal};

  // Flat shading takes its light from the face node and gouraud from the corner nodes; setting all
  // four alike makes both give one colour.
  void setLight(double diffuse, double specular = 0) {
    for (dvkNode* node : {&face.faceNode, &nodes[0], &nodes[1], &nodes[2]}) {
      for (int c = 0; c < 3; ++c) {
        node->diffuse[c] = diffuse;
        node->specular[c] = specular;
      }
    }
  }
  // Corner k gets diffuse light (k + 1) * step.
  void setCornerLights(double step) {
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) nodes[k].diffuse[c] = (k + 1) * step;
  }
  // The same coordinates go to the vertices and the nodes, so a face can be drawn with a texture
  // or with a reflection map.
  void setUV(const float (&u)[3], const float (&v)[3]) {
    for (int k = 0; k < 3; ++k) {
      vertices[k].u = u[k];
      vertices[k].v = v[k];
      nodes[k].envU = u[k];
      nodes[k].envV = v[k];
    }
  }
};

// The render target is a raw pointer into memory, so that vector must keep its size while the
// fixture lives. Tests may refill or copy it, but not resize it.
class DrawFace : public testing::Test {
 protected:
  DrawFace()
      : scene("draw", nullptr),
        camera("camera", 0, 0, 0, 0, 0, 1, 0, 60),
        memory(static_cast<size_t>(width) * height + 2 * guard, untouched) {
    camera.setViewport(width, height, 0.75);
    camera.update();
    scene.camera = &camera;
    // Without ambient light, the light a test sets on the nodes is all there is, unless the test
    // sets its own.
    scene.ambient = {0, 0, 0};
    setRenderTarget(width, height, frame());
  }
  // The camera is declared after the scene and so is destroyed before it. Clearing the pointer
  // keeps the scene's destructor from seeing a dead object.
  ~DrawFace() override { scene.camera = nullptr; }

  uint32_t* frame() { return memory.data() + guard; }
  uint32_t pixel(int x, int y) { return frame()[y * width + x]; }
  // Scans the guard words as well as the frame.
  bool frameUntouched() const {
    for (uint32_t word : memory)
      if (word != untouched) return false;
    return true;
  }
  // Walks inward from both ends at once; the frame between the guards may have changed.
  bool guardsUntouched() const {
    for (int i = 0; i < guard; ++i)
      if (memory[i] != untouched || memory[memory.size() - 1 - i] != untouched) return false;
    return true;
  }

  // Placed as the mesh stage leaves it: projected, classified against the frustum, the normal
  // (C - B) x (B - A) in camera space; b and c are exchanged when that normal faces away.
  STestFace& addFace(mthVector a, mthVector b, mthVector c, dvkMaterial* material) {
    mthVector n = mthVector::cross(c - b, b - a);
    // The corner a is also the direction from the eye to the face, so a positive product means the
    // normal points away. Exchanging b and c negates the cross product, which is why n is negated
    // and not worked out again.
    if (mthVector::dot(n, a) > 0) {
      std::swap(b, c);
      n = -n;
    }
    n.normalize();
    faces.push_back(std::make_unique<STestFace>());
    STestFace& t = *faces.back();
    const mthVector corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      dvkVertex& vertex = t.vertices[k];
      vertex.eye = corners[k];
      // A corner behind the eye gets a screen position without meaning here; its outcode is what
      // tells that the face needs clipping.
      double w = 1 / double(vertex.eye.z);
      vertex.screenX = static_cast<float>(vertex.eye.x * camera.scaleX * w + camera.centreX);
      // Screen y grows downward while camera y grows upward, hence the subtraction.
      vertex.screenY = static_cast<float>(camera.centreY - vertex.eye.y * camera.scaleY * w);
      vertex.frameFlags = dvkVertex::screenValid;
      // Bit i stands for plane i, so a corner beyond the right side, plane 1, gets the value 2.
      // The small tolerance counts a corner lying on a plane as inside despite rounding.
      for (int i = 0; i < 5; ++i)
        if (camera.frustum.planes[i].signedDistance(vertex.eye) < -0.0001) vertex.outcode |= 1 << i;
      // The face keeps the depth of its farthest corner.
      if (t.face.depth < vertex.eye.z) t.face.depth = vertex.eye.z;
    }
    // The normal's transformed mark, the lit flag and the depth are the state that expectReset
    // wants cleared after the draw.
    t.normal.eye = n;
    t.normal.transformed = 1;
    t.face.material = material;
    t.face.flags = 0;
    t.face.faceNode.litFlags = dvkNode::lit;
    return t;
  }

  // Blending needs both flag 2 and a blend table, so a transparent material gets the two together.
  // The diffuse colour 200, 100, 50 is 0x00C86432 at full light, the pixel value several tests
  // look for.
  dvkMaterial* addMaterial(int shading, int mapping, bool transparent = false) {
    materials.push_back(
        std::make_unique<dvkMaterial>("material", shading, mapping, transparent ? 2u : 0u));
    dvkMaterial* material = materials.back().get();
    if (transparent) material->shadingData.buildBlendTable(0.5);
    material->shadingData.diffuse = dvkColorRec(200, 100, 50);
    material->shadingData.specular = dvkColorRec(255);
    material->shadingData.strength = 1.0;
    return material;
  }

  // A texture of 2^log2Width x 2^log2Height texels, each its own (y << 8 | x) colour.
  dvkTexture* addTexture(int log2Width, int log2Height, int bitsPerPixel, bool levels = false) {
    // Shifting by both logarithms multiplies the sides: 4 and 4 give 256 texels, which take 1024
    // bytes at 32 bits and 256 at 8.
    int count = (1 << log2Width) << log2Height;
    void* pixels = std::malloc(static_cast<size_t>(count) * bitsPerPixel / 8);
    unsigned char* palette = nullptr;
    if (bitsPerPixel == 32) {
      auto* texels = static_cast<uint32_t*>(pixels);
      const int columnMask = (1 << log2Width) - 1;
      // The high bits of the index are the row and the low bits the column. In a texture 16 wide,
      // texel 37 is row 2, column 5, and gets 0x205.
      for (int i = 0; i < count; ++i)
        texels[i] = static_cast<uint32_t>((i >> log2Width) << 8 | (i & columnMask));
    } else {
      auto* indices = static_cast<uint8_t*>(pixels);
      // Indices repeat after 256 texels, so a 16 by 16 texture is the largest in which every texel
      // has its own.
      for (int i = 0; i < count; ++i) indices[i] = static_cast<uint8_t>(i);
      palette = static_cast<unsigned char*>(std::malloc(1024));
      // Four bytes per entry, all equal to the entry's number, so index n shows as grey n.
      for (int i = 0; i < 1024; ++i) palette[i] = static_cast<unsigned char>(i / 4);
    }
    textures.push_back(std::make_unique<dvkTexture>("texture", pixels, palette, log2Width,
                                                    log2Height, bitsPerPixel, levels));
    return textures.back().get();
  }

  // A triangle in the middle of the view at depth 5 with its own u, v.
  STestFace& addCentralFace(dvkMaterial* material) {
    // Here b - a = (2, 0, 0) and c - b = (-1, 2, 1), so the normal is (0, 2, -4) and its product
    // with a is -22. No corners are exchanged, and the coordinates below belong to the corners in
    // the order written.
    STestFace& t = addFace({-1, -1, 5}, {1, -1, 5}, {0, 1, 6}, material);
    t.setUV({0.1f, 0.9f, 0.5f}, {0.2f, 0.3f, 0.8f});
    return t;
  }

  // The attribute of a plane at a screen position: plane / invZ.
  static double attributeAt(const SScreenPlane& plane, double screenX, double screenY) {
    // With d = dot(n, p) for a point p of the face, invZ holds d / z and an attribute plane holds
    // d times attribute / z. The factor d cancels in the quotient, so the planes need no
    // normalizing. Positions are measured from the screen centre with y upward, as the planes
    // expect.
    double x = screenX - polyParm.centerX, y = polyParm.centerY - screenY;
    const SScreenPlane& w = polyParm.invZ;
    return (plane.a * x + plane.b * y + plane.c) / (w.a * x + w.b * y + w.c);
  }

  // A face must leave the draw ready for the next frame even when nothing was filled, so tests
  // that end without pixels call this too.
  static void expectReset(const STestFace& t) {
    EXPECT_EQ(t.face.flags, 0);
    EXPECT_EQ(t.face.depth, 0.0f);
    EXPECT_EQ(t.face.faceNode.litFlags, 0);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(t.face.faceNode.diffuse[c], 0.0);
      EXPECT_EQ(t.face.faceNode.specular[c], 0.0);
    }
    EXPECT_EQ(t.normal.transformed, 0);
  }

  // Draws and returns what the face printed.
  std::string draw(STestFace& t) {
    // An illegal poly type is reported on standard output, so the text has to be captured to be
    // checked.
    testing::internal::CaptureStdout();
    drawFace(&scene, &t.face);
    return testing::internal::GetCapturedStdout();
  }

  dvkScene scene;
  dvkCamera camera;
  std::vector<uint32_t> memory;
  // Held by pointer, so that references returned by addFace stay valid while the vector grows.
  std::vector<std::unique_ptr<STestFace>> faces;
  std::vector<std::unique_ptr<dvkMaterial>> materials;
  std::vector<std::unique_ptr<dvkTexture>> textures;
};

// none and null both leave the map pointer empty; they differ in the material's mapping, 0 against
// 2, which checks that a textured mapping without a texture falls back to untextured.
enum class Tex { none, null, texels8, texels32, reflection32 };

struct SPolyTypeCase {
  const char* name;
  int shading;
  int mapping;
  bool transparent;
  Tex texture;
  bool cornersDiffer;  // otherwise every corner gets `diffuse` and `specular`
  double diffuse;
  double specular;
  int expected;
};

TEST_F(DrawFace, PolyTypeFollowsMaterialLightingAndTexture) {
  // Read from these rows, the type is a sum: 1 for flat or 3 for gouraud, 4 for textured, 8 for
  // blended, and 16 unless the texels are 8-bit. Gouraud, 32-bit and blended gives 3 + 4 + 8 + 16
  // = 31. With equal corners gouraud becomes flat, and red may simplify it further: 191 leaves
  // texels as they are, so shading is dropped; 0 and 255 hide the texel, so the texture is
  // dropped.
  const SPolyTypeCase cases[] = {
      {"flat", 1, 0, false, Tex::none, true, 0.5, 0, 17},
      {"flat blended", 1, 0, true, Tex::none, true, 0.5, 0, 25},
      {"gouraud", 2, 0, false, Tex::none, true, 0.5, 0, 19},
      {"phong is gouraud", 3, 0, false, Tex::none, true, 0.5, 0, 19},
      {"gouraud blended", 2, 0, true, Tex::none, true, 0.5, 0, 27},
      {"gouraud 32-bit", 2, 2, false, Tex::texels32, true, 0.5, 0, 23},
      {"gouraud 32-bit blended", 2, 2, true, Tex::texels32, true, 0.5, 0, 31},
      {"gouraud 8-bit", 2, 2, false, Tex::texels8, true, 0.5, 0, 7},
      {"gouraud 8-bit blended", 2, 2, true, Tex::texels8, true, 0.5, 0, 15},
      {"flat 32-bit", 1, 2, false, Tex::texels32, true, 0.5, 0, 21},
      {"flat 8-bit blended", 1, 2, true, Tex::texels8, true, 0.5, 0, 13},
      {"unshaded 32-bit", 0, 2, false, Tex::texels32, true, 0.5, 0, 20},
      {"unshaded 8-bit", 0, 2, false, Tex::texels8, true, 0.5, 0, 4},
      {"unshaded 8-bit blended", 0, 2, true, Tex::texels8, true, 0.5, 0, 12},
      {"unshaded reflection map", 0, 3, false, Tex::reflection32, true, 0.5, 0, 20},
      {"missing texture drawn untextured", 1, 2, false, Tex::null, true, 0.5, 0, 17},
      {"gouraud of one colour is flat", 2, 0, false, Tex::none, false, 0.5, 0, 17},
      {"textured gouraud of one colour is flat", 2, 2, false, Tex::texels32, false, 0.25, 0, 21},
      {"same with 8-bit texels", 2, 2, false, Tex::texels8, false, 0.25, 0, 5},
      {"red at row 191 is unshaded", 2, 2, false, Tex::texels32, false, 1.0, 0, 20},
      {"same with 8-bit texels", 2, 2, true, Tex::texels8, false, 1.0, 0, 12},
      {"red 0 is flat untextured", 2, 2, false, Tex::texels8, false, 0.0, 0, 17},
      {"red 0 blended", 2, 2, true, Tex::texels32, false, 0.0, 0, 25},
      {"red 255 is flat untextured", 2, 2, false, Tex::texels32, false, 1.0, 2.0, 17},
  };
  for (const SPolyTypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the pixels of the case before, which would otherwise satisfy the pixel check at the
    // end of this one.
    std::fill(memory.begin(), memory.end(), untouched);
    dvkMaterial* material = addMaterial(c.shading, c.mapping, c.transparent);
    dvkTexture* texture = nullptr;
    if (c.texture == Tex::texels8) texture = addTexture(4, 4, 8);
    if (c.texture == Tex::texels32 || c.texture == Tex::reflection32)
      texture = addTexture(4, 4, 32);
    if (c.texture == Tex::reflection32)
      material->maps.reflection = texture;
    else
      material->maps.texture = texture;
    STestFace& t = addCentralFace(material);
    // setLight must come first because it overwrites the corner nodes too. Afterwards the corners
    // hold 0.2, 0.4 and 0.6 while the face node keeps the case's light, so flat cases show that
    // they ignore the corners.
    t.setLight(c.diffuse, c.specular);
    if (c.cornersDiffer) t.setCornerLights(0.2);
    // Empty output means the type was not reported as illegal.
    EXPECT_EQ(draw(t), "");
    EXPECT_EQ(polyType, c.expected);
    if (c.transparent) {
      EXPECT_EQ(polyParm.blendTable, material->shadingData.blendTable);
    }
    EXPECT_NE(pixel(160, 120), untouched);
    expectReset(t);
  }
}

// With neither shading nor a texture there is nothing to take a colour from. The type is still
// worked out, 16 or 24 with blending, but no pixel may be written and the face is reset all the
// same.
TEST_F(DrawFace, FaceWithoutColourOrTextureIsAnIllegalPolyType) {
  for (bool transparent : {false, true}) {
    dvkMaterial* material = addMaterial(0, transparent ? 2 : 0, transparent);
    STestFace& t = addCentralFace(material);  // mapping 2 without a texture: untextured
    t.setLight(1.0);
    EXPECT_EQ(draw(t), "Error : illegal poly type\n");
    EXPECT_EQ(polyType, transparent ? 24 : 16);
    EXPECT_TRUE(frameUntouched());
    expectReset(t);
  }
}

TEST_F(DrawFace, TransparentFlagWithoutBlendTableIsDrawnOpaque) {
  dvkMaterial* material = addMaterial(1, 0);
  // Sets the flag without building a table, so the type must be 17 and not 25.
  material->flags |= 2;
  STestFace& t = addCentralFace(material);
  t.setLight(1.0);
  draw(t);
  EXPECT_EQ(polyType, 17);
  EXPECT_EQ(pixel(160, 120), 0x00C86432u);
}

TEST_F(DrawFace, TexturedCornerColoursAreShadeTableRows) {
  dvkMaterial* material = addMaterial(1, 2);
  material->maps.texture = addTexture(4, 4, 32);
  scene.ambient = {0.125, 0.125, 0.0};
  STestFace& t = addCentralFace(material);
  const double diffuse[3] = {1.0, 1.0, 0.25};
  const double specular[3] = {0.0, 0.5, 4.0};
  for (int c = 0; c < 3; ++c) {
    t.face.faceNode.diffuse[c] = diffuse[c];
    t.face.faceNode.specular[c] = specular[c];
  }
  draw(t);
  ASSERT_EQ(polyType, 21);
  // A flat face has one colour, so a holds the colour itself and not a slope. The diffuse part is
  // held at 191 before the highlight is added: green would otherwise be 214.875 + 32 = 246.875.
  EXPECT_EQ(polyParm.rOverZ.a, 191.0);  // 1.125 * 191 = 214.875, held at 191
  EXPECT_EQ(polyParm.gOverZ.a, 223.0);  // then 0.5 * 1.0 * 64 more
  EXPECT_EQ(polyParm.bOverZ.a, 255.0);  // 47.75 + 256, held at 255
}

TEST_F(DrawFace, UntexturedCornerColoursMixTheMaterialsColours) {
  dvkMaterial* material = addMaterial(1, 0);
  dvkShadingData& shading = material->shadingData;
  shading.ambient = dvkColorRec(40, 80, 120);
  shading.specular = dvkColorRec(100, 200, 250);
  shading.strength = 0.5;
  scene.ambient = {0.125, 0.25, 0.5};
  STestFace& t = addCentralFace(material);
  // Each channel is ambient * material ambient + diffuse * material diffuse + specular * strength
  // * material specular. Red is 0.125 * 40 + min(1.5 * 200, 200) + 0.1 * 0.5 * 100 = 210. Unlike
  // the textured case, ambient has its own colour and is not held together with diffuse.
  const double diffuse[3] = {1.5, 0.5, 0.0};
  const double specular[3] = {0.1, 0.0, 3.0};
  for (int c = 0; c < 3; ++c) {
    t.face.faceNode.diffuse[c] = diffuse[c];
    t.face.faceNode.specular[c] = specular[c];
  }
  draw(t);
  ASSERT_EQ(polyType, 17);
  EXPECT_DOUBLE_EQ(polyParm.rOverZ.a, 5 + 200 + 5);  // diffuse 300 held at the material's 200
  EXPECT_DOUBLE_EQ(polyParm.gOverZ.a, 20 + 50);
  EXPECT_DOUBLE_EQ(polyParm.bOverZ.a, 255);  // 60 + 375 held at 255
}

// The dominant axis is the one along which the face normal is longest, and it decides which two
// coordinates the planes are solved in.
struct SPlaneCase {
  const char* name;
  mthVector a, b, c;
  int dominantAxis;
};

// The plane of attribute q over a face, worked out one scalar at a time in the order the renderer
// has always used: the pixels depend on every bit of it.
SScreenPlane referencePlane(const mthVector* p, const mthVector& n, const double* q, int axis) {
  // The edges are rounded to float while their products are taken in double. Both belong to the
  // expected bits, so neither type can be changed here.
  const float e1[3] = {p[0].x - p[2].x, p[0].y - p[2].y, p[0].z - p[2].z};
  const float e2[3] = {p[0].x - p[1].x, p[0].y - p[1].y, p[0].z - p[1].z};
  // This is the normal's component along the chosen axis before normalizing. Choosing the longest
  // one keeps the divisor away from 0 for a face that has area.
  const double det = axis == 0   ? double(e2[2]) * e1[1] - double(e1[2]) * e2[1]
                     : axis == 1 ? double(e2[2]) * e1[0] - double(e1[2]) * e2[0]
                                 : double(e2[0]) * e1[1] - double(e1[0]) * e2[1];
  const double invDet = 1.0 / det, dQ1 = q[0] - q[1], dQ2 = q[0] - q[2];
  auto term = [&](int i) { return (e2[i] * dQ2 - e1[i] * dQ1) * invDet; };
  // The attribute is written as dot(g, p) - k. Three corners fix only two slopes and the constant,
  // so the slope along the dominant axis stays 0.
  float g[3] = {0, 0, 0};
  if (axis == 0) g[1] = float(term(2)), g[2] = float(-term(1));
  if (axis == 1) g[0] = float(term(2)), g[2] = float(-term(0));
  if (axis == 2) g[0] = float(-term(1)), g[1] = float(term(0));
  const double d = mthVector::dot(n, p[0]);
  // Putting the first corner into that equation gives k. Multiplying the equation by d / z and
  // replacing d / z with the invZ plane gives the coefficients g * d - k * n returned below.
  const double k = double(g[0]) * p[0].x + double(g[1]) * p[0].y + double(g[2]) * p[0].z - q[0];
  return {polyParm.invScaleX * (g[0] * d - k * n.x), polyParm.invScaleY * (g[1] * d - k * n.y),
          g[2] * d - k * n.z};
}

// Compares without a tolerance, since one differing bit can move a texel boundary on the screen.
void expectSamePlane(const SScreenPlane& actual, const SScreenPlane& expected, const char* name) {
  EXPECT_EQ(actual.a, expected.a) << name;
  EXPECT_EQ(actual.b, expected.b) << name;
  EXPECT_EQ(actual.c, expected.c) << name;
}

TEST_F(DrawFace, AttributePlanesPassThroughTheCornerValues) {
  const SPlaneCase cases[] = {
      {"facing the eye", {-1, -1, 5}, {1.5f, -0.5f, 5.5f}, {0, 1, 6}, 2},
      {"a wall on the left", {-1, -1, 3}, {-1.2f, 1, 4}, {-1.6f, -0.5f, 8}, 0},
      {"a floor", {-1, -1, 3}, {1, -1.2f, 4}, {0.5f, -1.6f, 9}, 1},
  };
  for (const SPlaneCase& c : cases) {
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (mirrored ? ", mirrored" : ""));
      dvkMaterial* material = addMaterial(2, 2);
      material->maps.texture = addTexture(4, 4, 32);
      STestFace& t = addFace(c.a, c.b, c.c, material);
      const mthVector& n = t.normal.eye;
      const float components[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
      // Makes sure the corners really lead to the axis the case claims; otherwise the reference
      // would be solved along another one.
      for (int axis = 0; axis < 3; ++axis)
        if (axis != c.dominantAxis) {
          ASSERT_GT(components[c.dominantAxis], components[axis]);
        }
      t.setUV({0.1f, 0.9f, 0.5f}, {0.2f, 0.3f, 0.8f});
      // Light per corner and channel, below 1 so that no row is held at 191.
      const double light[3][3] = {{0.05, 0.9, 0.15}, {0.6, 0.02, 0.45}, {0.95, 0.3, 0.7}};
      for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 3; ++ch) t.nodes[k].diffuse[ch] = light[k][ch];
      // Set after addFace, which clears the flags.
      if (mirrored) t.face.flags = dvkFace::mirrored;
      draw(t);
      ASSERT_EQ(polyType, 23);
      for (int k = 0; k < 3; ++k) {
        const dvkVertex& v = t.vertices[k];
        // The corners' own values must come back at their screen positions whatever the drawing
        // order, so this check is the same for mirrored faces.
        EXPECT_NEAR(attributeAt(polyParm.uOverZ, v.screenX, v.screenY), v.u, 1e-4)
            << "corner " << k;
        EXPECT_NEAR(attributeAt(polyParm.vOverZ, v.screenX, v.screenY), v.v, 1e-4)
            << "corner " << k;
        // Textured colours are shade rows: 191 times the light.
        const SScreenPlane* colours[3] = {&polyParm.rOverZ, &polyParm.gOverZ, &polyParm.bOverZ};
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_NEAR(attributeAt(*colours[ch], v.screenX, v.screenY), light[k][ch] * 191, 1e-2)
              << k << ch;
      }
      // And to the bit what the scalar recipe gives, corners in drawing order.
      int order[3] = {0, 1, 2};
      // The edges are taken from the first corner, so the order changes the rounding even though
      // the plane is the same.
      if (mirrored) std::swap(order[0], order[2]);
      mthVector eye[3];
      double u[3], v[3], colour[3][3];
      for (int k = 0; k < 3; ++k) {
        const dvkVertex& vertex = t.vertices[order[k]];
        eye[k] = vertex.eye;
        u[k] = vertex.u;
        v[k] = vertex.v;
        for (int ch = 0; ch < 3; ++ch) colour[ch][k] = light[order[k]][ch] * 191.0;
      }
      // The normal, scaled to pixels, already is the plane of d / z, so nothing has to be solved
      // for it.
      expectSamePlane(polyParm.invZ,
                      {polyParm.invScaleX * n.x, polyParm.invScaleY * n.y, double(n.z)}, "invZ");
      expectSamePlane(polyParm.uOverZ, referencePlane(eye, n, u, c.dominantAxis), "u");
      expectSamePlane(polyParm.vOverZ, referencePlane(eye, n, v, c.dominantAxis), "v");
      expectSamePlane(polyParm.rOverZ, referencePlane(eye, n, colour[0], c.dominantAxis), "r");
      expectSamePlane(polyParm.gOverZ, referencePlane(eye, n, colour[1], c.dominantAxis), "g");
      expectSamePlane(polyParm.bOverZ, referencePlane(eye, n, colour[2], c.dominantAxis), "b");
      // A mirrored face reaches the filler as corners 2, 1, 0.
      const dvkVertex& first = t.vertices[mirrored ? 2 : 0];
      EXPECT_EQ(polyParm.points[0].x, std::lround(first.screenX * 65536.0));
      EXPECT_EQ(polyParm.points[0].y, std::lround(first.screenY * 65536.0));
    }
  }
}

TEST_F(DrawFace, ZeroAreaFaceIsNotFilledButStillReset) {
  // The normal claims a wall while the corners lie at one depth: no plane can be solved, and
  // the planes of the face before would paint this one's area with that face's colours.
  dvkMaterial* material = addMaterial(2, 0);
  // Lies on the left of the screen, clear of the central face, so pixels wrongly filled by the
  // second draw would show up in the comparison.
  STestFace& before = addFace({-2.5f, -1, 5}, {-1.5f, -1, 5}, {-2, 0, 5}, material);
  before.setCornerLights(0.3);
  draw(before);
  ASSERT_EQ(polyType, 19);
  std::vector<uint32_t> drawn = memory;

  STestFace& flat = addCentralFace(material);
  flat.setCornerLights(0.3);
  // The screen positions stay as placed, so the face still covers pixels. The false normal selects
  // the x axis, whose determinant uses depth differences; these are all 0 now.
  for (dvkVertex& vertex : flat.vertices) vertex.eye.z = 5;
  flat.normal.eye = mthVector(1, 0, 0);
  draw(flat);
  EXPECT_EQ(memory, drawn);
  expectReset(flat);
}

// Going from 0.95 to 0.2 would run backwards through most of the texture; raising 0.2 to 1.2 takes
// the short way over the edge. Coordinates below 0.5 are raised by the spread rounded up, when the
// spread is above 0.8: -0.7 with a spread of 2.3 becomes -0.7 + 3 = 2.3.
TEST(FixWrap, RaisesTheLowCornersOfAFaceAcrossTheEdge) {
  struct SCase {
    double in[3];
    double out[3];
  };
  const SCase cases[] = {
      {{0.1, 0.95, 0.2}, {1.1, 0.95, 1.2}}, {{0.1, 0.85, 0.5}, {0.1, 0.85, 0.5}},  // spread 0.75
      {{0.1, 0.5, 0.95}, {1.1, 0.5, 0.95}},  // 0.5 is not below 0.5
      {{-0.7, 0.5, 1.6}, {2.3, 0.5, 1.6}},   // spread 2.3 rounds up to 3
      {{0.0, 0.8, 0.4}, {0.0, 0.8, 0.4}},    // a spread of exactly 0.8 is not greater
  };
  for (const SCase& c : cases) {
    // fixWrap works in place, so it gets a copy and the input stays available for the message.
    double t[3] = {c.in[0], c.in[1], c.in[2]};
    fixWrap(t);
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(t[i], c.out[i]) << c.in[0] << " " << c.in[1] << " " << c.in[2];
  }
}

TEST_F(DrawFace, TextureCoordinatesWrapOnlyAlongTheFlaggedAxes) {
  dvkMaterial* material = addMaterial(0, 2);
  material->maps.texture = addTexture(4, 4, 32);
  STestFace& t = addCentralFace(material);
  // u and v get the same values with a spread of 0.85, so the flag alone decides which of them is
  // raised.
  t.setUV({0.1f, 0.95f, 0.2f}, {0.1f, 0.95f, 0.2f});
  t.face.mapFlags = dvkFace::wrapU;
  draw(t);
  for (const dvkVertex& v : t.vertices) {
    EXPECT_NEAR(attributeAt(polyParm.uOverZ, v.screenX, v.screenY), v.u < 0.5 ? v.u + 1.0 : v.u,
                1e-4);
    EXPECT_NEAR(attributeAt(polyParm.vOverZ, v.screenX, v.screenY), v.v, 1e-4);
  }
}

TEST_F(DrawFace, ScreenPointsAreRoundedTo16_16) {
  struct SCase {
    float x, y;
    int32_t fixedX, fixedY;
  };
  // A step is 1 / 65536 pixel: 10.5 * 65536 = 688128, and -0.25 gives -16384. Just below 240
  // neighbouring floats are one step apart, so the last value must not round up to 240.
  const SCase cases[] = {
      {10.5f, -0.25f, 688128, -16384},
      {319.75f, 0.0000152587890625f, 20955136, 1},  // 2^-16 is one step
      {-3.0f, 239.99998f, -196608, 15728639},       // the float just below 240
  };
  dvkMaterial* material = addMaterial(1, 0);
  for (const SCase& c : cases) {
    STestFace& t = addCentralFace(material);
    // Overwriting the screen position leaves the outcode at 0, so the face is not clipped and
    // these numbers reach the polygon unchanged.
    t.vertices[0].screenX = c.x;
    t.vertices[0].screenY = c.y;
    draw(t);
    EXPECT_EQ(polyParm.numPoints, 3);
    EXPECT_EQ(polyParm.points[0].x, c.fixedX) << c.x;
    EXPECT_EQ(polyParm.points[0].y, c.fixedY) << c.y;
  }
}

TEST_F(DrawFace, OnlyFacesCrossingTheFrustumAreClipped) {
  dvkMaterial* material = addMaterial(1, 0);
  STestFace& inside = addCentralFace(material);
  draw(inside);
  EXPECT_EQ(polyParm.numPoints, 3);

  // One corner beyond the right side: two crossings replace it, projected onto that side.
  STestFace& right = addFace({-1, -1, 5}, {20, 0, 5}, {0, 1, 5}, material);
  ASSERT_NE(right.vertices[0].outcode | right.vertices[1].outcode | right.vertices[2].outcode, 0);
  draw(right);
  ASSERT_EQ(polyParm.numPoints, 4);
  int onTheEdge = 0;
  for (int i = 0; i < 4; ++i) {
    double x = polyParm.points[i].x / 65536.0;
    EXPECT_LT(x, width * 1.01);
    // The side plane is one percent wide of the screen, so the crossings project to 159.5 + 1.01 *
    // 160 = 321.1, past the width of 320 but below the limit of 323.2.
    if (x > width) ++onTheEdge;
  }
  EXPECT_EQ(onTheEdge, 2);
  EXPECT_NE(pixel(width - 1, 120), untouched);
}

TEST_F(DrawFace, FaceOutsideAcrossAFrustumCornerDrawsNothing) {
  dvkMaterial* material = addMaterial(2, 2);
  dvkTexture* texture = addTexture(8, 8, 32, true);
  material->maps.texture = texture;
  // Beyond the top-right corner of the view at depth 5; each plane has a corner inside it.
  STestFace& t = addFace({2, 3.5f, 5}, {4.5f, 1, 5}, {4.5f, 3.5f, 5}, material);
  t.setUV({0.1f, 0.9f, 0.5f}, {0.2f, 0.3f, 0.8f});
  t.setCornerLights(0.2);
  // No plane has all three corners outside, so the outcodes alone cannot reject the face. At depth
  // 5 the widened view ends at x = 2.92, y = 2.19, while the face's nearest edge runs along x + y
  // = 5.5. The view's corner reaches only 5.10, so clipping must end with no points.
  ASSERT_EQ(t.vertices[0].outcode & t.vertices[1].outcode & t.vertices[2].outcode, 0);
  draw(t);
  EXPECT_EQ(polyParm.numPoints, 0);
  EXPECT_EQ(polyParm.logWidth, 8);  // the level of before, no nearest vertex to choose by
  EXPECT_TRUE(frameUntouched());
  expectReset(t);
}

TEST_F(DrawFace, TextureLevelIsChosenAtTheNearestVertex) {
  dvkMaterial* material = addMaterial(0, 2);
  dvkTexture* texture = addTexture(8, 8, 32, true);
  material->maps.texture = texture;
  // A floor one unit below the eye from depth 20 to 3, nearest at its third corner. There one
  // pixel up moves v by 0.0089 (2.27 texels of 256, 1.82 with the margin of 0.8: half height),
  // one pixel across moves u by 0.0027 (0.55 texels: full width).
  STestFace& t = addFace({1, -1, 20}, {-1, -1, 20}, {0, -1, 3}, material);
  // Confirms that addFace exchanged nothing and the near corner is still the third.
  ASSERT_EQ(t.vertices[2].eye.z, 3.0f);
  for (dvkVertex& vertex : t.vertices) {
    vertex.u = (vertex.eye.x + 1) * 0.25f;
    vertex.v = (vertex.eye.z - 3) * 0.27f;
  }
  ASSERT_EQ(t.vertices[0].outcode | t.vertices[1].outcode | t.vertices[2].outcode, 0);
  draw(t);
  ASSERT_EQ(polyType, 20);
  EXPECT_EQ(polyParm.logWidth, 8);
  EXPECT_EQ(polyParm.logHeight, 7);
  // Levels are indexed by the logarithms of width and height, so this one is 256 by 128.
  EXPECT_EQ(polyParm.texels, texture->levels[8][7]->pixels);
  EXPECT_EQ(polyParm.bitsPerPixel, 32);
}

TEST_F(DrawFace, FlatTriangleFillsItsCentreWithItsColour) {
  dvkMaterial* material = addMaterial(1, 0);
  STestFace& t = addCentralFace(material);
  t.setLight(1.0);
  draw(t);
  // Full light leaves the material's 200, 100, 50 unchanged, in the byte order red, green, blue.
  EXPECT_EQ(pixel(160, 120), 0x00C86432u);
  EXPECT_EQ(pixel(5, 5), untouched);
}

TEST_F(DrawFace, LaterFacesPaintOverEarlierOnes) {
  dvkMaterial* red = addMaterial(1, 0);
  red->shadingData.diffuse = dvkColorRec(250, 0, 0);
  dvkMaterial* green = addMaterial(1, 0);
  green->shadingData.diffuse = dvkColorRec(0, 250, 0);
  // There is no depth comparison to rely on: the near face wins at the centre because it is drawn
  // second. Row 200 lies below its bottom edge, near row 175, and must stay red. Channels of 0
  // come out as 1 in the expected pixels.
  STestFace& far = addFace({-8, -6, 10}, {8, -6, 10}, {0, 6, 10}, red);
  STestFace& near = addFace({-1, -1, 5}, {1, -1, 5}, {0, 1, 5}, green);
  far.setLight(1.0);
  near.setLight(1.0);
  draw(far);
  draw(near);
  EXPECT_EQ(pixel(160, 120), 0x0001FA01u);
  EXPECT_EQ(pixel(160, 200), 0x00FA0101u);
}

TEST_F(DrawFace, ClippedQuadStaysInsideTheTarget) {
  dvkMaterial* material = addMaterial(2, 0);
  // A floor below the eye from behind it to far ahead, much wider than the view.
  const mthVector corners[4] = {{-100, -1, -10}, {100, -1, -10}, {100, -1, 60}, {-100, -1, 60}};
  STestFace& first = addFace(corners[0], corners[1], corners[2], material);
  STestFace& second = addFace(corners[0], corners[2], corners[3], material);
  first.setCornerLights(0.3);
  second.setCornerLights(0.3);
  draw(first);
  draw(second);
  // The corners behind the eye have screen positions without meaning, so filling without clipping
  // could write far outside the frame. The guard words would show that.
  EXPECT_TRUE(guardsUntouched());
  // The floor must reach both bottom corners of the screen. Its far edge at depth 60 lies near row
  // 119.5 + 277.128 / 60 = 124, so the top row stays empty.
  EXPECT_NE(pixel(0, height - 1), untouched);
  EXPECT_NE(pixel(width - 1, height - 1), untouched);
  EXPECT_EQ(pixel(160, 0), untouched);
}

TEST_F(DrawFace, TexturedQuadFacingTheEyeMapsTexelsOneToOne) {
  dvkMaterial* material = addMaterial(0, 2);
  material->maps.texture = addTexture(5, 5, 32);
  // 32 x 32 pixels at depth scaleX, corners half a pixel off the grid so that every pixel samples
  // the middle of a texel.
  const float z = static_cast<float>(camera.scaleX);
  const double left = 100.5, top = 50.5;
  // Undoes the projection in addFace. At a depth equal to scaleX one camera unit is one pixel.
  auto at = [&](double screenX, double screenY) {
    return mthVector((screenX - camera.centreX) * z / camera.scaleX,
                     (camera.centreY - screenY) * z / camera.scaleY, z);
  };
  const mthVector tl = at(left, top), tr = at(left + 32, top), br = at(left + 32, top + 32),
                  bl = at(left, top + 32);
  STestFace& upper = addFace(tl, bl, tr, material);
  STestFace& lower = addFace(tr, bl, br, material);
  for (STestFace* t : {&upper, &lower}) {
    for (dvkVertex& vertex : t->vertices) {
      // Taken from the vertex's own screen position, so it holds even where addFace has exchanged
      // corners. Pixel 101 gets (101 - 100.5) / 32, half a texel into the first column.
      vertex.u = static_cast<float>((vertex.screenX - left) / 32);
      vertex.v = static_cast<float>((vertex.screenY - top) / 32);
    }
    draw(*t);
    ASSERT_EQ(polyType, 20);
  }
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(pixel(101 + x, 51 + y), static_cast<uint32_t>(y << 8 | x)) << x << ", " << y;
  }
  // The quad spans 100.5 to 132.5 and so covers pixels 101 to 132; the columns on either side must
  // stay empty.
  EXPECT_EQ(pixel(100, 51), untouched);
  EXPECT_EQ(pixel(133, 51), untouched);
}

}  // namespace
