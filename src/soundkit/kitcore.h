// The machinery both kits share: set-up, the file layer, modules, the display-refresh timer
// and the output. Each kit's calls are thin forms of these.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <thread>

#include "output.h"
#include "player.h"
#include "setup.h"

namespace soundkit {

// The entries of a kit's file layer that the loader calls; the older kit has no getSize.
struct FileCalls {
  int (*open)(const char* name, int mode, void** file);
  int (*close)(void* file);
  int (*getSize)(void* file, int* size);
  int (*read)(void* file, void* buffer, int length);
  int (*seek)(void* file, int offset, int mode);
  int (*tell)(void* file, int* position);
};

using TimerCallback = void (*)();

class KitCore {
 public:
  ~KitCore() { close(); }

  void startup();
  int config();
  int init();
  Player* loadModule(const char* name);
  unsigned displayRefreshRate();
  int setTimerCallbacks(unsigned rate, int displaySync, TimerCallback preRetrace,
                        TimerCallback atRetrace, TimerCallback inRetrace);
  int removeTimerCallbacks();
  int play(Player* module, bool repeat);
  int stop(Player* module);
  int freeModule(Player* module);
  int close();

  int fail(int code, std::string detail = {}) {
    lastError = code;
    lastProblem = std::move(detail);
    return 0;
  }
  // 1 while the recording is whole; else 0 with the recording's failure as the last error.
  int recordingWhole();
  // The text of `code`; for the last error, what failed in full where the kit knows it.
  const char* errorMessage(int code) const;

  FileCalls files{};
  Settings settings;
  int lastError = 0;
  std::string lastProblem;
  int setupInput = 0;  // where the set-up screen reads its keys

 private:
  static void refreshed(void* self);
  void tick();
  void runTimer();

  bool initialised = false;
  Mixer mixer;
  std::atomic<TimerCallback> tickCallback{nullptr};
  std::atomic<bool> timerRunning{false};
  std::thread timer;
  double refreshSeconds = 1.0 / 70;
  bool timerFromDisplay = false;
};

}  // namespace soundkit
