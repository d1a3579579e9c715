// The sixteen polygon fillers and the frame they share: top and bottom vertex, the two edges walked
// in 16.16 with the top-left rule, clipping, the attribute planes per scan line, and spans cut into
// chunks of 16 pixels (the short one first) with one perspective division per chunk boundary. The
// pixels of each chunk are drawn by the filler's routine in spanloops.S.
//
// Names: the light (N none, F flat, G Gouraud); TP textured, perspective-correct; then T blended
// or O opaque; then P 8-bit texels through colorTable or D 32-bit texels; 32 for the target.
// A filler draws the counter-clockwise polygon of parm.points into the render target (raster.h)
// and is not re-entrant: all sixteen share the buffers below and rewrite their own code.
#pragma once

#include <cstdint>

#include "engine/raster/raster.h"

void NTPOP32Poly(SPolyParm& parm);
void FTPOP32Poly(SPolyParm& parm);
void GTPOP32Poly(SPolyParm& parm);
void NTPTP32Poly(SPolyParm& parm);
void FTPTP32Poly(SPolyParm& parm);
void GTPTP32Poly(SPolyParm& parm);
void FO32Poly(SPolyParm& parm);
void GO32Poly(SPolyParm& parm);
void NTPOD32Poly(SPolyParm& parm);
void FTPOD32Poly(SPolyParm& parm);
void GTPOD32Poly(SPolyParm& parm);
void FT32Poly(SPolyParm& parm);
void GT32Poly(SPolyParm& parm);
void NTPTD32Poly(SPolyParm& parm);
void FTPTD32Poly(SPolyParm& parm);
void GTPTD32Poly(SPolyParm& parm);

// Stores value into count consecutive words from destination on; a count below 1 stores nothing.
void fillDwords(void* destination, uint32_t value, int count);

// The working buffers, 0x00RRGGBB words: the texels and the light colours of the current chunk,
// and the source colours waiting to be blended (one chunk, or a whole span of FT32Poly).
extern uint32_t texelBuffer[16];
extern uint32_t lightBuffer[16];
extern uint32_t spanBuffer[1024];
