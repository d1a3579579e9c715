// The 3D Studio project loader: the table of the chunks it knows, the load of a whole stream
// and the object block. The walker and the state the handlers share are in chunkwalker; what
// the other handlers read is in meshbuilder, matchunks and kfchunks.
#pragma once

#include "engine/loader/chunkwalker.h"

class binfile;
class dvkScene;

// Walks the whole stream into the scene; always 0.
int loadProject(dvkScene* scene, binfile* file, bool verbose);

int ObjectBlockReader(binfile* file, int indent, long end);
// The "skip" entries: the walker moves past the chunk.
int SkipReader(binfile* file, int indent, long end);
