#include "player.h"

#include <libopenmpt/libopenmpt.h>

#include <cstring>

#include "errors.h"
#include "xmcheck.h"

namespace soundkit {

namespace {

// The shortest row (speed 1 at 255 BPM) lasts 9.8 ms: mix in steps of at most 4 ms, whatever
// the rate, so that none is missed.
int chunkFrames(int rate) {
  int frames = rate / 250;
  return frames < 16 ? 16 : frames > 256 ? 256 : frames;
}

bool isSyncCommand(openmpt_module* module, int pattern, int row, int channel) {
  // Most cells hold no effect; formatting each one would make a big song slow to load.
  if (openmpt_module_get_pattern_row_channel_command(module, pattern, row, channel, OPENMPT_MODULE_COMMAND_EFFECT) == 0)
    return false;
  const char* effect =
      openmpt_module_format_pattern_row_channel_command(module, pattern, row, channel, OPENMPT_MODULE_COMMAND_EFFECT);
  bool isW = effect != nullptr && effect[0] == 'W';
  openmpt_free_string(effect);
  return isW;
}

}  // namespace

Player::~Player() {
  if (module != nullptr) openmpt_module_destroy(module);
}

int Player::load(const std::vector<unsigned char>& file) {
  int check = checkXmModule(file.data(), file.size());
  if (check != errOK) return check;
  int error = 0;
  openmpt_module* loaded = openmpt_module_create_from_memory2(file.data(), file.size(), openmpt_log_func_silent,
                                                              nullptr, nullptr, nullptr, &error, nullptr, nullptr);
  if (loaded == nullptr) return errInvalidModule;

  // The player's own code for W is not the XM number; its letter is.
  int patterns = openmpt_module_get_num_patterns(loaded);
  int channels = openmpt_module_get_num_channels(loaded);
  std::vector<std::vector<std::vector<unsigned char>>> values(patterns);
  for (int p = 0; p < patterns; ++p) {
    int rows = openmpt_module_get_pattern_num_rows(loaded, p);
    values[p].resize(rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < channels; ++c)
        if (isSyncCommand(loaded, p, r, c))
          values[p][r].push_back(
              openmpt_module_get_pattern_row_channel_command(loaded, p, r, c, OPENMPT_MODULE_COMMAND_PARAMETER));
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
  order.store(0, std::memory_order_relaxed);
  pattern.store(0, std::memory_order_relaxed);
  row.store(0, std::memory_order_relaxed);
  sync.store(0, std::memory_order_relaxed);
  loops.store(0, std::memory_order_relaxed);
  isPlaying.store(true, std::memory_order_relaxed);
}

void Player::stop() { isPlaying.store(false, std::memory_order_relaxed); }

void Player::rowStarted(int newOrder, int newPattern, int newRow) {
  if (newOrder < lastOrder) loops.fetch_add(1, std::memory_order_relaxed);
  lastOrder = newOrder;
  lastRow = newRow;
  order.store(static_cast<unsigned>(newOrder), std::memory_order_relaxed);
  pattern.store(static_cast<unsigned>(newPattern), std::memory_order_relaxed);
  row.store(static_cast<unsigned>(newRow), std::memory_order_relaxed);
  if (newPattern < 0 || newPattern >= static_cast<int>(syncValues.size())) return;
  const auto& rows = syncValues[newPattern];
  if (newRow < 0 || newRow >= static_cast<int>(rows.size())) return;
  for (unsigned char value : rows[newRow]) {
    sync.store(value, std::memory_order_relaxed);
    if (SyncCallback callback = syncCallback.load(std::memory_order_relaxed))
      callback(value, static_cast<unsigned>(newOrder), static_cast<unsigned>(newRow));
  }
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
  return {order.load(std::memory_order_relaxed), pattern.load(std::memory_order_relaxed),
          row.load(std::memory_order_relaxed), sync.load(std::memory_order_relaxed),
          loops.load(std::memory_order_relaxed)};
}

}  // namespace soundkit
