/*
 * Builds the whole night city in code, as one project of materials, meshes, lights and keyframer
 * nodes. buildCityScene sets the materials, then calls the add functions, which append their parts
 * to that project; moving parts are tracks sampled from functions of the frame, from 0 to
 * keyframes. Faces name their material by index and a car's light names its parent node by index,
 * so these lists may grow at the end but not be reordered. Ground, blocks, towers and lamps are
 * placed through cellEdge, which puts the origin at the middle crossing.
 */
#include "cityscene.h"

#include <algorithm>
#include <numbers>

#include "animation.h"
#include "meshbuilder.h"
#include "raster.h"
#include "scenetextures.h"
#include "staging.h"

namespace {

// 1250 keyframes of 0.052 s: 65 s for a stage of 58 and the fade after it.
constexpr int keyframes = 1250;
// Must stay even, because the ground is made of quarters half this wide, and a multiple of
// district, or the cells left over at the far edges get street but no blocks. Tower cells and lamp
// crossings are indices into this grid, so another size moves them away from the middle.
constexpr int cellsPerSide = 12;
constexpr double cellSize = 100;  // one street texture: roads along the edges, a lot in the middle
constexpr double lotStart = 17;   // of the lot, from the cell's edge
constexpr double lotEnd = 83;
constexpr int district = 3;  // cells per side of one block mesh
constexpr double facadeTexel = 40;
constexpr double lampHeight = 27;

// Each value is an index into the list cityMaterials returns, so the two must keep the same order:
// mCar is 7 and CarBody is the eighth entry.
enum Material { mStreet, mFacade, mRoof, mGlass, mBeacon, mCone, mAdvert, mCar };

// The angle in radians at a frame, for `turns` turns over the segment. The product is already a
// double when it is divided, so no fraction is lost. A whole number of turns ends where it began.
double cycle(int frame, double turns) { return 2 * std::numbers::pi * turns * frame / keyframes; }
// Edge 0 is at -600, edge 4 at -200, edge 6 at 0 and edge 12 at 600, for x and z alike.
double cellEdge(int index) { return -cellsPerSide * cellSize / 2 + cellSize * index; }

struct STower {
  int cellX;
  int cellZ;
  double height;
};
constexpr STower towers[] = {{5, 6, 230}, {6, 5, 200}, {7, 7, 175}};

// addBlocks asks this of each cell, so moving an entry of `towers` clears its new lot and gives
// the old one back to the blocks.
bool towerCell(int x, int z) {
  return std::any_of(std::begin(towers), std::end(towers),
                     [&](const STower& t) { return t.cellX == x && t.cellZ == z; });
}

// The centre of the cell at street level: cell (5, 6) gives (-50, 0, 50).
SVec3 towerBase(const STower& tower) {
  return {cellEdge(tower.cellX) + cellSize / 2, 0, cellEdge(tower.cellZ) + cellSize / 2};
}

std::vector<SMaterial> cityMaterials() {
  return {
      {.name = "Street",
       .ambient = {255, 255, 255},
       .diffuse = {255, 255, 255},
       .specular = {200, 200, 220},
       .shininess = 20,
       .strength = 10,
       .shading = Shading::gouraud,
       .textureMap = streetTexture},
      {.name = "Facade",
       .ambient = {255, 255, 255},
       .diffuse = {255, 255, 255},
       .specular = {120, 130, 160},
       .shininess = 10,
       .strength = 10,
       .shading = Shading::flat,
       .textureMap = facadeTexture},
      {.name = "Roof", .ambient = {22, 22, 28}, .diffuse = {40, 40, 50}, .shading = Shading::flat},
      {.name = "TowerGlass",
       .ambient = {60, 80, 120},
       .diffuse = {140, 170, 220},
       .specular = {255, 255, 255},
       .shininess = 70,
       .strength = 70,
       .transparency = 30,
       .shading = Shading::metal,
       .reflectionMap = chromeTexture},
      {.name = "Beacon",
       .ambient = {255, 40, 40},
       .diffuse = {255, 70, 60},
       .shading = Shading::flat},
      {.name = "LampCone",
       .ambient = {255, 220, 150},
       .diffuse = {255, 230, 170},
       .transparency = 65,
       .shading = Shading::flat},
      {.name = "HoloAd",
       .ambient = {255, 255, 255},
       .diffuse = {255, 255, 255},
       .transparency = 40,
       .shading = Shading::flat,
       .twoSided = true,
       .textureMap = holoTexture},
      {.name = "CarBody",
       .ambient = {50, 55, 70},
       .diffuse = {90, 100, 130},
       .specular = {255, 255, 255},
       .shininess = 60,
       .strength = 60,
       .shading = Shading::flat},
  };
}

// Four quarters of one street texture per cell; the vertices every half cell let the street
// lamps' light fall in pools. The quarters share one origin, so their edges meet exactly.
void addGround(SProject& project) {
  constexpr int half = cellsPerSide / 2;
  for (int quarter = 0; quarter < 4; ++quarter) {
    int firstX = quarter % 2 * half;
    int firstZ = quarter / 2 * half;
    std::string name = "Ground" + std::to_string(quarter + 1);
    CMeshBuilder builder(name);
    CMeshBuilder::SGrid grid;
    grid.columns = half * 2;
    grid.rows = half * 2;
    grid.position = [&](int column, int row) {
      return SVec3{cellEdge(firstX) + column * cellSize / 2, 0,
                   cellEdge(firstZ) + row * cellSize / 2};
    };
    grid.uv = [&](int column, int row) {
      // Counted in cells from the corner of the city, not of the quarter, at half a texture a
      // column. One texture thus fills a cell and runs on over the seam: u is 6 both at column 12
      // of the first quarter and at column 0 of the second.
      return SUv{static_cast<float>(firstX + column * 0.5), static_cast<float>(firstZ + row * 0.5)};
    };
    grid.front = [](int, int) { return SVec3{0, 1, 0}; };
    grid.material = mStreet;
    grid.smoothing = 1;
    builder.grid(grid);
    project.meshes.push_back(builder.finish());
    project.nodes.push_back(transformNode(name, {}));
  }
}

// One, two or four blocks on every lot but the towers', taller toward the middle of the city.
void addBlocks(SProject& project) {
  // The fixed seed starts the same sequence in each run. Draws are taken in loop order, one for a
  // lot's split and one for each block's height, so changing the loops, the splits or the tower
  // cells also changes the blocks that come after.
  CRandom random(0xc17e);
  for (int districtZ = 0; districtZ < cellsPerSide / district; ++districtZ) {
    for (int districtX = 0; districtX < cellsPerSide / district; ++districtX) {
      // The product is taken before the division: districtX 2 and districtZ 1 give 1 * 12 / 3 + 2
      // + 1, which is Blocks7.
      std::string name =
          "Blocks" + std::to_string(districtZ * cellsPerSide / district + districtX + 1);
      CMeshBuilder builder(name);
      for (int z = districtZ * district; z < (districtZ + 1) * district; ++z) {
        for (int x = districtX * district; x < (districtX + 1) * district; ++x) {
          if (towerCell(x, z)) continue;
          double x0 = cellEdge(x);
          double z0 = cellEdge(z);
          double centre = std::hypot(x0 + cellSize / 2, z0 + cellSize / 2);
          // Falls with the distance from the middle, but not below 0.15. A lot beside the middle
          // crossing is 70.7 away and gets 0.92; a corner lot is 778 away, would get 0.085 and is
          // raised to 0.15.
          double tall = std::clamp(1.0 - centre / 850, 0.15, 1.0);
          // 0 keeps the lot whole, 1 cuts it in two along x, and 2 cuts it along both axes into
          // four. A cut leaves an alley 6 wide, from 47 to 53.
          int split = static_cast<int>(random.next() % 3);
          std::vector<std::pair<double, double>> spans = {{lotStart, lotEnd}};
          if (split > 0) spans = {{lotStart, 47}, {53, lotEnd}};
          for (auto [left, right] : spans) {
            std::vector<std::pair<double, double>> depths = {{lotStart, lotEnd}};
            if (split == 2) depths = {{lotStart, 47}, {53, lotEnd}};
            for (auto [front, back] : depths) {
              // Beside the middle a draw of 0 gives a height of about 52 and a draw of 1 about
              // 109; in the corner lots they give 27 and 36. The camera's flight relies on the
              // limit of 110 to clear the roofs.
              double height = std::min(110.0, 22 + 95 * tall * (0.35 + 0.65 * random.unit()));
              addBlock(builder, {x0 + left, 0, z0 + front}, {x0 + right, height, z0 + back},
                       facadeTexel, mFacade, mRoof);
            }
          }
        }
      }
      // The block corners are already city coordinates, so mesh and node both stay at the origin.
      // Towers, beacons, adverts and cars are modelled round their own pivot instead, and there
      // finish and the node must be given the same point.
      project.meshes.push_back(builder.finish());
      project.nodes.push_back(transformNode(name, {}));
    }
  }
}

void addCube(CMeshBuilder& builder, const SVec3& low, const SVec3& high, int material) {
  addBlock(builder, low, high, high.x - low.x, material, material);
}

// Glass towers on their own lots, each with a beacon on top that blinks.
void addTowers(SProject& project) {
  for (size_t i = 0; i < std::size(towers); ++i) {
    const STower& tower = towers[i];
    SVec3 base = towerBase(tower);
    std::string name = "Tower" + std::to_string(i + 1);
    CMeshBuilder builder(name);
    STube prism;
    prism.radius = 21;
    prism.sides = 8;
    prism.material = mGlass;
    addTube(builder, pathFrames({{0, 0, 0}, {0, tower.height, 0}}, false), prism);
    // The roof is a fan of eight triangles round this vertex. `first` is read before the ring is
    // added, and the modulo closes the ring: k = 7 joins first + 7 to first.
    int centre = builder.vertex({0, tower.height, 0});
    int first = builder.vertexCount();
    for (int k = 0; k < 8; ++k) {
      double a = 2 * std::numbers::pi * k / 8;
      builder.vertex({prism.radius * std::cos(a), tower.height, prism.radius * std::sin(a)});
    }
    for (int k = 0; k < 8; ++k)
      builder.face(centre, first + k, first + (k + 1) % 8, {0, 1, 0}, mRoof, 0);
    project.meshes.push_back(builder.finish(base));
    project.nodes.push_back(transformNode(name, base));

    std::string beaconName = "Beacon" + std::to_string(i + 1);
    CMeshBuilder beacon(beaconName);
    addCube(beacon, {-2.5, 0, -2.5}, {2.5, 5, 2.5}, mBeacon);
    SVec3 top = base + SVec3{0, tower.height, 0};
    project.meshes.push_back(beacon.finish(top));
    SNode node = transformNode(beaconName, top);
    // Toggles come in pairs 20 frames apart, so the beacon changes state at 20, 40, 60 and so on,
    // and ends in the state it started in. The 7 frames more for each tower keep the beacons out
    // of step, and the loop's test keeps both toggles of a pair inside the segment.
    for (int frame = 20 + 7 * static_cast<int>(i); frame + 20 < keyframes; frame += 40) {
      node.hideToggles.push_back(frame);
      node.hideToggles.push_back(frame + 20);
    }
    project.nodes.push_back(node);
  }
}

// On the kerb at the crossings round the middle: a post, a cone of light below its head, and the
// light itself, which reaches a pool of the street around it.
void addLamps(SProject& project) {
  const int corners[][2] = {{4, 4}, {8, 4}, {4, 8}, {8, 8}, {6, 3}, {3, 6}};
  CMeshBuilder posts("LampPosts");
  CMeshBuilder cones("LampCones");
  std::vector<SNode> lampNodes;
  for (size_t i = 0; i < std::size(corners); ++i) {
    // The foot is 13.5 from the crossing on both axes. With its half width of 0.8 the post reaches
    // 14.3, short of the lot that starts at 17, so it does not stand in a block.
    SVec3 foot{cellEdge(corners[i][0]) + 13.5, 0, cellEdge(corners[i][1]) + 13.5};
    addCube(posts, foot + SVec3{-0.8, 0, -0.8}, foot + SVec3{0.8, lampHeight + 1, 0.8}, mRoof);
    SVec3 head = foot + SVec3{0, lampHeight, 0};
    int apex = cones.vertex(head);
    int first = cones.vertexCount();
    for (int k = 0; k < 12; ++k) {
      double a = 2 * std::numbers::pi * k / 12;
      cones.vertex(foot + SVec3{13 * std::cos(a), 0.3, 13 * std::sin(a)});
    }
    for (int k = 0; k < 12; ++k) {
      int b = first + k;
      int c = first + (k + 1) % 12;
      // The line from the head to the middle of the rim edge lies in the face itself, at a right
      // angle to its normal, so it cannot tell the outside from the inside. Without its y it
      // points straight away from the cone's axis, which can.
      SVec3 outward = (cones.position(b) + cones.position(c)) * 0.5 - head;
      outward.y = 0;
      cones.face(apex, b, c, outward, mCone, 0);
    }
    // The head hangs 27 above the street, so an outer range of 110 covers a circle of radius 107
    // or so on the ground, wide enough to take in several of the ground's vertices, which are 50
    // apart.
    SLight lamp{.name = "Lamp" + std::to_string(i + 1),
                .position = head,
                .color = {1.0, 0.8, 0.5},
                .multiplier = 1.6,
                .attenuated = true,
                .innerRange = 25,
                .outerRange = 110};
    project.lights.push_back(lamp);
    lampNodes.push_back(lightNode(lamp.name, NodeKind::omniLight, lamp.position));
  }
  project.meshes.push_back(posts.finish());
  project.nodes.push_back(transformNode("LampPosts", {}));
  project.meshes.push_back(cones.finish());
  project.nodes.push_back(transformNode("LampCones", {}));
  project.nodes.insert(project.nodes.end(), lampNodes.begin(), lampNodes.end());
}

// Holograms over the avenues, turning slowly; seen from both sides.
void addAdverts(SProject& project) {
  const SVec3 places[] = {{-100, 125, 0}, {100, 140, -200}, {0, 115, 200}};
  for (size_t i = 0; i < std::size(places); ++i) {
    std::string name = "Advert" + std::to_string(i + 1);
    CMeshBuilder builder(name);
    int a = builder.vertex({-18, 9, 0}, {0, 0});
    int b = builder.vertex({18, 9, 0}, {1, 0});
    int c = builder.vertex({18, -9, 0}, {1, 1});
    int d = builder.vertex({-18, -9, 0}, {0, 1});
    builder.quad(a, b, c, d, {0, 0, -1}, mAdvert, 0);
    project.meshes.push_back(builder.finish(places[i]));
    SNode node = transformNode(name, places[i]);
    double turns = i % 2 ? 1.5 : -1.5;
    // A key each 50 frames is a turn of 21.6 degrees, far below the half turn at which two
    // rotation keys no longer tell which way to go. Adding i, in radians, starts the panels at
    // different angles, and the sign of `turns` makes the second one turn against the others.
    node.rotation = sampledTrack<SQuat>(0, keyframes, 50, [=](int frame) {
      return axisAngle({0, 1, 0}, cycle(frame, turns) + i);
    });
    project.nodes.push_back(node);
  }
}

// Round the streets of the middle district, 45 above the road: the point and heading at a share
// of the way round (rounded corners, taken clockwise or not).
void carRoute(double share, bool clockwise, SVec3& point, double& heading) {
  // The roads lie on cell edges, so this has to be one of them: 200 is edge 8. The rounded corner
  // then passes the nearest block corner, at (183, -183), with nearly 14 to spare.
  constexpr double halfSide = 200;
  constexpr double corner = 25;
  constexpr double straight = 2 * (halfSide - corner);
  constexpr double arc = corner * std::numbers::pi / 2;
  constexpr double sideLength = straight + arc;
  // A side is 350 of straight and 39.3 of arc. Share 0.5 is two whole sides, so side is 2 and
  // along 0: the point (-175, -200) turned by half a circle becomes (175, 200).
  double s = std::fmod(share, 1.0) * 4 * sideLength;
  // fmod keeps the sign of its argument, so a share of -0.25 has to be moved up a lap, to 0.75.
  if (s < 0) s += 4 * sideLength;
  int side = static_cast<int>(s / sideLength);
  double along = s - side * sideLength;
  // Side 0 runs along +x at z = -halfSide; each next side is the last one turned a quarter.
  double x;
  double z;
  double direction;
  if (along < straight) {
    x = -halfSide + corner + along;
    z = -halfSide;
    direction = 0;
  } else {
    double a = (along - straight) / corner;
    // The arc starts at (175, -200), where the straight ends, and finishes at (200, -175), which
    // is where the next side begins once turned by a quarter. Position and heading therefore run
    // on without a jump.
    x = halfSide - corner + corner * std::sin(a);
    z = -halfSide + corner - corner * std::cos(a);
    direction = a;
  }
  double turn = side * std::numbers::pi / 2;
  point = {x * std::cos(turn) - z * std::sin(turn), 45, x * std::sin(turn) + z * std::cos(turn)};
  heading = direction + turn;
  // Mirroring z reverses the way round, and the heading has to change sign with it, or the car
  // would point off its path in the corners and on the sides along z.
  if (clockwise) {
    point.z = -point.z;
    heading = -heading;
  }
}

// Two hover cars, each carrying its light as a child that follows the car's position.
void addCars(SProject& project) {
  const struct {
    double laps;
    double start;
    bool clockwise;
    SVec3 color;
  } cars[] = {{2, 0.0, false, {0.3, 0.85, 1.0}}, {1, 0.5, true, {1.0, 0.25, 0.2}}};
  for (size_t i = 0; i < std::size(cars); ++i) {
    std::string name = "Car" + std::to_string(i + 1);
    CMeshBuilder builder(name);
    addCube(builder, {-5, -1.5, -2.5}, {5, 1.5, 2.5}, mCar);
    auto place = [&](int frame) {
      SVec3 point;
      double heading;
      carRoute(cars[i].start + cars[i].laps * frame / keyframes, cars[i].clockwise, point, heading);
      return point;
    };
    auto face = [&](int frame) {
      SVec3 point;
      double heading;
      carRoute(cars[i].start + cars[i].laps * frame / keyframes, cars[i].clockwise, point, heading);
      // The body's length lies along x; turning about y by -heading points it along the route.
      return axisAngle({0, 1, 0}, -heading);
    };
    project.meshes.push_back(builder.finish(place(0)));
    SNode node = transformNode(name, place(0));
    // The first car covers about 25 units between keys, less than the 39 of a corner's arc. Keys
    // much further apart would miss the arc and cut across it. Whole laps bring both cars back to
    // their starting points.
    node.position = sampledTrack<SVec3>(0, keyframes, 10, place);
    node.rotation = sampledTrack<SQuat>(0, keyframes, 10, face);
    project.nodes.push_back(node);
    // Has to be read right after the push: it is the index of the car's node, and the light below
    // takes it as its parent.
    int carNode = static_cast<int>(project.nodes.size()) - 1;

    SLight light{.name = "CarLight" + std::to_string(i + 1),
                 .position = place(0) + SVec3{0, 2.5, 0},
                 .color = cars[i].color,
                 .multiplier = 1.5,
                 .attenuated = true,
                 .innerRange = 10,
                 .outerRange = 80};
    // The light itself holds a place in the city, but its node's track is relative to the car. The
    // offset lies along y, the axis the car turns about, so turning does not swing the light
    // round.
    addLight(project, light, {.position = constantTrack(SVec3{0, 2.5, 0}), .parent = carNode});
  }
}

void addSkyLights(SProject& project) {
  addLight(project, {.name = "Moon",
                     .position = {500, 1000, 700},
                     .color = {0.45, 0.55, 0.85},
                     .multiplier = 0.5});

  // The lamp is 12 above the roof, clear of the beacon, which is 5 high.
  SVec3 top = towerBase(towers[0]) + SVec3{0, towers[0].height + 12, 0};
  // The aim circles the city's middle, not the tower, three times. It stays some 370 to 485 from
  // the lamp, between its inner and outer range.
  auto sweep = [](int frame) {
    double a = cycle(frame, 3);
    return SVec3{350 * std::cos(a), 0, 350 * std::sin(a)};
  };
  SLight search{.name = "Search",
                .position = top,
                .color = {0.9, 0.95, 1.0},
                .multiplier = 0.8,
                .attenuated = true,
                .innerRange = 200,
                .outerRange = 800,
                .spot = true,
                .target = sweep(0),
                .hotspot = 10,
                .falloff = 18};
  // 1250 / 125 is 10, an even number, so the last key has the first one's colour and the loop
  // shows no step.
  addLight(project, search,
           {.color = alternatingTrack(keyframes, 125, {0.9, 0.95, 1.0}, {0.7, 0.8, 1.0}),
            .target = sampledTrack<SVec3>(0, keyframes, 25, sweep)});

  addAmbient(project, alternatingTrack(keyframes, 625, {0.4, 0.42, 0.5}, {0.48, 0.5, 0.58}));
}

// In from high over the edge of the city, down over the roofs and round the towers, and up and
// away again; the target runs ahead of it over the streets. The keys have tension and bias: the
// flight tightens at each key and overshoots it a little.
void addCamera(SProject& project) {
  // At the keys the height cannot fall below 320 - 150 - 20 = 150, which is over the highest
  // block, and the radius not below 320, which is outside the towers: the farthest reaches 233
  // from the middle. Check both when changing the path, a tower or the height limit in addBlocks.
  auto eye = [](int frame) {
    double t = static_cast<double>(frame) / keyframes;
    double a = -0.75 * std::numbers::pi + 1.6 * std::numbers::pi * t;
    double r = 560 - 240 * std::sin(std::numbers::pi * t);
    double h = 320 - 150 * std::sin(std::numbers::pi * t) + 20 * std::sin(6 * std::numbers::pi * t);
    return SVec3{r * std::cos(a), h, r * std::sin(a)};
  };
  // The same sweep as the eye's, 0.45 radians ahead and at 0.3 of its radius, so the two formulas
  // have to change together.
  auto lookAt = [](int frame) {
    double t = static_cast<double>(frame) / keyframes;
    double a = -0.75 * std::numbers::pi + 1.6 * std::numbers::pi * t + 0.45;
    double r = 0.3 * (560 - 240 * std::sin(std::numbers::pi * t));
    return SVec3{r * std::cos(a), 30, r * std::sin(a)};
  };
  SCamera camera{.name = "CityCam",
                 .position = eye(0),
                 .target = lookAt(0),
                 .lens = 2400.0 / 62.0,
                 .farLimit = 5000};
  addCameraWithTarget(project, camera,
                      {.eye = sampledTrack<SVec3>(0, keyframes, 50, eye, TrackLoop::single,
                                                  SSpline{0.15f, 0, 0.2f, 0, 0}),
                       .target = sampledTrack<SVec3>(0, keyframes, 50, lookAt)});
}

}  // namespace

SProject buildCityScene() {
  SProject project;
  project.materials = cityMaterials();
  project.segmentEnd = keyframes;
  addGround(project);
  addBlocks(project);
  addTowers(project);
  addLamps(project);
  addAdverts(project);
  addCars(project);
  addSkyLights(project);
  addCamera(project);
  return project;
}
