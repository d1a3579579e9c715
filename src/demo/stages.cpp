/*
 * Loads four 3D scenes from project files and draws them into the caller's frame, laying pictures
 * picked by the song's sync value over three of them. Setup creates a stage's scene handle and
 * loads its pictures, Start records the show time from which its scene counts, and Draw then
 * renders one frame. Draw relies on the handle that Setup stored, so Setup has to come first. The
 * overlay is drawn after the scene and so lands on top of it.
 */
#include "stages.h"

#include <cstdio>
#include <cstring>

#include "demo/run.h"
#include "demo/textures.h"
#include "demo/timeline.h"
#include "engine/core/iface.h"
#include "platform/binfilecache.h"
#include "platform/fatal.h"

CBitmap tunnelPictures[3][10];
CBitmap creditPictures[6];
CBitmap greetPictures[22];

namespace {

struct Stage {
  const char* projectFile;
  const char* sceneName;
  double secondsPerFrame;
  dvkSceneHandle* handle;
  double startTime;
};

Stage tunnel{"ts24.prj", "TunnelScene", 0.0601, nullptr, 0};
Stage credits{"creds16.prj", "CreditScene", 0.072, nullptr, 0};
Stage flower{"flow28.prj", "FlowerScene", 0.055, nullptr, 0};
Stage city{"scne320.prj", "CityScene", 0.052, nullptr, 0};

// Pictures loaded per group. Each group has ten slots, so slots 7 to 9, or 8 and 9 in the last
// group, stay empty.
constexpr int tunnelLines[3] = {7, 7, 8};

// The colour (0x00RRGGBB) that each overlay's pictures leave see-through.
constexpr int tunnelKey = 0xFF;
constexpr int creditsKey = 0xFC;
constexpr int greetingKey = 0x636363;

void loadPicture(binfiledir* directory, const char* path, int depth, CBitmap& picture,
                 int missingCode) {
  binfile* file = directory->open(path);
  if (file == nullptr) FatalError(path, missingCode);
  picture.setDepth(depth);
  picture.load(file);
  delete file;
}

void loadTunnelPictures(binfiledir* directory) {
  char path[64];
  for (int g = 0; g < 3; ++g)
    for (int i = 0; i < tunnelLines[g]; ++i) {
      std::snprintf(path, sizeof path, "tunnel\\ds%d%d.gif", g, i);
      loadPicture(directory, path, 32, tunnelPictures[g][i], 1);
    }
}

void loadCreditPictures(binfiledir* directory) {
  char path[64];
  for (int i = 0; i < 5; ++i) {
    std::snprintf(path, sizeof path, "credits\\cred%d.gif", i);
    loadPicture(directory, path, 32, creditPictures[i], 0);
  }
}

void loadGreetPictures(binfiledir* directory) {
  // A letter's index is the sync value that shows its picture: 10 picks ga.gif and 21 picks
  // gl.gif.
  const char names[] = "0123456789abcdefghijkl";
  char path[64];
  for (int i = 0; i < 22; ++i) {
    std::snprintf(path, sizeof path, "greets\\g%c.gif", names[i]);
    loadPicture(directory, path, 8, greetPictures[i], 1);
  }
}

// Loads the scene; `beforeInit` and `afterInit` load the stage's pictures where the stage does.
void setupScene(Stage& stage, binfiledir* directory, void (*beforeInit)(binfiledir*),
                void (*afterInit)(binfiledir*)) {
  // LoadTexture opens its files in this directory, so it is set before the scene can ask for a
  // texture.
  textureDirectory = directory;
  binfilecache cache;
  binfile* file = directory->open(stage.projectFile);
  if (file == nullptr) FatalError("Missing file", 0);
  stage.handle = new dvkSceneHandle(stage.sceneName, LoadTexture);
  cache.open(file, 65536);
  stage.handle->load(&cache, false);
  // The cache was opened on file, so it is closed before file is deleted.
  cache.close();
  delete file;
  if (beforeInit != nullptr) beforeInit(directory);
  // No frame is given yet, as renderScene sets the target before each render.
  if (int result = stage.handle->initRender(frameWidth, frameHeight, nullptr); result != 0) {
    stage.handle->close();
    char message[64];
    std::snprintf(message, sizeof message, "Render init error : %d\n", result);
    FatalError(message, result);
  }
  stage.handle->setTimeScale(stage.secondsPerFrame);
  if (afterInit != nullptr) afterInit(directory);
}

void renderScene(Stage& stage, double now, std::uint32_t* frame) {
  stage.handle->setTarget(frameWidth, frameHeight, frame);
  // Scene time starts at zero when the stage starts: with startTime 10.0, a now of 12.5 renders
  // the scene at 2.5.
  stage.handle->render(now - stage.startTime);
}

}  // namespace

