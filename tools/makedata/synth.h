// The song's instruments, synthesised: drums as one-shot samples, tones as seamless loops.
#pragma once

#include "xmmodule.h"

// Pitched instruments sound middle C (261.63 Hz) at note C-4; the drums sound as made at C-4.
SXmInstrument makeKick();
SXmInstrument makeSnare();
SXmInstrument makeClap();
SXmInstrument makeClosedHat();
SXmInstrument makeOpenHat();
SXmInstrument makeCrash();
SXmInstrument makeBass();
SXmInstrument makeLead();
SXmInstrument makePad();
SXmInstrument makePluck();
SXmInstrument makeBell();
