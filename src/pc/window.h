// The monitor's SDL2 window: frames scaled up to the window with their aspect ratio kept (black
// bars fill the rest). Every call must come from the one thread that opened it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/monitor.h"

namespace pc {

class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // False when no display can be opened; SDL's offscreen and dummy drivers count as none.
  bool open(int width, int height);
  void close();
  bool isOpen() const;
  // The display's refresh rate, 0 when it reports none.
  int refreshMilliHertz() const;

  struct Contents {
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    int width = 0, height = 0;
  };
  // Shows a frame of 0x00RRGGBB pixels; with `contents`, also reads back what the window shows.
  void show(const std::uint32_t* pixels, int width, int height, Contents* contents);
  // Handles pending events: keys go to `listener`, closing the window is Escape pressed (and
  // held until it is pressed and let go again). True when the window must be drawn again
  // (exposed or resized).
  bool pumpEvents(KeyListener listener, void* context);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace pc
