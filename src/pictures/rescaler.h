// Separable cubic rescaling of 8-bit channel planes, and the 32-to-8 conversion of pictures.
#pragma once

#include <cstdint>

// One 8-bit channel image; rows of `stride` (= width) bytes, owned.
struct SPlane {
  int width;
  int height;
  unsigned char* data;
  int stride;
};

// Zero-filled; null when a size is not positive or memory cannot be had.
SPlane* newPlane(int width, int height);
void freePlane(SPlane* plane);
// 0 copied; 1 when the planes differ in shape.
int copyPlane(SPlane* target, const SPlane* source);
// Rows, columns or pixels outside the plane are ignored.
void getRow(unsigned char* buffer, const SPlane* plane, int y);
void getColumn(unsigned char* buffer, const SPlane* plane, int x);
void putPixel(SPlane* plane, int x, int y, int value);

// The Mitchell-Netravali cubic with B = C = 1/3; zero from |x| = 2 on.
double mitchellFilter(double x);
// Resamples the source to the target's size, rows first. 0 ok; 1 when memory cannot be had.
int zoomPlane(SPlane* target, const SPlane* source);

// Quantises 0x00RRGGBB pixels to 256 colours with dithering: indices and a palette of 0x00RRGGBB
// words. 0 ok; 1 when memory cannot be had (indices and palette are then unwritten).
int convert32To8(unsigned char* indices, const std::uint32_t* pixels, int pixelCount,
                 std::uint32_t* palette, int width, int height);
