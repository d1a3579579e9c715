// What lives for the whole run, and the three ways it ends.
#pragma once

#include <cstdint>

#include "demo/kitbinding.h"
#include "platform/binfiledir.h"
#include "platform/fatal.h"
#include "platform/screen.h"

extern binfiledir* dataDirectory;
extern CScreen* screen;
// The frame every stage draws into, in pixels 0x00RRGGBB, and the video mode it is shown in.
constexpr int frameWidth = 320, frameHeight = 240, framePixels = frameWidth * frameHeight;

extern std::uint32_t* frameBuffer;  // framePixels
extern unsigned char mipmapping;    // the viewer's answer: 1 yes, 0 no
extern kit::Module* musicModule;
#if !defined(VDEMO_KIT07)
extern kit::PlayHandle playHandle;
#endif

// FatalError (platform/fatal.h) ends with status -1 after "%s code %d\n" on stderr.
// Status 255 after "MIDAS error: %s\n" with the kit's text for its last error.
[[noreturn]] void SoundKitError();
// Status 0: the normal end, and Escape.
[[noreturn]] void Shutdown();
