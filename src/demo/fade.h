// Fades: one 256-entry table that maps every colour byte of a frame towards white or black.
#pragma once

#include <cstdint>

extern unsigned char fadeTable[256];

// level in -1..1: above 0 towards white, below towards black, 0 the identity.
void BuildFadeTable(float level);
// Maps bytes 0 to 2 of each of the frame's framePixels pixels through fadeTable.
void ApplyFade(std::uint32_t* frame);
