// GIF 87a/89a input: the first image of a file as palette indices. The decoder borrows libjpeg's
// memory manager (everything comes from the image pool) and error manager (its messages are an
// add-on table, so its fatal errors end the program like JPEG errors).
#pragma once

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

class binfile;
class CBitmap;

struct GifReader {
  void (*startInput)(j_decompress_ptr cinfo, GifReader* reader);
  JDIMENSION (*getPixelRows)(j_decompress_ptr cinfo, GifReader* reader);
  void (*finishInput)(j_decompress_ptr cinfo, GifReader* reader);
  binfile* input;
  JSAMPARRAY buffer;  // one row of the image's width
  JDIMENSION bufferHeight;
  JSAMPARRAY colorMap;  // red, green and blue rows of 256 entries
  j_decompress_ptr context;

  // The current data sub-block from byte 2 on, after the last 2 bytes of the one before.
  unsigned char codeBuffer[260];
  int lastByte;
  int lastBit;
  int currentBit;
  boolean outOfBlocks;

  int inputCodeSize;
  int clearCode;
  int endCode;
  int codeSize;
  int limitCode;
  int maxCode;
  boolean firstTime;
  int oldCode;
  int firstCode;
  UINT16* symbolHead;
  UINT8* symbolTail;
  UINT8* symbolStack;
  UINT8* stackPointer;

  int isInterlaced;
  JSAMPLE* interlacedImage;  // all rows in file order
  JDIMENSION currentRow;
  JDIMENSION pass2Offset;
  JDIMENSION pass3Offset;
  JDIMENSION pass4Offset;
};

// Decodes the first image from the stream's current position: width, height, pixels and the 256
// palette entries (entries past the file's colour table are black). Always 0; a file that is not a
// GIF, has no image, is cut short in a header or declares more pixels than maxPicturePixels or its
// data could code ends the program through the error manager.
int ReadGif(CBitmap* picture, binfile* file);

GifReader* GifInitReader(j_decompress_ptr cinfo);
void GifStartInput(j_decompress_ptr cinfo, GifReader* reader);
JDIMENSION GifGetPixelRows(j_decompress_ptr cinfo, GifReader* reader);
JDIMENSION GifLoadInterlaced(j_decompress_ptr cinfo, GifReader* reader);
JDIMENSION GifGetInterlacedRow(j_decompress_ptr cinfo, GifReader* reader);
void GifFinishInput(j_decompress_ptr cinfo, GifReader* reader);
int GifGetCode(GifReader* reader);
int GifLzwReadByte(GifReader* reader);
