// The bump-mapped picture: a height picture rippled by two moving ring sets and lit by three
// moving coloured lights through a light spot, in integers per pixel.
#pragma once

#include <cstdint>

#include "pictures/bitmap.h"
#include "platform/binfiledir.h"

extern unsigned char* bumpBlock;  // lightMap, bumpHeights, bumpGradients, in that order
extern unsigned char* ringTable;  // 480 rows of 640 ripple heights, 0..64
extern CBitmap bumpHeightPicture;

void SetupBump(binfiledir* directory);
void DrawBump(double now, std::uint32_t* frame);

// The three passes of one frame, with the frame's ripple offsets and light positions.
void BuildBumpHeights(int a1, int b1, int a2, int b2);
void BuildBumpGradients();
void ShadeBump(std::uint32_t* frame, const int lightX[3], const int lightY[3]);
