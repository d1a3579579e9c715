// The mesh builder: faces turned to the side they are seen from, closed grids and their wrap
// flags, the shapes, and path frames that close without a twist.
#include "meshbuilder.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// frontNormal works from the order of the three corners, so swapping two of them reverses the
// result. The tests below use only its sign along an axis or against a direction, which makes its
// length irrelevant.
SVec3 normalOf(const SMesh& mesh, const SFace& face) {
  return frontNormal(mesh.positions[face.corners[0]], mesh.positions[face.corners[1]],
                     mesh.positions[face.corners[2]]);
}

// Averages the three corners, which gives a point inside the face. The sum starts from the default
// SVec3, which therefore has to be zero.
SVec3 centreOf(const SMesh& mesh, const SFace& face) {
  SVec3 sum;
  for (uint16_t corner : face.corners) sum = sum + mesh.positions[corner];
  return sum * (1.0 / 3);
}

TEST(MeshBuilder, TurnsEachFaceToItsFrontAndDropsFacesWithoutArea) {
  CMeshBuilder builder("Faces");
  int a = builder.vertex({0, 0, 0});
  int b = builder.vertex({1, 0, 0});
  int c = builder.vertex({0, 1, 0});
  // On the line through a and b, so face a, b, d has no area: four faces are requested below and
  // three remain.
  int d = builder.vertex({2, 0, 0});
  builder.face(a, b, c, {0, 0, 1}, 0, 0);
  builder.face(a, b, c, {0, 0, -1}, 0, 0);
  // Same front as the face before but the opposite corner order. Both must end up facing -z, so
  // the requested front decides, not the order passed in.
  builder.face(a, c, b, {0, 0, -1}, 0, 0);
  builder.face(a, b, d, {0, 0, 1}, 0, 0);
  SMesh mesh = builder.finish();
  ASSERT_EQ(mesh.faces.size(), 3u);
  EXPECT_GT(normalOf(mesh, mesh.faces[0]).z, 0);
  EXPECT_LT(normalOf(mesh, mesh.faces[1]).z, 0);
  EXPECT_LT(normalOf(mesh, mesh.faces[2]).z, 0);
}

TEST(MeshBuilder, ClosedGridsShareTheirSeamAndWrapItsCells) {
  for (bool along : {false, true}) {
    CMeshBuilder builder("Grid");
    CMeshBuilder::SGrid grid;
    grid.columns = 6;
    grid.rows = 4;
    grid.closedAround = true;
    grid.closedAlong = along;
    grid.position = [](int column, int row) {
      double a = 2 * std::numbers::pi * column / 6;
      double b = 2 * std::numbers::pi * row / 4;
      return SVec3{(3 + std::cos(b)) * std::cos(a), std::sin(b), (3 + std::cos(b)) * std::sin(a)};
    };
    grid.uv = [](int column, int row) { return SUv{column / 6.0f, row / 4.0f}; };
    grid.front = [](int, int) { return SVec3{0, 1, 0}; };
    builder.grid(grid);
    SMesh mesh = builder.finish();
    // Closed around, column 6 is column 0 again, so a row has 6 vertices. Open along needs 5 rows
    // of them, 30 in all; closed along shares the last row too, 6 * 4 = 24.
    EXPECT_EQ(mesh.positions.size(), along ? 24u : 30u);
    ASSERT_EQ(mesh.faces.size(), 48u);
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
      // Faces come two to a cell, column by column within a row. Face 35 is in cell 17, so column
      // 17 % 6 = 5 and row 35 / 12 = 2: it wraps in u only.
      int column = static_cast<int>(f / 2 % 6);
      int row = static_cast<int>(f / 12);
      uint16_t wrap = (column == 5 ? wrapU : 0) | (along && row == 3 ? wrapV : 0);
      EXPECT_EQ(mesh.faces[f].wrap, wrap) << "face " << f;
    }
  }
}

