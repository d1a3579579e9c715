// The sound kit this program is built against: vdemo's kit with play handles, or vdemo07's
// without. Both offer the same calls under the name `kit` where they agree.
#pragma once

#if defined(VDEMO_KIT07)
#include "soundkit/kit07.h"
namespace kit = soundkit::kit07;
#else
#include "soundkit/kit.h"
namespace kit = soundkit::kit11;
#endif
