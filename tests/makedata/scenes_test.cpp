// The four 3D Studio projects of the data set and their textures, read back from the data
// directory by the test's own chunk reader, by djpeg and giflib's format, and by assimp.
#include "scenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "datafile.h"
#include "projectfile.h"
#include "scenetextures.h"
#include "stagetiming.h"
#include "support/tempdir.h"

namespace {

// readDataFile hands back unpacked bytes, so gzip-stored and plain scenes both decode the same way
// here; a test that asks how a scene is stored has to look at readFile instead.
projectfile::SProjectFile readScene(const SSceneFile& scene) {
  return projectfile::decode(readDataFile(scene.file));
}

TEST(SceneFiles, AreTheShowsProjectsTwoOfThemCompressed) {
  struct SExpected {
    const char* file;
    const char* scene;
    double secondsPerKeyframe;
    ShowStage stage;
  };
  // The rows stand in the order of sceneFiles(), because the loop pairs the two lists by index.
  const SExpected expected[] = {{"ts24.prj", "TunnelScene", 0.0601, ShowStage::tunnel},
                                {"creds16.prj", "CreditScene", 0.072, ShowStage::credits},
                                {"flow28.prj", "FlowerScene", 0.055, ShowStage::flower},
                                {"scne320.prj", "CityScene", 0.052, ShowStage::city}};
  ASSERT_EQ(sceneFiles().size(), std::size(expected));
  int compressed = 0;
  for (size_t i = 0; i < std::size(expected); ++i) {
    const SSceneFile& scene = sceneFiles()[i];
    EXPECT_STREQ(scene.file, expected[i].file);
    EXPECT_STREQ(scene.scene, expected[i].scene);
    EXPECT_EQ(scene.secondsPerKeyframe, expected[i].secondsPerKeyframe);
    EXPECT_EQ(scene.stage, expected[i].stage);
    // This reads the raw file, since readDataFile would already have taken the gzip layer off. The
    // bool then adds 0 or 1 to the count.
    bool gzip = isGzip(readFile(dataPath(scene.file)));
    EXPECT_EQ(gzip, scene.storage == Storage::gzip) << scene.file;
    compressed += gzip;
    EXPECT_TRUE(readScene(scene).framed) << scene.file;
  }
  EXPECT_EQ(compressed, 2);
}

// The stage holds until the song reaches an order; the scene wraps at its segment's end. A fade
// in from white and the time the first frame takes come on top of the stage, so a margin is kept.
TEST(SceneFiles, EachSegmentOutlastsItsStage) {
  // One absolute length is pinned here because the loop below only compares against whatever
  // stageSeconds returns.
  EXPECT_NEAR(stageSeconds(ShowStage::tunnel), 41.14, 0.01);
  for (const SSceneFile& scene : sceneFiles()) {
    projectfile::SProjectFile file = readScene(scene);
    // Keyframes times seconds per keyframe gives the segment's length. The tunnel needs 41.14 + 2
    // = 43.14 s, which at 0.0601 s per keyframe means at least 718 keyframes.
    double seconds = (file.segmentEnd - file.segmentStart) * scene.secondsPerKeyframe;
    EXPECT_GE(seconds, stageSeconds(scene.stage) + 2.0) << scene.file;
  }
}

TEST(SceneFiles, ReadBackAsTheGeneratorBuiltThem) {
  for (const SSceneFile& scene : sceneFiles()) {
    SCOPED_TRACE(scene.file);
    SProject project = scene.build();
    projectfile::SProjectFile file = readScene(scene);
    // The counts are asserted, not just expected, because the loops index both lists with the same
    // number.
    ASSERT_EQ(file.meshes.size(), project.meshes.size());
    for (size_t m = 0; m < project.meshes.size(); ++m) {
      const SMesh& built = project.meshes[m];
      const projectfile::SMesh& read = file.meshes[m];
      EXPECT_EQ(read.name, built.name);
      ASSERT_EQ(read.positions.size(), built.positions.size());
      ASSERT_EQ(read.faces.size(), built.faces.size());
      // Every seventh vertex is compared (0, 7, 14 and so on), which samples the whole mesh
      // without a check for each vertex.
      for (size_t v = 0; v < built.positions.size(); v += 7) {
        // The tolerance grows with the distance of the mesh and of the vertex, as rounding error
        // does with large coordinates. With both lengths at 1000 it is 1e-4 * 2001, about 0.2;
        // near the origin it falls to 1e-4.
        double tolerance = 1e-4 * (1 + length(built.origin) + length(built.positions[v]));
        EXPECT_NEAR(read.positions[v].x, built.positions[v].x, tolerance);
        EXPECT_NEAR(read.positions[v].y, built.positions[v].y, tolerance);
        EXPECT_NEAR(read.positions[v].z, built.positions[v].z, tolerance);
      }
    }
    EXPECT_EQ(file.materials.size(), project.materials.size());
    EXPECT_EQ(file.lights.size(), project.lights.size());
    EXPECT_EQ(file.cameras.size(), project.cameras.size());
    ASSERT_EQ(file.nodes.size(), project.nodes.size());
    for (size_t n = 0; n < project.nodes.size(); ++n) {
      const SNode& built = project.nodes[n];
      const projectfile::SNode& read = file.nodes[n];
      EXPECT_EQ(read.kind, static_cast<uint16_t>(built.kind));
      EXPECT_EQ(read.name, built.name);
      EXPECT_EQ(read.parent, built.parent);
      // Nodes built without rotation keys are left out before the lookup, as tracks.at throws when
      // the track is absent.
      if (built.rotation.keys.empty()) continue;
      // There is one orientation for each key, held as w, x, y, z; the products below rely on that
      // order.
      std::vector<std::array<double, 4>> reached =
          projectfile::orientations(read.tracks.at(0xB021));
      ASSERT_EQ(reached.size(), built.rotation.keys.size());
      for (size_t k = 0; k < reached.size(); ++k) {
        const SQuat& q = built.rotation.keys[k].value;
        // The dot product of two unit quaternions is the cosine of half the angle between them.
        // Since q and -q are the same rotation, its absolute value is compared with 1; the
        // tolerance of 1e-5 lets through about half a degree.
        double along =
            q.w * reached[k][0] + q.x * reached[k][1] + q.y * reached[k][2] + q.z * reached[k][3];
        EXPECT_NEAR(std::abs(along), 1.0, 1e-5) << "node " << n << " key " << k;
      }
    }
  }
}

TEST(SceneFiles, GiveEveryFaceOneKnownMaterial) {
  for (const SSceneFile& scene : sceneFiles()) {
    projectfile::SProjectFile file = readScene(scene);
    std::set<std::string> materials;
    for (const projectfile::SMaterial& material : file.materials) materials.insert(material.name);
    for (const projectfile::SMesh& mesh : file.meshes) {
      SCOPED_TRACE(std::string(scene.file) + " " + mesh.name);
      // One counter per face: a face listed under two materials ends at 2 and a face under none
      // stays at 0, and both fail the count of ones below.
      std::vector<int> uses(mesh.faces.size(), 0);
      for (const auto& [name, faces] : mesh.facesByMaterial) {
        EXPECT_TRUE(materials.count(name)) << name;
        for (uint16_t face : faces) {
          // This must stop the test before the increment, which would otherwise write past the end
          // of uses.
          ASSERT_LT(face, mesh.faces.size());
          ++uses[face];
        }
      }
      EXPECT_EQ(std::count(uses.begin(), uses.end(), 1), static_cast<long>(uses.size()));
      EXPECT_EQ(mesh.smoothing.size(), mesh.faces.size());
      // Mapping coordinates come for all vertices of a mesh or for none.
      EXPECT_TRUE(mesh.u.empty() || mesh.u.size() == mesh.positions.size());
      for (const projectfile::SFace& face : mesh.faces) {
        // Checking the largest of the three corners covers the other two.
        EXPECT_LT(std::max({face.a, face.b, face.c}), mesh.positions.size());
      }
    }
  }
}

// The poly type the engine gives a face of the material, before it may lighten or darken a
// Gouraud face into another: 16, plus 4 textured, 1 shaded, 2 Gouraud, 8 transparent.
int polyTypeOf(const projectfile::SMaterial& material) {
  // A reflection map counts as a texture even without a texture map. A textured, transparent
  // material whose shading is not 1 gives 16 + 4 + 1 + 2 + 8 = 31; a plain opaque one with shading
  // 1 gives 17. The 1 is added unconditionally, so the result is always odd.
  bool textured = !material.textureMap.empty() || !material.reflectionMap.empty();
  return 16 + (textured ? 4 : 0) + 1 + (material.shading != 1 ? 2 : 0) +
         (material.transparency > 0 ? 8 : 0);
}

TEST(SceneFiles, TogetherUseEveryMaterialKindLightAndTrack) {
  std::set<int> polyTypes;
  bool twoSided = false;
  bool reflection = false;
  bool rangedOmni = false;
  bool rangedSpot = false;
  bool lightColorTrack = false;
  bool ambientTrack = false;
  bool hideTrack = false;
  bool dummyWithPivot = false;
  bool targetedCamera = false;
  bool loopingTrack = false;
  uint16_t splineBits = 0;
  for (const SSceneFile& scene : sceneFiles()) {
    projectfile::SProjectFile file = readScene(scene);
    // Only materials that some face refers to are counted, so an unused material cannot satisfy a
    // check below.
    std::set<std::string> used;
    for (const projectfile::SMesh& mesh : file.meshes) {
      for (const auto& [name, faces] : mesh.facesByMaterial) used.insert(name);
    }
    for (const projectfile::SMaterial& material : file.materials) {
      if (!used.count(material.name)) continue;
      polyTypes.insert(polyTypeOf(material));
      twoSided |= material.twoSided;
      reflection |= !material.reflectionMap.empty();
    }
    // The conditional picks which of the two flags takes the result, so a ranged spot does not
    // stand in for a ranged omni light.
    for (const projectfile::SLight& light : file.lights) {
      (light.spot ? rangedSpot : rangedOmni) |= light.attenuated;
    }
    for (const projectfile::SNode& node : file.nodes) {
      // Children are found by searching all nodes for one whose parent is this node's id; a dummy
      // counts only if it has both a pivot and a child.
      bool hasChildren =
          std::any_of(file.nodes.begin(), file.nodes.end(),
                      [&](const projectfile::SNode& other) { return other.parent == node.id; });
      dummyWithPivot |= node.name == dummyName && node.hasPivot && hasChildren;
      bool lightNode = node.kind == 0xB005 || node.kind == 0xB007;
      lightColorTrack |= lightNode && node.tracks.count(0xB025);
      // A single key would be a constant, so the ambient light and the camera target need more
      // than one key to count as animated.
      ambientTrack |= node.kind == 0xB001 && node.tracks.count(0xB025) &&
                      node.tracks.at(0xB025).keys.size() > 1;
      hideTrack |= node.tracks.count(0xB029) > 0;
      targetedCamera |= node.kind == 0xB004 && node.tracks.count(0xB020) &&
                        node.tracks.at(0xB020).keys.size() > 1;
      for (const auto& [id, track] : node.tracks) {
        // Both low bits must be set: flags of 3 or 7 count as looping, 2 does not.
        loopingTrack |= (track.flags & 3) == 3;
        // The bits are gathered over all keys of all scenes, so the five spline parameters may
        // come from different keys.
        for (const projectfile::SKey& key : track.keys) splineBits |= key.splineFlags;
      }
    }
  }
  // Textured or not, Gouraud or not and transparent or not make eight combinations, and each must
  // occur.
  EXPECT_EQ(polyTypes, (std::set<int>{17, 19, 21, 23, 25, 27, 29, 31}));
  EXPECT_TRUE(twoSided);
  EXPECT_TRUE(reflection);
  EXPECT_TRUE(rangedOmni);
  EXPECT_TRUE(rangedSpot);
  EXPECT_TRUE(lightColorTrack);
  EXPECT_TRUE(ambientTrack);
  EXPECT_TRUE(hideTrack);
  EXPECT_TRUE(dummyWithPivot);
  EXPECT_TRUE(targetedCamera);
  EXPECT_TRUE(loopingTrack);
  EXPECT_EQ(splineBits, 0x1F) << "tension, continuity, bias, ease to and ease from";
}

// A picture that cannot be read leaves the sizes at 0, which then shows up as a mismatch with the
// listed size.
struct SPictureSize {
  int width = 0;
  int height = 0;
  int colors = 0;  // of a GIF's global table
};

SPictureSize pictureSize(const std::string& name) {
  SPictureSize size;
  if (name.ends_with(".gif")) {
    CBytes bytes = readDataFile(name);
    // The signature and the screen descriptor take 13 bytes, which covers every offset read below.
    if (bytes.size() < 13) return size;
    // Sizes are stored low byte first: 0x40, 0x01 gives 64 + 256 = 320.
    size.width = bytes[6] | bytes[7] << 8;
    size.height = bytes[8] | bytes[9] << 8;
    // The top bit says whether a global table exists, and the low three bits give its size: 7
    // means 2 << 7 = 256 colours.
    size.colors = bytes[10] & 0x80 ? 2 << (bytes[10] & 7) : 0;
    return size;
  }
  int status = -1;
  std::istringstream ppm(commandOutput("djpeg -pnm '" + dataPath(name) + "'", &status));
  std::string magic;
  ppm >> magic >> size.width >> size.height;
  // P6 is the colour form of the output; a greyscale JPEG would come as P5 and is reported as
  // unreadable.
  if (status != 0 || magic != "P6") return {};
  return size;
}

// Sides the show's texture loader passes on, bends to a power of two, or halves.
TEST(SceneTextures, HaveTheSizesTheTextureLoaderRulesAreMadeFor) {
  bool powerOfTwo = false;
  bool screenSized = false;
  bool largestKept = false;
  bool tooLarge = false;
  bool eightBit = false;
  // Subtracting 1 flips the lowest set bit and those below it, so only a power of two leaves
  // nothing in common: 256 & 255 is 0, but 320 & 319 is 256.
  auto power = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
  for (const STextureFile& texture : sceneTextures()) {
    SPictureSize size = pictureSize(texture.name);
    EXPECT_EQ(size.width, texture.width) << texture.name;
    EXPECT_EQ(size.height, texture.height) << texture.name;
    // Twelve characters is the longest 8.3 file name, dot included.
    EXPECT_LE(std::string(texture.name).size(), 12u);
    // The area limit keeps 512 x 512 out of this case, as it has a flag of its own.
    powerOfTwo |= power(size.width) && power(size.height) && size.width * size.height < 512 * 512;
    screenSized |= size.width == 320 && size.height == 200;
    largestKept |= size.width == 512 && size.height == 512;
    tooLarge |= size.width == 1024 && size.height == 1024;
    eightBit |= size.colors == 256;
  }
  EXPECT_TRUE(powerOfTwo);
  EXPECT_TRUE(screenSized);
  EXPECT_TRUE(largestKept);
  EXPECT_TRUE(tooLarge);
  EXPECT_TRUE(eightBit);
}

TEST(SceneFiles, NameOnlyTexturesOfTheDataDirectory) {
  std::set<std::string> textures;
  for (const STextureFile& texture : sceneTextures()) textures.insert(texture.name);
  std::set<std::string> named;
  for (const SSceneFile& scene : sceneFiles()) {
    // The loop runs over a member of the temporary readScene returns, and binding to that member
    // keeps the whole temporary alive until the loop ends.
    for (const projectfile::SMaterial& material : readScene(scene).materials) {
      for (const std::string& map : {material.textureMap, material.reflectionMap}) {
        if (map.empty()) continue;
        EXPECT_TRUE(textures.count(map)) << scene.file << ": " << map;
        EXPECT_TRUE(std::filesystem::is_regular_file(dataPath(map))) << map;
        named.insert(map);
      }
    }
  }
  // The checks above show that each named map is in the list; this equality adds the other
  // direction, that no listed texture goes unnamed.
  EXPECT_EQ(named, textures) << "every texture painted is used";
}

// Another reader of the format: assimp's raw import makes one mesh per object and material.
TEST(SceneFiles, AssimpCountsTheMeshesAndFacesWritten) {
  int status = -1;
  commandOutput("assimp version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "assimp (Debian's assimp-utils) is not installed";
  TempDir scratch;
  for (const SSceneFile& scene : sceneFiles()) {
    // assimp chooses its reader by file extension, so the unpacked scene is copied under a .3ds
    // name.
    std::string copy = scratch.write(std::string(scene.file) + ".3ds", readDataFile(scene.file));
    std::string report = commandOutput("assimp info '" + copy + "' -r 2>&1", &status);
    ASSERT_EQ(status, 0) << report;
    projectfile::SProjectFile file = readScene(scene);
    size_t meshes = 0;
    size_t faces = 0;
    for (const projectfile::SMesh& mesh : file.meshes) {
      // A mesh whose faces are split over three materials counts as three here, to match assimp's
      // count.
      meshes += mesh.facesByMaterial.size();
      faces += mesh.faces.size();
    }
    // The leading newline ties the label to the start of a line. Adding 2 steps over that newline
    // and the colon, and stol skips the blanks before the number. A missing label gives -1, which
    // no count can equal.
    auto field = [&](const std::string& label) {
      size_t at = report.find("\n" + label + ":");
      return at == std::string::npos ? -1L : std::stol(report.substr(at + label.size() + 2));
    };
    EXPECT_EQ(field("Meshes"), static_cast<long>(meshes)) << scene.file;
    EXPECT_EQ(field("Faces"), static_cast<long>(faces)) << scene.file;
    EXPECT_EQ(field("Cameras"), static_cast<long>(file.cameras.size())) << scene.file;
    EXPECT_EQ(field("Lights"), static_cast<long>(file.lights.size())) << scene.file;
  }
}

}  // namespace
