#include "kit.h"

#include "errors.h"
#include "kitcore.h"

namespace soundkit {

namespace {

KitCore core;
FileLayer layer{};
Module* playing = nullptr;  // the module behind the one play handle
constexpr PlayHandle kHandle = 1;

Module* moduleOf(PlayHandle handle) { return handle == kHandle ? playing : nullptr; }

}  // namespace

void skStartup() { core.startup(); }
int skConfig() { return core.config(); }
int skInit() { return core.init(); }

void skSetFileLayer(const FileLayer* files) {
  layer = files != nullptr ? *files : FileLayer{};
  core.files = {layer.open, layer.close, layer.getSize, layer.read, layer.seek, layer.tell};
}

Module* skLoadModule(const char* fileName) { return core.loadModule(fileName); }
unsigned skGetDisplayRefreshRate() { return core.displayRefreshRate(); }

int skSetTimerCallbacks(unsigned rate, int displaySync, TimerFunction preRetrace, TimerFunction atRetrace,
                        TimerFunction inRetrace) {
  return core.setTimerCallbacks(rate, displaySync, preRetrace, atRetrace, inRetrace);
}
int skRemoveTimerCallbacks() { return core.removeTimerCallbacks(); }

PlayHandle skPlayModule(Module* module, int loopSong) {
  if (!core.play(module, loopSong != 0)) return 0;
  playing = module;
  return kHandle;
}

int skSetMusicSyncCallback(PlayHandle handle, SyncCallback callback) {
  Module* module = moduleOf(handle);
  if (module == nullptr) return core.fail(errInvalidArguments);
  module->setSyncCallback(callback);
  return 1;
}

int skGetPlayStatus(PlayHandle handle, PlayStatus* status) {
  Module* module = moduleOf(handle);
  if (module == nullptr || status == nullptr) return core.fail(errInvalidArguments);
  PlayPosition at = module->position();
  *status = {at.order, at.pattern, at.row, at.sync, at.loops};
  return 1;
}

int skStopModule(PlayHandle handle) {
  Module* module = moduleOf(handle);
  if (module == nullptr) return core.fail(errInvalidArguments);
  if (!core.stop(module)) return 0;
  playing = nullptr;
  return 1;
}

int skFreeModule(Module* module) {
  if (module == playing) playing = nullptr;
  return core.freeModule(module);
}

int skClose() { return core.close(); }
int skGetLastError() { return core.lastError; }
const char* skGetErrorMessage(int code) { return errorText(code); }
void skSetSetupInput(int descriptor) { core.setupInput = descriptor; }

}  // namespace soundkit
