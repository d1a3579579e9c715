// "scne320.prj": a night flight over a city of textured blocks, glass towers with blinking
// beacons, street lamps and hover cars, through a camera that follows its target.
#pragma once

#include "project.h"

SProject buildCityScene();
