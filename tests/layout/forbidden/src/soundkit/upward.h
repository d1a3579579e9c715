#include "platform/binfile.h"
