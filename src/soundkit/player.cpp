#include "player.h"

#include <libopenmpt/libopenmpt.h>

#include <cstring>
#include <thread>

#include "errors.h"
#include "xmcheck.h"

namespace soundkit {

namespace {

// The shortest row (speed 1 at 255 BPM) lasts 9.8 ms: mix in steps of at most 4 ms, whatever
// the rate, so that none is missed.
int chunkFrames(int rate) {
  // At 44100 Hz this gives 176 frames; at 96000 Hz, 384 is cut to 256, the size of the buffer in
  // remix(). The floor keeps the step above zero, which the mixing loops need to advance.
  int frames = rate / 250;
  return frames < 16 ? 16 : frames > 256 ? 256 : frames;
}

bool isSyncCommand(openmpt_module* module, int pattern, int row, int channel) {
  // Most cells hold no effect; formatting each one would make a big song slow to load.
  if (openmpt_module_get_pattern_row_channel_command(module, pattern, row, channel,
                                                     OPENMPT_MODULE_COMMAND_EFFECT) == 0)
    return false;
  const char* effect = openmpt_module_format_pattern_row_channel_command(
      module, pattern, row, channel, OPENMPT_MODULE_COMMAND_EFFECT);
  // The letter is tested before the string is freed, since the text belongs to that allocation.
  bool isW = effect != nullptr && effect[0] == 'W';
  openmpt_free_string(effect);
  return isW;
}

// The library decides what plays; it also takes other formats, which are not the kits'.
openmpt_module* openXm(const unsigned char* file, std::size_t size) {
  if (!hasXmSignature(file, size)) return nullptr;
  int error = 0;
  openmpt_module* loaded = openmpt_module_create_from_memory2(
      file, size, openmpt_log_func_silent, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
  if (loaded == nullptr) return nullptr;
  const char* type = openmpt_module_get_metadata(loaded, "type");
  bool isXm = type != nullptr && std::strcmp(type, "xm") == 0;
  openmpt_free_string(type);
  // Without this the library dithers its 16-bit output from a random seed: no two runs alike.
  if (!isXm || openmpt_module_ctl_set_integer(loaded, "dither", 0) != 1) {
    openmpt_module_destroy(loaded);
    return nullptr;
  }
  return loaded;
}

}  // namespace

Player::~Player() {
  if (module != nullptr) openmpt_module_destroy(module);
}

int Player::load(const unsigned char* file, std::size_t size) {
  openmpt_module* loaded = openXm(file, size);
  if (loaded == nullptr) return refusedXmModule(file, size);

  // The player's own code for W is not the XM number; its letter is.
  int patterns = openmpt_module_get_num_patterns(loaded);
  int channels = openmpt_module_get_num_channels(loaded);
  std::vector<std::vector<std::vector<unsigned char>>> values(patterns > 0 ? patterns : 0);
  for (int p = 0; p < patterns; ++p) {
    int rows = openmpt_module_get_pattern_num_rows(loaded, p);
    values[p].resize(rows > 0 ? rows : 0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < channels; ++c)
        if (isSyncCommand(loaded, p, r, c))
          values[p][r].push_back(openmpt_module_get_pattern_row_channel_command(
              loaded, p, r, c, OPENMPT_MODULE_COMMAND_PARAMETER));
  }

  std::lock_guard<std::mutex> guard(lock);
  if (module != nullptr) openmpt_module_destroy(module);
  module = loaded;
  orders = openmpt_module_get_num_orders(loaded);
  syncValues = std::move(values);
  return errOK;
}

void Player::start(bool repeat) {
  std::lock_guard<std::mutex> guard(lock);
  if (module == nullptr) return;
  openmpt_module_set_repeat_count(module, repeat ? -1 : 0);
  openmpt_module_set_position_order_row(module, 0, 0);
  lastOrder = lastRow = -1;
  publish({});
  isPlaying.store(true, std::memory_order_relaxed);
}

void Player::stop() { isPlaying.store(false, std::memory_order_relaxed); }

void Player::publish(const PlayPosition& now) {
  written = now;
  // Callers hold the lock, so there is a single writer. A count of 4 goes to 5 while the fields
  // change and to 6 when they agree again.
  unsigned count = version.load(std::memory_order_relaxed);
  version.store(count + 1, std::memory_order_relaxed);
  order.store(now.order, std::memory_order_release);
  pattern.store(now.pattern, std::memory_order_release);
  row.store(now.row, std::memory_order_release);
  sync.store(now.sync, std::memory_order_release);
  loops.store(now.loops, std::memory_order_release);
  version.store(count + 2, std::memory_order_release);
}

void Player::rowStarted(int newOrder, int newPattern, int newRow) {
  // Starting from the last published position carries `sync` and `loops` over, so a row without W
  // keeps showing the earlier value.
  PlayPosition now = written;
  // Going from order 5 back to 2 counts as a loop; the first row after a start does not, as
  // `lastOrder` is -1.
  if (newOrder < lastOrder) ++now.loops;
  lastOrder = newOrder;
  lastRow = newRow;
  now.order = static_cast<unsigned>(newOrder);
  now.pattern = static_cast<unsigned>(newPattern);
  now.row = static_cast<unsigned>(newRow);
  const std::vector<unsigned char>* values = nullptr;
  if (newPattern >= 0 && newPattern < static_cast<int>(syncValues.size()) && newRow >= 0 &&
      newRow < static_cast<int>(syncValues[newPattern].size()))
    values = &syncValues[newPattern][newRow];
  // The status shows the row's last W; the callback hears each of them.
  if (values != nullptr && !values->empty()) now.sync = values->back();
  // Published before the callbacks run, so one that calls position() sees this row. They run with
  // `lock` held: a callback that calls start, stop or render would deadlock.
  publish(now);
  if (values == nullptr) return;
  for (unsigned char value : *values)
    if (SyncCallback callback = syncCallback.load(std::memory_order_relaxed))
      callback(value, now.order, now.row);
}

void Player::render(std::int16_t* out, int frames, int rate) {
  std::lock_guard<std::mutex> guard(lock);
  const int chunk = chunkFrames(rate);
  while (frames > 0) {
    int step = frames < chunk ? frames : chunk;
    std::size_t made = 0;
    if (module != nullptr && isPlaying.load(std::memory_order_relaxed)) {
      // The row reported is the one about to be heard at the start of this step.
      int newOrder = openmpt_module_get_current_order(module);
      int newRow = openmpt_module_get_current_row(module);
      if (newOrder != lastOrder || newRow != lastRow)
        rowStarted(newOrder, openmpt_module_get_current_pattern(module), newRow);
      made = openmpt_module_read_interleaved_stereo(module, rate, step, out);
      if (made == 0) isPlaying.store(false, std::memory_order_relaxed);  // the song ended
    }
    std::memset(out + 2 * made, 0, (step - made) * 2 * sizeof(std::int16_t));
    out += 2 * step;
    frames -= step;
  }
}

PlayPosition Player::position() const {
  for (;;) {
    unsigned before = version.load(std::memory_order_acquire);
    PlayPosition now{order.load(std::memory_order_acquire), pattern.load(std::memory_order_acquire),
                     row.load(std::memory_order_acquire), sync.load(std::memory_order_acquire),
                     loops.load(std::memory_order_acquire)};
    // An odd count means a write was under way, and a changed one that a write came in between;
    // either way the fields may mix two rows.
    if ((before & 1) == 0 && version.load(std::memory_order_relaxed) == before) return now;
    std::this_thread::yield();
  }
}

}  // namespace soundkit
