/*
 * Checks a caching stream laid over an in-memory stream that counts the reads, writes and seeks
 * reaching it. The first tests fix that inner traffic as well as the caller's results, so right
 * bytes fetched with extra calls still fail. Counting contents repeat every 251 bytes, so a value
 * tells which position it came from. Later tests give the inner stream limited room, to settle how
 * lost bytes are counted and reported, and the last one compares a long mixed run with a plain
 * vector. Written bytes may wait in the cache, so the complete inner contents are compared only
 * after a flush or close.
 */
#include "platform/binfilecache.h"

#include <gtest/gtest.h>

#include <random>

#include "support/memorystream.h"

namespace {

constexpr int cacheSize = 65536;

// The inner stream is declared before the cache and so destroyed after it: it still exists when
// the destructor's close() writes back. A test may have closed the cache already, so that close()
// can be the second one.
struct Cached {
  explicit Cached(int length, int innerFlags = 15) : inner(countingBytes(length), innerFlags) {
    opened = cache.open(&inner, cacheSize);
  }
  ~Cached() { cache.close(); }
  MemoryStream inner;
  binfilecache cache;
  int opened;
};

TEST(CachedStream, SmallReadsFillTheBufferOnce) {
  Cached c(100000);
  ASSERT_EQ(c.opened, 1);
  unsigned char bytes[3];
  EXPECT_EQ(c.cache.read(bytes, 3), 3);
  EXPECT_EQ(c.inner.readLengths, std::vector<int>{cacheSize});
  EXPECT_EQ(c.inner.seeks, 0);
  for (int i = 3; i < cacheSize; ++i) ASSERT_EQ(c.cache.getByte(), static_cast<unsigned>(i % 251));
  EXPECT_EQ(c.inner.reads, 1);
  // Byte 65536 is the first one outside the buffer, with value 65536 - 261 x 251 = 25. The first
  // fill left the inner stream exactly there, so the second needs no seek.
  EXPECT_EQ(c.cache.getByte(), static_cast<unsigned>(cacheSize % 251));
  EXPECT_EQ(c.inner.reads, 2);
  EXPECT_EQ(c.inner.seeks, 0);
}

TEST(CachedStream, LargeReadBypassesTheBuffer) {
  Cached c(100000);
  std::vector<unsigned char> bytes(70000);
  EXPECT_EQ(c.cache.read(bytes.data(), 70000), 70000);
  // A request larger than the 65536-byte buffer reaches the inner stream in one piece. Nothing of
  // it is kept, and the empty buffer then starts at the new position, 70000.
  EXPECT_EQ(c.inner.readLengths, std::vector<int>{70000});
  EXPECT_EQ(c.cache.held, 0);
  EXPECT_EQ(c.cache.bufferStart, 70000);
  EXPECT_EQ(c.cache.getPosition(), 70000);
  EXPECT_EQ(bytes[69999], 69999 % 251);
}

TEST(CachedStream, SeeksInsideTheBufferMoveOnlyTheCursor) {
  Cached c(100000);
  c.cache.getByte();
  EXPECT_EQ(c.cache.seek(40000), 40000);
  EXPECT_EQ(c.cache.getByte(), 40000u % 251);
  EXPECT_EQ(c.inner.seeks, 0);
  EXPECT_EQ(c.inner.reads, 1);

  // 90000 lies outside the buffered bytes 0 to 65535, so they are dropped. The inner seek waits
  // until a byte is wanted.
  EXPECT_EQ(c.cache.seek(90000), 90000);
  EXPECT_EQ(c.cache.held, 0);
  EXPECT_EQ(c.inner.seeks, 0);
  EXPECT_EQ(c.cache.getByte(), 90000u % 251);
  EXPECT_EQ(c.inner.seeks, 1);

  // Targets outside the stream are clamped to 0 and to its size, and the answer is the position
  // reached. A read at the end returns 0 and does not move.
  EXPECT_EQ(c.cache.seek(-1), 0);
  EXPECT_EQ(c.cache.seek(100001), 100000);
  unsigned char byte;
  EXPECT_EQ(c.cache.read(&byte, 1), 0);
  EXPECT_EQ(c.cache.getPosition(), 100000);
}

// The end of the buffered bytes is still inside the buffer: a seek there keeps them.
TEST(CachedStream, ASeekToTheEndOfTheBufferCallsNothing) {
  Cached read(1000);
  read.cache.getByte();  // the buffer holds the whole stream
  EXPECT_EQ(read.cache.seek(1000), 1000);
  EXPECT_EQ(read.cache.seek(5), 5);
  EXPECT_EQ(read.cache.getByte(), 5u);
  EXPECT_EQ(read.inner.reads, 1);
  EXPECT_EQ(read.inner.seeks, 0);

  Cached written(100000);
  std::vector<unsigned char> bytes(10, 0xEE);
  ASSERT_EQ(written.cache.write(bytes.data(), 10), 10);
  EXPECT_EQ(written.cache.seek(10), 10);
  EXPECT_EQ(written.inner.writes + written.inner.reads + written.inner.seeks, 0);
  EXPECT_EQ(written.cache.dirty, 1);
  EXPECT_EQ(written.cache.held, 10);
}

TEST(CachedStream, CloseLeavesTheInnerStreamOpen) {
  Cached c(1000);
  c.cache.getByte();
  c.cache.close();
  EXPECT_EQ(c.cache.flags, 0);
  EXPECT_EQ(c.inner.flags, 15);
  // The caller took one byte, but the fill ran the inner stream on to its end, and close() does
  // not bring it back to 1. Code that goes on with the inner stream has to seek first.
  EXPECT_EQ(c.inner.getPosition(), 1000);
  c.inner.seek(10);
  EXPECT_EQ(c.inner.getByte(), 10u);
}

TEST(CachedStream, WritesPastTheCapacityKeepTheTailDirtyUntilClose) {
  Cached c(0);
  std::vector<unsigned char> bytes = countingBytes(cacheSize + 10);
  EXPECT_EQ(c.cache.write(bytes.data(), cacheSize + 10), cacheSize + 10);
  // 65536 of the 65546 bytes have gone out and 10 wait in the buffer. getSize() already counts the
  // waiting ones, so it is ahead of the inner size until close().
  EXPECT_EQ(c.inner.size, cacheSize);
  EXPECT_EQ(c.cache.held, 10);
  EXPECT_EQ(c.cache.dirty, 1);
  EXPECT_EQ(c.cache.getSize(), cacheSize + 10);
  c.cache.close();
  EXPECT_EQ(c.inner.bytes, bytes);
}

TEST(CachedStream, OpenRefusesClosedAndUnseekableReadWriteStreams) {
  MemoryStream closed({}, 0);
  // Reading ahead moves the inner position past bytes that may be changed later, so a stream for
  // both reading and writing must be able to seek. A read-only one is accepted without that.
  MemoryStream unseekable({1}, binfile::readable | binfile::writable);
  MemoryStream readOnly({1}, binfile::readable);
  binfilecache cache;
  EXPECT_EQ(cache.open(&closed, cacheSize), 0);
  EXPECT_EQ(cache.open(&unseekable, cacheSize), 0);
  EXPECT_EQ(cache.flags, 0);
  EXPECT_EQ(cache.open(&readOnly, cacheSize), 1);
  EXPECT_EQ(cache.flags, binfile::readable);
  cache.close();
}

// An inner stream with room for `room` more written bytes, like a disk that fills up.
struct FillingStream : MemoryStream {
  FillingStream(std::vector<unsigned char> contents, int room)
      : MemoryStream(std::move(contents)), room(room) {}
  int write(const void* buffer, int length) override {
    // Passing on a shortened length makes the full disk show as a short count, not as an error.
    int taken = MemoryStream::write(buffer, std::min(length, room));
    room -= taken;
    return taken;
  }
  int room;
};

TEST(CachedStream, FlushReportsBytesTheInnerStreamDidNotTake) {
  FillingStream inner({}, 100);
  binfilecache cache;
  ASSERT_EQ(cache.open(&inner, cacheSize), 1);
  std::vector<unsigned char> bytes = countingBytes(300);
  EXPECT_EQ(cache.write(bytes.data(), 300), 300);
  EXPECT_EQ(cache.flush(), 0);
  EXPECT_EQ(inner.bytes, countingBytes(100));
  // The stream ends where the inner stream's data does, and says nothing more once it has told.
  EXPECT_EQ(cache.getSize(), 100);
  EXPECT_EQ(cache.getPosition(), 100);
  // The loss was reported once and the 200 lost bytes are no longer pending, so this flush has
  // nothing to fail on.
  EXPECT_EQ(cache.flush(), 1);
  // The inner room is used up, yet the write answers 1 because the byte only enters the buffer.
  // The next flush finds out.
  EXPECT_EQ(cache.write(bytes.data(), 1), 1);
  EXPECT_EQ(cache.flush(), 0);
  cache.close();

  FillingStream roomy({}, 1000);
  ASSERT_EQ(cache.open(&roomy, cacheSize), 1);
  EXPECT_EQ(cache.write(bytes.data(), 300), 300);
  EXPECT_EQ(cache.flush(), 1);
  EXPECT_EQ(roomy.bytes, bytes);
  cache.close();
}

// A write that fills the buffer writes it back; bytes lost there shorten that write's count.
TEST(CachedStream, WritesCountOnlyTheirBytesThatReachedTheInnerStream) {
  struct {
    int room, expected;
  } cases[] = {{40, 0}, {60, 10}, {64, 30}, {1000, 30}};
  std::vector<unsigned char> bytes = countingBytes(80);
  for (const auto& c : cases) {
    FillingStream inner({}, c.room);
    binfilecache cache;
    ASSERT_EQ(cache.open(&inner, 64), 1);
    EXPECT_EQ(cache.write(bytes.data(), 50), 50);
    EXPECT_EQ(cache.write(bytes.data() + 50, 30), c.expected) << c.room;
    int reached = std::min(c.room, 80);
    // With room for 64 the loss happens here, when the last 16 bytes find no room. With 40 or 60
    // it happened in the second write, and this flush still reports it.
    EXPECT_EQ(cache.flush(), c.room >= 80 ? 1 : 0) << c.room;
    EXPECT_EQ(inner.bytes, countingBytes(reached)) << c.room;
    EXPECT_EQ(cache.getSize(), reached) << c.room;
    EXPECT_EQ(cache.getPosition(), c.room >= 80 ? 80 : reached) << c.room;
    cache.close();
  }
}

// Seeks and reads write the buffer back too; flush() reports what they lost.
TEST(CachedStream, LossesInTheWriteBackOfSeeksAndReadsAreReportedByTheNextFlush) {
  std::vector<unsigned char> bytes(30, 0xEE);
  for (bool bySeek : {true, false}) {
    FillingStream inner(countingBytes(200), 10);
    binfilecache cache;
    ASSERT_EQ(cache.open(&inner, 64), 1);
    cache.seek(100);
    // These bytes cover positions 100 to 129, of which the inner stream will take only 100 to 109.
    // Position 110 therefore keeps its old value.
    EXPECT_EQ(cache.write(bytes.data(), 30), 30);
    if (bySeek) {
      EXPECT_EQ(cache.seek(0), 0);
    } else {
      // Past the buffer's room, the read must write back first; it then stops where the data is.
      std::vector<unsigned char> got(100);
      EXPECT_EQ(cache.read(got.data(), 100), 0);
      EXPECT_EQ(cache.getPosition(), 110);
    }
    EXPECT_EQ(cache.getSize(), 200);
    EXPECT_EQ(cache.flush(), 0);
    EXPECT_EQ(cache.flush(), 1);
    EXPECT_EQ(inner.bytes[109], 0xEE);
    EXPECT_EQ(inner.bytes[110], 110);
    cache.close();
  }
}

// Random reads, writes and seeks with a small cache against a plain model of the file.
TEST(CachedStream, AgreesWithAPlainFileUnderRandomUse) {
  std::mt19937 random(12345);
  MemoryStream inner(countingBytes(5000));
  std::vector<unsigned char> model = inner.bytes;
  binfilecache cache;
  ASSERT_EQ(cache.open(&inner, 64), 1);
  int position = 0;
  for (int step = 0; step < 20000; ++step) {
    // Lengths run from 0 to 149 against a buffer of 64, so both transfers that fit and larger ones
    // occur. The fixed seed makes a failing step repeatable.
    int length = static_cast<int>(random() % 150);
    switch (random() % 3) {
      case 0: {
        std::vector<unsigned char> got(length);
        int count = cache.read(got.data(), length);
        int expected = std::min(length, static_cast<int>(model.size()) - position);
        ASSERT_EQ(count, expected) << step;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + count, model.begin() + position)) << step;
        position += count;
        break;
      }
      case 1: {
        std::vector<unsigned char> put(length);
        for (auto& b : put) b = static_cast<unsigned char>(random());
        ASSERT_EQ(cache.write(put.data(), length), length);
        if (position + length > static_cast<int>(model.size())) model.resize(position + length);
        std::copy(put.begin(), put.end(), model.begin() + position);
        position += length;
        break;
      }
      default:
        position =
            std::clamp(static_cast<int>(random() % 6000) - 100, 0, static_cast<int>(model.size()));
        ASSERT_EQ(cache.seek(position), position);
    }
    ASSERT_EQ(cache.getPosition(), position);
    ASSERT_EQ(cache.getSize(), static_cast<int>(model.size()));
  }
  // The last written bytes may still be only in the cache, so close() has to come before the
  // comparison.
  cache.close();
  EXPECT_EQ(inner.bytes, model);
}

}  // namespace
