// The sound kit of vdemo: play handles, a five-field play status, a file layer of seven entries.
// Calls return 1 on success and 0 on failure, unless said otherwise; getLastError tells why.
#pragma once

#include "player.h"

namespace soundkit::kit11 {

using Module = Player;
using PlayHandle = unsigned;
using TimerFunction = void (*)();

struct PlayStatus {
  unsigned position, pattern, row, syncInfo, songLoopCount;
};

// Every module is read through these; results are error codes (0 = success).
struct FileLayer {
  int (*open)(const char* name, int mode, void** file);
  int (*close)(void* file);
  int (*write)(void* file, const void* buffer, int length);
  int (*getSize)(void* file, int* size);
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
// The second argument repeats the song at its end when not 0. Returns a play handle, 0 on failure.
PlayHandle playModule(Module* module, int loopSong);
int setMusicSyncCallback(PlayHandle handle, SyncCallback callback);
int getPlayStatus(PlayHandle handle, PlayStatus* status);
int stopModule(PlayHandle handle);
int freeModule(Module* module);
int close();
int getLastError();
// The text of `code`; for the last error, with what failed where the kit knows it (the file,
// the setting, the system's reason).
const char* getErrorMessage(int code);

// Where the set-up screen reads its keys (standard input unless changed).
void setSetupInput(int descriptor);

}  // namespace soundkit::kit11
