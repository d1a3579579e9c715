// makeseeds OUTPUT: the fuzzers' seed corpora, one folder per reader, made with the data set's
// own encoders and writers but small, so that each run takes little time and the fuzzers spend
// the minute mutating rather than decoding. The same bytes on every run.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "animation.h"
#include "datadirectory.h"
#include "meshbuilder.h"
#include "projectwriter.h"
#include "staging.h"
#include "synth.h"
#include "syncplan.h"

namespace {

// A sky with a glowing disc over noise: smooth areas and sharp edges for the JPEG coder.
CImage paintPicture(int width, int height, uint32_t seed) {
  CImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float t = static_cast<float>(y) / height;
      SColor sky = mixColor({0.05f, 0.02f, 0.3f}, {1.0f, 0.5f, 0.3f}, t);
      float grain = fractalNoise(x / 6.0f, y / 6.0f, 3, seed);
      float dx = x - width * 0.6f;
      float dy = y - height * 0.4f;
      float disc = clamp01(width * 0.25f - std::sqrt(dx * dx + dy * dy));
      image.at(x, y) = mixColor(scaleColor(sky, 0.7f + 0.6f * grain), {1.0f, 0.95f, 0.6f}, disc);
    }
  }
  return image;
}

bool writeJpegs(CDataDirectory& out) {
  struct SSize {
    const char* name;
    int width;
    int height;
  };
  // One 4:2:0 block group, a picture that ends inside one each way, and one as wide as the
  // fuzzer's rescaled pictures but taller, so that each axis is scaled its own way.
  static const SSize sizes[] = {
      {"jpeg/16x16.jpg", 16, 16}, {"jpeg/40x24.jpg", 40, 24}, {"jpeg/64x80.jpg", 64, 80}};
  uint32_t seed = 1;
  for (const SSize& size : sizes) {
    CBytes bytes;
    if (!encodeJpeg(paintPicture(size.width, size.height, seed++), 92, bytes) ||
        !out.write(size.name, bytes))
      return false;
  }
  return true;
}

// An overlay (a shape against the tunnel's key colour), a relief in grey, and noise enough to
// fill the LZW code table so that the coder starts it again.
bool writeGifs(CDataDirectory& out) {
  CImage overlay = paintPicture(80, 24, 7);
  std::vector<uint8_t> keyMask(80 * 24);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 80; ++x) keyMask[y * 80 + x] = std::abs(x - 40) + std::abs(y - 12) > 11;
  }
  CPlane relief(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) relief.at(x, y) = fractalNoise(x / 5.0f, y / 5.0f, 2, 23);
  }
  CPlane noise(64, 64);
  CRandom random(99);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) noise.at(x, y) = random.unit();
  }
  CBytes keyed, grey, busy;
  return encodeGif(quantizeWithKey(overlay, keyMask, {0, 0, 255}), keyed) &&
         encodeGif(greyIndexed(relief), grey) && encodeGif(greyIndexed(noise), busy) &&
         out.write("gif/keyed80x24.gif", keyed) && out.write("gif/relief16x16.gif", grey) &&
         out.write("gif/noise64x64.gif", busy);
}

// Materials of every mapping, shading and opacity, so that every filler draws. The Gouraud ones
// have no highlight and glow by themselves: under a full ambient light their faces are of one
// colour, and their textures show unshaded.
std::vector<SMaterial> everyMaterial() {
  std::vector<SMaterial> materials;
  struct SMapping {
    const char* name;
    const char* texture;
    const char* reflection;
  };
  const SMapping mappings[] = {
      {"Plain", "", ""}, {"Map", "wall.jpg", ""}, {"Mirror", "", "chrome.jpg"}};
  for (const SMapping& map : mappings) {
    for (Shading shading : {Shading::flat, Shading::gouraud, Shading::phong, Shading::metal}) {
      for (int transparency : {0, 40}) {
        SMaterial material{
            .name = map.name + std::to_string(materials.size()),
            .ambient = shading == Shading::gouraud ? SByteRgb{255, 255, 255} : SByteRgb{30, 30, 40},
            .diffuse = {180, 150, 120},
            .specular = {255, 255, 255},
            .shininess = 50,
            .strength = shading == Shading::phong || shading == Shading::metal ? 70 : 0,
            .transparency = transparency,
            .shading = shading,
            .twoSided = transparency != 0,
            .textureMap = map.texture,
            .reflectionMap = map.reflection};
        materials.push_back(material);
      }
    }
  }
  return materials;
}

