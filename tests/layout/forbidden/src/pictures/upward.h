#include "engine/core/iface.h"
