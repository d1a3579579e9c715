// The song read back: by openmpt123 (orders, duration, rendered sound) and by its own pattern data
// (sync commands).
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "datafile.h"
#include "support/tempdir.h"
#include "syncplan.h"

namespace {

// Both limits are in seconds, and they hold for the reported duration, the show's end and the
// rendered sound alike.
constexpr double shortest = 180.0;
constexpr double longest = 300.0;

// The defaulted comparison takes all three members, which lets whole lists of commands be compared
// at once.
struct SSync {
  int order;
  int row;
  int value;
  bool operator==(const SSync&) const = default;
};

// What the show depends on in an XM file, read with every offset checked.
struct SXmFile {
  int speed = 0;
  int tempo = 0;
  std::vector<int> orders;
  // Indexed by pattern number, not by order; go through orders first.
  std::vector<int> patternRows;
  std::vector<SSync> syncs;    // effect W, in play order
  bool timingChanges = false;  // speed, tempo, jump or break commands
};

bool parseXm(const CBytes& bytes, SXmFile& xm) {
  // Past the end this gives -1, which no real byte can be, since bytes widen to 0 to 255.
  auto byteAt = [&](size_t at) { return at < bytes.size() ? bytes[at] : -1; };
  auto word = [&](size_t at) {
    return at + 1 < bytes.size() ? bytes[at] | bytes[at + 1] << 8 : -1;
  };
  auto dword = [&](size_t at) {
    return at + 3 < bytes.size()
               ? static_cast<long>(word(at)) | static_cast<long>(word(at + 2)) << 16
               : -1L;
  };
  // 336 is the 80 bytes before the order table plus its 256 entries, so the orders below can be
  // read without further checks.
  if (bytes.size() < 336 || std::string(bytes.begin(), bytes.begin() + 17) != "Extended Module: " ||
      bytes[37] != 0x1A || word(58) != 0x0104) {
    return false;
  }
  int orderCount = word(64);
  int channels = word(68);
  int patternCount = word(70);
  if (orderCount < 0 || channels < 0 || patternCount < 0) return false;
  xm.speed = word(76);
  xm.tempo = word(78);
  for (int i = 0; i < orderCount && i < 256; ++i) xm.orders.push_back(bytes[80 + i]);
  std::vector<std::vector<SSync>> patternSyncs(patternCount);
  // The header length is counted from its own position at 60: a length of 276 puts the first
  // pattern at 336.
  size_t at = 60 + static_cast<size_t>(dword(60));
  for (int pattern = 0; pattern < patternCount; ++pattern) {
    long headerLength = dword(at);
    int rows = word(at + 5);
    int packedSize = word(at + 7);
    // Reads past the end arrive here as -1 and are refused together with headers shorter than
    // their fixed 9 bytes.
    if (headerLength < 9 || rows <= 0 || packedSize < 0) return false;
    xm.patternRows.push_back(rows);
    size_t cell = at + static_cast<size_t>(headerLength);
    size_t end = cell + static_cast<size_t>(packedSize);
    if (end > bytes.size()) return false;
    // A packed size of 0 means an empty pattern: it has no cells to read, but its rows still count
    // towards the song's length.
    for (int row = 0; row < rows && packedSize > 0; ++row) {
      for (int channel = 0; channel < channels; ++channel) {
        int fields[5] = {0, 0, 0, 0, 0};
        int first = byteAt(cell);
        if (first < 0 || cell >= end) return false;
        // With the top bit set, the low five bits tell which fields follow: 0x98 is followed by
        // effect and parameter only, and the others stay 0. Without it this byte is already the
        // first of five fields, so the position does not move.
        if (first & 0x80) {
          ++cell;
          for (int field = 0; field < 5; ++field) {
            if (first & (1 << field)) fields[field] = byteAt(cell++);
          }
        } else {
          for (int field = 0; field < 5; ++field) fields[field] = byteAt(cell++);
        }
        if (cell > end) return false;
        // Effect W has the number 32. The order stays 0 for now because one pattern may be played
        // at several orders.
        if (fields[3] == 32) patternSyncs[pattern].push_back({0, row, fields[4]});
        // These are jump, break and speed or tempo; any of them would make the row arithmetic of
        // the length test invalid.
        if (fields[3] == 0x0B || fields[3] == 0x0D || fields[3] == 0x0F) xm.timingChanges = true;
      }
    }
    at = end;
  }
  for (size_t order = 0; order < xm.orders.size(); ++order) {
    // Refusing such an order here keeps later lookups of patternRows through orders within range.
    if (xm.orders[order] >= patternCount) return false;
    // Each command is copied, so a pattern played at orders 2 and 9 yields its commands twice,
    // each with its own order.
    for (SSync sync : patternSyncs[xm.orders[order]]) {
      sync.order = static_cast<int>(order);
      xm.syncs.push_back(sync);
    }
  }
  return true;
}

class SongTest : public testing::Test {
 protected:
  // This runs before each test, and a failed assertion here keeps the test body from running.
  void SetUp() override {
    CBytes stored = readFile(dataPath("kelvora.xm"));
    ASSERT_TRUE(isGzip(stored)) << "the song is to be read through the gzip stream";
    CBytes plain = readDataFile("kelvora.xm");
    ASSERT_FALSE(plain.empty());
    ASSERT_TRUE(parseXm(plain, xm_));
    // openmpt123 reads modules, not gzip files.
    path_ = scratch_.write("kelvora.xm", plain);
  }

