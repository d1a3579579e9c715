/*
 * Plays the show as a fixed sequence of stages, each drawn into frameBuffer and held until the
 * song reaches the stage's end position. PresentFrame drives everything: besides showing the frame
 * it polls the music and turns the refreshes counted by TickCallback into demoTime. A loop that
 * waits without presenting would therefore see neither the song nor the clock move. Escape cuts
 * the holds short, and the escapeTest calls between stages then end the show.
 */
#include "timeline.h"

#include <cstring>

#include "demo/bump.h"
#include "demo/fade.h"
#include "demo/run.h"
#include "demo/stages.h"
#include "platform/keyboard.h"
#include "platform/vidcolor.h"
#include "platform/vidcontrol.h"

float demoTime = 0;
std::atomic<std::uint32_t> tickCount{0};
std::uint32_t lastTickCount = 0;
double secondsPerTick = 1.0 / 70;
int pageIndex = 0;
std::uint32_t musicOrder = 0, musicPattern = 0, musicRow = 0;
std::atomic<int> musicSync{0};

namespace {

using DrawRoutine = void (*)(double now, std::uint32_t* frame);

// The song's order positions that end the stages.
constexpr std::uint32_t tunnelEnd = 12;
constexpr std::uint32_t creditsEnd = 29;
constexpr std::uint32_t titleEnd = 31;
constexpr std::uint32_t bumpEnd = 39;
constexpr std::uint32_t flowerEnd = 55;
constexpr std::uint32_t flowerPictureEnd = 57;
constexpr std::uint32_t cityEnd = 74;

bool escape() { return escapePressed.load(std::memory_order_relaxed) == 1; }
double now() { return demoTime; }

// A picture that did not load leaves the frame black rather than what was there.
void copyPicture(CBitmap& picture) {
  std::memset(frameBuffer, 0, framePixels * sizeof(std::uint32_t));
  picture.blitOpaque(frameBuffer, 0, 0, frameWidth, frameHeight);
}

void hold(std::uint32_t order, DrawRoutine draw) {
  for (;;) {
    // The end position is exclusive: with tunnelEnd at 12 the tunnel is drawn through position 11.
    // A song already at or past the end draws no frame here.
    if (musicOrder >= order || escape()) return;
    draw(now(), frameBuffer);
    PresentFrame(frameBuffer);
  }
}

// The caller fills frameBuffer beforehand. Presenting must go on although the picture stands
// still, because musicOrder changes inside PresentFrame.
void holdStill(std::uint32_t order) {
  while (musicOrder < order && !escape()) PresentFrame(frameBuffer);
}

// Eleven frames from white: 1.0, 0.9, ... and last a level a little above 0.
template <typename Draw>
void fadeIn(Draw draw) {
  double level = 1.0;
  do {
    // Redrawn on each pass because ApplyFade changes frameBuffer in place; without it the fades
    // would pile up.
    draw();
    BuildFadeTable(static_cast<float>(level));
    ApplyFade(frameBuffer);
    // 0.1 is not exact in binary: ten subtractions leave about 1.4e-16, which still passes the
    // test below and gives the eleventh frame.
    level -= 0.1;
    PresentFrame(frameBuffer);
  } while (level >= 0.0);
}

// Needed after the holds, which only leave their loops on escape. The fades do not look at the
// key, so they run to their end first.
void escapeTest() {
  if (escape()) Shutdown();
}

}  // namespace

// The counter orders no other data, so relaxed access is enough.
void TickCallback() { tickCount.fetch_add(1, std::memory_order_relaxed); }

void MusicSyncCallback(unsigned syncValue, unsigned, unsigned) {
  musicSync.store(static_cast<int>(syncValue), std::memory_order_relaxed);
}

void PollMusicPosition() {
#if defined(VDEMO_KIT07)
  kit::PlayStatus status{};
  if (!kit::getPlayStatus(&status)) SoundKitError();
#else
  kit::PlayStatus status{};
  if (!kit::getPlayStatus(playHandle, &status)) SoundKitError();
#endif
  musicOrder = status.position;
  musicPattern = status.pattern;
  musicRow = status.row;
  // MusicSyncCallback stores here too; the later writer wins.
  musicSync.store(static_cast<int>(status.syncInfo), std::memory_order_relaxed);
}

int NextPage(int page, int pageCount) {
  // Without a mode there is no page to move on to.
  return pageCount > 0 ? (page + 1) % pageCount : 0;
}

void AddTicks(std::uint32_t ticks) {
  if (ticks == 0) return;
  // Summed tick by tick at extended precision, stored back once.
  long double time = demoTime;
  for (std::uint32_t i = 0; i < ticks; ++i) time += secondsPerTick;
  demoTime = static_cast<float>(time);
}

void PresentFrame(std::uint32_t* frame) {
  screen->converter->convert(frame, pageIndex);
  screen->showPage(pageIndex);
  pageIndex = NextPage(pageIndex, screen->video->pageCount);
  // One read per frame, so that no tick is lost between two reads.
  std::uint32_t ticksNow = tickCount.load(std::memory_order_relaxed);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFFE to 3 is 5 ticks.
  std::uint32_t ticks = ticksNow - lastTickCount;
  lastTickCount = ticksNow;
  PollMusicPosition();
  AddTicks(ticks);
}

void RunTimeline(CBitmap& titlePicture, CBitmap& flowerPicture) {
  // Drops the ticks counted before the show, which would otherwise make demoTime jump at the first
  // frame.
  lastTickCount = tickCount.load(std::memory_order_relaxed);

  StartTunnel(now());
  hold(tunnelEnd, DrawTunnel);
  // Darkens what the last frame left, eleven times: the tunnel fades to black.
  for (double level = 0.0; level <= 1.0;) {
    // The level is used before it is raised, so the passes run from 0 to about -1.
    BuildFadeTable(static_cast<float>(-level));
    level += 0.1;
    ApplyFade(frameBuffer);
    PresentFrame(frameBuffer);
  }
  escapeTest();

  StartCredits(now());
  fadeIn([] { DrawCredits(now(), frameBuffer); });
  hold(creditsEnd, DrawCredits);
  escapeTest();

  fadeIn([&] { copyPicture(titlePicture); });
  // The last fade frame still went through the fade table, so the held picture is copied afresh.
  copyPicture(titlePicture);
  holdStill(titleEnd);

  fadeIn([] { DrawBump(now(), frameBuffer); });
  escapeTest();
  hold(bumpEnd, DrawBump);

  StartFlower(now());
  fadeIn([] { DrawFlower(now(), frameBuffer); });
  escapeTest();
  hold(flowerEnd, DrawFlower);
  escapeTest();

  fadeIn([&] { copyPicture(flowerPicture); });
  copyPicture(flowerPicture);
  holdStill(flowerPictureEnd);
  escapeTest();

  StartCity(now());
  hold(cityEnd, DrawCity);
  escapeTest();
  double level = 0.0;
  do {
    // Unlike the tunnel's fade, this one redraws the scene on each pass, so the city keeps moving
    // while it darkens.
    DrawCity(now(), frameBuffer);
    BuildFadeTable(static_cast<float>(level));
    ApplyFade(frameBuffer);
    level -= 0.1;
    PresentFrame(frameBuffer);
  } while (level >= -1.0);
  Shutdown();
}
