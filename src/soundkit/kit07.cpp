/*
 * Forwards the calls of the kit without handles to its own KitCore and remembers two things beside
 * it: the playing module and the sync callback. The callback belongs to the kit, not to a module,
 * so it may be set before anything plays and carries over to each module played later.
 */
#include "kit07.h"

#include "errors.h"
#include "kitcore.h"

namespace soundkit::kit07 {

namespace {

KitCore core;
FileLayer layer{};
Module* playing = nullptr;
SyncCallback syncCallback = nullptr;

}  // namespace

void startup() { core.startup(); }
int config() { return core.config(); }
int init() { return core.init(); }

void setFileLayer(const FileLayer* files) {
  layer = files != nullptr ? *files : FileLayer{};
  // The null entry is getSize, which this layer lacks; the core then finds the size by seeking to
  // the end and asking for the position.
  core.files = {layer.open, layer.close, nullptr, layer.read, layer.seek, layer.tell};
}

Module* loadModule(const char* fileName) { return core.loadModule(fileName); }
unsigned getDisplayRefreshRate() { return core.displayRefreshRate(); }

int setTimerCallbacks(unsigned rate, int displaySync, TimerFunction preRetrace,
                      TimerFunction atRetrace, TimerFunction inRetrace) {
  return core.setTimerCallbacks(rate, displaySync, preRetrace, atRetrace, inRetrace);
}
int removeTimerCallbacks() { return core.removeTimerCallbacks(); }

// This kit repeats every song at its end.
int playModule(Module* module, int) {
  if (module == nullptr) return core.fail(errInvalidArguments);
  // Set before the song starts, so the callback is there from the first row; a null one also
  // replaces what the module held before.
  module->setSyncCallback(syncCallback);
  if (!core.play(module, true)) return 0;
  playing = module;
  return 1;
}

int setMusicSyncCallback(SyncCallback callback) {
  syncCallback = callback;
  if (playing != nullptr) playing->setSyncCallback(callback);
  return 1;
}

int getPlayStatus(PlayStatus* status) {
  if (playing == nullptr) return core.fail(errNotPlaying);
  if (status == nullptr) return core.fail(errInvalidArguments);
  if (!core.recordingWhole()) return 0;
  PlayPosition at = playing->position();
  *status = {at.order, at.pattern, at.row, at.sync};
  return 1;
}

int stopModule(Module* module) {
  // Null needs its own test: with nothing playing, `playing` is null too and the comparison alone
  // would let it through.
  if (module == nullptr || module != playing) return core.fail(errNotPlaying);
  if (!core.stop(module)) return 0;
  playing = nullptr;
  return 1;
}

int freeModule(Module* module) {
  // Later status and sync calls would otherwise use the deleted module.
  if (module == playing) playing = nullptr;
  return core.freeModule(module);
}

int close() { return core.close(); }
int getLastError() { return core.lastError; }
const char* getErrorMessage(int code) { return core.errorMessage(code); }
void setSetupInput(int descriptor) { core.setupInput = descriptor; }

}  // namespace soundkit::kit07
