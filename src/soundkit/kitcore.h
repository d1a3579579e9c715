// The machinery both kits share: set-up, the file layer, modules, the display-refresh timer
// and the output. Each kit's calls are thin forms of these.
#pragma once

#include <atomic>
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
  int setTimerCallbacks(unsigned rate, int displaySync, TimerCallback preRetrace, TimerCallback atRetrace,
                        TimerCallback inRetrace);
  int removeTimerCallbacks();
  int play(Player* module, bool repeat);
  int stop(Player* module);
  int freeModule(Player* module);
  int close();

  int fail(int code) {
    lastError = code;
    return 0;
  }

  FileCalls files{};
  Settings settings;
  int lastError = 0;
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
