// The face drawing that ends the scene's frame: after the render target is set (raster.h),
// every face of the depth-sorted list is drawn, farthest first.
#pragma once

class dvkFace;
class dvkScene;

// Clips, shades and fills one lit face, then clears the face's frame state.
void drawFace(dvkScene* scene, dvkFace* face);
