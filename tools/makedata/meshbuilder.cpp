/*
 * Turns parametric shapes into indexed triangle meshes. The tube, sphere and ring functions
 * describe their surface through position, uv and front callbacks and hand these to
 * CMeshBuilder::grid, while the block adds its vertices and quads directly. Either way the
 * triangles end in face, which orders the corners toward the wanted side. Tubes need frames from
 * pathFrames first. Shapes added to one builder gather in the same mesh until finish hands it out.
 */
#include "meshbuilder.h"

#include <numbers>

// Both arrays grow together, so one index serves position and mapping. Equal points are not
// merged, which lets one place carry several texture coordinates.
int CMeshBuilder::vertex(const SVec3& position, SUv uv) {
  mesh_.positions.push_back(position);
  mesh_.mapping.push_back(uv);
  return static_cast<int>(mesh_.positions.size()) - 1;
}

// Corners are stored in 16 bits, so vertex indices must stay within 0 to 65535.
void CMeshBuilder::face(int a, int b, int c, const SVec3& front, int material, uint32_t smoothing,
                        uint16_t wrap) {
  SVec3 normal = frontNormal(mesh_.positions[a], mesh_.positions[b], mesh_.positions[c]);
  // This happens at the top of a sphere, where a and b of a quad both lie on the pole: a b c goes
  // and a c d stays.
  if (length(normal) < 1e-9) return;
  // Swapping two corners reverses the winding. Only the sign of the dot product counts, so front
  // needs no unit length.
  if (dot(normal, front) < 0) std::swap(b, c);
  SFace face;
  face.corners = {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)};
  face.material = material;
  face.smoothing = smoothing;
  face.wrap = wrap;
  mesh_.faces.push_back(face);
}

void CMeshBuilder::quad(int a, int b, int c, int d, const SVec3& front, int material,
                        uint32_t smoothing, uint16_t wrap) {
  face(a, b, c, front, material, smoothing, wrap);
  face(a, c, d, front, material, smoothing, wrap);
}

void CMeshBuilder::grid(const SGrid& grid) {
  // With 8 columns an open row has 9 vertices, a closed one 8, since its last cell reuses column
  // 0.
  int stride = grid.closedAround ? grid.columns : grid.columns + 1;
  int rowCount = grid.closedAlong ? grid.rows : grid.rows + 1;
  // The mesh may already hold other shapes, so the grid's indices start after them.
  int base = vertexCount();
  for (int row = 0; row < rowCount; ++row) {
    for (int column = 0; column < stride; ++column)
      vertex(grid.position(column, row), grid.uv(column, row));
  }
  // The remainders join closed sides: with 8 closed columns, column 8 of row 1 becomes base + 8 +
  // 0. On an open side they change nothing.
  auto at = [&](int column, int row) { return base + row % rowCount * stride + column % stride; };
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      // A closing cell runs from the highest u (or v) back to 0: the wrap flag makes the engine
      // take its 0 as the full turn instead of drawing the texture backwards across the cell.
      uint16_t wrap = grid.closedAround && column == grid.columns - 1 ? wrapU : 0;
      if (grid.closedAlong && row == grid.rows - 1) wrap |= wrapV;
      quad(at(column, row), at(column + 1, row), at(column + 1, row + 1), at(column, row + 1),
           grid.front(column, row), grid.material, grid.smoothing, wrap);
    }
  }
}

// Only records the origin and subtracts nothing, so the positions must already be relative to it.
// The name leaves with the mesh, and the builder is left with an empty one.
SMesh CMeshBuilder::finish(const SVec3& origin) {
  SMesh mesh = std::move(mesh_);
  mesh.origin = origin;
  mesh_ = SMesh{};
  return mesh;
}

