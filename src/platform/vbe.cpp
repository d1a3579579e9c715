/*
 * Carries each VBE request to the video BIOS in real mode and brings the answer back. The
 * information calls copy their block through a single DOS memory buffer, allocated on first use
 * and overwritten by the next such call, so results are copied out at once. The controller
 * information also records the memory size that later sets how much frame buffer VBE_linearPointer
 * maps. The protected-mode path instead keeps a heap copy of the BIOS's table and calls the
 * display-start routine inside that copy.
 */
#include "platform/vbe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "pc/conventional.h"
#include "pc/dpmi.h"
#include "platform/fatal.h"

namespace {

constexpr int vbeOk = 0x004F;
constexpr int dosBlockBytes = 1024;
// The frame buffer is mapped at least this large, and whole when the card has more memory, so
// that every page counted from the card's memory lies inside the mapping.
constexpr std::uint32_t minimumMapping = 2048 * 1024;

unsigned char* dosBlock = nullptr;
std::uint16_t dosSegment = 0;
std::uint16_t dosOffset = 0;

void* linPtr8 = nullptr;
void* linPtr15 = nullptr;
void* linPtr16 = nullptr;
void* linPtr24 = nullptr;
void* linPtr32 = nullptr;
std::uint32_t videoMemoryBytes = 0;  // from the last controller information

unsigned char* pmTable = nullptr;
unsigned pmTableLength = 0;
const void* pmSetDisplayStart = nullptr;
std::uint16_t pmSelector = 0;

unsigned char modeInfoForLinear[256];

// DOS memory is allocated in 16-byte paragraphs, so 1024 bytes are 64 of them. The real-mode
// segment goes into the registers, while dosBlock is the program's own pointer to the same bytes.
void needDosBlock() {
  if (dosBlock) return;
  pc::DosMemoryBlock block;
  if (pc::dpmiAllocateDosMemory(dosBlockBytes / 16, &block) != 0)
    FatalError("Can't allocate RM", 0);
  dosSegment = block.segment;
  dosOffset = 0;
  dosBlock = pc::realModePointer(dosSegment, dosOffset);
}

unsigned ax(const pc::RealModeRegisters& registers) { return registers.eax & 0xFFFF; }

// INT 10h with AX = `function`; false when the extender could not make the call at all.
bool int10(unsigned function, pc::RealModeRegisters* registers) {
  registers->eax = function;
  return pc::dpmiSimulateRealModeInterrupt(0x10, registers) == 0;
}

// The memory region of the protected-mode interface, when the table lists one: a selector for
// it, held for the run.
void selectMemoryRegion() {
  // The word at 6 is the offset of the port list, and the memory entry follows its terminator.
  // With the list at 20h holding 3D4h, FFFFh, the loop stops at 22h and the entry is read at 24h:
  // a 4-byte base, then a 2-byte length at 28h.
  unsigned at = vbeWord(pmTable, 6);
  // Port numbers up to their 0FFFFh terminator; a list that runs off the table lists nothing.
  while (at + 2 <= pmTableLength && vbeWord(pmTable, static_cast<int>(at)) != 0xFFFF) at += 2;
  at += 2;
  if (at + 2 > pmTableLength || vbeWord(pmTable, static_cast<int>(at)) == 0xFFFF ||
      at + 6 > pmTableLength)
    return;
  std::uint32_t base = vbeDword(pmTable, static_cast<int>(at));
  std::uint32_t length = vbeWord(pmTable, static_cast<int>(at) + 4);
  std::uintptr_t linear = 0;
  std::uint16_t selector = 0;
  if (length == 0 || pc::dpmiMapPhysicalAddress(base, length, &linear) != 0 ||
      pc::dpmiAllocateSelector(&selector) != 0)
    return;
  // A selector limit is the last valid offset, not a size, hence length - 1; a zero length was
  // turned away above because it would wrap to the largest limit.
  if (pc::dpmiSetSelectorBase(selector, linear) != 0 ||
      pc::dpmiSetSelectorLimit(selector, length - 1) != 0) {
    pc::dpmiFreeSelector(selector);
    return;
  }
  pmSelector = selector;
}

}  // namespace

bool VBE_getInfo(void* buffer) {
  needDosBlock();
  auto* info = static_cast<unsigned char*>(buffer);
  std::memset(info, 0, 512);
  std::memcpy(info, "VBE2", 4);  // asks for the VBE 2.0 block
  std::memcpy(dosBlock, info, 512);
  pc::RealModeRegisters registers{};
  registers.es = dosSegment;
  registers.edi = dosOffset;
  if (!int10(0x4F00, &registers)) return false;
  std::memcpy(info, dosBlock, 512);
  if (ax(registers) != vbeOk) return false;
  if (std::memcmp(info, "VESA", 4) != 0) {
    std::memset(info, 0, 512);
    return false;
  }
  // The BIOS counts memory in 64 KB units: a word of 64 gives 4194304 bytes.
  videoMemoryBytes = vbeWord(info, vbeTotalMemory) * 65536u;
  return true;
}

