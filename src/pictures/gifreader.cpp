#include "pictures/gifreader.h"

#include <jerror.h>

#include <cstring>
#include <new>

#include "pictures/bitmap.h"
#include "platform/binfile.h"

namespace {

enum GifMessage {
  gifFirstMessage = 1000,
  gifCodeSize = 1013,
  gifNoImage = 1015,
  gifNotGif = 1016,
  gifImage = 1017,
  gifBadVersion = 1018,
  gifExtension = 1019,
  gifNonSquare = 1020,
  gifCorrupt = 1021,
  gifBogusChar = 1022,
  gifImageEnded = 1023,
  gifOutOfBits = 1024,
  gifLastMessage = 1025,
};

// Indexed by code - 1000; 1000 and 1025 only bound the table.
const char* const gifMessages[] = {
    nullptr,
    // 1001 to 1011 are kept free for an input format the system does not read.
    // clang-format off
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // clang-format on
    // 1012 and 1014 belong to output the system does not write; nothing raises them.
    "GIF output got confused",
    "Bogus GIF codesize %d",
    "GIF output must be grayscale or RGB",
    "Too few images in GIF file",
    "Not a GIF file",
    "%ux%ux%d GIF image",
    "Warning: unexpected GIF version number '%c%c%c'",
    "Ignoring GIF extension block of type 0x%02x",
    "Caution: nonsquare pixels in input",
    "Corrupt data in GIF file",
    "Bogus char 0x%02x in GIF file, ignoring",
    "Premature end of GIF image",
    "Ran out of GIF bits",
    nullptr,
};
static_assert(sizeof gifMessages / sizeof gifMessages[0] == gifLastMessage - gifFirstMessage + 1);

constexpr int maxCodes = 4096;
constexpr int maxCodeSize = 12;
constexpr int pictureMemoryCase = 10;  // see the JPEG reader

j_common_ptr common(j_decompress_ptr cinfo) { return reinterpret_cast<j_common_ptr>(cinfo); }

void readWhole(GifReader* reader, void* buffer, int length) {
  if (!reader->input->readExact(buffer, length)) ERREXIT(reader->context, JERR_INPUT_EOF);
}

int readByteWhole(GifReader* reader) {
  unsigned char value;
  readWhole(reader, &value, 1);
  return value;
}

// A count byte the stream no longer has reads as 0, the terminator; the bytes it counts must be
// there.
int readDataBlock(GifReader* reader, unsigned char* buffer) {
  int count = static_cast<int>(reader->input->getByte());
  if (count > 0) readWhole(reader, buffer, count);
  return count;
}

void skipDataBlocks(GifReader* reader) {
  unsigned char block[256];
  while (readDataBlock(reader, block) > 0) {
  }
}

// Entries the stream no longer holds read as 0; entries past the table keep what they held.
void readColorMap(GifReader* reader, int length) {
  unsigned char table[3 * 256] = {};
  reader->input->read(table, 3 * length);
  for (int i = 0; i < length; ++i) {
    for (int channel = 0; channel < 3; ++channel)
      reader->colorMap[channel][i] = table[3 * i + channel];
  }
}

// With no blocks and no bits left and nothing stacked, every further index is an end code's 0 and
// the decoder's state stays as it is; its warnings no longer print, one having come before.
bool dataEnded(const GifReader* reader) {
  return reader->outOfBlocks && reader->stackPointer == reader->symbolStack &&
         reader->currentBit + reader->codeSize > reader->lastBit;
}

void decodeRow(GifReader* reader, JSAMPLE* row, JDIMENSION width) {
  if (dataEnded(reader)) {
    std::memset(row, 0, width);
    return;
  }
  for (JDIMENSION x = 0; x < width; ++x) row[x] = static_cast<JSAMPLE>(GifLzwReadByte(reader));
}

// A code takes at least 3 bits and expands to fewer than 4096 indices: the bytes left in the stream
// code at most this many. Anything beyond would be padding.
long long mostCodedPixels(binfile* file) {
  long long left = static_cast<long long>(file->getSize()) - file->getPosition();
  return (8 * (left > 0 ? left : 0) / 3 + 1) * maxCodes;
}

}  // namespace

