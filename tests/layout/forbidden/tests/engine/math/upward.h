#include "engine/keyframe/track.h"
