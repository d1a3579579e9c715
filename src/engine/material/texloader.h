// The callback through which a scene's creator supplies the texels of every map a project names.
#pragma once

// Called while a project loads, once per map name not yet loaded (names agree on 12 characters).
// The engine presets every output (buildLevels to 1, the rest to values it refuses) and takes over
// both buffers, which must come from malloc: the pixels stay with the texture, the palette (1024
// bytes of blue, green, red, unused; required for 8-bit texels) is copied and freed at once.
// Sides are powers of two with log2 sizes 0..10; 32-bit texels are 0x00RRGGBB. A texture that
// breaks these rules is freed and not made. The result is ignored.
using dvkTextureLoader = int (*)(const char* name, void** pixels, unsigned char** palette,
                                 int* log2Width, int* log2Height, int* bitsPerPixel,
                                 char* buildLevels);
