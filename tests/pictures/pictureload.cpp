// pictureload load|jpeg|gif FILE: decodes FILE through CBitmap::load, ReadJpeg or ReadGif and
// prints "WIDTHxHEIGHT DEPTH". Exit 0 when a picture came out, 2 when load refused the file, 3 on
// bad usage; a fatal decoding error leaves through the JPEG library's error exit (status 1).
#include <cstdio>
#include <cstring>

#include "pictures/bitmap.h"
#include "pictures/gifreader.h"
#include "pictures/jpegreader.h"
#include "platform/binfile.h"

int main(int argc, char** argv) {
  if (argc != 3) return 3;
  sbinfile file;
  if (!file.open(argv[2], 0)) return 3;
  CBitmap picture;
  int status = 0;
  if (std::strcmp(argv[1], "load") == 0) {
    status = picture.load(&file);
  } else if (std::strcmp(argv[1], "jpeg") == 0) {
    status = ReadJpeg(&picture, &file);
    picture.bitsPerPixel = 32;
  } else if (std::strcmp(argv[1], "gif") == 0) {
    status = ReadGif(&picture, &file);
    picture.bitsPerPixel = 8;
  } else {
    return 3;
  }
  std::printf("%dx%d %d\n", picture.width, picture.height, picture.bitsPerPixel);
  return status == 0 ? 0 : 2;
}
