// The sound kit of vdemo07: no play handles (status, sync and stop act on the one playing module),
// a four-field play status, a file layer of five entries.
// Calls return 1 on success and 0 on failure; sk07GetLastError tells why.
#pragma once

#include "player.h"

namespace soundkit {

using Module07 = Player;
using TimerFunction07 = void (*)();

struct PlayStatus07 {
  unsigned position, pattern, row, syncInfo;
};

struct FileLayer07 {
  int (*open)(const char* name, int mode, void** file);
  int (*close)(void* file);
  int (*read)(void* file, void* buffer, int length);
  int (*seek)(void* file, int offset, int mode);
  int (*tell)(void* file, int* position);
};

void sk07Startup();
int sk07Config();
int sk07Init();
void sk07SetFileLayer(const FileLayer07* layer);
Module07* sk07LoadModule(const char* fileName);
unsigned sk07GetDisplayRefreshRate();
int sk07SetTimerCallbacks(unsigned rate, int displaySync, TimerFunction07 preRetrace, TimerFunction07 atRetrace,
                          TimerFunction07 inRetrace);
int sk07RemoveTimerCallbacks();
// The second argument is the number of channels opened beyond the song's own (none are needed).
int sk07PlayModule(Module07* module, int extraChannels);
int sk07SetMusicSyncCallback(SyncCallback callback);
int sk07GetPlayStatus(PlayStatus07* status);
int sk07StopModule(Module07* module);
int sk07FreeModule(Module07* module);
int sk07Close();
int sk07GetLastError();
const char* sk07GetErrorMessage(int code);

void sk07SetSetupInput(int descriptor);

}  // namespace soundkit
