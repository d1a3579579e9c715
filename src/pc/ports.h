// The PC's I/O ports that the system uses: the interrupt controller's command port 0x20 (a
// write of 0x20 is the end of interrupt), the timer chip's channel 0 at 0x40 and its mode
// register at 0x43, and the keyboard controller's data port 0x60. Any other port reads 0xFF
// and ignores writes, like an empty bus.
#pragma once

namespace pc {

unsigned inp(unsigned port);
void outp(unsigned port, unsigned value);

// Called at the start of every inp and outp, from whichever thread makes it, before the device
// answers: tests move the clock between two accesses with it. Null removes it; set it while no
// other thread uses the ports.
using PortListener = void (*)(unsigned port, bool write, void* context);
void portsSetListener(PortListener listener, void* context);

}  // namespace pc