TEST(MeshBuilder, SpheresFaceOutOrInAndLeaveNoPoleSlivers) {
  for (bool inward : {false, true}) {
    CMeshBuilder builder("Ball");
    SVec3 centre{5, -2, 1};
    addSphere(builder, centre, {3, 2, 3}, 12, 6, inward, 0, 1);
    SMesh mesh = builder.finish();
    // Each pole row keeps one face per cell: the other would have two corners at the pole.
    EXPECT_EQ(mesh.faces.size(), 12u * 6 * 2 - 2 * 12);
    // The ellipsoid is convex around its centre, so the direction from there to a face is enough
    // to tell outside from inside.
    for (const SFace& face : mesh.faces) {
      double facing = dot(normalOf(mesh, face), centreOf(mesh, face) - centre);
      EXPECT_TRUE(inward ? facing < 0 : facing > 0);
    }
  }
}

TEST(MeshBuilder, TubesFaceTheirAxisWhenInward) {
  std::vector<SVec3> points;
  for (int i = 0; i < 40; ++i) {
    double a = 2 * std::numbers::pi * i / 40;
    // Point 40 would repeat point 0, so the list stops at 39 and the true passed to pathFrames
    // closes the loop.
    points.push_back({50 * std::cos(a), 5 * std::sin(3 * a), 50 * std::sin(a)});
  }
  std::vector<SPathFrame> frames = pathFrames(points, true);
  for (const SPathFrame& frame : frames) {
    EXPECT_NEAR(dot(frame.tangent, frame.normal), 0, 1e-9);
    EXPECT_NEAR(length(frame.normal), 1, 1e-9);
    EXPECT_NEAR(length(frame.binormal), 1, 1e-9);
  }
  // The twist is spread over the loop: across the join the normal turns no more than elsewhere.
  EXPECT_GT(dot(frames.back().normal, frames.front().normal), 0.95);

  CMeshBuilder builder("Tube");
  STube tube;
  tube.closed = true;
  tube.radius = 4;
  tube.sides = 8;
  tube.inward = true;
  addTube(builder, frames, tube);
  SMesh mesh = builder.finish();
  EXPECT_EQ(mesh.positions.size(), 40u * 8);
  EXPECT_EQ(mesh.faces.size(), 40u * 8 * 2);
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    // Eight sides of two faces make 16 faces per path step, so faces 0 to 15 are measured against
    // frame 0.
    const SPathFrame& frame = frames[f / 16];
    double facing = dot(normalOf(mesh, mesh.faces[f]), centreOf(mesh, mesh.faces[f]) - frame.point);
    EXPECT_LT(facing, 0) << "face " << f;
  }
}

TEST(MeshBuilder, BlocksShowTheirWallsOutwardAndTheirRoofUp) {
  CMeshBuilder builder("Block");
  addBlock(builder, {0, 0, 0}, {30, 60, 20}, 10, 1, 2);
  SMesh mesh = builder.finish();
  ASSERT_EQ(mesh.faces.size(), 10u);
  SVec3 middle{15, 30, 10};
  for (size_t f = 0; f < 8; ++f) {
    EXPECT_EQ(mesh.faces[f].material, 1);
    SVec3 outward = centreOf(mesh, mesh.faces[f]) - middle;
    // Walls are judged by their horizontal direction alone; the height of a face's centre must not
    // count.
    outward.y = 0;
    EXPECT_GT(dot(normalOf(mesh, mesh.faces[f]), outward), 0);
  }
  for (size_t f = 8; f < 10; ++f) {
    EXPECT_EQ(mesh.faces[f].material, 2);
    EXPECT_GT(normalOf(mesh, mesh.faces[f]).y, 0);
  }
  // The texture runs on round the walls, one unit per 10 of length: 30 + 20 + 30 + 20.
  EXPECT_FLOAT_EQ(mesh.mapping[mesh.faces[6].corners[0]].u, 8.0f);
}

}  // namespace
