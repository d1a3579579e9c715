#include "platform/keyboard.h"

#include "pc/interrupts.h"
#include "pc/ports.h"

static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

std::atomic<std::uint8_t> keyState[256];
std::atomic<std::uint8_t> escapePressed;

namespace {

constexpr unsigned keyboardData = 0x60;
constexpr unsigned interruptController = 0x20;
constexpr unsigned endOfInterrupt = 0x20;
constexpr unsigned extendedPrefix = 0xE0;
constexpr unsigned releaseBit = 0x80;
constexpr unsigned escapeCode = 1;

// The handler writes it too: an 0xE0 can arrive between setting the vector and clearing it.
std::atomic<std::uint8_t> prefixPending;
bool installed = false;
pc::InterruptVector savedVector;

void set(unsigned entry, std::uint8_t value) {
  keyState[entry].store(value, std::memory_order_relaxed);
}

void clearKeyState() {
  for (std::atomic<std::uint8_t>& entry : keyState) entry.store(0, std::memory_order_relaxed);
}

}  // namespace

void InstallKeyboard() {
  if (installed) return;
  // Cleared before the handler can write to it.
  clearKeyState();
  pc::dpmiGetProtectedModeVector(pc::keyboardInterrupt, &savedVector);
  pc::dpmiSetProtectedModeVector(pc::keyboardInterrupt, {pc::programCodeSelector, KeyboardHandler});
  installed = true;
  prefixPending.store(0, std::memory_order_relaxed);
}

void RemoveKeyboard() {
  if (!installed) return;
  // Setting the vector waits for a running handler, so nothing writes the table after this.
  pc::dpmiSetProtectedModeVector(pc::keyboardInterrupt, savedVector);
  installed = false;
  clearKeyState();
}

void KeyboardHandler() {
  unsigned code = pc::inp(keyboardData) & 0xFF;
  if (prefixPending.load(std::memory_order_relaxed)) {
    set(128 + (code & 0x7F), code < releaseBit ? 1 : 0);
    prefixPending.store(0, std::memory_order_relaxed);
  }
  // A prefixed code also sets or clears the entry of the plain code. Every byte from 0x80 up
  // but 0xE0 (0xE1 too) is a release.
  if (code != extendedPrefix) {
    bool down = code < releaseBit;
    set(code & 0x7F, down ? 1 : 0);
    if ((code & 0x7F) == escapeCode) escapePressed.store(down ? 1 : 0, std::memory_order_relaxed);
  } else {
    prefixPending.store(1, std::memory_order_relaxed);
  }
  // The previous handler is not called: the BIOS never sees the key.
  pc::outp(interruptController, endOfInterrupt);
}
