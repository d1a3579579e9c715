#include "engine/loader/chunkwalker.h"

#include <cstdarg>
#include <cstdio>

#include "engine/loader/chunkreader.h"
#include "platform/binfile.h"

SLoaderState loaderState;

namespace {

constexpr int headerSize = 6;

// The state a keyframer node sets on entry; a kind of -1 is left unchanged.
struct SNodeState {
  uint16_t id;
  signed char linkKind;
  signed char trackKind;
};

constexpr SNodeState nodeStates[] = {
    {0xB001, -1, 2}, {0xB002, 0, 0}, {0xB003, 1, 0}, {0xB004, 2, 1},
    {0xB005, 1, 0},  {0xB006, 2, 1}, {0xB007, 1, 0},
};

void enterNode(unsigned id) {
  for (const SNodeState& node : nodeStates) {
    if (node.id != id) continue;
    if (node.linkKind >= 0) loaderState.nodeLinkKind = node.linkKind;
    loaderState.nodeTrackKind = node.trackKind;
    return;
  }
}

int depth = 0;

}  // namespace

const SChunkType* findChunkType(unsigned id) {
  for (const SChunkType& type : chunkTypes)
    if (type.id == id) return &type;
  return nullptr;
}

void dump(const char* format, ...) {
  if (loaderState.quiet) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

bool readName(dvkChunkReader& reader) {
  return reader.string(loaderState.name, SLoaderState::nameSize, !loaderState.quiet);
}

int readChunks(binfile* file, int indent, long end) {
  while (file->getPosition() < end) {
    long start = file->getPosition();
    // A header cut short, a length that would not take the walk past the header, or a chunk
    // that claims more than its parent holds: nothing after it on this level can be trusted.
    unsigned char header[headerSize];
    if (file->read(header, headerSize) != headerSize) return 1;
    unsigned id = header[0] | unsigned{header[1]} << 8;
    long length = static_cast<long>(header[2] | uint32_t{header[3]} << 8 |
                                    uint32_t{header[4]} << 16 | uint32_t{header[5]} << 24);
    if (length < headerSize || length > end - start) return 1;
    long chunkEnd = start + length;

    const SChunkType* type = findChunkType(id);
    if (type != nullptr && depth < maxChunkDepth) {
      dump("%*sChunk type \"%s\", offset 0x%lX, size %d bytes\n", indent, "", type->name, start,
           static_cast<int>(length));
      enterNode(id);
      ++depth;
      if (type->handler != nullptr)
        type->handler(file, indent + 2, chunkEnd);
      else
        readChunks(file, indent + 2, chunkEnd);
      --depth;
    }
    // A stream that cannot get there (a size that overstates the data) ends the level.
    if (file->seek(static_cast<int>(chunkEnd)) != chunkEnd) return 1;
  }
  return 0;
}