int GifGetCode(GifReader* reader) {
  while (reader->currentBit + reader->codeSize > reader->lastBit) {
    if (reader->outOfBlocks) {
      WARNMS(reader->context, gifOutOfBits);
      return reader->endCode;
    }
    // The unread bits of the old block move along in the two bytes kept in front of the new one.
    reader->codeBuffer[0] = reader->codeBuffer[reader->lastByte - 2];
    reader->codeBuffer[1] = reader->codeBuffer[reader->lastByte - 1];
    int count = readDataBlock(reader, reader->codeBuffer + 2);
    if (count == 0) {
      reader->outOfBlocks = TRUE;
      WARNMS(reader->context, gifOutOfBits);
      return reader->endCode;
    }
    reader->currentBit = reader->currentBit - reader->lastBit + 16;
    reader->lastByte = 2 + count;
    reader->lastBit = reader->lastByte * 8;
  }
  const unsigned char* window = reader->codeBuffer + (reader->currentBit >> 3);
  unsigned bits = window[0] | window[1] << 8 | window[2] << 16;
  bits >>= reader->currentBit & 7;
  reader->currentBit += reader->codeSize;
  return static_cast<int>(bits & ((1u << reader->codeSize) - 1));
}

// Every table entry's prefix is an older entry or a plain byte, so an expansion ends and never
// pushes more than the table holds.
int GifLzwReadByte(GifReader* reader) {
  int code;
  if (reader->firstTime) {
    reader->firstTime = FALSE;
    code = reader->clearCode;
  } else {
    if (reader->stackPointer > reader->symbolStack) return *--reader->stackPointer;
    code = GifGetCode(reader);
  }

  if (code == reader->clearCode) {
    reader->codeSize = reader->inputCodeSize + 1;
    reader->limitCode = reader->clearCode << 1;
    reader->maxCode = reader->clearCode + 2;
    reader->stackPointer = reader->symbolStack;
    do {
      code = GifGetCode(reader);
    } while (code == reader->clearCode);
    if (code > reader->clearCode) {
      WARNMS(reader->context, gifCorrupt);
      code = 0;
    }
    reader->firstCode = reader->oldCode = code;
    return code;
  }

  if (code == reader->endCode) {
    if (!reader->outOfBlocks) {
      skipDataBlocks(reader);
      reader->outOfBlocks = TRUE;
    }
    WARNMS(reader->context, gifImageEnded);
    return 0;
  }

  int incoming = code;
  if (code >= reader->maxCode) {
    // Only the entry about to be made may be used before it exists.
    if (code > reader->maxCode) {
      WARNMS(reader->context, gifCorrupt);
      incoming = 0;
    }
    *reader->stackPointer++ = static_cast<UINT8>(reader->firstCode);
    code = reader->oldCode;
  }
  // Locals: byte stores through the stack pointer could otherwise alias the reader's own fields.
  UINT8* top = reader->stackPointer;
  const UINT8* tails = reader->symbolTail;
  const UINT16* heads = reader->symbolHead;
  for (int clear = reader->clearCode; code >= clear; code = heads[code]) *top++ = tails[code];
  reader->stackPointer = top;
  reader->firstCode = code;

  // A full table stays as it is until the next clear code.
  if (reader->maxCode < maxCodes) {
    reader->symbolHead[reader->maxCode] = static_cast<UINT16>(reader->oldCode);
    reader->symbolTail[reader->maxCode] = static_cast<UINT8>(reader->firstCode);
    ++reader->maxCode;
    if (reader->maxCode >= reader->limitCode && reader->codeSize < maxCodeSize) {
      ++reader->codeSize;
      reader->limitCode <<= 1;
    }
  }
  reader->oldCode = incoming;
  return reader->firstCode;
}

