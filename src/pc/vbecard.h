// The VBE 2.0 graphics card: its BIOS (INT 10h functions 4F00h, 4F01h, 4F02h, 4F07h, 4F0Ah and
// text mode 0003h), its video memory behind a linear frame buffer, its display start register,
// and the protected-mode interface table. The card is built from a VbeCardSpec; the one the
// program finds is the default card changed by the VDEMO_VBE_* settings.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/dpmi.h"

namespace pc {

struct VbeModeSpec {
  int number;  // VBE mode number, 100h to 3FFFh
  int width, height;
  int bitsPerPixel;                  // 8, 15, 16, 24 or 32
  int redSize, greenSize, blueSize;  // field sizes of a direct-colour mode, 0 for 8 bits
  bool linear;                       // a linear frame buffer is offered
};

// A mode with the usual fields for its depth: 15 is 5:5:5, 16 is 5:6:5, 24 and 32 are 8:8:8.
VbeModeSpec vbeMode(int number, int width, int height, int bitsPerPixel, bool linear = true);

enum class VbePMInterface {
  absent,          // 4F0Ah fails
  noPortList,      // a table without the port and memory list
  ports,           // a port list, no memory region
  portsAndMemory,  // a port list and one memory region that the routine reaches through ES
};

struct VbeCardSpec {
  std::uint32_t memoryBytes;  // a multiple of 64 KB, at most vbeMaxMemory
  std::vector<VbeModeSpec> modes;
  VbePMInterface pmInterface;
};

constexpr std::uint32_t vbeMaxMemory = 64u << 20;
constexpr int vbeMaxModes = 256;
constexpr std::uint32_t vbeLfbPhysical = 0xE0000000;
constexpr std::uint32_t vbeMmioPhysical = 0xFEBF0000;
constexpr std::uint32_t vbeMmioSize = 0x1000;

// 4 MB; 320 x 240 at 15, 16, 24 and 32 bits with a linear frame buffer among the usual modes;
// the protected-mode interface with a port list.
VbeCardSpec vbeDefaultCard();
// The default card changed by the settings; a bad setting is reported on stderr and ignored.
VbeCardSpec vbeCardFromEnvironment();
// Puts a new card in the machine, in text mode with cleared video memory. An invalid spec
// (sizes, depths, duplicate numbers) is refused: false, and the old card stays.
bool vbeInstallCard(const VbeCardSpec& spec);

// The card's INT 10h handler.
void vbeBiosCall(RealModeRegisters* registers);
// Runs the card's protected-mode routine at `entry`; false when `entry` is none of its routines.
bool vbeProtectedModeCall(const void* entry, RealModeRegisters* registers);
// Host address of `size` bytes of the card's physical address space, or null outside it.
unsigned char* vbePhysicalToHost(std::uint32_t physical, std::uint32_t size);

struct VbeCardStatus {
  int mode;                    // 3 in text mode, else the VBE mode number
  bool linear;                 // the mode was set with the linear frame buffer
  std::uint32_t displayStart;  // byte offset of the displayed page in video memory
  long displayStartChanges;    // display-start calls since the card was installed
};
VbeCardStatus vbeCardStatus();

}  // namespace pc
