/*
 * Puts handle-based calls over one shared KitCore, which does the work. Loading yields a module,
 * playing it yields a handle, and the status, sync and stop calls turn that handle back into the
 * module. Failures are kept in the core for getLastError.
 */
#include "kit.h"

#include "errors.h"
#include "kitcore.h"

namespace soundkit::kit11 {

namespace {

KitCore core;
FileLayer layer{};
Module* playing = nullptr;  // the module behind the one play handle
constexpr PlayHandle onlyHandle = 1;

// Null for a wrong handle, and for the right one while no module is set, so callers need one test.
Module* moduleOf(PlayHandle handle) { return handle == onlyHandle ? playing : nullptr; }

}  // namespace

void startup() { core.startup(); }
int config() { return core.config(); }
int init() { return core.init(); }

void setFileLayer(const FileLayer* files) {
  layer = files != nullptr ? *files : FileLayer{};
  // Filled by position: FileCalls has no write entry, so that one is left out. A null layer leaves
  // open null, and loadModule then fails with errNoFileLayer.
  core.files = {layer.open, layer.close, layer.getSize, layer.read, layer.seek, layer.tell};
}

Module* loadModule(const char* fileName) { return core.loadModule(fileName); }
unsigned getDisplayRefreshRate() { return core.displayRefreshRate(); }

int setTimerCallbacks(unsigned rate, int displaySync, TimerFunction preRetrace,
                      TimerFunction atRetrace, TimerFunction inRetrace) {
  return core.setTimerCallbacks(rate, displaySync, preRetrace, atRetrace, inRetrace);
}
int removeTimerCallbacks() { return core.removeTimerCallbacks(); }

PlayHandle playModule(Module* module, int loopSong) {
  if (!core.play(module, loopSong != 0)) return 0;
  playing = module;
  return onlyHandle;
}

int setMusicSyncCallback(PlayHandle handle, SyncCallback callback) {
  Module* module = moduleOf(handle);
  if (module == nullptr) return core.fail(errInvalidArguments);
  module->setSyncCallback(callback);
  return 1;
}

int getPlayStatus(PlayHandle handle, PlayStatus* status) {
  Module* module = moduleOf(handle);
  if (module == nullptr || status == nullptr) return core.fail(errInvalidArguments);
  if (!core.recordingWhole()) return 0;
  PlayPosition at = module->position();
  *status = {at.order, at.pattern, at.row, at.sync, at.loops};
  return 1;
}

int stopModule(PlayHandle handle) {
  Module* module = moduleOf(handle);
  if (module == nullptr) return core.fail(errInvalidArguments);
  // A refused stop keeps the module, so the handle still works.
  if (!core.stop(module)) return 0;
  playing = nullptr;
  return 1;
}

int freeModule(Module* module) {
  // Cleared before the module is deleted, or the handle would lead to freed memory.
  if (module == playing) playing = nullptr;
  return core.freeModule(module);
}

int close() { return core.close(); }
int getLastError() { return core.lastError; }
const char* getErrorMessage(int code) { return core.errorMessage(code); }
void setSetupInput(int descriptor) { core.setupInput = descriptor; }

}  // namespace soundkit::kit11