bool VBE_getModeInfo(int mode, void* buffer) {
  needDosBlock();
  // The caller's bytes go down to the BIOS first, so the buffer must hold 256 readable bytes on
  // entry. It is overwritten even when the BIOS then reports failure.
  std::memcpy(dosBlock, buffer, 256);
  pc::RealModeRegisters registers{};
  registers.ecx = static_cast<std::uint32_t>(mode);
  registers.es = dosSegment;
  registers.edi = dosOffset;
  if (!int10(0x4F01, &registers)) return false;
  std::memcpy(buffer, dosBlock, 256);
  return ax(registers) == vbeOk &&
         (vbeWord(static_cast<unsigned char*>(buffer), vbeModeAttributes) & vbeModeSupported);
}

bool VBE_setMode(int mode) {
  pc::RealModeRegisters registers{};
  registers.ebx = static_cast<std::uint32_t>(mode);
  return int10(0x4F02, &registers) && ax(registers) == vbeOk;
}

bool VBE_setModeLinear(int mode) {
  if (!VBE_getModeInfo(mode, modeInfoForLinear)) return false;
  if (!(vbeWord(modeInfoForLinear, vbeModeAttributes) & vbeModeLinear)) return false;
  // Bit 14 of the mode number asks for the linear frame buffer instead of the banked window.
  return VBE_setMode(mode | 0x4000);
}

int VBE_setDisplayStart(int firstPixel, int firstScanLine, int wait) {
  pc::RealModeRegisters registers{};
  registers.ebx = wait == 1 ? 0x80 : 0x00;
  registers.ecx = static_cast<std::uint32_t>(firstPixel) & 0xFFFF;
  registers.edx = static_cast<std::uint32_t>(firstScanLine) & 0xFFFF;
  return int10(0x4F07, &registers) && ax(registers) == vbeOk ? 0 : 1;
}

bool VBE_initPM() {
  if (pmTable) return true;
  pc::RealModeRegisters registers{};
  registers.ebx = 0;
  if (!int10(0x4F0A, &registers) || ax(registers) != vbeOk) return false;
  unsigned length = registers.ecx & 0xFFFF;
  // A real-mode address is segment * 16 + offset: C000h:1234h becomes C1234h.
  std::uint32_t source = registers.es * 16u + (registers.edi & 0xFFFF);
  // The four 16-bit offsets must be there, and the table inside the first megabyte.
  if (length < 8 || !pc::conventionalPointer(source + length - 1)) return false;
  pmTable = new (std::nothrow) unsigned char[length];
  if (!pmTable) return false;
  std::memcpy(pmTable, pc::conventionalPointer(source), length);
  pmTableLength = length;
  // VBE_freePM leaves the selector in place, so a table loaded again reuses it rather than
  // allocating another.
  if (vbeWord(pmTable, 6) == 0 || pmSelector) return true;
  selectMemoryRegion();
  return true;
}

// The routine's address points into the table, so both must be dropped together. Calling this with
// no table loaded does nothing harmful.
void VBE_freePM() {
  delete[] pmTable;
  pmTable = nullptr;
  pmTableLength = 0;
  pmSetDisplayStart = nullptr;
}

// Finds the routine on first use, from the offset in the table's second word, and loads the table
// again if it has been freed.
bool VBE_setDisplayStartPM(int start, int wait) {
  if (!pmSetDisplayStart) {
    if (!pmTable) VBE_initPM();
    if (!pmTable) return false;
    unsigned offset = vbeWord(pmTable, 2);
    if (offset >= pmTableLength) return false;
    pmSetDisplayStart = pmTable + offset;
  }
  pc::RealModeRegisters registers{};
  registers.ebx = wait == 1 ? 0x80 : 0x00;
  // The start is split into a low word in CX and a high word in DX: 311296 is 4C000h, so CX gets
  // C000h and DX gets 4.
  registers.ecx = static_cast<std::uint32_t>(start) & 0xFFFF;
  registers.edx = static_cast<std::uint32_t>(start) >> 16 & 0xFFFF;
  registers.es = pmSelector;
  pc::dpmiCallProtectedModeRoutine(pmSetDisplayStart, &registers);
  return true;
}

// Keeps one mapping per colour depth for the run, so later calls return the same address without
// looking at the block's physical base. A failed mapping stays null and is tried again next time.
// VBE_getInfo has to succeed first if more than the 2 MB minimum is to be mapped.
void* VBE_linearPointer(const void* modeInfo) {
  const auto* info = static_cast<const unsigned char*>(modeInfo);
  void** cached = nullptr;
  switch (info[vbeBitsPerPixel]) {
    case 8:
      cached = &linPtr8;
      break;
    case 15:
      cached = &linPtr15;
      break;
    case 16:
      cached = &linPtr16;
      break;
    case 24:
      cached = &linPtr24;
      break;
    case 32:
      cached = &linPtr32;
      break;
    default:
      return nullptr;
  }
  if (!*cached) {
    std::uintptr_t linear = 0;
    std::uint32_t size = std::max(minimumMapping, videoMemoryBytes);
    if (pc::dpmiMapPhysicalAddress(vbeDword(info, vbePhysBasePointer), size, &linear) == 0)
      *cached = reinterpret_cast<void*>(linear);
  }
  return *cached;
}
