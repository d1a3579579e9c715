// The chunk walker and what every chunk handler shares with it for the whole run: the loader
// state, name reading and the verbose dump. The handlers (meshbuilder, matchunks, kfchunks and
// the loader's own) use this module; the table that names them is the loader's, so nothing here
// names a handler.
//
// Framing: u16 id, u32 length including the 6-byte header, then the payload, whose own
// fields come first and its child chunks after them. A header cut short, a length below 6 or
// a chunk that ends beyond its parent (or the stream) ends the walk of that level; the levels
// above go on at their next chunk. The walk always moves forward and never fails the load.
#pragma once

#include <cstdint>

class binfile;
class dvkChunkReader;
class dvkObject;
class dvkScene;

// The stream stands at the chunk's payload; end is the offset just past the chunk. The
// result is ignored by the walker, which always goes on at end.
using dvkChunkHandler = int (*)(binfile* file, int indent, long end);

struct SChunkType {
  uint16_t id;
  const char* name;         // as the verbose dump prints it
  dvkChunkHandler handler;  // null: the walker descends into the children
};

// Defined by the loader, beside the handlers it names.
constexpr int chunkTypeCount = 68;
extern const SChunkType chunkTypes[chunkTypeCount];

// Nesting deeper than this is skipped whole: real projects nest about six levels, and a
// crafted file of nothing but headers must not exhaust the stack.
constexpr int maxChunkDepth = 32;

// The state of the whole run. A load sets the scene and the quiet flag and forgets what
// points into an earlier scene (the current object and track); every other value carries
// over from the previous chunk and the previous load.
struct SLoaderState {
  static constexpr int nameSize = 256;

  int quiet = 1;
  dvkScene* scene = nullptr;
  dvkObject* currentObject = nullptr;  // set by the latest object-creating or -naming chunk
  // Set on entering a keyframer node. Link kind: 0 full matrix, 1 position, 2 target node.
  // Track kind: 0 position keys move the object, 1 its target, 2 the ambient node.
  signed char nodeLinkKind = 0;
  signed char nodeTrackKind = 0;
  char name[nameSize] = {};  // the last name any name-reading chunk read
};

extern SLoaderState loaderState;

// Walks the chunks from the stream's position to end: 0 when end was reached, 1 when the walk
// of this level stopped at a header it could not use.
int readChunks(binfile* file, int indent, long end);
// The first table entry with that id, or null.
const SChunkType* findChunkType(unsigned id);

// printf to stdout, only when the load is verbose.
void dump(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reads a zero-terminated name into the name buffer (at most 255 characters kept), echoing
// it when verbose. False when the chunk holds no byte of it.
bool readName(dvkChunkReader& reader);
