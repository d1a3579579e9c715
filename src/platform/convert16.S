// convert32To16: 32-bit 0x00RRGGBB pixels into 5:6:5 words, the top 5, 6 and 5 bits of red,
// green and blue (mask 0xF8FCF8) in bits 11-15, 5-10 and 0-4.
#include "convert.inc"

        PACKING_CONVERTER convert32To16, convert16Sites, 0x0000F8000000F800, 0x000007E0000007E0, 8, 5

        .section .note.GNU-stack,"",@progbits