// Needs at least one point, as frames[0] is read without a check. The tangent runs from the point
// before to the point after; at an open end the point itself stands in for its missing neighbour.
std::vector<SPathFrame> pathFrames(const std::vector<SVec3>& points, bool closed) {
  size_t count = points.size();
  std::vector<SPathFrame> frames(count);
  for (size_t i = 0; i < count; ++i) {
    size_t before = i > 0 ? i - 1 : (closed ? count - 1 : 0);
    size_t after = i + 1 < count ? i + 1 : (closed ? 0 : count - 1);
    frames[i].point = points[i];
    frames[i].tangent = normalized(points[after] - points[before]);
  }
  // A tangent within about 26 degrees of the vertical would make the cross product with y short
  // and unstable, so x takes over there.
  SVec3 reference = std::abs(frames[0].tangent.y) < 0.9 ? SVec3{0, 1, 0} : SVec3{1, 0, 0};
  SVec3 normal = normalized(cross(reference, frames[0].tangent));
  for (size_t i = 0; i < count; ++i) {
    const SVec3& tangent = frames[i].tangent;
    // Each normal is the previous one with its part along the new tangent removed, so the points
    // must be visited in order.
    normal = normalized(normal - tangent * dot(normal, tangent));
    frames[i].normal = normal;
  }
  if (closed) {
    const SVec3& tangent = frames[0].tangent;
    // Carries the last normal on to the first point; the signed angle from there to the first
    // normal, between -pi and pi, is the twist to share out.
    SVec3 arrived = normalized(normal - tangent * dot(normal, tangent));
    double twist =
        std::atan2(dot(cross(arrived, frames[0].normal), tangent), dot(arrived, frames[0].normal));
    for (size_t i = 0; i < count; ++i) {
      // With 100 points and a twist of 0.5, point 0 stays put, point 50 turns by 0.25 and point 99
      // by 0.495, so the step across the join is no larger than the others.
      double turn = twist * static_cast<double>(i) / static_cast<double>(count);
      frames[i].normal = rotate(axisAngle(frames[i].tangent, turn), frames[i].normal);
    }
  }
  // Comes last because the closing twist above still changes the normals.
  for (SPathFrame& frame : frames) frame.binormal = cross(frame.tangent, frame.normal);
  return frames;
}

void addTube(CMeshBuilder& builder, const std::vector<SPathFrame>& frames, const STube& tube) {
  // v follows the distance travelled rather than the point number, so unevenly spaced points do
  // not stretch the texture.
  std::vector<double> along(frames.size(), tube.vStart);
  for (size_t i = 1; i < frames.size(); ++i) {
    along[i] = along[i - 1] + length(frames[i].point - frames[i - 1].point) * tube.vPerLength;
  }
  // Rows count cells, not rings: 10 points give 9 rows when open and 10 when closed, and grid then
  // asks for rings 0 to 9 in both cases.
  int rows = static_cast<int>(frames.size()) - (tube.closed ? 0 : 1);
  auto position = [&](int column, int row) {
    double angle = 2 * std::numbers::pi * column / tube.sides;
    const SPathFrame& frame = frames[row];
    return frame.point +
           (frame.normal * std::cos(angle) + frame.binormal * std::sin(angle)) * tube.radius;
  };
  CMeshBuilder::SGrid grid;
  grid.columns = tube.sides;
  grid.rows = rows;
  grid.closedAround = true;
  grid.closedAlong = tube.closed;
  grid.position = position;
  // The callbacks hold references to locals and parameters, so the grid must be used up before
  // this function returns.
  grid.uv = [&](int column, int row) {
    return SUv{static_cast<float>(tube.uTurns * column / static_cast<double>(tube.sides)),
               static_cast<float>(along[row])};
  };
  grid.front = [&](int column, int row) {
    SVec3 outward = position(column, row) - frames[row].point;
    return tube.inward ? -outward : outward;
  };
  grid.material = tube.material;
  grid.smoothing = tube.smoothing;
  builder.grid(grid);
}

