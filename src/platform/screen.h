// The one screen the program presents to: the video control and the frame converter it owns.
#pragma once

class CVidColor;
class CVidControlVBE;

class CScreen {
 public:
  // Creates the video control and lists its modes; missing VBE services leave the list empty.
  CScreen();
  // 0 when a mode for frames of `frameBitsPerPixel` was set, 1 when none could be.
  int setMode(int width, int height, int frameBitsPerPixel);
  int showPage(int page);
  // Back to text mode 3, everything owned released; always 0, and the last call made.
  int close();

  CVidControlVBE* video;
  CVidColor* converter;
};
