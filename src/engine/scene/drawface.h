// The face drawing that ends the scene's frame: after the render target is set (raster.h),
// every face of the depth-sorted list is drawn, farthest first.
#pragma once

class dvkFace;
class dvkScene;

// Clips, shades and fills one lit face, then clears the face's frame state.
void drawFace(dvkScene* scene, dvkFace* face);

// Texture coordinates of one face that straddle the texture's edge (one corner near 1, another
// near 0) would be interpolated the long way across it: when the three values spread more than
// 0.8, each one below 0.5 is raised by the spread rounded up to a whole texture.
void fixWrap(double* t);
