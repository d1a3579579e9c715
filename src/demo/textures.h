// The engine's texture loader: textures from the data directory as 32-bit texels with sides
// bent to powers of two, and the loading spinner on the console.
#pragma once

#include "platform/binfiledir.h"

// Where LoadTexture opens its files; recorded by each scene set-up.
extern binfiledir* textureDirectory;

int LoadTexture(const char* name, void** pixels, unsigned char** palette, int* log2Width,
                int* log2Height, int* bitsPerPixel, char* buildLevels);
void AdvanceSpinner();
// A side bent to the nearer power of two, as textures need, then at most 512.
int BendToPowerOfTwo(int side);
