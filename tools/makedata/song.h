// "kelvora.xm": the show's song, composed here from synthesised instruments, with the sync plan in
// its patterns.
#pragma once

#include "datadirectory.h"
#include "xmmodule.h"

constexpr int songChannels = 14;
constexpr int songSpeed = 6;
constexpr int songTempo = 140;

// Fails (with the reason on stderr) when the sync plan does not fit the stages.
bool composeSong(SXmModule& module);
// Stored gzip-compressed, so that the show reads it through the gzip stream.
bool writeSong(CDataDirectory& data);
