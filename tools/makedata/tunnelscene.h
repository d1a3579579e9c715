// "ts24.prj": a flight round a long, winding tunnel that closes on itself, so the walls fill
// every view and the flight loops without a seam.
#pragma once

#include "project.h"

SProject buildTunnelScene();
