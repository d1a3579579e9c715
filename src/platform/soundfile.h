// The sound kit's file layer over the streams: a "file name" handed to the kit is the address
// of an open binfile, and that pointer is the kit's file handle. The stream stays its opener's.
#pragma once

namespace soundfile {

constexpr int errOK = 0;
constexpr int errInvalidArguments = 22;

}  // namespace soundfile

int SoundFileOpen(const char* name, int mode, void** file);
int SoundFileClose(void* file);
int SoundFileWrite(void* file, const void* buffer, int length);
int SoundFileGetSize(void* file, int* size);
int SoundFileRead(void* file, void* buffer, int length);
// mode 1 from the start, 2 from the current position, 3 from the end; any other mode is refused.
int SoundFileSeek(void* file, int offset, int mode);
int SoundFileTell(void* file, int* position);
