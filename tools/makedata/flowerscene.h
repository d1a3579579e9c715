// "flow28.prj": a flower whose see-through petals open and sway on a stem, all hung from
// dummies, in front of out-of-focus lights that fill the view.
#pragma once

#include "project.h"

SProject buildFlowerScene();
