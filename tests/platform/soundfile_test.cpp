/*
 * Calls the sound library's file callbacks on a memory stream and checks their result codes and
 * the stream position they leave. The opened handle is the stream itself, so the tests can also
 * pass a stream's address directly as the file.
 */
#include "platform/soundfile.h"

#include <gtest/gtest.h>

#include "support/memorystream.h"

namespace {

// SoundFileOpen receives the stream pointer in its file name argument.
const char* asName(binfile* stream) { return reinterpret_cast<const char*>(stream); }

TEST(SoundFileBridge, OpenRewindsAndHandsBackTheStream) {
  MemoryStream stream(countingBytes(100));
  stream.seek(40);
  void* file = nullptr;
  EXPECT_EQ(SoundFileOpen(asName(&stream), 7, &file), 0);
  EXPECT_EQ(file, &stream);
  int position = -1;
  EXPECT_EQ(SoundFileTell(file, &position), 0);
  EXPECT_EQ(position, 0);
  int size = 0;
  EXPECT_EQ(SoundFileGetSize(file, &size), 0);
  EXPECT_EQ(size, 100);
}

TEST(SoundFileBridge, SeekModes) {
  MemoryStream stream(countingBytes(100));
  void* file = &stream;
  struct {
    int offset, mode, result, position;
  } cases[] = {
      {30, 1, 0, 30},  {5, 2, 0, 35},   {-16, 3, 0, 84},
      {10, 0, 22, 84}, {10, 4, 22, 84}, {-500, 2, 0, 0},
  };
  // The cases share one stream and depend on their order: 30, then 30 + 5 = 35, then 100 - 16 =
  // 84. An unknown mode returns 22 without moving, and 84 - 500 stops at 0.
  for (auto c : cases) {
    EXPECT_EQ(SoundFileSeek(file, c.offset, c.mode), c.result) << c.mode;
    EXPECT_EQ(stream.getPosition(), c.position) << c.mode;
  }
}

TEST(SoundFileBridge, ShortReadsSucceedAndCloseOnlyRewinds) {
  MemoryStream stream(countingBytes(10));
  void* file = &stream;
  unsigned char bytes[16] = {};
  stream.seek(6);
  EXPECT_EQ(SoundFileRead(file, bytes, 16), 0);
  EXPECT_EQ(bytes[3], 9);
  // Writing reports success but must leave the stream's bytes unchanged.
  EXPECT_EQ(SoundFileWrite(file, bytes, 4), 0);
  EXPECT_EQ(stream.bytes, countingBytes(10));
  EXPECT_EQ(SoundFileClose(file), 0);
  EXPECT_NE(stream.flags, 0);
  EXPECT_EQ(stream.getPosition(), 0);
}

}  // namespace
