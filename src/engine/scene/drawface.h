// The face drawing's helpers (drawFace itself is the scene's, in draw.h).
#pragma once

// Texture coordinates of one face that straddle the texture's edge (one corner near 1, another
// near 0) would be interpolated the long way across it: when the three values spread more than
// 0.8, each one below 0.5 is raised by the spread rounded up to a whole texture.
void fixWrap(double* t);
