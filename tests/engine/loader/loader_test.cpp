/*
 * Checks how the loader walks nested chunks: framing, skipping, depth limit, verbose dump, name
 * reading and the state that outlives a load. A test builds bytes with ChunkWriter, loads them,
 * then looks at the scene, the captured dump or the globals leafState and loaderState. Those
 * globals keep their values between loads, so some tests write a marker value first. A chunk is a
 * 2-byte id and a 4-byte length, low byte first, and the length counts these 6 header bytes as
 * well as everything nested inside.
 */
#include "engine/loader/loader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/loader/chunkreader.h"
#include "engine/loader/matchunks.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh.h"
#include "engine/scene/scene.h"
#include "projectkit.h"
#include "support/memorystream.h"

using projectkit::ChunkWriter;
using projectkit::Loaded;

namespace {

// Only the text is returned: the scene goes when the function ends, while leafState and
// loaderState keep what the load wrote. Flushing first moves text still in the stdio buffer into
// the capture.
std::string verboseDump(const std::vector<unsigned char>& bytes) {
  testing::internal::CaptureStdout();
  Loaded loaded(bytes, nullptr, true);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// The chunk names of the dump's chunk lines, in order.
std::vector<std::string> chunksWalked(const std::string& dump) {
  std::vector<std::string> names;
  const std::string marker = "Chunk type \"";
  for (size_t at = dump.find(marker); at != std::string::npos; at = dump.find(marker, at + 1)) {
    size_t start = at + marker.size();
    names.push_back(dump.substr(start, dump.find('"', start) - start));
  }
  return names;
}

ChunkWriter& rgbByte(ChunkWriter& w, unsigned r, unsigned g, unsigned b) {
  return w.open(0x0011).byte(r).byte(g).byte(b).close();
}

ChunkWriter& bytePercent(ChunkWriter& w, unsigned percent) {
  return w.open(0x0030).byte(percent).close();
}

}  // namespace

TEST(ChunkTable, HoldsSixtyEightUniqueIdsWithTheirDumpNames) {
  std::set<unsigned> ids;
  for (const SChunkType& type : chunkTypes) ids.insert(type.id);
  EXPECT_EQ(ids.size(), 68u);
  EXPECT_STREQ(findChunkType(0x0030)->name, "Byte  percents");
  EXPECT_STREQ(findChunkType(0xB010)->name, "Track Obj. Name");
  EXPECT_STREQ(findChunkType(0x2100)->name, "Ambient color");
  EXPECT_STREQ(findChunkType(0xA010)->name, "Ambient color");
  // Descend entries have no handler; skip entries have one that reads nothing.
  EXPECT_EQ(findChunkType(0x4D4D)->handler, nullptr);
  EXPECT_EQ(findChunkType(0xB002)->handler, nullptr);
  EXPECT_EQ(findChunkType(0xB026)->handler, SkipReader);
  EXPECT_EQ(findChunkType(0x4111)->handler, SkipReader);
  EXPECT_EQ(findChunkType(0x1234), nullptr);
}

TEST(ChunkWalker, EmptyStreamLoadsNothing) {
  Loaded loaded({});
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.scene.objects.count, 0u);
  EXPECT_EQ(loaded.stream.getPosition(), 0);
}

TEST(ChunkWalker, UnknownChunkIsSkippedByItsLength) {
  ChunkWriter w;
  // 6 header bytes plus 4 of payload make the length 10. Without the skip, the payload's 0xFF
  // bytes would be taken for the next header.
  w.open(0x1234).dword(0xFFFFFFFF).close();
  ASSERT_EQ(w.bytes.size(), 10u);
  MemoryStream stream(w.bytes);
  EXPECT_EQ(readChunks(&stream, 0, 10), 0);
  EXPECT_EQ(stream.getPosition(), 10);
}

