// The row loop of the interpolating fillers (see spanframe.h). Per scan line: the span's ends
// from the edges, clipped; the first chunk (n mod 16 pixels, or 16) with both of its ends divided
// by one divpd; each later chunk of 16 from the exact values at the previous end, its end's
// division issued before the chunk ahead of it is drawn. Conversions add 1.5 * 2^k and keep the
// low word of each double. The routines of spanloops.S may change every caller-saved register,
// so whatever lives across a call is in callee-saved registers or in the SFrameRun.

#include "engine/raster/spanframe.h"

        .section .rodata
        .p2align 4
ones:           .double 1.0, 1.0
maxChannel:     .double 254.0, 254.0
sixteenth:      .double 0.0625, 0.0625
toFixed16:      .double 103079215104.0, 103079215104.0  // 1.5 * 2^36: 16.16
toFixed32:      .double 1572864.0, 1572864.0            // 1.5 * 2^20: 0.32
lowChannel:     .long 0x10000, 0x10000, 0x10000, 0x10000
highChannel:    .long 0xFE0000, 0xFE0000, 0xFE0000, 0xFE0000

        .text

// dst = (a * x + row) * z for the plane whose pairs a and row are at those offsets in the run.
.macro PLANE_AT dst, a, row, x, z
        movapd  \a(%rbx), \dst
        mulpd   \x, \dst
        addpd   \row(%rbx), \dst
        mulpd   \z, \dst
.endm

// The low words of first + magic and second + magic, four words stored at the offset in the
// chunk: first's two lanes, then second's.
.macro STORE_FIXED first, second, magic, offset
        addpd   \magic(%rip), \first
        addpd   \magic(%rip), \second
        shufps  $0x88, \second, \first
        movups  \first, \offset(%rdi)
.endm

// Both lanes limited to 1 .. 254 (maxpd gives its second operand, 1, for a NaN).
.macro LIMIT reg
        maxpd   ones(%rip), \reg
        minpd   maxChannel(%rip), \reg
.endm

// rbx: the run; r12: the row; r13d, r14d: left and right x; r15d: scan lines left; ebp: the end
// of the chunk being set up; rdi: the chunk, reloaded after each call.
.macro FRAME_RUN name, textured, gouraud
        .globl  \name
        .type   \name, @function
        .p2align 4
\name:
        push    %rbx
        push    %rbp
        push    %r12
        push    %r13
        push    %r14
        push    %r15
        sub     $8, %rsp
        mov     %rdi, %rbx
        mov     RUN_ROW(%rbx), %r12
        mov     RUN_LEFT_X(%rbx), %r13d
        mov     RUN_RIGHT_X(%rbx), %r14d
        mov     RUN_LINES(%rbx), %r15d
1:
        // xs = ceil(left x) raised to the clip, xe = ceil(right x) lowered to it; 64-bit sums so
        // that no x overflows.
        movslq  %r13d, %rax
        add     $0xFFFF, %rax
        sar     $16, %rax
        mov     RUN_CLIP_LEFT(%rbx), %ecx
        cmp     %ecx, %eax
        cmovl   %ecx, %eax
        movslq  %r14d, %rdx
        add     $0xFFFF, %rdx
        sar     $16, %rdx
        mov     RUN_CLIP_RIGHT(%rbx), %ecx
        cmp     %ecx, %edx
        cmovg   %ecx, %edx
        cmp     %edx, %eax
        jge     8f
        mov     %edx, RUN_SPAN_END(%rbx)
        mov     %edx, %ecx
        sub     %eax, %ecx
        dec     %ecx
        and     $15, %ecx
        inc     %ecx                            // the first chunk: n mod 16, or 16
        lea     (%rax,%rcx), %ebp
        mov     RUN_CHUNK(%rbx), %rdi
        movslq  %eax, %rsi
        lea     (%r12,%rsi,4), %rsi
        mov     %rsi, CHUNK_DEST(%rdi)
        mov     %ecx, CHUNK_COUNT(%rdi)
        movd    %eax, %xmm0
        movd    %ebp, %xmm1
        punpckldq %xmm1, %xmm0
        cvtdq2pd %xmm0, %xmm0
        subpd   RUN_CENTER_X(%rbx), %xmm0       // X at both ends
        movapd  %xmm0, %xmm1
        mulpd   RUN_INVZ_A(%rbx), %xmm1
        addpd   RUN_INVZ_ROW(%rbx), %xmm1
        movapd  ones(%rip), %xmm2
        divpd   %xmm1, %xmm2                    // z at both ends
        lea     reciprocalTable(%rip), %rax
        movsd   (%rax,%rcx,8), %xmm7
        unpcklpd %xmm7, %xmm7                   // 1 / length
        movapd  %xmm0, %xmm3
        unpcklpd %xmm3, %xmm3                   // X at the start, both lanes
        movapd  %xmm0, %xmm4
        unpckhpd %xmm4, %xmm4                   // X at the end
        movapd  %xmm2, %xmm5
        unpcklpd %xmm5, %xmm5                   // z at the start
        movapd  %xmm2, %xmm6
        unpckhpd %xmm6, %xmm6                   // z at the end
