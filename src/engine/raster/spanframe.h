// The row loop of the interpolating fillers, machine code in spanframe.S: the scan lines of one
// run (between two vertices of either edge), each span cut into chunks and each chunk set up in
// the SSpanChunk before its routine is called. Shared with the assembler, which sees only the
// offsets below.
#pragma once

#include "engine/raster/spanloops.h"

#define RUN_INVZ_A 0
#define RUN_INVZ_ROW 16
#define RUN_INVZ_STEP 32
#define RUN_UV_A 48
#define RUN_UV_ROW 64
#define RUN_UV_STEP 80
#define RUN_RG_A 96
#define RUN_RG_ROW 112
#define RUN_RG_STEP 128
#define RUN_B_A 144
#define RUN_B_ROW 160
#define RUN_B_STEP 176
#define RUN_CENTER_X 192
#define RUN_UV_END 208
#define RUN_CHANNELS 224
#define RUN_NEXT 240
#define RUN_ROW 256
#define RUN_PITCH 264
#define RUN_CHUNK 272
#define RUN_LOOP 280
#define RUN_LEFT_X 288
#define RUN_LEFT_SLOPE 292
#define RUN_RIGHT_X 296
#define RUN_RIGHT_SLOPE 300
#define RUN_CLIP_LEFT 304
#define RUN_CLIP_RIGHT 308
#define RUN_LINES 312
#define RUN_SPAN_END 316
#define CHUNK_AHEAD 88  // SSpanChunk::aheadReciprocal

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

// Planes are {a, row constant, row step} pairs, a * X + row along the scan line (X = x -
// centerX); invZ and blue hold one plane in both lanes, uv and rg two. The run draws lines scan
// lines from row on, stepping the planes after each and the edges between them, and leaves row,
// the planes and the edges' x as they are after its last scan line.
struct SFrameRun {
  __m128d invZA, invZRow, invZStep;
  __m128d uvA, uvRow, uvStep;
  __m128d rgA, rgRow, rgStep;
  __m128d bA, bRow, bStep;
  __m128d centerX;
  // Working values of the span being drawn, kept here across the routine calls.
  __m128d uvEnd;
  __m128i channels;
  __m128d next;
  uint32_t* row;
  ptrdiff_t pitch;  // bytes
  SSpanChunk* chunk;
  SSpanLoop loop;
  int32_t leftX, leftSlope, rightX, rightSlope;  // 16.16
  int32_t clipLeft, clipRight;
  int32_t lines;
  int32_t spanEnd;
};

static_assert(offsetof(SFrameRun, invZA) == RUN_INVZ_A);
static_assert(offsetof(SFrameRun, invZRow) == RUN_INVZ_ROW);
static_assert(offsetof(SFrameRun, invZStep) == RUN_INVZ_STEP);
static_assert(offsetof(SFrameRun, uvA) == RUN_UV_A);
static_assert(offsetof(SFrameRun, uvRow) == RUN_UV_ROW);
static_assert(offsetof(SFrameRun, uvStep) == RUN_UV_STEP);
static_assert(offsetof(SFrameRun, rgA) == RUN_RG_A);
static_assert(offsetof(SFrameRun, rgRow) == RUN_RG_ROW);
static_assert(offsetof(SFrameRun, rgStep) == RUN_RG_STEP);
static_assert(offsetof(SFrameRun, bA) == RUN_B_A);
static_assert(offsetof(SFrameRun, bRow) == RUN_B_ROW);
static_assert(offsetof(SFrameRun, bStep) == RUN_B_STEP);
static_assert(offsetof(SFrameRun, centerX) == RUN_CENTER_X);
static_assert(offsetof(SFrameRun, uvEnd) == RUN_UV_END);
static_assert(offsetof(SFrameRun, channels) == RUN_CHANNELS);
static_assert(offsetof(SFrameRun, next) == RUN_NEXT);
static_assert(offsetof(SFrameRun, row) == RUN_ROW);
static_assert(offsetof(SFrameRun, pitch) == RUN_PITCH);
static_assert(offsetof(SFrameRun, chunk) == RUN_CHUNK);
static_assert(offsetof(SFrameRun, loop) == RUN_LOOP);
static_assert(offsetof(SFrameRun, leftX) == RUN_LEFT_X);
static_assert(offsetof(SFrameRun, leftSlope) == RUN_LEFT_SLOPE);
static_assert(offsetof(SFrameRun, rightX) == RUN_RIGHT_X);
static_assert(offsetof(SFrameRun, rightSlope) == RUN_RIGHT_SLOPE);
static_assert(offsetof(SFrameRun, clipLeft) == RUN_CLIP_LEFT);
static_assert(offsetof(SFrameRun, clipRight) == RUN_CLIP_RIGHT);
static_assert(offsetof(SFrameRun, lines) == RUN_LINES);
static_assert(offsetof(SFrameRun, spanEnd) == RUN_SPAN_END);
static_assert(offsetof(SSpanChunk, aheadReciprocal) == CHUNK_AHEAD);
// The four-word stores of r, g, b and of dr, dg, db write one word past each: the slot of dr,
// stored again right after, and the padding before aheadReciprocal.
static_assert(CHUNK_DR == CHUNK_B + 4 && CHUNK_AHEAD >= CHUNK_DB + 8);

// u and v and the colour channels; u and v alone; the colour channels alone.
extern "C" {
void frameRunTexturedGouraud(SFrameRun* run);
void frameRunTextured(SFrameRun* run);
void frameRunGouraud(SFrameRun* run);
}

#endif