// The faces take the materials in turn.
SMesh withEveryMaterial(CMeshBuilder& builder, const SVec3& origin, size_t materials) {
  SMesh mesh = builder.finish(origin);
  for (size_t i = 0; i < mesh.faces.size(); ++i)
    mesh.faces[i].material = static_cast<int>(i % materials);
  return mesh;
}

// The node's index, for the nodes below it.
int addNode(SProject& project, const SNode& node) {
  project.nodes.push_back(node);
  return static_cast<int>(project.nodes.size()) - 1;
}

// A tube the camera flies through (faces cut by the view's planes, textures wrapped around), a
// block with a mesh and a light hung from it, a ball under a dummy, both kinds of light, the
// ambient light, and tracks of every kind with spline parameters and each loop mode.
SProject smallProject() {
  SProject project;
  project.materials = everyMaterial();
  const size_t materials = project.materials.size();
  constexpr int keyframes = 60;
  project.segmentEnd = keyframes;

  CMeshBuilder tube("Tube");
  addTube(tube, pathFrames({{0, 5, -40}, {0, 5, 0}, {5, 5, 40}, {0, 8, 80}}, false),
          {.radius = 12, .sides = 6, .inward = true, .uTurns = 2, .vPerLength = 0.02});
  project.meshes.push_back(withEveryMaterial(tube, {}, materials));
  addNode(project, transformNode("Tube", {}));

  CMeshBuilder box("Box");
  addBlock(box, {-4, 0, 26}, {4, 6, 34}, 8, 0, 0);
  project.meshes.push_back(withEveryMaterial(box, {0, 0, 30}, materials));
  SNode boxNode = transformNode("Box", {0, 0, 30});
  boxNode.hasPivot = true;
  boxNode.pivot = {0, 3, 0};
  boxNode.hideToggles = {20, 35};
  boxNode.rotation = sampledTrack<SQuat>(0, keyframes, 25, [](int frame) {
    return axisAngle({0.3, 1, 0}, frame * 0.08);
  });
  const int boxIndex = addNode(project, boxNode);

  SNode spinner = dummyNode("Spinner", {0, 10, 30});
  spinner.rotation = sampledTrack<SQuat>(
      0, keyframes, 20,
      [](int frame) {
        return axisAngle({0, 1, 0}, frame * 0.1);
      },
      TrackLoop::loop);
  const int spinnerIndex = addNode(project, spinner);
  CMeshBuilder ball("Ball");
  addSphere(ball, {}, {3, 3, 3}, 6, 4, false, 0, 1);
  project.meshes.push_back(withEveryMaterial(ball, {}, materials));
  SNode ballNode = transformNode("Ball", {6, 0, 0}, spinnerIndex);
  ballNode.scale = sampledTrack<SVec3>(
      0, keyframes, 30,
      [](int frame) {
        return SVec3{1, 1 + frame / 60.0, 1};
      },
      TrackLoop::single,
      {.tension = 0.5f, .continuity = -0.3f, .bias = 0.2f, .easeTo = 0.4f, .easeFrom = 0.6f});
  addNode(project, ballNode);

  CMeshBuilder ring("Ring");
  addAnnulus(ring, {}, {0, 0, -1}, 2, 4, 8, 1, 0);
  project.meshes.push_back(withEveryMaterial(ring, {}, materials));
  SNode ringNode = transformNode("Ring", {-5, 4, 0}, boxIndex);
  ringNode.position = sampledTrack<SVec3>(
      0, keyframes, 15,
      [](int frame) {
        return SVec3{-5 + frame / 6.0, 4, 0};
      },
      TrackLoop::repeat);
  addNode(project, ringNode);

  SLight lamp{.name = "Lamp",
              .position = {0, 8, 0},
              .color = {1, 0.8, 0.6},
              .multiplier = 1.2,
              .attenuated = true,
              .innerRange = 10,
              .outerRange = 60};
  addLight(project, lamp,
           {.color = sampledTrack<SVec3>(0, keyframes, 30,
                                         [](int frame) {
                                           return SVec3{1, frame % 60 ? 0.4 : 0.8, 0.6};
                                         }),
            .parent = boxIndex});
  addLight(project, SLight{.name = "Spot",
                           .position = {-8, 10, 0},
                           .color = {0.4, 0.6, 1},
                           .spot = true,
                           .target = {0, 0, 30},
                           .hotspot = 20,
                           .falloff = 40});
  addAmbient(project, sampledTrack<SVec3>(0, 30, 30, [](int frame) {
               return frame ? SVec3{1, 1, 1} : SVec3{0.2, 0.2, 0.25};
             }));

  const SCamera camera{
      .name = "Cam", .position = {0, 5, -20}, .target = {0, 5, 30}, .bank = 5, .lens = 40};
  addCameraWithTarget(
      project, camera,
      {.eye = sampledTrack<SVec3>(0, keyframes, 20,
                                  [](int frame) {
                                    return SVec3{frame / 20.0, 5, frame / 2.0 - 20};
                                  }),
       .target = constantTrack(camera.target),
       .fov = sampledTrack<double>(0, keyframes, 30, [](int frame) { return 50 + frame / 6.0; }),
       .roll = sampledTrack<double>(0, keyframes, 60, [](int frame) { return frame / 10.0; })});
  return project;
}

