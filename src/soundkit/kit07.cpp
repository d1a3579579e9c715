#include "kit07.h"

#include "errors.h"
#include "kitcore.h"

namespace soundkit {

namespace {

KitCore core;
FileLayer07 layer{};
Module07* playing = nullptr;
SyncCallback syncCallback = nullptr;

}  // namespace

void sk07Startup() { core.startup(); }
int sk07Config() { return core.config(); }
int sk07Init() { return core.init(); }

void sk07SetFileLayer(const FileLayer07* files) {
  layer = files != nullptr ? *files : FileLayer07{};
  core.files = {layer.open, layer.close, nullptr, layer.read, layer.seek, layer.tell};
}

Module07* sk07LoadModule(const char* fileName) { return core.loadModule(fileName); }
unsigned sk07GetDisplayRefreshRate() { return core.displayRefreshRate(); }

int sk07SetTimerCallbacks(unsigned rate, int displaySync, TimerFunction07 preRetrace, TimerFunction07 atRetrace,
                          TimerFunction07 inRetrace) {
  return core.setTimerCallbacks(rate, displaySync, preRetrace, atRetrace, inRetrace);
}
int sk07RemoveTimerCallbacks() { return core.removeTimerCallbacks(); }

// This kit repeats every song at its end.
int sk07PlayModule(Module07* module, int) {
  if (module == nullptr) return core.fail(errInvalidArguments);
  module->setSyncCallback(syncCallback);
  if (!core.play(module, true)) return 0;
  playing = module;
  return 1;
}

int sk07SetMusicSyncCallback(SyncCallback callback) {
  syncCallback = callback;
  if (playing != nullptr) playing->setSyncCallback(callback);
  return 1;
}

int sk07GetPlayStatus(PlayStatus07* status) {
  if (playing == nullptr) return core.fail(errNotPlaying);
  if (status == nullptr) return core.fail(errInvalidArguments);
  PlayPosition at = playing->position();
  *status = {at.order, at.pattern, at.row, at.sync};
  return 1;
}

int sk07StopModule(Module07* module) {
  if (module == nullptr || module != playing) return core.fail(errNotPlaying);
  if (!core.stop(module)) return 0;
  playing = nullptr;
  return 1;
}

int sk07FreeModule(Module07* module) {
  if (module == playing) playing = nullptr;
  return core.freeModule(module);
}

int sk07Close() { return core.close(); }
int sk07GetLastError() { return core.lastError; }
const char* sk07GetErrorMessage(int code) { return errorText(code); }
void sk07SetSetupInput(int descriptor) { core.setupInput = descriptor; }

}  // namespace soundkit
