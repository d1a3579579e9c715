// The fillers' pixel loops: one routine per filler, called once per chunk of a span (FT32Loop
// once per span) with rdi = the SSpanChunk. The routines are built from the passes of
// spanloops.inc in the order that each filler's stages run; their placeholders are rewritten by
// the fillers from C++ before a routine runs, never by the routines themselves.

#include "engine/core/spanloops.h"
#include "spanloops.inc"

        .text
        .globl  spanLoopsBegin
        .globl  spanLoopsEnd
spanLoopsBegin:

// 8-bit texels, opaque.

ROUTINE NTPOP32Loop
        push    %rbx
        FETCH   8, %rdi, %rdi, CHUNK_DEST
        pop     %rbx
        ret
ROUTINE_END NTPOP32Loop

ROUTINE FTPOP32Loop
        SAVE    0
        FETCH   8, %r15, %rdi, CHUNK_TEXELS
        MODULATE %r15
        RESTORE 0
        ret
ROUTINE_END FTPOP32Loop

ROUTINE GTPOP32Loop
        SAVE    0
        FETCH   8, %r15, %rdi, CHUNK_TEXELS
        LIGHT4  %r15, CHUNK_LIGHTS
        MODULATE %r15
        RESTORE 0
        ret
ROUTINE_END GTPOP32Loop

// 8-bit texels, blended.

ROUTINE NTPTP32Loop
        SAVE    1
        FETCH   8, %r15, %rdi, CHUNK_SPAN
        BLEND   %r15, CHUNK_SPAN
        RESTORE 1
        ret
ROUTINE_END NTPTP32Loop

ROUTINE FTPTP32Loop
        SAVE    1
        FETCH   8, %r15, %rdi, CHUNK_TEXELS
        MODULATE_BLEND %r15
        RESTORE 1
        ret
ROUTINE_END FTPTP32Loop

ROUTINE GTPTP32Loop
        SAVE    1
        FETCH   8, %r15, %rdi, CHUNK_TEXELS
        LIGHT4  %r15, CHUNK_LIGHTS
        MODULATE_BLEND %r15
        RESTORE 1
        ret
ROUTINE_END GTPTP32Loop

// Untextured. FO32Poly fills its spans with fillDwords and has no routine.

ROUTINE GO32Loop
        push    %rbx
        LIGHT   %rdi, %rdi, CHUNK_DEST
        pop     %rbx
        ret
ROUTINE_END GO32Loop

// A whole span of source words, already in the span buffer.
ROUTINE FT32Loop
        push    %rbx
        push    %r12
        push    %r13
        push    %r14
        BLEND   %rdi, CHUNK_SPAN
        pop     %r14
        pop     %r13
        pop     %r12
        pop     %rbx
        ret
ROUTINE_END FT32Loop

ROUTINE GT32Loop
        SAVE    1
        LIGHT4  %r15, CHUNK_SPAN
        BLEND   %r15, CHUNK_SPAN
        RESTORE 1
        ret
ROUTINE_END GT32Loop

// 32-bit texels, opaque.

ROUTINE NTPOD32Loop
        FETCH   32, %rdi, %rdi, CHUNK_DEST
        ret
ROUTINE_END NTPOD32Loop

ROUTINE FTPOD32Loop
        SAVE    0
        FETCH   32, %r15, %rdi, CHUNK_TEXELS
        MODULATE %r15
        RESTORE 0
        ret
ROUTINE_END FTPOD32Loop

ROUTINE GTPOD32Loop
        SAVE    0
        FETCH   32, %r15, %rdi, CHUNK_TEXELS
        LIGHT4  %r15, CHUNK_LIGHTS
        MODULATE %r15
        RESTORE 0
        ret
ROUTINE_END GTPOD32Loop

// 32-bit texels, blended.

ROUTINE NTPTD32Loop
        SAVE    1
        FETCH   32, %r15, %rdi, CHUNK_SPAN
        BLEND   %r15, CHUNK_SPAN
        RESTORE 1
        ret
ROUTINE_END NTPTD32Loop

ROUTINE FTPTD32Loop
        SAVE    1
        FETCH   32, %r15, %rdi, CHUNK_TEXELS
        MODULATE_BLEND %r15
        RESTORE 1
        ret
ROUTINE_END FTPTD32Loop

ROUTINE GTPTD32Loop
        SAVE    1
        FETCH   32, %r15, %rdi, CHUNK_TEXELS
        LIGHT4  %r15, CHUNK_LIGHTS
        MODULATE_BLEND %r15
        RESTORE 1
        ret
ROUTINE_END GTPTD32Loop

spanLoopsEnd:

        .section .note.GNU-stack,"",@progbits