void addSphere(CMeshBuilder& builder, const SVec3& centre, const SVec3& radii, int columns,
               int rows, bool inward, int material, uint32_t smoothing) {
  // Row 0 is the +y pole and the last row the -y pole. Each column keeps its own vertex there,
  // with its own u.
  auto position = [&](int column, int row) {
    double around = 2 * std::numbers::pi * column / columns;
    double down = std::numbers::pi * row / rows;
    return centre + SVec3{radii.x * std::sin(down) * std::cos(around), radii.y * std::cos(down),
                          radii.z * std::sin(down) * std::sin(around)};
  };
  CMeshBuilder::SGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.closedAround = true;
  grid.position = position;
  grid.uv = [&](int column, int row) {
    return SUv{static_cast<float>(column) / columns, static_cast<float>(row) / rows};
  };
  // The middle of the cell: at a pole its corner says nothing about the way the cell faces.
  grid.front = [&](int column, int row) {
    SVec3 outward = (position(column, row) + position(column + 1, row + 1)) * 0.5 - centre;
    return inward ? -outward : outward;
  };
  grid.material = material;
  grid.smoothing = smoothing;
  builder.grid(grid);
}

void addAnnulus(CMeshBuilder& builder, const SVec3& centre, const SVec3& axis, double inner,
                double outer, int segments, int uTurns, int material) {
  SVec3 up = normalized(axis);
  SVec3 reference = std::abs(up.y) < 0.9 ? SVec3{0, 1, 0} : SVec3{1, 0, 0};
  // across and other are perpendicular unit vectors in the ring's plane, so cosine and sine trace
  // a true circle.
  SVec3 across = normalized(cross(reference, up));
  SVec3 other = cross(up, across);
  CMeshBuilder::SGrid grid;
  grid.columns = segments;
  grid.rows = 1;
  grid.closedAround = true;
  grid.position = [&](int column, int row) {
    double angle = 2 * std::numbers::pi * column / segments;
    return centre +
           (across * std::cos(angle) + other * std::sin(angle)) * (row == 0 ? inner : outer);
  };
  grid.uv = [&](int column, int row) {
    return SUv{static_cast<float>(uTurns * column / static_cast<double>(segments)),
               static_cast<float>(row)};
  };
  grid.front = [&](int, int) { return up; };
  grid.material = material;
  grid.smoothing = 1;
  builder.grid(grid);
}

// Expects low to be the smaller corner in x, y and z. texel is the length that one texture unit
// covers.
void addBlock(CMeshBuilder& builder, const SVec3& low, const SVec3& high, double texel,
              int wallMaterial, int roofMaterial) {
  const SVec3 corners[4] = {
      {low.x, 0, low.z}, {high.x, 0, low.z}, {high.x, 0, high.z}, {low.x, 0, high.z}};
  SVec3 middle = (low + high) * 0.5;
  // u runs on from wall to wall: a block 20 by 10 with texel 10 gets 0 to 2, 2 to 3, 3 to 5 and 5
  // to 6. Each wall has its own vertices, since the u at the last corner differs from the one at
  // the first.
  double u = 0;
  for (int side = 0; side < 4; ++side) {
    SVec3 from = corners[side];
    SVec3 to = corners[(side + 1) % 4];
    double width = length(to - from) / texel;
    float height = static_cast<float>((high.y - low.y) / texel);
    float left = static_cast<float>(u);
    float right = static_cast<float>(u + width);
    int a = builder.vertex({from.x, high.y, from.z}, {left, 0});
    int b = builder.vertex({to.x, high.y, to.z}, {right, 0});
    int c = builder.vertex({to.x, low.y, to.z}, {right, height});
    int d = builder.vertex({from.x, low.y, from.z}, {left, height});
    // Points from the block's middle to the middle of the wall, with y left at 0 so that it stays
    // level.
    SVec3 outward = (from + to) * 0.5 - SVec3{middle.x, 0, middle.z};
    builder.quad(a, b, c, d, outward, wallMaterial, 0);
    u += width;
  }
  int roof[4];
  for (int i = 0; i < 4; ++i) {
    // Roof mapping comes from x and z themselves, so roofs with the same texel share one
    // continuous pattern.
    roof[i] = builder.vertex(
        {corners[i].x, high.y, corners[i].z},
        {static_cast<float>(corners[i].x / texel), static_cast<float>(corners[i].z / texel)});
  }
  builder.quad(roof[0], roof[1], roof[2], roof[3], {0, 1, 0}, roofMaterial, 0);
}
