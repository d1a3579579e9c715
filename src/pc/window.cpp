/*
 * Shows 32-bit frames in an SDL2 window and turns its events into key events. open chooses a whole
 * scale and creates the window with a software renderer, and the renderer's presence is what
 * counts as open. show uploads a frame to a cached texture and draws it fitted to the current
 * output size. pumpEvents drains the queue and tells the caller when to call show again. close
 * releases everything, and the window can then be opened anew.
 */
#include "pc/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// SDL scancodes follow the USB keyboard usages, so this is the same code that a real Escape key
// passes to the listener.
constexpr int usageEscape = 41;

// Lets open give up before SDL is started when neither an X11 nor a Wayland display is named.
bool displayAvailable() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

}  // namespace

// Holds the SDL handles out of the header. The texture size is kept here so that show can tell
// when a frame needs a new texture.
struct Window::Parts {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
};

Window::Window() : parts_(std::make_unique<Parts>()) {}

Window::~Window() { close(); }

bool Window::open(int width, int height) {
  // An open window keeps its size; the arguments are then ignored.
  if (isOpen()) return true;
  if (!displayAvailable()) return false;
  // Ctrl-C must end the program as usual, not turn into a quit event nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A 320 x 240 frame scales in software: no OpenGL driver behind the window's surface.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // SDL may fall back to a driver that shows nothing. That counts as failure, and the subsystem
  // just started is shut down again.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // The largest whole scale that takes at most three quarters of the desktop.
  int scale = 2;
  SDL_DisplayMode desktop;
  // For 320 x 240 on a 1920 x 1080 desktop, 1440 / 320 = 4 and 810 / 240 = 3, so the scale is 3
  // and the window 960 x 720. The max keeps it at 1 on a small desktop; 2 remains when the size is
  // unknown.
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
    scale = std::max(1, std::min(desktop.w * 3 / 4 / width, desktop.h * 3 / 4 / height));
  parts_->window = SDL_CreateWindow("vdemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    width * scale, height * scale, SDL_WINDOW_RESIZABLE);
  if (parts_->window)
    parts_->renderer = SDL_CreateRenderer(parts_->window, -1, SDL_RENDERER_SOFTWARE);
  // A null renderer covers both failures, since none is created without a window. The message is
  // printed before close, whose SDL calls could replace the error text.
  if (!parts_->renderer) {
    std::fprintf(stderr, "vdemo: no window: %s\n", SDL_GetError());
    close();
    return false;
  }
  return true;
}

void Window::close() {
  // Makes a second close, or the destructor after a close, do nothing.
  if (!parts_->window) return;
  // The texture belongs to the renderer and the renderer to the window, so they go in that order.
  // Resetting Parts afterwards makes isOpen false and allows a new open.
  if (parts_->texture) SDL_DestroyTexture(parts_->texture);
  if (parts_->renderer) SDL_DestroyRenderer(parts_->renderer);
  SDL_DestroyWindow(parts_->window);
  *parts_ = Parts{};
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::isOpen() const { return parts_->renderer != nullptr; }

int Window::refreshMilliHertz() const {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(parts_->window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  // SDL2 gives whole hertz, so 60 becomes 60000; an unspecified rate is 0 and stays 0.
  return mode.refresh_rate * 1000;
}

void Window::show(const std::uint32_t* pixels, int width, int height, Contents* contents) {
  if (!isOpen()) return;
  // The texture is reused while the frame size stays the same. If creating it fails, the frame is
  // dropped and the next call tries again.
  if (!parts_->texture || parts_->textureWidth != width || parts_->textureHeight != height) {
    if (parts_->texture) SDL_DestroyTexture(parts_->texture);
    parts_->texture = SDL_CreateTexture(parts_->renderer, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, width, height);
    parts_->textureWidth = width;
    parts_->textureHeight = height;
  }
  if (!parts_->texture) return;
  SDL_UpdateTexture(parts_->texture, nullptr, pixels, width * 4);

  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(parts_->renderer, &outputWidth, &outputHeight);
  // Fit the frame inside the output with its own aspect ratio, centred.
  SDL_Rect target{0, 0, outputWidth, outputHeight};
  // Compares the aspect ratios by cross-multiplying, without rounding. For an output of 1000 x 600
  // and a frame of 320 x 240, 240000 > 192000, so the height is filled: the width is 600 * 320 /
  // 240 = 800, with bars of 100 at each side.
  if (static_cast<long>(outputWidth) * height > static_cast<long>(outputHeight) * width) {
    target.w = static_cast<int>(static_cast<long>(outputHeight) * width / height);
    target.x = (outputWidth - target.w) / 2;
  } else {
    target.h = static_cast<int>(static_cast<long>(outputWidth) * height / width);
    target.y = (outputHeight - target.h) / 2;
  }
  SDL_SetRenderDrawColor(parts_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(parts_->renderer);
  SDL_RenderCopy(parts_->renderer, parts_->texture, nullptr, &target);
  // The read must come before the present, after which the back buffer's contents are no longer
  // defined. If it fails, pixels is left empty although width and height are set.
  if (contents) {
    contents->width = outputWidth;
    contents->height = outputHeight;
    contents->pixels.assign(
        static_cast<std::size_t>(outputWidth) * static_cast<std::size_t>(outputHeight), 0);
    if (SDL_RenderReadPixels(parts_->renderer, nullptr, SDL_PIXELFORMAT_RGB888,
                             contents->pixels.data(), outputWidth * 4) != 0)
      contents->pixels.clear();
  }
  SDL_RenderPresent(parts_->renderer);
}

// Empties the whole queue in one call. A null listener discards keys and the close request, but
// redraws are still reported.
bool Window::pumpEvents(KeyListener listener, void* context) {
  bool redraw = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (listener)
          listener({static_cast<int>(event.key.keysym.scancode), event.type == SDL_KEYDOWN,
                    event.key.repeat != 0},
                   context);
        break;
      case SDL_QUIT:
        // Escape stays down: a tap would only cut the tunnel short, or pass within a fade.
        if (listener) listener({usageEscape, true, false}, context);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          redraw = true;
        break;
      default:
        break;
    }
  }
  return redraw;
}

}  // namespace pc
