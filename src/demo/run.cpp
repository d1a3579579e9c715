/*
 * Holds the objects shared by the whole run and ends it in one of three ways, each of which closes
 * the screen, frees the frame buffer and removes the keyboard before leaving through std::exit. A
 * sound kit call that fails during Shutdown goes on to SoundKitError, which repeats those steps.
 */
#include "run.h"

#include <cstdio>
#include <cstdlib>

#include "platform/keyboard.h"

binfiledir* dataDirectory = nullptr;
CScreen* screen = nullptr;
std::uint32_t* frameBuffer = nullptr;
unsigned char mipmapping = 0;
kit::Module* musicModule = nullptr;
#if !defined(VDEMO_KIT07)
kit::PlayHandle playHandle = 0;
#endif

namespace {

bool screenClosed = false;

// The flag makes a second call do nothing, as when Shutdown ends in SoundKitError.
void closeScreen() {
  if (screen != nullptr && !screenClosed) screen->close();
  screenClosed = true;
}

void releaseFrameBuffer() {
  std::free(frameBuffer);
  // Null makes a repeated release harmless, since free ignores it.
  frameBuffer = nullptr;
}

}  // namespace

// Also reached before the run's objects exist (the platform's start-up checks call it).
void FatalError(const char* message, int code) {
  closeScreen();
  std::fprintf(stderr, "%s code %d\n", message, code);
  releaseFrameBuffer();
  RemoveKeyboard();
  kit::close();
  std::exit(-1);
}

void SoundKitError() {
  closeScreen();
  std::printf("MIDAS error: %s\n", kit::getErrorMessage(kit::getLastError()));
  releaseFrameBuffer();
  RemoveKeyboard();
  kit::close();
  std::exit(255);
}

void Shutdown() {
  closeScreen();
  releaseFrameBuffer();
  RemoveKeyboard();
#if defined(VDEMO_KIT07)
  if (!kit::setMusicSyncCallback(nullptr)) SoundKitError();
  if (!kit::stopModule(musicModule)) SoundKitError();
#else
  if (!kit::setMusicSyncCallback(playHandle, nullptr)) SoundKitError();
  if (!kit::stopModule(playHandle)) SoundKitError();
#endif
  if (!kit::freeModule(musicModule)) SoundKitError();
  if (!kit::removeTimerCallbacks()) SoundKitError();
  if (!kit::close()) SoundKitError();
  std::exit(0);
}
