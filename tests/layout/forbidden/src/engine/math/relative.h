#include "../../demo/run.h"
