#include "soundfile.h"

#include "binfile.h"

namespace {

binfile* streamOf(void* file) { return static_cast<binfile*>(file); }

}  // namespace

int SoundFileOpen(const char* name, int, void** file) {
  // The kit passes what it was given as a file name: the address of an open stream.
  auto* stream = reinterpret_cast<binfile*>(const_cast<char*>(name));
  *file = stream;
  stream->seek(0);
  return soundfile::errOK;
}

// Only rewinds: the kit opens the same stream twice while it loads a song.
int SoundFileClose(void* file) {
  streamOf(file)->seek(0);
  return soundfile::errOK;
}

int SoundFileWrite(void*, const void*, int) { return soundfile::errOK; }

int SoundFileGetSize(void* file, int* size) {
  *size = streamOf(file)->getSize();
  return soundfile::errOK;
}

int SoundFileRead(void* file, void* buffer, int length) {
  streamOf(file)->read(buffer, length);
  return soundfile::errOK;
}

int SoundFileSeek(void* file, int offset, int mode) {
  binfile* stream = streamOf(file);
  switch (mode) {
    case 1:
      stream->seek(offset);
      break;
    case 2:
      stream->seekRelative(offset);
      break;
    case 3:
      stream->seekFromEnd(offset);
      break;
    default:
      return soundfile::errInvalidArguments;
  }
  return soundfile::errOK;
}

int SoundFileTell(void* file, int* position) {
  *position = streamOf(file)->getPosition();
  return soundfile::errOK;
}
