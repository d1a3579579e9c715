#include "engine/material/material.h"
