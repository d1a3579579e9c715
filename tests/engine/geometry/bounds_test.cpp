// The fitted sphere against the smallest sphere that holds every vertex, found by trying every
// sphere through two, three or four of the vertices (the smallest one is always among them).
#include "engine/geometry/bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/geometry/elementlist.h"

namespace {

using Point = std::array<double, 3>;

struct Sphere {
  Point centre;
  double radius;
};

Point operator-(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double distance(const Point& a, const Point& b) { return std::sqrt(dot(a - b, a - b)); }

double farthest(const std::vector<Point>& points, const Point& centre) {
  double radius = 0;
  for (const Point& p : points) radius = std::max(radius, distance(p, centre));
  return radius;
}

// The sphere through four points (false when they lie in one plane): 2 (p_i - a) . c = |p_i|² -
// |a|².
bool throughFour(const Point& a, const Point& b, const Point& c, const Point& d, Point* centre) {
  Point rows[3] = {b - a, c - a, d - a};
  double right[3];
  for (int i = 0; i < 3; ++i) {
    const Point& p = i == 0 ? b : i == 1 ? c : d;
    right[i] = 0.5 * (dot(p, p) - dot(a, a));
  }
  double det = dot(rows[0], cross(rows[1], rows[2]));
  if (std::abs(det) < 1e-9) return false;
  for (int axis = 0; axis < 3; ++axis) {
    Point column[3];
    for (int i = 0; i < 3; ++i) {
      column[i] = rows[i];
      column[i][axis] = right[i];
    }
    (*centre)[axis] = dot(column[0], cross(column[1], column[2])) / det;
  }
  return true;
}

// The smallest sphere through three points: the centre of their circle (false when in a line).
bool throughThree(const Point& a, const Point& b, const Point& c, Point* centre) {
  Point u = b - a, v = c - a, w = cross(u, v);
  double ww = dot(w, w);
  if (ww < 1e-12) return false;
  Point x = cross(v, w), y = cross(w, u);
  for (int i = 0; i < 3; ++i)
    (*centre)[i] = a[i] + (dot(u, u) * x[i] + dot(v, v) * y[i]) / (2 * ww);
  return true;
}

Sphere smallestSphere(const std::vector<Point>& points) {
  Sphere best{{0, 0, 0}, INFINITY};
  auto consider = [&](const Point& centre) {
    double radius = farthest(points, centre);
    if (radius < best.radius) best = {centre, radius};
  };
  size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const Point &a = points[i], &b = points[j];
      consider({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
      for (size_t k = j + 1; k < n; ++k) {
        Point centre;
        if (throughThree(a, b, points[k], &centre)) consider(centre);
        for (size_t l = k + 1; l < n; ++l)
          if (throughFour(a, b, points[k], points[l], &centre)) consider(centre);
      }
    }
  }
  return best;
}

struct Cloud {
  const char* name;
  bool searchReachesSmallest;
  std::function<std::vector<Point>(std::mt19937&)> make;
};

std::vector<Point> uniform(std::mt19937& random, int count, Point half) {
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<Point> points;
  for (int i = 0; i < count; ++i)
    points.push_back({unit(random) * half[0], unit(random) * half[1], unit(random) * half[2]});
  return points;
}

const Cloud clouds[] = {
    {"a box of random points", true,
     [](std::mt19937& r) {
       return uniform(r, 24, {60, 40, 50});
     }},
    {"a flat slab", true,
     [](std::mt19937& r) {
       return uniform(r, 20, {80, 3, 80});
     }},
    // The mean lies deep in the crowd, far from the centre of the smallest sphere.
    {"a crowd and two far points", true,
     [](std::mt19937& r) {
       std::vector<Point> points = uniform(r, 22, {4, 4, 4});
       points.push_back({120, 10, 0});
       points.push_back({100, -30, 15});
       return points;
     }},
    // Three far points at the same distance from the mean: a step toward one moves away from the
    // other two, so the search halts close to the mean.
    {"a corner of a cube", false,
     [](std::mt19937& r) {
       std::vector<Point> points = uniform(r, 12, {2, 2, 2});
       for (Point corner : {Point{90, 0, 0}, Point{0, 90, 0}, Point{0, 0, 90}})
         points.push_back(corner);
       return points;
     }},
    {"a long rod", true,
     [](std::mt19937& r) {
       return uniform(r, 20, {100, 2, 2});
     }},
};

}  // namespace

TEST(Bounds, FitHoldsEveryVertexAndComesCloseToTheSmallestSphere) {
  std::mt19937 random(17);
  for (const Cloud& cloud : clouds) {
    SCOPED_TRACE(cloud.name);
    std::vector<Point> points = cloud.make(random);
    dvkVertexList vertices;
    double sum[3] = {0, 0, 0};
    for (Point& p : points) {
      vertices.add(new dvkVertex(mthVector(float(p[0]), float(p[1]), float(p[2]))));
      p = {double(float(p[0])), double(float(p[1])), double(float(p[2]))};
      for (int i = 0; i < 3; ++i) sum[i] += p[i];
    }
    Point mean = {sum[0] / points.size(), sum[1] / points.size(), sum[2] / points.size()};
    double aroundMean = farthest(points, mean);
    Sphere smallest = smallestSphere(points);

    dvkBounds bounds;
    bounds.fit(&vertices);
    Point centre = {bounds.centre.x, bounds.centre.y, bounds.centre.z};
    EXPECT_NEAR(farthest(points, centre), bounds.radius, 1e-6 * bounds.radius);
    EXPECT_LE(bounds.radius, aroundMean);
    EXPECT_GE(bounds.radius, smallest.radius * (1 - 1e-9));
    if (cloud.searchReachesSmallest) {
      EXPECT_LE(bounds.radius, smallest.radius * 1.02)
          << "smallest " << smallest.radius << ", around the mean " << aroundMean;
    }
  }
}
