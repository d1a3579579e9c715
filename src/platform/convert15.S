// convert32To15 (rdi destination, rsi source, edx pixel count, rcx palette: unused)
//
// Packs 32-bit 0x00RRGGBB pixels into 5:5:5 words: the top 5 bits of red, green and blue
// (mask 0xF8F8F8) go to bits 10-14, 5-9 and 0-4; bit 15 stays zero. The loop carries its three base
// addresses as immediates in its own code and rewrites them on every call; the sites are the
// low halves of the three movabs immediates, located before main by the 0x1234567x markers.
// Bases point just past the last pair, so that the index runs from -(count / 2) up to zero.

        .text
        .globl  convert32To15
        .globl  convert32To15End
        .type   convert32To15, @function
        .p2align 4
convert32To15:
        mov     %edx, %eax                      // rax = count
        lea     (%rsi,%rax,4), %r8              // source-A base = source + 4 * count
        mov     convert15Sites(%rip), %r9
        mov     %r8, (%r9)
        add     $4, %r8                         // source-B base = source + 4 * count + 4
        mov     convert15Sites+8(%rip), %r9
        mov     %r8, (%r9)
        lea     (%rdi,%rax,2), %r8              // destination base = destination + 2 * count
        mov     convert15Sites+16(%rip), %r9
        mov     %r8, (%r9)

        // The fields of a pair, pixel A in the low dword and pixel B in the high one.
        movabs  $0x00007C0000007C00, %r9        // red
        movabs  $0x000003E0000003E0, %r10       // green
        movabs  $0x0000001F0000001F, %r11       // blue

        // With an odd count the pairs cover pixels 1 .. count-1: pixel 0 is packed alone.
        test    $1, %al
        jz      1f
        mov     (%rsi), %edx
        mov     %edx, %ecx
        mov     %edx, %r8d
        shr     $9, %edx
        shr     $6, %ecx
        shr     $3, %r8d
        and     %r9d, %edx
        and     %r10d, %ecx
        and     %r11d, %r8d
        or      %ecx, %edx
        or      %r8d, %edx
        mov     %dx, (%rdi)
1:
        mov     %rax, %rcx
        shr     $1, %rcx                        // pairs
        jz      2f
        neg     %rcx                            // rcx = index, -pairs .. -1
        // The stores above patched the code below: reach it through a jump, so that it is
        // fetched afresh (and valgrind --smc-check=all translates it afresh).
        jmp     .Lpairs
        .p2align 4
.Lpairs:
        // rcx index; r8 base; rax, rdx, rsi the pair; r9-r11 field masks.
        // Each base is an address, so it needs the full 64-bit immediate of movabs: the marker
        // sits in the low half, zero-extended, and the whole address is written over both.
        movabs  $0x12345670, %r8                // source-A base
        mov     (%r8,%rcx,8), %eax
        movabs  $0x12345671, %r8                // source-B base
        mov     (%r8,%rcx,8), %edx
        shl     $32, %rdx
        or      %rdx, %rax                      // B:A
        mov     %rax, %rdx
        mov     %rax, %rsi
        shr     $9, %rax
        shr     $6, %rdx
        shr     $3, %rsi
        and     %r9, %rax
        and     %r10, %rdx
        and     %r11, %rsi
        or      %rdx, %rax
        or      %rsi, %rax                      // A's word in bits 0-15, B's in bits 32-47
        mov     %rax, %rdx
        shr     $16, %rdx
        or      %edx, %eax                      // B's word moves up to bits 16-31
        movabs  $0x12345672, %r8                // destination base
        mov     %eax, (%r8,%rcx,4)
        inc     %rcx
        jnz     .Lpairs
2:
        ret
convert32To15End:
        .size   convert32To15, convert32To15End - convert32To15

        .section .note.GNU-stack,"",@progbits
