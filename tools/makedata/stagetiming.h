// How long the show's stages last: the song holds each stage until it reaches the stage's end
// order, at a constant speed and tempo.
#pragma once

#include "syncplan.h"

// One row lasts speed ticks of 2.5 / tempo seconds.
double secondsPerOrder();
double stageSeconds(ShowStage stage);
