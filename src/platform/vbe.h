// The VBE BIOS routines: simulated real-mode INT 10h calls through DPMI, with one block of DOS
// memory for the information blocks, and the VBE 2.0 protected-mode interface.
#pragma once

// Fields of the mode information block (VBE 2.0 layout) and of the controller information block.
constexpr int vbeModeAttributes = 0;
constexpr int vbeXResolution = 18;
constexpr int vbeYResolution = 20;
constexpr int vbeBitsPerPixel = 25;
constexpr int vbeRedMaskSize = 31;
constexpr int vbeGreenMaskSize = 33;
constexpr int vbeBlueMaskSize = 35;
constexpr int vbePhysBasePointer = 40;
constexpr int vbeTotalMemory = 18;

constexpr unsigned vbeModeSupported = 0x01;
constexpr unsigned vbeModeColour = 0x08;
constexpr unsigned vbeModeGraphics = 0x10;
constexpr unsigned vbeModeLinear = 0x80;

// Little-endian fields of the information blocks.
inline unsigned vbeWord(const unsigned char* block, int offset) {
  return block[offset] | block[offset + 1] << 8;
}
inline unsigned vbeDword(const unsigned char* block, int offset) {
  return vbeWord(block, offset) | vbeWord(block, offset + 2) << 16;
}

// Each calls FatalError ("Can't allocate RM", 0) when the DOS block cannot be had.
bool VBE_getInfo(void* buffer);                // 512 bytes
bool VBE_getModeInfo(int mode, void* buffer);  // 256 bytes
bool VBE_setMode(int mode);
bool VBE_setModeLinear(int mode);
// 0 when the display start moved, 1 when it failed; wait 1 waits for the vertical retrace.
int VBE_setDisplayStart(int firstPixel, int firstScanLine, int wait);
bool VBE_initPM();
void VBE_freePM();
// `start` is the byte offset in video memory divided by 4.
bool VBE_setDisplayStartPM(int start, int wait);
// Null for a depth other than 8, 15, 16, 24 and 32 bits.
void* VBE_linearPointer(const void* modeInfo);
