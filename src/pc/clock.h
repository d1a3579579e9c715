// The one clock of the stand-ins: the monitor, the timer chip, the BIOS tick word and the sound
// kit all read it. Real time is the host's monotonic clock. Virtual time moves only when the
// monitor shows a frame (each display-start change is one refresh), so that a run is
// deterministic and as fast as the processor allows. VDEMO_CLOCK picks it: "real" or "virtual".
#pragma once

namespace pc {

enum class ClockMode { real, virtualTime };

ClockMode clockMode();
// Starts the clock again at 0 in `mode` (for tests; the program keeps the setting's clock).
void clockReset(ClockMode mode);
// Seconds since the clock started. Safe from any thread.
double clockNow();
// Moves virtual time on by `seconds`; the real clock ignores it.
void clockAdvance(double seconds);

}  // namespace pc
