// The fillers' pixel loops: one routine per filler, called once per chunk of a span (FT32Loop
// once per span) with rdi = the SSpanChunk. The routines are built from the passes of
// spanloops.inc, a stage that feeds the next straight from a register fused with it into one
// pass where the registers allow; their placeholders are rewritten by the fillers from C++ before
// a routine runs, never by the routines themselves. What a routine may assume of its call and
// must keep is said at runSpanLoop (spanloops.h).

#include "engine/raster/spanloops.h"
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
        PUSH_ALL %rbx, %rbp, %r12, %r14, %r15
        mov     %rdi, %r15
        FETCH_MODULATE 8, %r15
        POP_ALL %r15, %r14, %r12, %rbp, %rbx
        ret
ROUTINE_END FTPOP32Loop

ROUTINE GTPOP32Loop
        PUSH_ALL %rbx, %rbp, %r12, %r14, %r15
        mov     %rdi, %r15
        LIGHT4  %r15, CHUNK_LIGHTS
        FETCH_MODULATE 8, %r15
        POP_ALL %r15, %r14, %r12, %rbp, %rbx
        ret
ROUTINE_END GTPOP32Loop

// 8-bit texels, blended.

ROUTINE NTPTP32Loop
        PUSH_ALL %rbx, %rbp, %r12, %r13, %r14
        FETCH_BLEND 8, %rdi
        POP_ALL %r14, %r13, %r12, %rbp, %rbx
        ret
ROUTINE_END NTPTP32Loop

ROUTINE FTPTP32Loop
        SAVE
        FETCH   8, %r15, %rdi, CHUNK_TEXELS
        MODULATE_BLEND %r15
        RESTORE
        ret
ROUTINE_END FTPTP32Loop

ROUTINE GTPTP32Loop
        SAVE
        FETCH   8, %r15, %rdi, CHUNK_TEXELS
        LIGHT4  %r15, CHUNK_LIGHTS
        MODULATE_BLEND %r15
        RESTORE
        ret
ROUTINE_END GTPTP32Loop

// Untextured. FO32Poly fills its spans with fillDwords and has no routine.

ROUTINE GO32Loop
        LIGHT_TARGET %rdi
        ret
ROUTINE_END GO32Loop

// A whole span of source words, already in the span buffer.
ROUTINE FT32Loop
        push    %rbx
        push    %r12
        push    %r13
        BLEND   %rdi, CHUNK_SPAN
        pop     %r13
        pop     %r12
        pop     %rbx
        ret
ROUTINE_END FT32Loop

ROUTINE GT32Loop
        SAVE
        LIGHT4  %r15, CHUNK_SPAN
        BLEND   %r15, CHUNK_SPAN
        RESTORE
        ret
ROUTINE_END GT32Loop

// 32-bit texels, opaque.

ROUTINE NTPOD32Loop
        FETCH   32, %rdi, %rdi, CHUNK_DEST
        ret
ROUTINE_END NTPOD32Loop

ROUTINE FTPOD32Loop
        PUSH_ALL %rbx, %rbp, %r14, %r15
        mov     %rdi, %r15
        FETCH_MODULATE 32, %r15
        POP_ALL %r15, %r14, %rbp, %rbx
        ret
ROUTINE_END FTPOD32Loop

ROUTINE GTPOD32Loop
        PUSH_ALL %rbx, %rbp, %r14, %r15
        mov     %rdi, %r15
        LIGHT4  %r15, CHUNK_LIGHTS
        FETCH_MODULATE 32, %r15
        POP_ALL %r15, %r14, %rbp, %rbx
        ret
ROUTINE_END GTPOD32Loop

// 32-bit texels, blended.

ROUTINE NTPTD32Loop
        PUSH_ALL %rbx, %r12, %r13, %r14
        FETCH_BLEND 32, %rdi
        POP_ALL %r14, %r13, %r12, %rbx
        ret
ROUTINE_END NTPTD32Loop

ROUTINE FTPTD32Loop
        SAVE_FUSED
        FETCH_MODULATE_BLEND %rdi
        RESTORE_FUSED
        ret
ROUTINE_END FTPTD32Loop

ROUTINE GTPTD32Loop
        SAVE_FUSED
        mov     %rdi, %r15
        LIGHT4  %r15, CHUNK_LIGHTS
        FETCH_MODULATE_BLEND %r15
        RESTORE_FUSED
        ret
ROUTINE_END GTPTD32Loop

spanLoopsEnd:

        .section .note.GNU-stack,"",@progbits
