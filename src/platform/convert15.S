// convert32To15: 32-bit 0x00RRGGBB pixels into 5:5:5 words, the top 5 bits of red, green and
// blue (mask 0xF8F8F8) in bits 10-14, 5-9 and 0-4; bit 15 stays zero.
#include "convert.inc"

        PACKING_CONVERTER convert32To15, convert15Sites, 0x00007C0000007C00, 0x000003E0000003E0, 9, 6

        .section .note.GNU-stack,"",@progbits