.if \textured
        PLANE_AT %xmm8, RUN_UV_A, RUN_UV_ROW, %xmm3, %xmm5  // u, v at the start
        PLANE_AT %xmm9, RUN_UV_A, RUN_UV_ROW, %xmm4, %xmm6  // u, v at the end
        movapd  %xmm9, %xmm10
        subpd   %xmm8, %xmm10
        mulpd   %xmm7, %xmm10
        STORE_FIXED %xmm8, %xmm10, toFixed32, CHUNK_U  // u, v, du, dv
.endif
.if \gouraud
        // Both ends limited to 1 .. 254 as doubles (maxpd gives 1 for a NaN).
        PLANE_AT %xmm8, RUN_RG_A, RUN_RG_ROW, %xmm3, %xmm5
        LIMIT   %xmm8  // r, g at the start
        PLANE_AT %xmm10, RUN_RG_A, RUN_RG_ROW, %xmm4, %xmm6
        LIMIT   %xmm10  // r, g at the end
        PLANE_AT %xmm11, RUN_B_A, RUN_B_ROW, %xmm0, %xmm2
        LIMIT   %xmm11  // b at the start and at the end
        movapd  %xmm8, %xmm12
        addpd   toFixed16(%rip), %xmm12
        movapd  %xmm11, %xmm13
        addpd   toFixed16(%rip), %xmm13
        shufps  $0x88, %xmm13, %xmm12
        movups  %xmm12, CHUNK_R(%rdi)           // r, g, b (and the blue end, into dr)
        movapd  %xmm10, %xmm12
        subpd   %xmm8, %xmm12
        mulpd   %xmm7, %xmm12
        movapd  %xmm11, %xmm13
        unpckhpd %xmm13, %xmm13
        subpd   %xmm11, %xmm13
        mulpd   %xmm7, %xmm13
        STORE_FIXED %xmm12, %xmm13, toFixed16, CHUNK_DR  // dr, dg, db
.endif
        cmp     RUN_SPAN_END(%rbx), %ebp
        jl      3f
        call    *RUN_LOOP(%rbx)
        jmp     8f
3:
        // Later chunks: the first chunk's end values are the next chunk's start.
.if \textured
        movapd  %xmm9, RUN_UV_END(%rbx)
.endif
.if \gouraud
        addpd   toFixed16(%rip), %xmm10
        unpckhpd %xmm11, %xmm11
        addpd   toFixed16(%rip), %xmm11
        shufps  $0x08, %xmm11, %xmm10
        movaps  %xmm10, RUN_CHANNELS(%rbx)      // r, g, b, b as 16.16
.endif
4:
        lea     16(%rbp), %eax
        cvtsi2sd %eax, %xmm0
        unpcklpd %xmm0, %xmm0
        subpd   RUN_CENTER_X(%rbx), %xmm0
        movapd  %xmm0, RUN_NEXT(%rbx)           // X at the end of the next chunk
        mulsd   RUN_INVZ_A(%rbx), %xmm0
        addsd   RUN_INVZ_ROW(%rbx), %xmm0
        movsd   ones(%rip), %xmm1
        divsd   %xmm0, %xmm1
        mov     RUN_CHUNK(%rbx), %rdi
        movsd   %xmm1, CHUNK_AHEAD(%rdi)
        call    *RUN_LOOP(%rbx)
        mov     RUN_CHUNK(%rbx), %rdi
        movsd   CHUNK_AHEAD(%rdi), %xmm2
        unpcklpd %xmm2, %xmm2                   // z at the end of the next chunk
        movapd  RUN_NEXT(%rbx), %xmm0
        movslq  %ebp, %rax
        lea     (%r12,%rax,4), %rax
        mov     %rax, CHUNK_DEST(%rdi)
        movl    $16, CHUNK_COUNT(%rdi)