void SetupTunnel(binfiledir* directory) {
  setupScene(tunnel, directory, nullptr, loadTunnelPictures);
}
void SetupCredits(binfiledir* directory) {
  setupScene(credits, directory, loadCreditPictures, nullptr);
}
void SetupFlower(binfiledir* directory) {
  setupScene(flower, directory, nullptr, loadGreetPictures);
}
void SetupCity(binfiledir* directory) { setupScene(city, directory, nullptr, nullptr); }

void StartTunnel(double now) { tunnel.startTime = now; }
void StartCredits(double now) { credits.startTime = now; }
void StartCity(double now) { city.startTime = now; }

void StartFlower(double now) {
  // The greetings are loaded at 8 bits and reach the frame's 32 bits only here, so this runs
  // before the first DrawFlower.
  for (CBitmap& greeting : greetPictures) greeting.setDepth(32);
  flower.startTime = now;
}

void DrawTunnel(double now, std::uint32_t* frame) {
  renderScene(tunnel, now, frame);
  DrawTunnelOverlay(musicSync.load(std::memory_order_relaxed), frame);
}

void DrawCredits(double now, std::uint32_t* frame) {
  renderScene(credits, now, frame);
  DrawCreditsOverlay(musicSync.load(std::memory_order_relaxed), frame);
}

void DrawFlower(double now, std::uint32_t* frame) {
  renderScene(flower, now, frame);
  DrawFlowerOverlay(musicSync.load(std::memory_order_relaxed), frame);
}

// Values naming no loaded picture draw nothing: a group above 3 or a slot past 10 would read
// beyond the arrays, and the slots past a group's last picture are empty.
void DrawTunnelOverlay(int sync, std::uint32_t* frame) {
  int lines = sync & 0x0F;
  int group = ((sync & 0xF0) >> 4) - 1;
  if (group < 0 || group > 2) return;
  int y = 5;
  for (int i = 0; i <= lines && i < 10; ++i) {
    tunnelPictures[group][i].blit(frame, 190, y, frameWidth, frameHeight, tunnelKey);
    y += tunnelPictures[group][i].height;
  }
}

void DrawCreditsOverlay(int sync, std::uint32_t* frame) {
  if (sync == 0) return;
  // Only the low four bits count, so 0x10 gives slot -1 and draws nothing. Slot 5 passes the check
  // below, but only slots 0 to 4 are loaded.
  int slot = (sync & 0x0F) - 1;
  if (slot < 0 || slot > 5) return;
  creditPictures[slot].blit(frame, 0, 180, frameWidth, frameHeight, creditsKey);
}

void DrawFlowerOverlay(int sync, std::uint32_t* frame) {
  if (sync < 0 || sync > 21) return;
  CBitmap& greeting = greetPictures[sync];
  // Leaves a margin of 3 pixels: a 100 x 40 greeting goes to (217, 197).
  greeting.blit(frame, frameWidth - greeting.width - 3, frameHeight - greeting.height - 3,
                frameWidth, frameHeight, greetingKey);
}

void DrawCity(double now, std::uint32_t* frame) {
  // Pixels that the city's scene leaves untouched come out black instead of keeping the previous
  // frame.
  std::memset(frame, 0, framePixels * sizeof(std::uint32_t));
  renderScene(city, now, frame);
}