  double openmptDuration(int* orders) {
    std::string info = commandOutput("openmpt123 --info '" + path_ + "' 2>&1");
    std::smatch match;
    *orders = std::regex_search(info, match, std::regex("Orders\\.*: *([0-9]+)"))
                  ? std::stoi(match[1])
                  : 0;
    if (!std::regex_search(info, match, std::regex("Duration\\.*: *([0-9]+):([0-9.]+)")))
      return 0.0;
    // Minutes and seconds are joined: 3:25.5 becomes 205.5. When no duration is found the 0.0
    // above falls below the shortest length, so the test fails.
    return std::stoi(match[1]) * 60.0 + std::stod(match[2]);
  }

  TempDir scratch_;
  std::string path_;
  SXmFile xm_;
};

TEST_F(SongTest, OpenmptReportsTheOrdersAndAShowLength) {
  int orders = 0;
  double duration = openmptDuration(&orders);
  EXPECT_GE(orders, songOrders);
  EXPECT_GE(duration, shortest);
  EXPECT_LE(duration, longest);
  // The show ends when the song reaches the last stage's order, so that point must lie in range
  // too.
  ASSERT_FALSE(xm_.timingChanges);
  // A tick lasts 2.5 / tempo seconds and a row lasts speed ticks: speed 6 at tempo 125 gives 0.12
  // s. This holds only while nothing changes the timing, hence the assertion before it.
  double secondsPerRow = xm_.speed * 2.5 / xm_.tempo;
  double toEnd = 0.0;
  for (int order = 0; order < stageEnds.back(); ++order)
    toEnd += xm_.patternRows[xm_.orders[order]] * secondsPerRow;
  EXPECT_GE(toEnd, shortest);
  EXPECT_LE(toEnd, longest);
}

TEST_F(SongTest, RendersAudibleUnclippedSound) {
  int status = -1;
  commandOutput("openmpt123 --render --no-float --samplerate 22050 --force -q '" + path_ + "' 2>&1",
                &status);
  ASSERT_EQ(status, 0);
  CBytes wav = readFile(path_ + ".wav");
  ASSERT_GT(wav.size(), 44u);
  ASSERT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // Walk the chunks to "fmt " and "data".
  int channels = 0;
  int rate = 0;
  size_t dataAt = 0;
  size_t dataSize = 0;
  // Chunks start after the 12 bytes of the RIFF header, and each has an 8-byte header of id and
  // size.
  for (size_t at = 12; at + 8 <= wav.size();) {
    std::string id(wav.begin() + static_cast<long>(at), wav.begin() + static_cast<long>(at) + 4);
    size_t size =
        wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | static_cast<size_t>(wav[at + 7]) << 24;
    if (id == "fmt " && at + 16 <= wav.size()) {
      channels = wav[at + 10] | wav[at + 11] << 8;
      rate = wav[at + 12] | wav[at + 13] << 8 | wav[at + 14] << 16;
    }
    if (id == "data") {
      dataAt = at + 8;
      // The stated size is cut to what the file holds, so the sample loop stays inside the buffer.
      dataSize = std::min(size, wav.size() - dataAt);
      break;
    }
    // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  ASSERT_GT(channels, 0);
  ASSERT_GT(rate, 0);
  const int16_t* samples = reinterpret_cast<const int16_t*>(wav.data() + dataAt);
  // This counts 16-bit samples over all channels, so the length in seconds divides by channels as
  // well as by rate.
  size_t count = dataSize / 2;
  double seconds = static_cast<double>(count) / channels / rate;
  EXPECT_GE(seconds, shortest);
  EXPECT_LE(seconds, longest);
  // Every ten seconds has sound in it (the last few seconds are the final chord dying away).
  size_t window = static_cast<size_t>(rate) * channels * 10;
  int peak = 0;
  for (size_t start = 0; start + window <= count; start += window) {
    double energy = 0.0;
    for (size_t i = start; i < start + window; ++i) {
      energy += static_cast<double>(samples[i]) * samples[i];
      // Widening to int first lets -32768 become 32768, which 16 bits cannot hold.
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    // The root mean square of 300 is about 41 dB below full scale.
    EXPECT_GT(std::sqrt(energy / window), 300.0)
        << "quiet from " << start / channels / rate << " s";
  }
  EXPECT_LT(peak, 32767) << "the mix clips";
}

TEST_F(SongTest, SyncCommandsAreThePlan) {
  std::vector<SSync> planned;
  for (const SSyncCommand& command : syncPlan())
    planned.push_back({command.order, command.row, command.value});
  EXPECT_EQ(xm_.syncs, planned);
}

// The overlays' limits as the show's frame routines have them, replayed row by row from the
// show's start value 0: what is in force at a row is what the stage of that row draws.
TEST_F(SongTest, SyncValuesFitTheStageTheyFallIn) {
  const int groupLines[] = {7, 7, 8};
  int value = 0;
  size_t next = 0;
  for (int order = 0; order < stageEnds.back(); ++order) {
    for (int row = 0; row < xm_.patternRows[xm_.orders[order]]; ++row) {
      // Commands and rows run in the same order, so one cursor is enough; if a row holds several
      // commands, the last one wins.
      while (next < xm_.syncs.size() && xm_.syncs[next].order == order &&
             xm_.syncs[next].row == row)
        value = xm_.syncs[next++].value;
      SCOPED_TRACE("order " + std::to_string(order) + " row " + std::to_string(row) + " value " +
                   std::to_string(value));
      if (order < 12) {
        int group = (value >> 4) - 1;
        EXPECT_TRUE(value == 0 || (group >= 0 && group < 3 && (value & 0x0F) < groupLines[group]));
      } else if (order < 29) {
        // Only the low nibble is limited here; the high one may hold anything.
        EXPECT_TRUE(value == 0 || ((value & 0x0F) >= 1 && (value & 0x0F) <= 5));
      } else if (order < 55) {
        EXPECT_LE(value, 21);
      }
      if (order == 39 && row == 0) {
        EXPECT_EQ(value, 0) << "the greetings start from the first";
      }
    }
  }
  // Each tunnel group builds up line by line to its whole column.
  for (int group = 1; group <= 3; ++group) {
    int expected = 0;
    for (const SSync& sync : xm_.syncs) {
      // Orders from 12 on are left out because a credit value can have the same high nibble.
      if (sync.order < 12 && sync.value >> 4 == group) {
        EXPECT_EQ(sync.value & 0x0F, expected++);
      }
    }
    // For the third group the values must run from 0x30 to 0x37, which leaves expected at 8.
    EXPECT_EQ(expected, groupLines[group - 1]) << "group " << group;
  }
}

}  // namespace
