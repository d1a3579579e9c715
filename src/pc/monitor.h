// The monitor: shows the page at the card's display start in the current mode's pixel format,
// in an SDL2 window (320 x 240 scaled up, aspect kept, resizable; closing it holds Escape down) or
// headless, and writes displayed frames as PNG files at the frame numbers of its settings.
// Frames are numbered from 1 by display-start changes since the program started.
//
// Its vertical retrace drives the sound kit's timer: listeners run once per refresh, on the
// monitor's thread under the real clock, and inside the display-start call under the virtual
// clock (where every display-start change is one refresh of 1/70 s).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

enum class MonitorBackend { automatic, window, headless };

// Frames `first` to `last`, both included.
struct FrameRange {
  FrameRange(long frame) : first(frame), last(frame) {}
  FrameRange(long first, long last) : first(first), last(last) {}
  bool operator==(const FrameRange&) const = default;
  long first, last;
};

struct MonitorSettings {
  MonitorBackend backend = MonitorBackend::automatic;
  std::vector<FrameRange> captures;  // kept sorted, overlapping ranges merged
  std::string captureDirectory = ".";
};

// VDEMO_DISPLAY, VDEMO_CAPTURE and VDEMO_CAPTURE_DIR; a bad value is reported on stderr.
MonitorSettings monitorSettingsFromEnvironment();
// Replaces the settings (read from the environment otherwise); the backend applies from the
// next graphics mode on.
void monitorConfigure(const MonitorSettings& settings);
// Name of the PNG file of frame `frame`: "frame000012.png" in the capture directory.
std::string monitorCaptureFile(long frame);
// A capture asked for could not be written (each is reported on stderr with the reason, and
// what was not written whole is removed). A program that then ends with status 0 ends with 1.
bool monitorCaptureFailed();

struct PixelFormat {
  int bitsPerPixel;
  int redSize, redPosition, greenSize, greenPosition, blueSize, bluePosition;
};

// What the card shows: `bytes` bytes of video memory from the display start on (rows beyond
// them are black).
struct DisplayedImage {
  const unsigned char* pixels;
  long bytes;
  int width, height, bytesPerScanLine;
  PixelFormat format;
};

// Calls of the card, from the program's thread. A graphics mode opens the window (or goes
// headless); the mode's first image is shown but is no frame. Text mode closes the window.
void monitorGraphicsMode(const DisplayedImage& image);
void monitorDisplayStart(const DisplayedImage& image);
void monitorTextMode();

// Refresh rate in milli-Hertz: the window's display (70000 when it reports none), 70000 headless
// or under the virtual clock.
int monitorRefreshMilliHertz();

using RetraceListener = void (*)(void* context);
// Returns an id for monitorRemoveRetraceListener. Neither may be called from a listener.
int monitorAddRetraceListener(RetraceListener listener, void* context);
void monitorRemoveRetraceListener(int id);

// A key of the window: `usage` is its USB HID usage on the keyboard page (41 is Escape).
struct KeyEvent {
  int usage;
  bool down;
  bool repeat;
};
using KeyListener = void (*)(const KeyEvent& event, void* context);
// Runs on the monitor's thread, from the window's event pump; null removes it.
void monitorSetKeyListener(KeyListener listener, void* context);

long monitorFrameCount();
bool monitorWindowOpen();

}  // namespace pc
