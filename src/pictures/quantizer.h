// Octree colour quantiser: reduces 3-byte triplets to at most a wanted number of colours (1 .. 256)
// and maps every pixel to a palette index, with or without error diffusion along each line.
// Its working data is module-level: one quantisation at a time.
#pragma once

// palette receives 768 bytes: channel 0 of all 256 entries, then channel 1, then channel 2; entries
// past the colours found keep the previous quantisation's values. 1 ok; 0 when working memory
// cannot be had or the arguments make no sense, with indices and palette unwritten.
int quantizeColors(const unsigned char* triplets, unsigned char* indices, int lines,
                   int pixelsPerLine, int wantedColors, int dither, unsigned char* palette);

// The palette entry of the last quantisation nearest to the cell centres of the three values;
// of equal distances the lowest index.
int findNearestColor(int s0, int s1, int s2);