bool writeProject(CDataDirectory& out, CBytes& bytes) {
  SProject project = smallProject();
  std::string problem = checkProject(project);
  if (!problem.empty()) {
    std::fprintf(stderr, "makeseeds: the project: %s\n", problem.c_str());
    return false;
  }
  bytes = encodeProject(project);
  return out.write("project/small.prj", bytes);
}

// The song's instruments cut to a few hundred samples; a loop that reached past the cut ends
// there.
SXmInstrument shortened(SXmInstrument instrument, size_t length) {
  if (instrument.samples.size() > length) instrument.samples.resize(length);
  if (instrument.loopStart >= instrument.samples.size()) {
    instrument.loopStart = 0;
    instrument.loopLength = 0;
  } else if (instrument.loopStart + instrument.loopLength > instrument.samples.size()) {
    instrument.loopLength = static_cast<uint32_t>(instrument.samples.size()) - instrument.loopStart;
  }
  return instrument;
}

// Three patterns of different lengths, one played twice, a restart position, drums, looped tones
// with envelopes, key-offs and sync commands.
bool writeSong(CDataDirectory& out, CBytes& bytes) {
  enum { kickInstrument = 1, hatInstrument, bassInstrument, pluckInstrument, leadInstrument };
  SXmModule module;
  module.name = "seed";
  module.channels = 4;
  module.speed = 6;
  module.tempo = 140;
  module.restartPosition = 1;
  module.orders = {0, 1, 0, 2};
  for (int rows : {16, 32, 8}) module.patterns.emplace_back(rows, module.channels);
  module.instruments = {shortened(makeKick(), 600), shortened(makeClosedHat(), 300), makeBass(),
                        makePluck(), shortened(makeLead(), 256)};
  module.instruments[hatInstrument - 1].panning = 160;
  uint8_t sync = 0x10;
  for (CXmPattern& pattern : module.patterns) {
    for (int row = 0; row < pattern.rows(); ++row) {
      if (row % 4 == 0) pattern.at(row, 0) = {49, kickInstrument, 0x50, 0, 0};
      if (row % 4 == 2) pattern.at(row, 1) = {49, hatInstrument, 0x30, 0, 0};
      if (row % 8 == 0)
        pattern.at(row, 2) = {static_cast<uint8_t>(34 + row / 2), bassInstrument, 0, 0, 0};
      if (row % 8 == 6) pattern.at(row, 2).note = xmKeyOff;
      if (row % 4 == 1) {
        uint8_t instrument = row % 8 == 1 ? pluckInstrument : leadInstrument;
        pattern.at(row, 3) = {static_cast<uint8_t>(58 + row % 12), instrument, 0x40, 0, 0};
      }
      if (row % 8 == 3) pattern.at(row, 3) = {0, 0, 0, syncEffect, sync++};
    }
  }
  bytes = serializeXm(module);
  if (bytes.empty()) {
    std::fprintf(stderr, "makeseeds: the song breaks a limit of the XM format\n");
    return false;
  }
  return out.write("song/small.xm", bytes);
}

// The project and the song compressed as the data set stores them, and a stream of two members.
bool writeGzips(CDataDirectory& out, const CBytes& project, const CBytes& song) {
  CBytes first, second;
  if (!encodeGzip(project, "small.prj", first) || !encodeGzip(song, "small.xm", second))
    return false;
  CBytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  return out.write("gzip/small.prj.gz", first) && out.write("gzip/small.xm.gz", second) &&
         out.write("gzip/members.gz", both);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makeseeds OUTPUT-DIRECTORY\n");
    return 2;
  }
  CDataDirectory out(argv[1]);
  CBytes project, song;
  bool ok = writeJpegs(out) && writeGifs(out) && writeProject(out, project) &&
            writeSong(out, song) && writeGzips(out, project, song);
  return ok ? 0 : 1;
}
