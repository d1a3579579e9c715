// The fillers' pixel loops, machine code in spanloops.S: one routine per filler (FO32Poly needs
// none), each drawing one chunk of a span (FT32Poly's: a whole span) from the values in an
// SSpanChunk. The texture and blend constants are immediates in the routines' own code, written
// through the patch sets of raster.h before a filler runs. Shared with the assembler, which sees
// only the offsets below.
#pragma once

#define CHUNK_DEST 0
#define CHUNK_TEXELS 8
#define CHUNK_LIGHTS 16
#define CHUNK_SPAN 24
#define CHUNK_SHADE 32
#define CHUNK_COUNT 40
#define CHUNK_U 44
#define CHUNK_V 48
#define CHUNK_DU 52
#define CHUNK_DV 56
#define CHUNK_R 60
#define CHUNK_G 64
#define CHUNK_B 68
#define CHUNK_DR 72
#define CHUNK_DG 76
#define CHUNK_DB 80

// The patch markers: placeholder immediates in the routines' code, each found at start-up by its
// value and rewritten before a filler runs. The shifts are one-byte counts, so no other shift in
// the routines may count 0x30..0x33; the others are 32-bit values, distinct from any real one.
#define MARKER_SHIFT_U1 0x30       // u shift before the fetch loop
#define MARKER_SHIFT_V1 0x31       // v shift before the fetch loop
#define MARKER_SHIFT_U2 0x32       // u shift inside the fetch loop
#define MARKER_SHIFT_V2 0x33       // v shift inside the fetch loop
#define MARKER_MASK1 0x12345670    // v mask before the fetch loop
#define MARKER_MASK2 0x12345671    // v mask inside the fetch loop
#define MARKER_BASE 0x12345672     // word fetch base: texels, or the colour table of 8-bit texels
#define MARKER_TEXELS8 0x12345673  // byte fetch base of 8-bit texels
#define MARKER_RED 0x12345660      // blend table, once per channel
#define MARKER_GREEN 0x12345661
#define MARKER_BLUE 0x12345662

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

// One chunk: count pixels from dest on. u and v are 0.32 (they wrap), the colour channels 16.16
// and within 1.0 .. 254.0 give or take the steps' rounding; each pixel adds the steps once. The
// values come in pairs (u and v, red and green, and their steps) so that each pair is one store.
struct SSpanChunk {
  uint32_t* dest;
  uint32_t* texels;      // the texel buffer, 16 words
  uint32_t* lights;      // the light buffer, 16 words
  uint32_t* span;        // the span buffer, 1024 words
  const uint8_t* shade;  // the shade table
  int32_t count;
  uint32_t u, v;
  uint32_t du, dv;
  int32_t r, g, b;
  int32_t dr, dg, db;
};

static_assert(offsetof(SSpanChunk, dest) == CHUNK_DEST);
static_assert(offsetof(SSpanChunk, texels) == CHUNK_TEXELS);
static_assert(offsetof(SSpanChunk, lights) == CHUNK_LIGHTS);
static_assert(offsetof(SSpanChunk, span) == CHUNK_SPAN);
static_assert(offsetof(SSpanChunk, shade) == CHUNK_SHADE);
static_assert(offsetof(SSpanChunk, count) == CHUNK_COUNT);
static_assert(offsetof(SSpanChunk, u) == CHUNK_U);
static_assert(offsetof(SSpanChunk, du) == CHUNK_DU);
static_assert(offsetof(SSpanChunk, v) == CHUNK_V);
static_assert(offsetof(SSpanChunk, dv) == CHUNK_DV);
static_assert(offsetof(SSpanChunk, r) == CHUNK_R);
static_assert(offsetof(SSpanChunk, dr) == CHUNK_DR);
static_assert(offsetof(SSpanChunk, g) == CHUNK_G);
static_assert(offsetof(SSpanChunk, dg) == CHUNK_DG);
static_assert(offsetof(SSpanChunk, b) == CHUNK_B);
static_assert(offsetof(SSpanChunk, db) == CHUNK_DB);

using SSpanLoop = void (*)(const SSpanChunk*);

// Runs a routine on a chunk through a call written out here, which names what the routine
// clobbers: the caller keeps its values in the other registers across it, where a plain call would
// spill every vector register it holds. What a routine may assume and must keep:
// - rbx, rbp and r12-r15 come back as they went in (a routine saves those it uses), and
//   xmm12-xmm15 are never touched; everything in the clobber list below, rdi and the flags are
//   free.
// - The stack pointer at entry is only 8-byte aligned: the compiler sees no call, so it does not
//   align the stack for one. No aligned access to the stack, and no calls.
// - It may push and pop, and use the 128 bytes below its stack pointer: the caller's own red zone,
//   which the compiler may be using as it sees no call, is stepped over before the call.
// Always inlined, so that the fillers and the test that runs every routine through it get the
// same call.
[[gnu::always_inline]] inline void runSpanLoop(SSpanLoop loop, const SSpanChunk* chunk) {
  asm volatile("lea -128(%%rsp), %%rsp\n\tcall *%1\n\tlea 128(%%rsp), %%rsp"
               : "+D"(chunk)
               : "r"(loop)
               : "rax", "rcx", "rdx", "rsi", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2",
                 "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "cc",
                 "memory");
}

// Each routine and, after it, one past its last byte: the bounds of its patch sites.
extern "C" {
void NTPOP32Loop(const SSpanChunk*);
void FTPOP32Loop(const SSpanChunk*);
void GTPOP32Loop(const SSpanChunk*);
void NTPTP32Loop(const SSpanChunk*);
void FTPTP32Loop(const SSpanChunk*);
void GTPTP32Loop(const SSpanChunk*);
void GO32Loop(const SSpanChunk*);
void NTPOD32Loop(const SSpanChunk*);
void FTPOD32Loop(const SSpanChunk*);
void GTPOD32Loop(const SSpanChunk*);
void FT32Loop(const SSpanChunk*);
void GT32Loop(const SSpanChunk*);
void NTPTD32Loop(const SSpanChunk*);
void FTPTD32Loop(const SSpanChunk*);
void GTPTD32Loop(const SSpanChunk*);
extern const unsigned char NTPOP32LoopEnd[];
extern const unsigned char FTPOP32LoopEnd[];
extern const unsigned char GTPOP32LoopEnd[];
extern const unsigned char NTPTP32LoopEnd[];
extern const unsigned char FTPTP32LoopEnd[];
extern const unsigned char GTPTP32LoopEnd[];
extern const unsigned char GO32LoopEnd[];
extern const unsigned char NTPOD32LoopEnd[];
extern const unsigned char FTPOD32LoopEnd[];
extern const unsigned char GTPOD32LoopEnd[];
extern const unsigned char FT32LoopEnd[];
extern const unsigned char GT32LoopEnd[];
extern const unsigned char NTPTD32LoopEnd[];
extern const unsigned char FTPTD32LoopEnd[];
extern const unsigned char GTPTD32LoopEnd[];
// The whole of spanloops.S, opened for writing once at start-up.
extern const unsigned char spanLoopsBegin[];
extern const unsigned char spanLoopsEnd[];
}

#endif
