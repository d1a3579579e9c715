/*
 * Passes page flips to a video control made at construction, and mode changes to a converter built
 * anew each time.
 */
#include "platform/screen.h"

#include "platform/vidcolor.h"
#include "platform/vidcontrol.h"

CScreen::CScreen() : video(new CVidControlVBE), converter(nullptr) { video->init(); }

int CScreen::setMode(int width, int height, int frameBitsPerPixel) {
  delete converter;
  converter = new CVidColor;
  return converter->open(video, width, height, frameBitsPerPixel);
}

int CScreen::showPage(int page) { return video ? video->showPage(page) : 1; }

int CScreen::close() {
  delete video;
  // With this null, showPage gives 1 and a repeated close deletes nothing.
  video = nullptr;
  delete converter;
  converter = nullptr;
  return 0;
}