.if \textured
        PLANE_AT %xmm3, RUN_UV_A, RUN_UV_ROW, %xmm0, %xmm2  // u, v at the end
        movapd  RUN_UV_END(%rbx), %xmm4
        movapd  %xmm3, %xmm5
        subpd   %xmm4, %xmm5
        mulpd   sixteenth(%rip), %xmm5
        STORE_FIXED %xmm4, %xmm5, toFixed32, CHUNK_U
        movapd  %xmm3, RUN_UV_END(%rbx)
.endif
.if \gouraud
        PLANE_AT %xmm3, RUN_RG_A, RUN_RG_ROW, %xmm0, %xmm2
        PLANE_AT %xmm4, RUN_B_A, RUN_B_ROW, %xmm0, %xmm2
        addpd   toFixed16(%rip), %xmm3
        addpd   toFixed16(%rip), %xmm4
        shufps  $0x08, %xmm4, %xmm3             // r, g, b, b at the end as 16.16
        // Limited after conversion to 0x10000 .. 0xFE0000, word by word (signed).
        movdqa  %xmm3, %xmm5
        pcmpgtd lowChannel(%rip), %xmm5
        pand    %xmm5, %xmm3
        pandn   lowChannel(%rip), %xmm5
        por     %xmm5, %xmm3
        movdqa  %xmm3, %xmm5
        pcmpgtd highChannel(%rip), %xmm5
        movdqa  %xmm5, %xmm6
        pandn   %xmm3, %xmm6
        pand    highChannel(%rip), %xmm5
        por     %xmm6, %xmm5
        // From the previous end, stepped by a 16th of the difference (towards minus infinity).
        movdqa  RUN_CHANNELS(%rbx), %xmm6
        movdqu  %xmm6, CHUNK_R(%rdi)
        movdqa  %xmm5, %xmm7
        psubd   %xmm6, %xmm7
        psrad   $4, %xmm7
        movdqu  %xmm7, CHUNK_DR(%rdi)
        movdqa  %xmm5, RUN_CHANNELS(%rbx)
.endif
        add     $16, %ebp
        cmp     RUN_SPAN_END(%rbx), %ebp
        jl      4b
        call    *RUN_LOOP(%rbx)
8:
        // The planes' next row, drawn or not; then the next scan line.
        movapd  RUN_INVZ_ROW(%rbx), %xmm0
        addpd   RUN_INVZ_STEP(%rbx), %xmm0
        movapd  %xmm0, RUN_INVZ_ROW(%rbx)
.if \textured
        movapd  RUN_UV_ROW(%rbx), %xmm0
        addpd   RUN_UV_STEP(%rbx), %xmm0
        movapd  %xmm0, RUN_UV_ROW(%rbx)
.endif
.if \gouraud
        movapd  RUN_RG_ROW(%rbx), %xmm0
        addpd   RUN_RG_STEP(%rbx), %xmm0
        movapd  %xmm0, RUN_RG_ROW(%rbx)
        movapd  RUN_B_ROW(%rbx), %xmm0
        addpd   RUN_B_STEP(%rbx), %xmm0
        movapd  %xmm0, RUN_B_ROW(%rbx)
.endif
        add     RUN_PITCH(%rbx), %r12
        dec     %r15d
        jz      9f
        add     RUN_RIGHT_SLOPE(%rbx), %r14d
        add     RUN_LEFT_SLOPE(%rbx), %r13d
        jmp     1b
9:
        mov     %r12, RUN_ROW(%rbx)
        mov     %r13d, RUN_LEFT_X(%rbx)
        mov     %r14d, RUN_RIGHT_X(%rbx)
        add     $8, %rsp
        pop     %r15
        pop     %r14
        pop     %r13
        pop     %r12
        pop     %rbp
        pop     %rbx
        ret
        .size   \name, . - \name
.endm

FRAME_RUN frameRunTexturedGouraud, 1, 1
FRAME_RUN frameRunTextured, 1, 0
FRAME_RUN frameRunGouraud, 0, 1

        .section .note.GNU-stack,"",@progbits
