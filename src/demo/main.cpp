// The program: start-up, loading, and the show. It never returns from main: every run ends in
// Shutdown, SoundKitError or FatalError.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "demo/bump.h"
#include "demo/kitbinding.h"
#include "demo/run.h"
#include "demo/stages.h"
#include "demo/timeline.h"
#include "pictures/bitmap.h"
#include "platform/binfilecache.h"
#include "platform/keyboard.h"
#include "platform/soundfile.h"

namespace {

#if defined(VDEMO_KIT07)
const kit::FileLayer musicFiles{SoundFileOpen, SoundFileClose, SoundFileRead, SoundFileSeek,
                                SoundFileTell};
#else
const kit::FileLayer musicFiles{SoundFileOpen, SoundFileClose, SoundFileWrite, SoundFileGetSize,
                                SoundFileRead, SoundFileSeek,  SoundFileTell};
#endif

void loadFullScreenPicture(const char* name, CBitmap& picture) {
  binfile* file = dataDirectory->open(name);
  // Without the file the picture stays empty and its stage shows black.
  if (file == nullptr) return;
  picture.setDepth(32);
  picture.load(file);
  delete file;
  picture.resize(frameWidth, frameHeight);
}

// Key 1 (scan code 2) means yes and wins when both are down; key 2 (scan code 3) means no.
unsigned char askMipmapping() {
  std::printf("Use mipmapping?\n");
  std::printf("1 - yes (requires 64mb or windoze :])\n");
  std::printf("2 - no  (requires 32mb)\n");
  for (;;) {
    if (keyState[2].load(std::memory_order_relaxed)) return 1;
    if (keyState[3].load(std::memory_order_relaxed)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main() {
  binfilecache musicCache;
  dataDirectory = new binfiledir(".\\data\\");
  screen = new CScreen;
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  kit::startup();
  kit::setFileLayer(&musicFiles);
  if (!kit::config() && kit::getLastError() != 0) SoundKitError();
  InstallKeyboard();
  if (!kit::init()) SoundKitError();
  frameBuffer = static_cast<std::uint32_t*>(std::calloc(framePixels, sizeof(std::uint32_t)));
  if (frameBuffer == nullptr) FatalError("not enough memory for the frame", 0);

  mipmapping = askMipmapping();
  std::printf("\nloading. may take up to 2 mins\n");

  CBitmap titlePicture;
  CBitmap flowerPicture;
  loadFullScreenPicture("drav_my.jpg", titlePicture);
  loadFullScreenPicture("flower.jpg", flowerPicture);

  binfile* musicFile = dataDirectory->open("kelvora.xm");
  if (musicFile == nullptr) FatalError("missing sound file", 0);
  musicCache.open(musicFile, 65536);
  // The kit takes a file name here: it gets the stream, which the file layer reads.
  musicModule = kit::loadModule(reinterpret_cast<const char*>(static_cast<binfile*>(&musicCache)));
  if (musicModule == nullptr) SoundKitError();
  musicCache.close();
  musicFile->close();
  delete musicFile;

  SetupTunnel(dataDirectory);
  SetupCredits(dataDirectory);
  SetupBump(dataDirectory);
  SetupFlower(dataDirectory);
  SetupCity(dataDirectory);
  std::printf("\nRunning..\n");

  // Without a mode no frame is ever shown, and a clock that moves with the frames shown would
  // never move.
  if (screen->setMode(frameWidth, frameHeight, 32) != 0)
    FatalError("no 320 x 240 video mode with a linear frame buffer at 32, 24, 16 or 15 bits", 1);
  unsigned rate = kit::getDisplayRefreshRate();
  if (rate == 0) rate = 70000;
  secondsPerTick = 1000.0 / rate;
  if (!kit::setTimerCallbacks(rate, 1, TickCallback, nullptr, nullptr)) SoundKitError();
#if defined(VDEMO_KIT07)
  if (!kit::playModule(musicModule, 1)) SoundKitError();
  if (!kit::setMusicSyncCallback(MusicSyncCallback)) SoundKitError();
#else
  playHandle = kit::playModule(musicModule, 1);
  if (playHandle == 0) SoundKitError();
  if (!kit::setMusicSyncCallback(playHandle, MusicSyncCallback)) SoundKitError();
#endif
  RunTimeline(titlePicture, flowerPicture);
}
