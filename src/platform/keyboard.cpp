#include "platform/keyboard.h"

#include "pc/interrupts.h"
#include "pc/ports.h"

static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

std::atomic<std::uint8_t> keyState[256];
std::atomic<std::uint8_t> escapePressed;

namespace {

constexpr unsigned KEYBOARD_DATA = 0x60;
constexpr unsigned INTERRUPT_CONTROLLER = 0x20;
constexpr unsigned END_OF_INTERRUPT = 0x20;
constexpr unsigned PREFIX = 0xE0;
constexpr unsigned RELEASE = 0x80;
constexpr unsigned ESCAPE = 1;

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
  pc::dpmiGetProtectedModeVector(pc::KEYBOARD_VECTOR, &savedVector);
  pc::dpmiSetProtectedModeVector(pc::KEYBOARD_VECTOR, {pc::PROGRAM_CODE_SELECTOR, KeyboardHandler});
  installed = true;
  prefixPending.store(0, std::memory_order_relaxed);
}

void RemoveKeyboard() {
  if (!installed) return;
  // Setting the vector waits for a running handler, so nothing writes the table after this.
  pc::dpmiSetProtectedModeVector(pc::KEYBOARD_VECTOR, savedVector);
  installed = false;
  clearKeyState();
}

void KeyboardHandler() {
  unsigned code = pc::inp(KEYBOARD_DATA) & 0xFF;
  if (prefixPending.load(std::memory_order_relaxed)) {
    set(128 + (code & 0x7F), code < RELEASE ? 1 : 0);
    prefixPending.store(0, std::memory_order_relaxed);
  }
  // A prefixed code also sets or clears the entry of the plain code. Every byte from 0x80 up
  // but 0xE0 (0xE1 too) is a release.
  if (code != PREFIX) {
    bool down = code < RELEASE;
    set(code & 0x7F, down ? 1 : 0);
    if ((code & 0x7F) == ESCAPE) escapePressed.store(down ? 1 : 0, std::memory_order_relaxed);
  } else {
    prefixPending.store(1, std::memory_order_relaxed);
  }
  // The previous handler is not called: the BIOS never sees the key.
  pc::outp(INTERRUPT_CONTROLLER, END_OF_INTERRUPT);
}
