// The sound kit of vdemo: play handles, a five-field play status, a file layer of seven entries.
// Calls return 1 on success and 0 on failure, unless said otherwise; skGetLastError tells why.
#pragma once

#include "player.h"

namespace soundkit {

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

void skStartup();
int skConfig();
int skInit();
void skSetFileLayer(const FileLayer* layer);
Module* skLoadModule(const char* fileName);
unsigned skGetDisplayRefreshRate();
int skSetTimerCallbacks(unsigned rate, int displaySync, TimerFunction preRetrace, TimerFunction atRetrace,
                        TimerFunction inRetrace);
int skRemoveTimerCallbacks();
// The second argument repeats the song at its end when not 0. Returns a play handle, 0 on failure.
PlayHandle skPlayModule(Module* module, int loopSong);
int skSetMusicSyncCallback(PlayHandle handle, SyncCallback callback);
int skGetPlayStatus(PlayHandle handle, PlayStatus* status);
int skStopModule(PlayHandle handle);
int skFreeModule(Module* module);
int skClose();
int skGetLastError();
const char* skGetErrorMessage(int code);

// Where the set-up screen reads its keys (standard input unless changed).
void skSetSetupInput(int descriptor);

}  // namespace soundkit
