#include "engine/containers/list.h"
#include "pictures/bitmap.h"
#include "spanloops.inc"
#include <cstdint>
