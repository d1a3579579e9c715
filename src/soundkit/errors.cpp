/*
 * Maps each error code of the kits to a fixed English message through one switch, without state or
 * allocation.
 */
#include "errors.h"

namespace soundkit {

const char* errorText(int code) {
  switch (code) {
    case errOK:
      return "OK";
    case errUndefined:
      return "Undefined error";
    case errOutOfMemory:
      return "Not enough memory";
    case errFileOpen:
      return "Unable to open file";
    case errFileRead:
      return "Unable to read file";
    case errInvalidModule:
      return "Invalid module file";
    case errTruncatedModule:
      return "Module file is truncated";
    case errAudioDevice:
      return "Unable to open the sound output";
    case errNotInitialized:
      return "Sound system not initialized";
    case errNotPlaying:
      return "No module is playing";
    case errNoFileLayer:
      return "No file layer installed";
    case errFileWrite:
      return "Unable to write file";
    case errInvalidArguments:
      return "Invalid function arguments";
    // Numbers outside the enum, such as 12 to 21 between errFileWrite and errInvalidArguments, end
    // here, so the result is never null and the caller has nothing to free.
    default:
      return "Unknown error";
  }
}

}  // namespace soundkit
