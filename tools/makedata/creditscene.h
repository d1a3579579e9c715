// "creds16.prj": a chrome knot in a gold halo with glass orbs and shards circling it, inside a
// nebula that fills the view, seen from a slow orbit above the credit pictures.
#pragma once

#include "project.h"

SProject buildCreditScene();
