// The sound kit of vdemo07: no play handles (status, sync and stop act on the one playing module),
// a four-field play status, a file layer of five entries.
// Calls return 1 on success and 0 on failure; getLastError tells why.
#pragma once

#include "player.h"

namespace soundkit::kit07 {

using Module = Player;
using TimerFunction = void (*)();

struct PlayStatus {
  unsigned position, pattern, row, syncInfo;
};

struct FileLayer {
  int (*open)(const char* name, int mode, void** file);
  int (*close)(void* file);
  int (*read)(void* file, void* buffer, int length);
  int (*seek)(void* file, int offset, int mode);
  int (*tell)(void* file, int* position);
};

void startup();
int config();
int init();
void setFileLayer(const FileLayer* layer);
Module* loadModule(const char* fileName);
unsigned getDisplayRefreshRate();
int setTimerCallbacks(unsigned rate, int displaySync, TimerFunction preRetrace,
                      TimerFunction atRetrace, TimerFunction inRetrace);
int removeTimerCallbacks();
// The second argument is the number of channels opened beyond the song's own (none are needed).
int playModule(Module* module, int extraChannels);
int setMusicSyncCallback(SyncCallback callback);
int getPlayStatus(PlayStatus* status);
int stopModule(Module* module);
int freeModule(Module* module);
int close();
int getLastError();
// The text of `code`; for the last error, with what failed where the kit knows it (the file,
// the setting, the system's reason).
const char* getErrorMessage(int code);

void setSetupInput(int descriptor);

}  // namespace soundkit::kit07