GifReader* GifInitReader(j_decompress_ptr cinfo) {
  auto* reader = static_cast<GifReader*>(
      (*cinfo->mem->alloc_small)(common(cinfo), JPOOL_IMAGE, sizeof(GifReader)));
  std::memset(reader, 0, sizeof *reader);
  reader->context = cinfo;
  reader->startInput = GifStartInput;
  reader->finishInput = GifFinishInput;
  return reader;
}

void GifStartInput(j_decompress_ptr cinfo, GifReader* reader) {
  reader->colorMap = (*cinfo->mem->alloc_sarray)(common(cinfo), JPOOL_IMAGE, 256, 3);
  for (int channel = 0; channel < 3; ++channel) std::memset(reader->colorMap[channel], 0, 256);

  unsigned char header[6];
  if (!reader->input->readExact(header, 6) || std::memcmp(header, "GIF", 3) != 0)
    ERREXIT(cinfo, gifNotGif);
  if (std::memcmp(header + 3, "87a", 3) != 0 && std::memcmp(header + 3, "89a", 3) != 0) {
    TRACEMS3(cinfo, 1, gifBadVersion, header[3], header[4], header[5]);
  }

  unsigned char screen[7];
  readWhole(reader, screen, 7);
  int mapLength = 0;
  if (screen[4] & 0x80) {
    mapLength = 2 << (screen[4] & 7);
    readColorMap(reader, mapLength);
  }
  if (screen[6] != 0 && screen[6] != 49) TRACEMS(cinfo, 1, gifNonSquare);

  // Past the end of the stream there is no byte to skip: that is a file cut short.
  for (;;) {
    int introducer = readByteWhole(reader);
    if (introducer == 0x2C) break;
    if (introducer == 0x3B) ERREXIT(cinfo, gifNoImage);
    if (introducer == 0x21) {
      int label = readByteWhole(reader);
      TRACEMS1(cinfo, 1, gifExtension, label);
      skipDataBlocks(reader);
      continue;
    }
    WARNMS1(cinfo, gifBogusChar, introducer);
  }

  unsigned char descriptor[9];
  readWhole(reader, descriptor, 9);
  JDIMENSION width = descriptor[4] | descriptor[5] << 8;
  JDIMENSION height = descriptor[6] | descriptor[7] << 8;
  reader->isInterlaced = descriptor[8] & 0x40;
  if (descriptor[8] & 0x80) {
    mapLength = 2 << (descriptor[8] & 7);
    readColorMap(reader, mapLength);
  }

  reader->inputCodeSize = readByteWhole(reader);
  if (reader->inputCodeSize < 2 || reader->inputCodeSize > 11)
    ERREXIT1(cinfo, gifCodeSize, reader->inputCodeSize);

  reader->symbolHead = static_cast<UINT16*>(
      (*cinfo->mem->alloc_small)(common(cinfo), JPOOL_IMAGE, maxCodes * sizeof(UINT16)));
  reader->symbolTail =
      static_cast<UINT8*>((*cinfo->mem->alloc_small)(common(cinfo), JPOOL_IMAGE, maxCodes));
  reader->symbolStack =
      static_cast<UINT8*>((*cinfo->mem->alloc_small)(common(cinfo), JPOOL_IMAGE, maxCodes));

  reader->lastByte = 2;
  reader->lastBit = 0;
  reader->currentBit = 0;
  reader->outOfBlocks = FALSE;
  reader->clearCode = 1 << reader->inputCodeSize;
  reader->endCode = reader->clearCode + 1;
  reader->firstTime = TRUE;
  reader->codeSize = reader->inputCodeSize + 1;
  reader->limitCode = reader->clearCode << 1;
  reader->maxCode = reader->clearCode + 2;
  reader->stackPointer = reader->symbolStack;

  // Refused before any picture buffer is had.
  long long count = static_cast<long long>(width) * height;
  if (count > maxPicturePixels || count > mostCodedPixels(reader->input)) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, pictureMemoryCase);
  }

  // An image without pixels needs no buffers (and the library allocates no rows of width 0).
  reader->getPixelRows = GifGetPixelRows;
  if (width > 0 && height > 0) {
    if (reader->isInterlaced) {
      reader->interlacedImage = static_cast<JSAMPLE*>((*cinfo->mem->alloc_large)(
          common(cinfo), JPOOL_IMAGE, static_cast<std::size_t>(width) * height));
      reader->getPixelRows = GifLoadInterlaced;
    }
    reader->buffer = (*cinfo->mem->alloc_sarray)(common(cinfo), JPOOL_IMAGE, width, 1);
  }
  reader->bufferHeight = 1;
  cinfo->image_width = width;
  cinfo->image_height = height;
  TRACEMS3(cinfo, 1, gifImage, width, height, mapLength);
}