TEST(ChunkWalker, NextChunkIsReadFromTheChunkEndNotFromWhereTheHandlerStopped) {
  // "RGB byte" reads three bytes; the rest of its payload looks like another colour chunk.
  ChunkWriter w;
  // This chunk is 18 bytes long: 6 of header, 3 of colour, and a 9-byte chunk at offset 9. Going
  // on from where the handler stopped would read that inner chunk and leave 1, 2, 3 in leafState.
  w.open(0x0011).byte(40).byte(50).byte(60);
  rgbByte(w, 1, 2, 3);
  w.close();
  Loaded loaded(w.bytes);
  EXPECT_EQ(leafState.byteColour.red, 40);
  EXPECT_EQ(leafState.byteColour.green, 50);
  EXPECT_EQ(leafState.byteColour.blue, 60);
}

TEST(ChunkWalker, VerboseDumpOfMainWithOneObjectBlock) {
  ChunkWriter w;
  w.open(0x4D4D).open(0x4000).name("box").close().close();
  // Sizes add up from the inside: "box" with its closing zero is 4 bytes, a header makes that 10,
  // and Main's header makes it 16.
  EXPECT_EQ(verboseDump(w.bytes),
            "Chunk type \"Main\", offset 0x0, size 16 bytes\n"
            "  Chunk type \"Object Block\", offset 0x6, size 10 bytes\n"
            "    Object name \"box\"\n");
}

