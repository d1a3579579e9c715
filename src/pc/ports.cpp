/*
 * Routes port reads and writes to the timer chip and the keyboard controller by port number,
 * telling an optional listener of each access first.
 */
#include "pc/ports.h"

#include <atomic>

#include "pc/keyboardcontroller.h"
#include "pc/timerchip.h"

namespace pc {

namespace {

constexpr unsigned interruptController = 0x20;
// A value written to the port above, which happens to have the same number.
constexpr unsigned endOfInterrupt = 0x20;
constexpr unsigned timerChannel0 = 0x40;
constexpr unsigned timerMode = 0x43;
constexpr unsigned keyboardData = 0x60;

std::atomic<PortListener> listener{nullptr};
std::atomic<void*> listenerContext{nullptr};

// Loads the listener once, so the pointer tested is the one called even if it is replaced
// meanwhile.
void notify(unsigned port, bool write) {
  if (PortListener call = listener.load(std::memory_order_relaxed))
    call(port, write, listenerContext.load(std::memory_order_relaxed));
}

}  // namespace

unsigned inp(unsigned port) {
  notify(port, false);
  switch (port) {
    case timerChannel0:
      return timerChipReadCount();
    case keyboardData:
      return keyboardReadData();
    default:
      return 0xFF;
  }
}

void outp(unsigned port, unsigned value) {
  notify(port, true);
  // Devices see the low byte only: 0x120 written to port 0x20 becomes 0x20 and still ends the
  // interrupt.
  value &= 0xFF;
  switch (port) {
    case interruptController:
      // Only the non-specific end of interrupt is modelled, and only IRQ 1 is ever in service.
      if (value == endOfInterrupt) keyboardEndOfInterrupt();
      break;
    case timerChannel0:
      timerChipWriteCount(static_cast<std::uint8_t>(value));
      break;
    case timerMode:
      timerChipWriteMode(static_cast<std::uint8_t>(value));
      break;
    // Writes to other ports are dropped, though the listener has heard of them.
    default:
      break;
  }
}

void portsSetListener(PortListener call, void* context) {
  listenerContext.store(context, std::memory_order_relaxed);
  listener.store(call, std::memory_order_relaxed);
}

}  // namespace pc
