// The show's timeline: seven stages held until the song reaches their order positions, the fades
// between them, presenting frames, and the song's position and ticks.
#pragma once

#include <atomic>
#include <cstdint>

#include "pictures/bitmap.h"

extern float demoTime;                        // seconds of show time, moved only by PresentFrame
extern std::atomic<std::uint32_t> tickCount;  // display refreshes, counted by TickCallback
extern std::uint32_t lastTickCount;
extern double secondsPerTick;
extern int pageIndex;
extern std::uint32_t musicOrder, musicPattern, musicRow;
// Both writers are meant: the sync callback, between any two instructions of the show, and every
// poll, which hands on the kit's last sync value; whichever wrote last is what the overlays see.
extern std::atomic<int> musicSync;

void PresentFrame(std::uint32_t* frame);
// The steps of PresentFrame: the page after `page` (0 when there are no pages), and demoTime
// moved on by `ticks` display refreshes of secondsPerTick each.
int NextPage(int page, int pageCount);
void AddTicks(std::uint32_t ticks);
void PollMusicPosition();
void TickCallback();
void MusicSyncCallback(unsigned syncValue, unsigned order, unsigned row);

// Plays the seven stages; ends in Shutdown.
[[noreturn]] void RunTimeline(CBitmap& titlePicture, CBitmap& flowerPicture);
