/*
 * Checks that zbinfile presents gzip data and plain data as the same kind of seekable, read-only
 * stream. gzipMember() builds members by hand around rawDeflate(), readAll() drains a stream, and
 * the result is compared with the sampleData() that went in. Bytes reach the stream through a
 * MemoryStream or through files opened by binfiledir, and some tests put a binfilecache on top.
 * Much of it turns on the length in the trailer, which is used when believable and replaced by
 * counting when not, so getSize(), reads and seeks are checked against each other.
 */
#include "platform/zbinfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/binfilecache.h"
#include "platform/binfiledir.h"
#include "support/memorystream.h"
#include "support/tempdir.h"

namespace {

// Window bits of -15 make zlib write bare deflate data, without a header or checksum of its own,
// because gzipMember() adds the gzip ones. The buffer has deflateBound() bytes, so a single
// deflate() with Z_FINISH can complete. The bound depends on the settings and so is asked for
// after deflateInit2().
std::vector<unsigned char> rawDeflate(const std::vector<unsigned char>& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void appendLittleEndian(std::vector<unsigned char>& bytes, unsigned value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A gzip member with the given header flags and a trailer whose ISIZE may lie; level 0 stores
// the data as it is.
std::vector<unsigned char> gzipMember(const std::vector<unsigned char>& data,
                                      unsigned char headerFlags = 0, long isize = -1,
                                      int level = 9) {
  std::vector<unsigned char> bytes = {0x1F, 0x8B, 8, headerFlags, 1, 2, 3, 4, 0, 3};
  // Optional fields follow the ten fixed bytes in the order the gzip format lays down: extra,
  // name, comment, header checksum. Testing the flags in numeric order would put the checksum,
  // flag 2, in the wrong place.
  if (headerFlags & 4) bytes.insert(bytes.end(), {3, 0, 'x', 'y', 'z'});
  if (headerFlags & 8) bytes.insert(bytes.end(), {'n', 'a', 'm', 'e', 0});
  if (headerFlags & 0x10) bytes.insert(bytes.end(), {'h', 'i', 0});
  // Fixed bytes and not a computed checksum, so a reader that verified this field would refuse the
  // member.
  if (headerFlags & 2) bytes.insert(bytes.end(), {0xAB, 0xCD});
  std::vector<unsigned char> deflated = rawDeflate(data, level);
  bytes.insert(bytes.end(), deflated.begin(), deflated.end());
  appendLittleEndian(bytes,
                     static_cast<unsigned>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
  // The default of -1 writes the true length; zero or more is written as given.
  appendLittleEndian(bytes,
                     isize < 0 ? static_cast<unsigned>(data.size()) : static_cast<unsigned>(isize));
  return bytes;
}

std::vector<unsigned char> readAll(binfile* stream) {
  std::vector<unsigned char> bytes;
  unsigned char chunk[1000];
  // A short read is not taken for the end; only a result of 0 or less stops the loop.
  for (int got; (got = stream->read(chunk, sizeof chunk)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  return bytes;
}

std::vector<unsigned char> sampleData(int count) {
  // The fixed seed makes each call repeat the same sequence, so a shorter sample is a prefix of a
  // longer one. Byte 100, for example, is 14 % 13 = 1 plus 0 to 2.
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(count);
  // Compressible but not trivial: runs of small random values.
  for (int i = 0; i < count; ++i)
    bytes[i] = static_cast<unsigned char>((i / 7) % 13 + random() % 3);
  return bytes;
}

// The members are initialised in this order and depend on it: the prefix needs the directory's
// path, and dir needs the prefix.
struct DataDir {
  TempDir temp;
  std::string prefix = temp.path().string() + "/";
  binfiledir dir{prefix.c_str()};
};

TEST(GzipStream, PlainAndCompressedCopiesReadTheSame) {
  DataDir data;
  std::vector<unsigned char> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  data.temp.write("plain.bin", ten);
  data.temp.write("packed.bin", gzipMember(ten));
  for (const char* name : {"plain.bin", "packed.bin"}) {
    // packed.bin has no telling ending, so gzip data has to be recognised by its content. The test
    // owns the returned stream and deletes it.
    binfile* stream = data.dir.open(name);
    ASSERT_NE(stream, nullptr) << name;
    EXPECT_EQ(stream->flags, binfile::readable | binfile::seekable);
    EXPECT_EQ(stream->getSize(), 10);
    EXPECT_EQ(stream->seek(4), 4);
    // Little endian: bytes 4 and 5 make 0x0504.
    EXPECT_EQ(stream->getWord(), 0x0504u);
    EXPECT_EQ(stream->getPosition(), 6);
    stream->seek(0);
    EXPECT_EQ(readAll(stream), ten) << name;
    EXPECT_EQ(stream->atEnd(), 1);
    EXPECT_EQ(stream->write("x", 1), 0);
    delete stream;
  }
}

TEST(GzipStream, ReadsFilesMadeByTheGzipProgram) {
  DataDir data;
  std::vector<unsigned char> original = sampleData(3 << 20);
  data.temp.write("song.xm", original);
  // gzip replaces song.xm with song.xm.gz, so only the compressed file is left to open. -n keeps
  // the name and time out of the header.
  std::string command = "gzip -9 -n '" + data.temp.file("song.xm") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  binfile* stream = data.dir.open("song.xm.gz");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->getSize(), static_cast<int>(original.size()));
  EXPECT_EQ(readAll(stream), original);
  delete stream;
}

TEST(GzipStream, HeaderWithEveryOptionalFieldInflates) {
  std::vector<unsigned char> data = sampleData(20000);
  zbinfile stream;
  ASSERT_EQ(stream.open(new MemoryStream(gzipMember(data, 2 | 4 | 8 | 0x10 | 1))), 1);
  // Zero means the bytes are inflated and not handed on as they are.
  EXPECT_EQ(stream.passThrough, 0);
  EXPECT_EQ(readAll(&stream), data);
}

TEST(GzipStream, HeaderChecks) {
  struct {
    std::vector<unsigned char> bytes;
    // 1 is a usable gzip header. 0 is the gzip magic followed by a method other than 8 or by flag
    // 0x20 or 0x80. 2 is anything without the magic, also when the data ends inside it.
    int result;
  } cases[] = {
      {{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0}, 1},
      {{0x1F, 0x8B, 7, 0}, 0},
      {{0x1F, 0x8B, 8, 0x20}, 0},
      {{0x1F, 0x8B, 8, 0x80}, 0},
      {{0x1F, 0x8C, 8, 0}, 2},
      {{0x1F}, 2},
      {{'G', 'I', 'F'}, 2},
  };
  for (auto& c : cases) {
    MemoryStream source(c.bytes);
    EXPECT_EQ(checkGzipHeader(&source), c.result);
  }
  MemoryStream named({0x1F, 0x8B, 8, 8, 0, 0, 0, 0, 0, 0, 'a', 'b', 0, 0x55});
  EXPECT_EQ(checkGzipHeader(&named), 1);
  // Ten fixed bytes plus "ab" and its zero make 13, so the check must leave the stream on 0x55,
  // the first byte after the header.
  EXPECT_EQ(named.getPosition(), 13);
}

TEST(GzipStream, OpenRefusesEmptyAndBadHeaders) {
  DataDir data;
  data.temp.write("empty", {});
  // These 18 bytes have room for a header and a trailer, so the method is the reason to refuse,
  // not the length.
  data.temp.write("method", {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  data.temp.write("one", {0x1F});
  EXPECT_EQ(data.dir.open("empty"), nullptr);
  EXPECT_EQ(data.dir.open("method"), nullptr);
  EXPECT_EQ(data.dir.open("missing"), nullptr);
  // One byte cannot hold the magic, so the file counts as plain data and opens.
  binfile* one = data.dir.open("one");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->getSize(), 1);
  EXPECT_EQ(one->getByte(), 0x1Fu);
  delete one;
}

TEST(GzipStream, AFailedOpenLeavesTheStreamClosedAndHarmless) {
  std::vector<unsigned char> badMethod = gzipMember({1, 2, 3});
  // Byte 2 of the header is the compression method, and only 8 is accepted.
  badMethod[2] = 7;
  struct {
    const char* what;
    // Nothing here deletes these streams, so disposing of them is left to open(), even when it
    // refuses them.
    MemoryStream* source;
  } cases[] = {
      {"no source", nullptr},
      {"empty", new MemoryStream({})},
      {"bad method", new MemoryStream(badMethod)},
  };
  for (auto& c : cases) {
    zbinfile stream;
    EXPECT_EQ(stream.open(c.source), 0) << c.what;
    EXPECT_EQ(stream.flags, 0) << c.what;
    EXPECT_EQ(stream.source, nullptr) << c.what;
    EXPECT_EQ(stream.inflater, nullptr) << c.what;
    unsigned char bytes[4];
    EXPECT_EQ(stream.read(bytes, 4), 0) << c.what;
    EXPECT_EQ(stream.seek(2), 0) << c.what;
    EXPECT_EQ(stream.getSize(), 0) << c.what;
  }
}

TEST(GzipStream, SeeksClampAndBackwardSeeksReinflate) {
  std::vector<unsigned char> data = sampleData(20000);
  zbinfile stream;
  ASSERT_EQ(stream.open(new MemoryStream(gzipMember(data))), 1);
  EXPECT_EQ(stream.seek(8000), 8000);
  EXPECT_EQ(stream.getByte(), data[8000]);
  // Inflation only runs forward. Going back from 8001 to 100 means starting again at the first
  // byte.
  EXPECT_EQ(stream.seek(100), 100);
  EXPECT_EQ(stream.getByte(), data[100]);
  EXPECT_EQ(stream.seek(-3), 0);
  EXPECT_EQ(stream.getByte(), data[0]);
  EXPECT_EQ(stream.seek(30000), 20000);
  // A read at the end gives 0 and must not move the position, which the next line checks.
  EXPECT_EQ(stream.getByte(), 0u);
  EXPECT_EQ(stream.getPosition(), 20000);
}

TEST(GzipStream, TruncatedDataEndsReadsAndSeeksEarly) {
  std::vector<unsigned char> data = sampleData(50000);
  std::vector<unsigned char> member = gzipMember(data);
  std::vector<unsigned char> cut(member.begin(), member.begin() + member.size() / 2);
  // The trailer still claims the whole; its bytes are inflated as data, so only a prefix is
  // compared.
  appendLittleEndian(cut, static_cast<unsigned>(data.size()));
  zbinfile stream;
  ASSERT_EQ(stream.open(new MemoryStream(cut)), 1);
  // The size is what the trailer claims; the reads below end sooner.
  EXPECT_EQ(stream.getSize(), 50000);
  std::vector<unsigned char> got = readAll(&stream);
  EXPECT_LT(got.size(), data.size());
  ASSERT_GT(got.size(), data.size() / 4);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + data.size() / 4, data.begin()));
  // Seeking past the damage stops where inflation stops, so it has to agree with the length that
  // reading found.
  int end = stream.seek(50000);
  EXPECT_EQ(end, static_cast<int>(got.size()));
}

TEST(GzipStream, LyingSizesKeepThePositionInsideTheStream) {
  std::vector<unsigned char> data = sampleData(10000);
  zbinfile shorter;
  // An understated length ends the stream at 4000, although 6000 more bytes could be inflated.
  ASSERT_EQ(shorter.open(new MemoryStream(gzipMember(data, 0, 4000))), 1);
  EXPECT_EQ(readAll(&shorter).size(), 4000u);
  EXPECT_EQ(shorter.getPosition(), 4000);
  zbinfile longer;
  // 90000 is a length that deflate could reach from this many bytes, yet reads and seeks must end
  // at 10000, where the data does.
  ASSERT_EQ(longer.open(new MemoryStream(gzipMember(data, 0, 90000))), 1);
  EXPECT_EQ(readAll(&longer), data);
  EXPECT_EQ(longer.seek(90000), 10000);
  // Lengths no int holds, or more than the compressed bytes could inflate to, are counted at open.
  for (long unbelievable : {0x80000000L, 0xFFFFFFFFL, 1033L * 20000}) {
    // Deflate expands by about 1032 to 1 at most, and this member is shorter than 20000 bytes, so
    // 1033 * 20000 cannot be true. After counting, the stream has to be back at position 0.
    zbinfile counted;
    ASSERT_EQ(counted.open(new MemoryStream(gzipMember(data, 0, unbelievable))), 1) << unbelievable;
    EXPECT_EQ(counted.getSize(), 10000);
    EXPECT_EQ(counted.getPosition(), 0);
    EXPECT_EQ(counted.seek(5000), 5000);
    EXPECT_EQ(readAll(&counted), std::vector<unsigned char>(data.begin() + 5000, data.end()));
    EXPECT_EQ(counted.seekFromEnd(-1), 9999);
    EXPECT_EQ(counted.getByte(), data[9999]);
  }
}

// Members one after the other are one stream, as gzip reads them; what follows the last member
// and is no member (padding, junk) is not data. The last word is only the last member's length,
// also where it could be the length of all the compressed bytes.
TEST(GzipStream, MembersInARowReadAsOneStream) {
  std::vector<unsigned char> data = sampleData(30000);
  // Takes the half-open range from..to, so part(0, 7) and part(7, 30000) meet without a gap or an
  // overlap.
  auto part = [&](int from, int to) {
    return std::vector<unsigned char>(data.begin() + from, data.begin() + to);
  };
  auto join = [](std::vector<std::vector<unsigned char>> pieces) {
    std::vector<unsigned char> bytes;
    for (const auto& piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
  };
  std::vector<unsigned char> whole = gzipMember(data, 8);
  // Has the magic but method 7. At the start of a file this would make open() fail; after a good
  // member it only ends the data.
  std::vector<unsigned char> badMethod = {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    std::vector<unsigned char> file;
    // Sum of the members that count. The blocked file holds 9000 + 9000 + 12000 + 0 = 30000,
    // although its last word says 0. A bad second header leaves just the first 12000.
    int length;
  } cases[] = {
      {"two members", join({gzipMember(part(0, 25000)), gzipMember(part(25000, 30000), 0x1E)}),
       30000},
      {"a last length believable as the whole's",
       join({gzipMember(part(0, 20000)), gzipMember(part(20000, 30000))}), 30000},
      {"a short first member", join({gzipMember(part(0, 7)), gzipMember(part(7, 30000))}), 30000},
      {"a short last member", join({gzipMember(part(0, 29990)), gzipMember(part(29990, 30000))}),
       30000},
      // The blocked files of sequence tools: many members, the last one empty.
      {"blocks and an empty end",
       join({gzipMember(part(0, 9000)), gzipMember(part(9000, 18000)),
             gzipMember(part(18000, 30000)), gzipMember({})}),
       30000},
      {"zero padding", join({whole, std::vector<unsigned char>(512, 0)}), 30000},
      {"junk after the member", join({whole, {'j', 'u', 'n', 'k', '!', '!', '!', '!'}}), 30000},
      {"a bad header after the member", join({gzipMember(part(0, 12000)), badMethod}), 12000},
  };
  for (const Case& c : cases) {
    zbinfile stream;
    ASSERT_EQ(stream.open(new MemoryStream(c.file)), 1) << c.what;
    EXPECT_EQ(stream.getSize(), c.length) << c.what;
    std::vector<unsigned char> expected = part(0, c.length);
    EXPECT_EQ(readAll(&stream), expected) << c.what;
    EXPECT_EQ(stream.getPosition(), c.length) << c.what;
    // Reading has left the stream at its end, so this inflates again from the start. With a first
    // member of 7 bytes the target lies beyond a seam.
    EXPECT_EQ(stream.seek(c.length / 2), c.length / 2) << c.what;
    EXPECT_EQ(stream.getByte(), expected[c.length / 2]) << c.what;
    EXPECT_EQ(stream.seek(c.length + 100), c.length) << c.what;
    // Through the cache, as the loaders read: byte by byte across the members' seams.
    binfilecache cache;
    ASSERT_EQ(cache.open(&stream, 4096), 1);
    // The seek above left the stream at its end, so the cache must be sent back to the start.
    cache.seek(0);
    std::vector<unsigned char> bytes;
    for (int i = 0; i < c.length; ++i) bytes.push_back(static_cast<unsigned char>(cache.getByte()));
    EXPECT_EQ(bytes, expected) << c.what;
    cache.close();
  }
}

// Stored data that holds the bytes of a member's header is still one member: its trailer is
// believed, as for any other single member.
TEST(GzipStream, AHeaderInsideTheDataIsNoSecondMember) {
  std::vector<unsigned char> magic = sampleData(3000);
  // With method 8 and no flags these four bytes look like the beginning of a valid header.
  magic.insert(magic.begin() + 1500, {0x1F, 0x8B, 8, 0});
  struct {
    const char* what;
    std::vector<unsigned char> data;
  } cases[] = {
      {"header bytes in the data", magic},
      {"a gzip file inside", gzipMember(sampleData(3000))},
  };
  for (const auto& c : cases) {
    // The trailer understates by 100 on purpose. For the first case a believed trailer gives 3004
    // - 100 = 2904; taking the inner bytes for a second member and counting would give a different
    // size.
    int shorter = static_cast<int>(c.data.size()) - 100;
    zbinfile stream;
    // Level 0 stores the data, so the inner header appears in the file byte for byte. Compression
    // would hide it.
    ASSERT_EQ(stream.open(new MemoryStream(gzipMember(c.data, 0, shorter, 0))), 1) << c.what;
    EXPECT_EQ(stream.getSize(), shorter) << c.what;
    EXPECT_EQ(readAll(&stream),
              std::vector<unsigned char>(c.data.begin(), c.data.begin() + shorter))
        << c.what;
    // The data has 100 bytes beyond this size, so the stop comes from the believed length and not
    // from running out of input.
    EXPECT_EQ(stream.seek(shorter + 50), shorter) << c.what;
  }
}

// Inflates the deflate data of a cut member as far as it goes.
std::size_t inflatableLength(const std::vector<unsigned char>& deflated) {
  // 1 MB is far more than the 40000 bytes the caller's data can yield, so a full buffer never ends
  // inflation early.
  std::vector<unsigned char> out(1 << 20);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The result code is left alone, because a cut stream stops without reaching its end marker;
  // total_out tells how much came out.
  inflate(&z, Z_NO_FLUSH);
  std::size_t length = z.total_out;
  inflateEnd(&z);
  return length;
}

// A file cut short keeps no trailer: its last four bytes are deflate data, read as a random length.
TEST(GzipStream, FilesCutAnywhereOpenAndEndWhereTheirDataEnds) {
  std::vector<unsigned char> data = sampleData(40000);
  std::vector<unsigned char> member = gzipMember(data);
  constexpr std::size_t headerSize = 10;
  int lengthsPastIntMax = 0;
  std::size_t step = member.size() / 300;
  // Cuts move in coarse steps until one lands within 16 bytes of the end; from there they move
  // byte by byte through the trailer.
  for (std::size_t cut = headerSize; cut < member.size();
       cut += cut + 16 < member.size() ? step : 1) {
    std::vector<unsigned char> bytes(member.begin(), member.begin() + cut);
    // Below 14 bytes there is no room for a length word after the header, so word stays 0 and is
    // not used as a limit.
    unsigned word = 0;
    for (int i = 0; i < 4 && cut >= headerSize + 4; ++i)
      word |= unsigned{bytes[cut - 4 + i]} << (8 * i);
    if (word > INT_MAX) ++lengthsPastIntMax;
    // A length that understates the data is believed; any other ends where inflation stops.
    std::size_t end = inflatableLength({bytes.begin() + headerSize, bytes.end()});
    // If 5000 bytes can be inflated, a word of 1000 ends the stream at 1000, while a word of
    // 3000000000 leaves it at 5000.
    if (cut >= headerSize + 4 && word < end) end = word;

    zbinfile stream;
    ASSERT_EQ(stream.open(new MemoryStream(bytes)), 1) << cut;
    std::vector<unsigned char> got = readAll(&stream);
    ASSERT_EQ(got.size(), end) << cut;
    ASSERT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << cut;
    EXPECT_LE(stream.getPosition(), stream.getSize());

    zbinfile seeking;
    ASSERT_EQ(seeking.open(new MemoryStream(bytes)), 1) << cut;
    // Nothing has been read yet, so the seek itself has to find where the data ends instead of
    // trusting a length that is too large.
    ASSERT_EQ(seeking.seekFromEnd(0), static_cast<int>(end)) << cut;
    // Such a length cannot be kept in an int, so the size is counted and exact. A smaller word may
    // be believed and overstate the data, so the size is not compared then.
    if (word > INT_MAX) {
      EXPECT_EQ(seeking.getSize(), static_cast<int>(end)) << cut;
    }
    if (end > 0) {
      EXPECT_EQ(seeking.seek(static_cast<int>(end / 2)), static_cast<int>(end / 2));
      EXPECT_EQ(seeking.getByte(), data[end / 2]) << cut;
    }
  }
  // The cut points meet the lengths that a signed size cannot hold.
  EXPECT_GT(lengthsPastIntMax, 50);
}

TEST(DataDirectory, RefusesPathsThatDoNotFit) {
  std::string longPrefix(128, 'a');
  // A prefix of 128 characters is refused even with a one-letter name, so the prefix has a limit
  // of its own.
  binfiledir tooLong(longPrefix.c_str());
  EXPECT_EQ(tooLong.open("x"), nullptr);

  DataDir data;
  // Prefix and name together make 256 characters, one too many. The file written next has the same
  // path less its last character, so an open() that cut the path short would find that file and
  // return a stream instead of null.
  std::string name(256 - data.prefix.size(), 'n');
  data.temp.write(name.substr(0, name.size() - 1), {1});
  EXPECT_EQ(data.dir.open(name.c_str()), nullptr);
  binfile* fits = data.dir.open(name.substr(0, name.size() - 1).c_str());
  ASSERT_NE(fits, nullptr);
  delete fits;
}

// Truncations and bit flips of a real member: every read and seek returns, within bounds.
TEST(GzipStream, DamagedFilesNeverHangOrOverrun) {
  std::vector<unsigned char> data = sampleData(30000);
  std::vector<unsigned char> member = gzipMember(data, 8);
  std::mt19937 random(99);
  std::vector<std::vector<unsigned char>> damaged;
  // The first cut is at 0, so the empty file is among the cases.
  for (std::size_t cut = 0; cut < member.size(); cut += 1 + member.size() / 150)
    damaged.emplace_back(member.begin(), member.begin() + cut);
  for (int i = 0; i < 200; ++i) {
    std::vector<unsigned char> flipped = member;
    // One to four flips per copy, drawn from a fixed seed so that a failure can be repeated.
    for (int flips = 1 + i % 4; flips > 0; --flips)
      flipped[random() % flipped.size()] ^= 1 << (random() % 8);
    damaged.push_back(flipped);
  }
  for (const auto& bytes : damaged) {
    zbinfile stream;
    // Damage to the header may make open() refuse the file, which is a valid outcome; only files
    // that open are tested further.
    if (!stream.open(new MemoryStream(bytes))) continue;
    binfilecache cache;
    ASSERT_EQ(cache.open(&stream, 4096), 1);
    // The bytes are dropped, since damaged data has no right content to compare with. What counts
    // is that the reading comes to an end.
    readAll(&cache);
    int size = cache.getSize();
    ASSERT_LE(cache.getPosition(), size);
    // Visits the middle, the end and then the start, so the last seek goes backwards after the
    // damaged part has been passed.
    cache.seek(size / 3);
    cache.getDword();
    cache.seek(size);
    cache.seek(1);
    ASSERT_GE(cache.getPosition(), 0);
    ASSERT_LE(stream.getPosition(), stream.getSize());
    cache.close();
  }
}

}  // namespace
