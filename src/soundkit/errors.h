// Error codes of the two sound kits, and their message texts.
#pragma once

namespace soundkit {

enum ErrorCode {
  errOK = 0,
  errUndefined = 1,
  errOutOfMemory = 2,
  errFileOpen = 3,
  errFileRead = 4,
  errInvalidModule = 5,
  errTruncatedModule = 6,
  errAudioDevice = 7,
  errNotInitialized = 8,
  errNotPlaying = 9,
  errNoFileLayer = 10,
  errFileWrite = 11,
  errInvalidArguments = 22,
};

const char* errorText(int code);

}  // namespace soundkit
