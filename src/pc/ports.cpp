/*
 * Routes emulated port accesses to the timer chip and the keyboard controller by port number. Both
 * inp and outp call notify first, so a listener can change device state before the access takes
 * effect.
 */
#include "pc/ports.h"

#include <atomic>

#include "pc/keyboardcontroller.h"
#include "pc/timerchip.h"

namespace pc {

namespace {

constexpr unsigned INTERRUPT_CONTROLLER = 0x20;
constexpr unsigned END_OF_INTERRUPT = 0x20;
constexpr unsigned TIMER_CHANNEL_0 = 0x40;
constexpr unsigned TIMER_MODE = 0x43;
constexpr unsigned KEYBOARD_DATA = 0x60;

std::atomic<PortListener> listener{nullptr};
std::atomic<void*> listenerContext{nullptr};

void notify(unsigned port, bool write) {
  // The pointer is loaded once, so the one tested is the one called.
  if (PortListener call = listener.load(std::memory_order_relaxed))
    call(port, write, listenerContext.load(std::memory_order_relaxed));
}

}  // namespace

unsigned inp(unsigned port) {
  notify(port, false);
  switch (port) {
    case TIMER_CHANNEL_0:
      return timerChipReadCount();
    case KEYBOARD_DATA:
      return keyboardReadData();
    default:
      return 0xFF;
  }
}

void outp(unsigned port, unsigned value) {
  notify(port, true);
  // A port takes one byte: 0x120 sent to port 0x20 still counts as the end of interrupt.
  value &= 0xFF;
  switch (port) {
    case INTERRUPT_CONTROLLER:
      // Only the non-specific end of interrupt is modelled, and only IRQ 1 is ever in service.
      if (value == END_OF_INTERRUPT) keyboardEndOfInterrupt();
      break;
    case TIMER_CHANNEL_0:
      timerChipWriteCount(static_cast<std::uint8_t>(value));
      break;
    case TIMER_MODE:
      timerChipWriteMode(static_cast<std::uint8_t>(value));
      break;
    default:
      break;
  }
}

void portsSetListener(PortListener call, void* context) {
  // Relaxed stores do not order the pair for other threads, so ports must be idle here.
  listenerContext.store(context, std::memory_order_relaxed);
  listener.store(call, std::memory_order_relaxed);
}

}  // namespace pc
