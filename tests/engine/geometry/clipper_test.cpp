#include "engine/geometry/clipper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/geometry/frustum.h"

namespace {

// The plane z = 0, inside where z > 0.
mthPlane zPlane() { return mthPlane(mthVector(0, 0, 1), mthVector(0, 0, 0)); }

struct SClipFixture {
  SClipFixture(std::initializer_list<mthVector> corners) : corners(corners.size()) {
    input.count = 0;
    for (const mthVector& position : corners) {
      dvkVertex& vertex = this->corners[input.count];
      vertex.eye = position;
      vertex.frameFlags = dvkVertex::screenValid;
      input.v[input.count++] = &vertex;
    }
    for (dvkVertex& record : pool) {
      record.u = 0.75f;  // the clipper writes only eye and frameFlags
      record.frameFlags = -1;
    }
    output.count = -1;
  }

  void clip(const mthPlane& plane = zPlane()) {
    clipToPlane(output, input, next, pool.data() + pool.size(), plane);
  }
  int used() const { return static_cast<int>(next - pool.data()); }
  bool isCorner(int outputIndex, int cornerIndex) const {
    return output.v[outputIndex] == &corners[cornerIndex];
  }
  bool isNew(int outputIndex, const mthVector& at) const {
    const dvkVertex* vertex = output.v[outputIndex];
    return vertex >= pool.data() && vertex < pool.data() + pool.size() && vertex->frameFlags == 0 &&
           vertex->u == 0.75f && vertex->eye.x == at.x && vertex->eye.y == at.y &&
           vertex->eye.z == at.z;
  }

  std::vector<dvkVertex> corners;
  std::array<dvkVertex, 16> pool;
  dvkVertex* next = pool.data();
  SClipPoly input;
  SClipPoly output;
};

TEST(ClipToPlane, TriangleWhollyInsideComesOutUnchanged) {
  SClipFixture f({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}});
  f.clip();
  ASSERT_EQ(f.output.count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.isCorner(i, i));
  EXPECT_EQ(f.used(), 0);
}

TEST(ClipToPlane, NothingStrictlyInsideGivesAnEmptyPolygon) {
  // All outside; two on the plane and one outside; all three on the plane.
  const std::vector<std::vector<mthVector>> cases = {
      {{0, 0, -1}, {1, 0, -2}, {0, 1, -3}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, -3}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& corners : cases) {
    SClipFixture f({corners[0], corners[1], corners[2]});
    f.clip();
    EXPECT_EQ(f.output.count, 0);
    EXPECT_EQ(f.used(), 0);
  }
  SClipFixture empty({});
  empty.clip();
  EXPECT_EQ(empty.output.count, 0);
}

TEST(ClipToPlane, CrossingsComeInEdgeOrderStartingWithTheClosingEdge) {
  // Corners 1 and 2 inside, 3 outside.
  SClipFixture two({{0, 0, 1}, {4, 0, 3}, {0, 4, -1}});
  two.clip();
  ASSERT_EQ(two.output.count, 4);
  EXPECT_TRUE(two.isNew(0, {0, 2, 0}));  // edge 3-1
  EXPECT_TRUE(two.isCorner(1, 0));
  EXPECT_TRUE(two.isCorner(2, 1));
  EXPECT_TRUE(two.isNew(3, {1, 3, 0}));  // edge 2-3 at t = 3/4
  EXPECT_EQ(two.used(), 2);

  // Only corner 1 inside.
  SClipFixture one({{0, 0, 1}, {4, 0, -1}, {0, 4, -3}});
  one.clip();
  ASSERT_EQ(one.output.count, 3);
  EXPECT_TRUE(one.isNew(0, {0, 1, 0}));  // edge 3-1 at t = 3/4
  EXPECT_TRUE(one.isCorner(1, 0));
  EXPECT_TRUE(one.isNew(2, {2, 0, 0}));  // edge 1-2
  EXPECT_EQ(one.used(), 2);
}

TEST(ClipToPlane, ACornerOnThePlaneBecomesTwoNewVertices) {
  SClipFixture f({{1, 2, 0}, {4, 0, 3}, {0, 4, 1}});
  f.clip();
  ASSERT_EQ(f.output.count, 4);
  EXPECT_TRUE(f.isNew(0, {1, 2, 0}));  // edge 3-1, t = 1
  EXPECT_TRUE(f.isNew(1, {1, 2, 0}));  // edge 1-2, t = 0
  EXPECT_NE(f.output.v[0], f.output.v[1]);
  EXPECT_TRUE(f.isCorner(2, 1));
  EXPECT_TRUE(f.isCorner(3, 2));

  // Between two outside corners a corner on the plane adds nothing.
  SClipFixture quad({{0, 0, 2}, {1, 0, -1}, {2, 0, 0}, {3, 0, -1}});
  quad.clip();
  ASSERT_EQ(quad.output.count, 3);
  EXPECT_TRUE(quad.isNew(0, {2, 0, 0}));  // edge 4-1 at t = 1/3
  EXPECT_TRUE(quad.isCorner(1, 0));
  EXPECT_TRUE(quad.isNew(2, {2.0f / 3, 0, 0}));
  EXPECT_EQ(quad.used(), 2);
}

