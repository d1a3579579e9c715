// What the demo includes of the engine: the scene handle and the texture-loader callback.
#pragma once

#include "engine/core/iface.h"
#include "engine/material/texloader.h"