JDIMENSION GifGetPixelRows(j_decompress_ptr cinfo, GifReader* reader) {
  decodeRow(reader, reader->buffer[0], cinfo->image_width);
  return 1;
}

JDIMENSION GifLoadInterlaced(j_decompress_ptr cinfo, GifReader* reader) {
  JDIMENSION width = cinfo->image_width;
  JDIMENSION height = cinfo->image_height;
  for (JDIMENSION row = 0; row < height; ++row) {
    decodeRow(reader, reader->interlacedImage + static_cast<std::size_t>(row) * width, width);
  }
  reader->pass2Offset = (height + 7) / 8;
  reader->pass3Offset = reader->pass2Offset + (height + 3) / 8;
  reader->pass4Offset = reader->pass3Offset + (height + 1) / 4;
  reader->currentRow = 0;
  reader->getPixelRows = GifGetInterlacedRow;
  return GifGetInterlacedRow(cinfo, reader);
}

// Passes store rows 0, 8, ...; then 4, 12, ...; then 2, 6, ...; then the odd rows.
JDIMENSION GifGetInterlacedRow(j_decompress_ptr cinfo, GifReader* reader) {
  JDIMENSION row = reader->currentRow;
  JDIMENSION stored;
  if (row % 8 == 0) {
    stored = row / 8;
  } else if (row % 8 == 4) {
    stored = reader->pass2Offset + row / 8;
  } else if (row % 4 == 2) {
    stored = reader->pass3Offset + row / 4;
  } else {
    stored = reader->pass4Offset + row / 2;
  }
  std::memcpy(reader->buffer[0],
              reader->interlacedImage + static_cast<std::size_t>(stored) * cinfo->image_width,
              cinfo->image_width);
  ++reader->currentRow;
  return 1;
}

void GifFinishInput(j_decompress_ptr, GifReader*) {}

int ReadGif(CBitmap* picture, binfile* file) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  errors.addon_message_table = gifMessages;
  errors.first_addon_message = gifFirstMessage;
  errors.last_addon_message = gifLastMessage;
  jpeg_create_decompress(&cinfo);

  GifReader* reader = GifInitReader(&cinfo);
  reader->input = file;
  reader->startInput(&cinfo, reader);

  JDIMENSION width = cinfo.image_width;
  JDIMENSION height = cinfo.image_height;
  long long count = static_cast<long long>(width) * height;
  unsigned char* pixels = count ? new (std::nothrow) unsigned char[count]() : nullptr;
  if (count && !pixels) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, pictureMemoryCase);
  delete[] picture->pixels;
  picture->pixels = pixels;
  picture->width = static_cast<int>(width);
  picture->height = static_cast<int>(height);
  picture->pixelCount = static_cast<int>(count);

  for (JDIMENSION row = 0; count && row < height;) {
    JDIMENSION rows = reader->getPixelRows(&cinfo, reader);
    for (JDIMENSION i = 0; i < rows; ++i, ++row) {
      std::memcpy(pixels + static_cast<std::size_t>(row) * width, reader->buffer[i], width);
    }
  }
  for (int i = 0; i < 256; ++i) {
    CColor& color = picture->palette.getColor(i);
    color.red = reader->colorMap[0][i];
    color.green = reader->colorMap[1][i];
    color.blue = reader->colorMap[2][i];
  }

  reader->finishInput(&cinfo, reader);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}