TEST(ClipToPlane, CrossingIsRoundedToSinglePrecisionStepByStep) {
  SClipFixture f({{0.1f, -3.7f, 0.3f}, {-2.9f, 5.3f, -0.7f}, {0.2f, 0.1f, 1.1f}});
  const mthPlane plane(mthVector(0.6, 0, 0.8), mthVector(0.05, 0, 0));
  f.clip(plane);
  const mthVector& p = f.corners[0].eye;
  const mthVector& q = f.corners[1].eye;
  double dP = plane.signedDistance(p), dQ = plane.signedDistance(q);
  double t = dP / (dP - dQ);
  auto expected = [t](float from, float to) {
    float difference = to - from;
    return from + static_cast<float>(t * difference);
  };
  ASSERT_EQ(f.output.count, 4);
  // Corners 1 and 3 inside: edge 3-1 gives corner 1, then edge 1-2 its crossing.
  EXPECT_TRUE(f.isNew(1, {expected(p.x, q.x), expected(p.y, q.y), expected(p.z, q.z)}));
}

// The side planes of a 90-degree view, square, and the near plane.
dvkFrustum squareFrustum() { return dvkFrustum(90, 1); }

// The five passes of the face drawing.
SClipPoly clipToFrustum(SClipFixture& f, const dvkFrustum& frustum) {
  SClipPoly polys[2];
  polys[0] = f.input;
  int current = 0;
  for (int i = 0; i < 5; ++i) {
    clipToPlane(polys[current ^ 1], polys[current], f.next, f.pool.data() + f.pool.size(),
                frustum.planes[i]);
    current ^= 1;
  }
  return polys[current];
}

TEST(ClipToPlane, TriangleOverEverySideAndTheNearPlaneStaysInsideItsLimits) {
  const dvkFrustum frustum = squareFrustum();
  // Far beyond the four sides at z = 10 and behind the eye.
  SClipFixture f({{-100, -30, 10}, {100, -30, 10}, {0, 200, -5}});
  SClipPoly result = clipToFrustum(f, frustum);
  EXPECT_GE(result.count, 3);
  EXPECT_LE(result.count, 8);
  EXPECT_LE(f.used(), 10);
  for (int i = 0; i < result.count; ++i) {
    for (int plane = 0; plane < 5; ++plane)
      EXPECT_GT(frustum.planes[plane].signedDistance(result.v[i]->eye), -1e-4) << "corner " << i;
  }
}

TEST(ClipToPlane, TriangleOutsideButAcrossAFrustumCornerGivesNothing) {
  const dvkFrustum frustum = squareFrustum();
  // Beyond the top-right corner: each edge crosses the right or the top plane, never both inside.
  SClipFixture f({{8, 12.5f, 10}, {12.5f, 8, 10}, {13, 13, 10}});
  for (int plane = 0; plane < 4; ++plane) {
    bool someInside = false;
    for (const dvkVertex& corner : f.corners)
      someInside |= frustum.planes[plane].signedDistance(corner.eye) > 0;
    ASSERT_TRUE(someInside) << "the triangle must straddle plane " << plane;
  }
  EXPECT_EQ(clipToFrustum(f, frustum).count, 0);
}

TEST(ClipToPlane, APolygonBeyondTheCornerOrPoolLimitIsDropped) {
  // A regular 12-gon with one corner cut off would need 13 corners.
  std::vector<mthVector> ring;
  for (int i = 0; i < 12; ++i) {
    double angle = 2 * std::numbers::pi * i / 12;
    ring.emplace_back(std::cos(angle), std::sin(angle), 1);
  }
  SClipFixture twelve({});
  twelve.corners.resize(12);
  for (int i = 0; i < 12; ++i) {
    twelve.corners[i].eye = ring[i];
    twelve.input.v[i] = &twelve.corners[i];
  }
  twelve.input.count = 12;
  twelve.clip(mthPlane(mthVector(-1, 0, 0), mthVector(0.95, 0, 0)));
  EXPECT_EQ(twelve.output.count, 0);

  // Two crossings, one record left.
  SClipFixture f({{0, 0, 1}, {4, 0, 3}, {0, 4, -1}});
  std::array<dvkVertex, 1> small;
  dvkVertex* next = small.data();
  clipToPlane(f.output, f.input, next, small.data() + small.size(), zPlane());
  EXPECT_EQ(f.output.count, 0);
  EXPECT_EQ(next, small.data() + 1);
}

}  // namespace