TEST(ChunkWalker, QuietLoadPrintsNothing) {
  ChunkWriter w;
  w.open(0x4D4D).open(0x4000).name("box").close().close();
  testing::internal::CaptureStdout();
  Loaded loaded(w.bytes);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Bad framing ends the level it is in; the levels above go on after it.
TEST(ChunkWalker, MalformedFramingEndsOnlyItsLevel) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bad;  // bytes after "RGB byte" inside Main
    bool patchMainLength;            // Main's length covers the bad bytes
  };
  // Lengths 0, 1 and 5 are shorter than the header itself, so stepping by them would stall or land
  // inside it. 200 runs past Main's end, and 0xFFFFFFFF would wrap if added to a 32-bit position.
  const std::vector<Case> cases = {
      {"zero length", {0x11, 0x00, 0, 0, 0, 0}, true},
      {"length 5", {0x11, 0x00, 5, 0, 0, 0}, true},
      {"length 1", {0x11, 0x00, 1, 0, 0, 0}, true},
      {"beyond the parent", {0x11, 0x00, 200, 0, 0, 0, 1, 2, 3}, true},
      {"length near 4 GB", {0x11, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkWriter w;
    w.open(0x4D4D);
    rgbByte(w, 1, 2, 3);
    w.bytes.insert(w.bytes.end(), c.bad.begin(), c.bad.end());
    // Well formed, but it must not show up: after an unusable length the start of the next sibling
    // is unknown. The percentage is still reached because Main's own length gives its place.
    rgbByte(w, 7, 8, 9);
    w.close();
    bytePercent(w, 42);
    std::vector<std::string> walked = chunksWalked(verboseDump(w.bytes));
    EXPECT_EQ(walked, (std::vector<std::string>{"Main", "RGB byte", "Byte  percents"}));
  }
}

TEST(ChunkWalker, HeaderCutShortAtTheEndOfAParentEndsItsLevel) {
  // A header takes 6 bytes, so 1 to 5 left-over bytes cannot hold one. Completing it from the
  // bytes after Main would swallow the start of the percentage chunk.
  for (int cut = 1; cut <= 5; ++cut) {
    SCOPED_TRACE(cut);
    ChunkWriter w;
    w.open(0x4D4D);
    rgbByte(w, 1, 2, 3);
    for (int i = 0; i < cut; ++i) w.byte(0x11);
    w.close();
    bytePercent(w, 42);
    EXPECT_EQ(chunksWalked(verboseDump(w.bytes)),
              (std::vector<std::string>{"Main", "RGB byte", "Byte  percents"}));
  }
}

TEST(ChunkWalker, ChunkBeyondTheStreamIsNotRead) {
  ChunkWriter w;
  bytePercent(w, 42);
  w.open(0x0011).byte(7).byte(8).byte(9).close();
  // The percentage chunk fills bytes 0 to 6 and the colour id bytes 7 and 8, so byte 9 is the low
  // byte of the length. The stream is only 16 bytes long.
  w.bytes[9] = 100;  // the colour chunk claims 100 bytes
  leafState.byteColour = dvkColorRec(1, 1, 1);
  EXPECT_EQ(chunksWalked(verboseDump(w.bytes)), std::vector<std::string>{"Byte  percents"});
  EXPECT_EQ(leafState.byteColour.red, 1);
}

TEST(ChunkWalker, DeepNestingIsCutOffInsteadOfExhaustingTheStack) {
  ChunkWriter w;
  // The colour sits below 20000 levels and must stay unread, so the marker 1 survives; the
  // percentage after the outermost chunk must still be read.
  for (int i = 0; i < 20000; ++i) w.open(0x4D4D);
  rgbByte(w, 9, 9, 9);
  for (int i = 0; i < 20000; ++i) w.close();
  bytePercent(w, 17);
  leafState.byteColour = dvkColorRec(1, 1, 1);
  Loaded loaded(w.bytes);
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(leafState.byteColour.red, 1);
  EXPECT_EQ(leafState.bytePercent, 17);

  ChunkWriter shallow;
  // With one wrapper fewer than the limit, the colour chunk is at level maxChunkDepth, counted
  // from 1, and must still be read.
  for (int i = 0; i < maxChunkDepth - 1; ++i) shallow.open(0x4D4D);
  rgbByte(shallow, 9, 9, 9);
  for (int i = 0; i < maxChunkDepth - 1; ++i) shallow.close();
  Loaded inside(shallow.bytes);
  EXPECT_EQ(leafState.byteColour.red, 9);
}

TEST(ChunkWalker, NodeChunksSetTheNodeState) {
  struct Case {
    unsigned before, node;
    int linkKind, trackKind;
  };
  // The chunk in front sets a state unlike the expected one, so a node chunk that did nothing
  // would fail. For instance 0xB004 leaves 2 and 1, and 0xB002 must bring both to 0.
  const Case cases[] = {
      {0xB004, 0xB002, 0, 0},
      {0xB002, 0xB003, 1, 0},
      {0xB002, 0xB004, 2, 1},
      {0xB002, 0xB005, 1, 0},
      {0xB002, 0xB006, 2, 1},
      {0xB006, 0xB007, 1, 0},
      // The ambient node leaves the link kind as it was.
      {0xB004, 0xB001, 2, 2},
      {0xB003, 0xB001, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    ChunkWriter w;
    w.open(0xB000).empty(c.before).empty(c.node).close();
    Loaded loaded(w.bytes);
    EXPECT_EQ(loaderState.nodeLinkKind, c.linkKind);
    EXPECT_EQ(loaderState.nodeTrackKind, c.trackKind);
  }
}

TEST(ChunkWalker, SecondLoadSeesTheNameAndNodeStateTheFirstLeft) {
  ChunkWriter first;
  first.open(0x4D4D).open(0x4000).name("left over").close();
  first.open(0xB000).empty(0xB004).close().close();
  Loaded one(first.bytes);

  // A light outside any object block takes the name buffer; a track name outside any node
  // uses the node state of the camera target node of the first file.
  ChunkWriter second;
  second.open(0x4600).reals({1, 2, 3}).close();
  second.open(0xB000).open(0xB030).word(7).close();
  // The node id 7 comes before the track name, which joins it to the named object. With link kind
  // 2 left over, the id goes to targetNodeId and nodeId stays at -10.
  second.open(0xB010).name("left over").word(0).word(0).word(0xFFFF).close().close();
  Loaded two(second.bytes);
  auto* light = two.find<dvkOmniLight>("left over");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->targetNodeId, 7);
  EXPECT_EQ(light->nodeId, -10);
  EXPECT_EQ(two.scene.hierarchy.count, 0u);
  EXPECT_EQ(one.scene.objects.count, 0u);
}

TEST(ChunkWalker, ALoadDoesNotReachIntoTheSceneOfTheLoadBefore) {
  ChunkWriter first;
  projectkit::writeCamera(first, "cam", {0, 0, 0}, {0, 1, 0});
  Loaded one(first.bytes);
  // The pointer into the first scene is still set when the second load starts. That scene stays
  // alive, so a stale use would show up as a track on "cam".
  ASSERT_EQ(loaderState.currentObject, one.scene.getObject("cam"));

  // Tracks before any node name have no object in this scene.
  ChunkWriter second;
  second.open(0xB000).open(0xB020).word(0).dword(0).dword(0).dword(1);
  second.dword(0).word(0).reals({1, 2, 3}).close().close();
  Loaded two(second.bytes);
  EXPECT_EQ(one.scene.getObject("cam")->tracks.count, 0u);
}

TEST(NameReading, LongNamesAreCutTo255AndTheRestPassedOver) {
  std::string longName(300, 'n');
  std::vector<unsigned char> bytes = projectkit::project(
      [&](ChunkWriter& w) { projectkit::writeMeshObject(w, longName, projectkit::cube()); });
  Loaded loaded(bytes);
  // The 45 characters past the limit and the closing zero must be consumed too; otherwise the
  // chunks after the name would be looked for inside it and the vertices lost.
  auto* mesh = loaded.find<dvkMesh>(longName.substr(0, 255).c_str());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(std::string(mesh->name).size(), 255u);
  EXPECT_EQ(mesh->vertices.count, 8u);
}

TEST(NameReading, StopsAtTheChunkEnd) {
  ChunkWriter w;
  w.open(0x4000);
  // Raw bytes, because name() would add a closing zero. Here only the reader's limit of 9, 6
  // header bytes plus 3, ends the name.
  w.bytes.insert(w.bytes.end(), {'a', 'b', 'c'});
  w.close();
  MemoryStream stream(w.bytes);
  stream.seek(6);
  dvkChunkReader reader(&stream, 9);
  ASSERT_TRUE(readName(reader));
  EXPECT_STREQ(loaderState.name, "abc");
  EXPECT_FALSE(readName(reader));
  EXPECT_STREQ(loaderState.name, "");
}

// Every handler's dump lines, as a sample of the project with every chunk kind shows them.
TEST(ChunkWalker, VerboseDumpOfEveryChunkKind) {
  std::string dump = verboseDump(projectkit::richProject().bytes);
  // Offsets follow from the layout of richProject, so changing what it writes early on shifts
  // them. The 8-byte percentage at 0x61 ends at 0x69, and one more header puts the next at 0x6F.
  const char* lines[] = {
      "    Chunk type \"Material\", offset 0xC, size 218 bytes\n",
      "      Chunk type \"Byte  percents\", offset 0x61, size 8 bytes\n              50%\n",
      "        Chunk type \"Float percents\", offset 0x6F, size 10 bytes\n              "
      "71.000000%\n",
      "        Shading gouraud\n",
      "          Map filename \"bricks.jpg\"\n",
      "            Material name for faces: \"blue\"\n            Faces with this material: 6\n"
      "                Face 6\n",
      "            Smoothing groups: 4, \n",
      "            A 0, B 1, C 2, 0x0: AB 0 BC 0 CA 0 UWrap 0 VWrap 0\n",
      "            X: 5.000000, Y: 5.000000, Z: 5.000000\n",
      "          Attenuated\n",
      "          Inner Range : 10.000000\n",
      "            Target X: 0.000000, Y: 0.000000, Z: 0.000000; Hotspot 30.000000, Falloff "
      "45.000000\n",
      "            Bank: 0.000000, Lens: 35.000000\n",
      "            zmin: 1.000000, zmax: 1000.000000\n",
      "          Start: 0, End: 100\n",
      "        Track object name \"$$$DUMMY\"\n        Object name data: Flags 0x0, 0x0, Parent "
      "65535\n",
      "          Pivot at X: 1.000000, Y: 3.000000, Z: 2.000000\n",
      "          Frame   0: Flags 0x7\n                     Tension         = 0.500000\n"
      "                     Continuity      = 0.200000\n",
      "                     Angle: 179.999850\xA7, X: 0.000000, Y: 1.000000, Z: 0.000000\n",
      "                    X: 1.000000, Y: 1.000000, Z: 1.000000\n",
      "          Frame: 20\n            Unknown #0: 0x0\n",
      "                    FOV: 60.000000\n",
      "                    Roll: 5.000000\n",
      "                     R: 255.000000, G: 0.000000, B: 0.000000\n",
  };
  for (const char* line : lines) EXPECT_NE(dump.find(line), std::string::npos) << line;
}
