// Builds the scenes' meshes: faces turned to the side they are seen from, grids of quads closed
// around with the texture's wrap flag, and the few shapes the scenes are made of.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "project.h"

class CMeshBuilder {
 public:
  explicit CMeshBuilder(std::string name) { mesh_.name = std::move(name); }

  int vertex(const SVec3& position, SUv uv = {});
  int vertexCount() const { return static_cast<int>(mesh_.positions.size()); }
  const SVec3& position(int index) const { return mesh_.positions[index]; }

  // Adds the face with its corners ordered so that the engine draws it from the side `front`
  // points to. A face without area is left out.
  void face(int a, int b, int c, const SVec3& front, int material, uint32_t smoothing,
            uint16_t wrap = 0);
  // The corners a, b, c, d in turn around the quad: faces a b c and a c d.
  void quad(int a, int b, int c, int d, const SVec3& front, int material, uint32_t smoothing,
            uint16_t wrap = 0);

  // Vertices (column, row) for columns 0..columns (0..columns-1 when closed around, the last
  // cell joining back to column 0 and wrapping the texture in u) and rows 0..rows (0..rows-1
  // when closed along, likewise in v), quads between them. front(column, row) says which way the
  // cell at that corner faces.
  struct SGrid {
    int columns = 1;
    int rows = 1;
    bool closedAround = false;
    bool closedAlong = false;
    std::function<SVec3(int, int)> position;
    std::function<SUv(int, int)> uv;
    std::function<SVec3(int, int)> front;
    int material = 0;
    uint32_t smoothing = 0;
  };
  void grid(const SGrid& grid);

  // The mesh with its vertices relative to origin, which the file moves them back to.
  SMesh finish(const SVec3& origin = {});

 private:
  SMesh mesh_;
};

// Tangent and two normals of a path's points; closed paths join their last point to their first.
// The normals turn as little as the path lets them, with any twist left over at the join spread
// over the whole loop.
struct SPathFrame {
  SVec3 point;
  SVec3 tangent;
  SVec3 normal;
  SVec3 binormal;
};
std::vector<SPathFrame> pathFrames(const std::vector<SVec3>& points, bool closed);

// A tube around the frames' points, open at its two ends unless closed (the last point then
// joins the first): `sides` columns closed around, u running uTurns times around and v by
// vPerLength along the path. inward faces it toward its axis.
struct STube {
  bool closed = false;
  double radius = 1;
  int sides = 8;
  bool inward = false;
  int uTurns = 1;
  double vPerLength = 0;
  double vStart = 0;
  int material = 0;
  uint32_t smoothing = 1;
};
void addTube(CMeshBuilder& builder, const std::vector<SPathFrame>& frames, const STube& tube);

// An ellipsoid of `columns` x `rows` cells from pole (+y) to pole, u once around and v from the
// top down; inward faces it toward its centre.
void addSphere(CMeshBuilder& builder, const SVec3& centre, const SVec3& radii, int columns,
               int rows, bool inward, int material, uint32_t smoothing);

// A flat ring around `axis` through centre, seen from the side the axis points to; u runs
// uTurns times around, v from the inner edge (0) to the outer edge (1).
void addAnnulus(CMeshBuilder& builder, const SVec3& centre, const SVec3& axis, double inner,
                double outer, int segments, int uTurns, int material);

// An upright block from low to high without its floor: four walls, u and v one unit per
// `texel` of length, and a roof.
void addBlock(CMeshBuilder& builder, const SVec3& low, const SVec3& high, double texel,
              int wallMaterial, int roofMaterial);
