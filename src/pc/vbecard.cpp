/*
 * Emulates a VBE 2.0 card inside the host process. vbeBiosCall picks a handler by AX, and the
 * handlers read and write the caller's registers and one shared Card, which is built from the
 * environment on first use and replaced by vbeInstallCard. A graphics mode must be set before the
 * display start can be moved or read. Function 4F0Ah hands out a ROM table whose routines are
 * tagged bytes, and vbeProtectedModeCall recognises them and acts on them. Both ways of moving the
 * start meet in moveDisplayStart, which passes the monitor a view into the frame buffer aperture.
 */
#include "pc/vbecard.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/conventional.h"
#include "pc/monitor.h"

namespace pc {

namespace {

// AL 4Fh tells the caller that the function exists; AH is 00h for success and 01h for failure.
constexpr std::uint16_t vbeOk = 0x004F;
constexpr std::uint16_t vbeFailed = 0x014F;
// Valid VBE numbers start at 100h, so 3 can stand for text mode in Card::mode without clashing
// with a listed mode.
constexpr int textMode = 3;

// Where the card keeps its data in the video BIOS ROM.
constexpr std::uint32_t pmTable = videoRomStart + 0x100;
// The areas must not run into each other. The largest table takes 46 bytes, the strings sit in
// slots of 40h bytes, and a full mode list takes 256 * 2 + 2 = 514 bytes.
constexpr std::uint32_t oemStrings = videoRomStart + 0x400;
constexpr std::uint32_t modeList = videoRomStart + 0x800;

// A routine of the protected-mode table is this tag and its VBE function number: the card's
// "code", recognised by vbeProtectedModeCall wherever the table was copied to.
constexpr char pmTag[4] = {'V', 'D', 'P', 'M'};
// Four tag bytes, the function number, and three bytes left zero by the clearing in buildRom.
constexpr int pmRoutineSize = 8;

// The state of the one installed card. modeSpec points into spec.modes, so it must be null before
// spec is replaced; it is also null whenever the card is in text mode. A pmTableLength of 0 means
// that there is no protected-mode interface.
struct Card {
  VbeCardSpec spec;
  int mode = textMode;
  const VbeModeSpec* modeSpec = nullptr;
  bool linear = false;
  std::uint32_t displayStart = 0;
  long displayStartChanges = 0;
  int pmTableLength = 0;
};

// Stands for the card's register page. Its host address is its identity: pmDisplayStart compares
// the base of the caller's ES selector with it.
unsigned char mmio[vbeMmioSize];

// The linear frame buffer's aperture is reserved once at the largest size, so that its host
// address never moves (the video code caches it for the run) and every byte past the card's
// memory faults.
unsigned char* aperture() {
  // The static initialiser makes the reservation on the first call only. The pages start without
  // access; install opens as many of them as the card has memory.
  static unsigned char* base = [] {
    void* reserved =
        mmap(nullptr, vbeMaxMemory, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) {
      std::perror("vbecard: cannot reserve the frame buffer aperture");
      std::abort();
    }
    return static_cast<unsigned char*>(reserved);
  }();
  return base;
}

// Stores the low 16 bits in little-endian order and drops the rest, which put32 and putFar rely
// on. Writing single bytes also works at odd addresses.
void put16(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value) {
  put16(at, value);
  put16(at + 2, value >> 16);
}

// Stores a real-mode far pointer, offset first, with the smallest possible offset: 12345h becomes
// 1234:0005. The address must lie below 1 MB for the segment to fit 16 bits.
void putFar(unsigned char* at, std::uint32_t linear) {
  put16(at, linear & 0xF);
  put16(at + 2, linear >> 4);
}

// Rounds up to whole bytes, so 15 bits take (15 + 7) / 8 = 2 bytes.
int bytesPerPixel(int bitsPerPixel) { return (bitsPerPixel + 7) / 8; }

// Rows follow each other without padding: 640 pixels at 15 bits give 1280 bytes.
int pitch(const VbeModeSpec& mode) { return mode.width * bytesPerPixel(mode.bitsPerPixel); }

std::uint32_t pageBytes(const VbeModeSpec& mode) {
  return static_cast<std::uint32_t>(pitch(mode)) * static_cast<std::uint32_t>(mode.height);
}

// The number must fit the 14 bits that setMode and modeInfo keep. With sides up to 4096 and at
// most 4 bytes a pixel, a row is at most 16384 bytes, which fits the 16-bit field of the mode
// block, and a page is at most 64 MB, which fits 32 bits.
bool validMode(const VbeModeSpec& mode) {
  if (mode.number < 0x100 || mode.number > 0x3FFF) return false;
  if (mode.width < 1 || mode.width > 4096 || mode.height < 1 || mode.height > 4096) return false;
  int fields = mode.redSize + mode.greenSize + mode.blueSize;
  if (mode.redSize < 0 || mode.greenSize < 0 || mode.blueSize < 0) return false;
  switch (mode.bitsPerPixel) {
    case 8:
      return fields == 0;
    case 15:
      return fields == 15;
    // A 16-bit mode may carry 5:5:5 fields, as the "/555" setting makes it.
    case 16:
      return fields == 15 || fields == 16;
    case 24:
    case 32:
      return fields == 24 && mode.redSize == 8 && mode.greenSize == 8 && mode.blueSize == 8;
    default:
      return false;
  }
}

// Memory comes in 64 KB units because controllerInfo reports it in them. A mode whose page exceeds
// the memory is still accepted here: modeInfo then marks it as unsupported and setMode refuses it.
bool validSpec(const VbeCardSpec& spec) {
  if (spec.memoryBytes == 0 || spec.memoryBytes % 0x10000 || spec.memoryBytes > vbeMaxMemory)
    return false;
  if (spec.modes.size() > vbeMaxModes) return false;
  for (std::size_t i = 0; i < spec.modes.size(); ++i) {
    if (!validMode(spec.modes[i])) return false;
    // findMode returns the first match, so a second mode with the same number could not be
    // reached.
    for (std::size_t j = 0; j < i; ++j)
      if (spec.modes[j].number == spec.modes[i].number) return false;
  }
  return true;
}

// Packs the fields from bit 0 upwards as blue, green, red. For 5:6:5 that puts blue at 0, green at
// 5 and red at 5 + 6 = 11.
PixelFormat formatOf(const VbeModeSpec& mode) {
  return {mode.bitsPerPixel,
          mode.redSize,
          mode.blueSize + mode.greenSize,
          mode.greenSize,
          mode.blueSize,
          mode.blueSize,
          0};
}

// Writes the full 256 bytes at info, so the caller must have checked that they are all there.
void fillModeInfo(const VbeModeSpec& mode, std::uint32_t memory, unsigned char* info) {
  std::memset(info, 0, 256);
  // A mode too large for the memory is still described, but without bit 0, the "supported"
  // attribute.
  bool fits = pageBytes(mode) <= memory;
  std::uint32_t attributes = 0x02 | 0x04 | 0x08 | 0x10;
  if (fits) attributes |= 0x01;
  if (mode.linear) attributes |= 0x80;
  put16(info + 0, attributes);
  info[2] = 0x07;       // window A: exists, readable, writable
  put16(info + 4, 64);  // granularity and size in KB
  put16(info + 6, 64);
  put16(info + 8, 0xA000);
  put16(info + 16, static_cast<std::uint32_t>(pitch(mode)));
  put16(info + 18, static_cast<std::uint32_t>(mode.width));
  put16(info + 20, static_cast<std::uint32_t>(mode.height));
  info[22] = 8;
  info[23] = 16;
  info[24] = 1;
  info[25] = static_cast<unsigned char>(mode.bitsPerPixel);
  info[26] = 1;
  info[27] = mode.bitsPerPixel == 8 ? 4 : 6;  // packed pixel or direct colour
  // Counts the pages beyond the first: 4 MB / 307200 bytes for 640 x 480 x 8 gives 13, so 12 is
  // stored. A mode that does not fit must skip this, since 0 - 1 would wrap to a huge unsigned
  // number and be stored as 255.
  std::uint32_t pages = fits ? memory / pageBytes(mode) - 1 : 0;
  info[29] = static_cast<unsigned char>(pages > 255 ? 255 : pages);
  info[30] = 1;
  if (mode.bitsPerPixel > 8) {
    PixelFormat format = formatOf(mode);
    info[31] = static_cast<unsigned char>(format.redSize);
    info[32] = static_cast<unsigned char>(format.redPosition);
    info[33] = static_cast<unsigned char>(format.greenSize);
    info[34] = static_cast<unsigned char>(format.greenPosition);
    info[35] = static_cast<unsigned char>(format.blueSize);
    info[36] = static_cast<unsigned char>(format.bluePosition);
    int used = format.redSize + format.greenSize + format.blueSize;
    // The bits of a pixel that no colour field uses: 32 - 24 = 8 at 32 bits, 16 - 15 = 1 for
    // 5:5:5, and none for 5:6:5 or 24 bits.
    int reserved = bytesPerPixel(mode.bitsPerPixel) * 8 - used;
    if (mode.bitsPerPixel == 15) reserved = 1;
    info[37] = static_cast<unsigned char>(reserved);
    info[38] = static_cast<unsigned char>(used);
  }
  // This is a physical address; vbePhysicalToHost turns it into a pointer to the aperture.
  if (mode.linear) put32(info + 40, vbeLfbPhysical);
}

void writeString(std::uint32_t at, const char* text) {
  std::memcpy(conventionalPointer(at), text, std::strlen(text) + 1);
}

// The ROM image: strings, the mode list and the protected-mode table.
void buildRom(Card& card) {
  // Removes what is left of the previous card's list and table, and supplies the zero bytes that
  // the table code below does not write.
  std::memset(conventionalPointer(videoRomStart), 0, videoRomEnd - videoRomStart);
  writeString(oemStrings, "vdemo VBE 2.0 card");
  writeString(oemStrings + 0x40, "vdemo");
  writeString(oemStrings + 0x80, "stand-in card");
  writeString(oemStrings + 0xC0, "1.0");
  unsigned char* list = conventionalPointer(modeList);
  for (const VbeModeSpec& mode : card.spec.modes) {
    put16(list, static_cast<std::uint32_t>(mode.number));
    list += 2;
  }
  // The end mark by which a reader of the list finds its length.
  put16(list, 0xFFFF);

  // Reset before the early return, because a length of 0 is what makes 4F0Ah and
  // vbeProtectedModeCall refuse.
  card.pmTableLength = 0;
  if (card.spec.pmInterface == VbePMInterface::absent) return;
  unsigned char* table = conventionalPointer(pmTable);
  // The table opens with four 16-bit offsets: three routines and the port list. They count from
  // the start of the table, so they stay right when it is copied. The routines land at 8, 16 and
  // 24.
  int at = 8;
  const int functions[3] = {5, 7, 9};
  for (int slot = 0; slot < 3; ++slot) {
    put16(table + slot * 2, static_cast<std::uint32_t>(at));
    std::memcpy(table + at, pmTag, sizeof pmTag);
    table[at + 4] = static_cast<unsigned char>(functions[slot]);
    at += pmRoutineSize;
  }
  // Without a list the fourth offset stays 0. The table is then 32 bytes long, against 32 + 6 + 2
  // = 40 with ports and 46 with the memory region as well.
  if (card.spec.pmInterface != VbePMInterface::noPortList) {
    put16(table + 6, static_cast<std::uint32_t>(at));
    for (std::uint32_t port : {0x3DEu, 0x3DFu, 0xFFFFu}) {
      put16(table + at, port);
      at += 2;
    }
    if (card.spec.pmInterface == VbePMInterface::portsAndMemory) {
      put32(table + at, vbeMmioPhysical);
      put16(table + at + 4, vbeMmioSize);
      at += 6;
    }
    // Ends the memory list, which is present but empty when only ports are given.
    put16(table + at, 0xFFFF);
    at += 2;
  }
  card.pmTableLength = at;
}

// The pointer leads into card.spec.modes and is good only until install replaces the spec.
const VbeModeSpec* findMode(const Card& card, int number) {
  for (const VbeModeSpec& mode : card.spec.modes)
    if (mode.number == number) return &mode;
  return nullptr;
}

// Needs a graphics mode, as modeSpec is dereferenced, and a start inside the memory. The second
// value is the number of bytes left from the start to the end of memory: 4194304 - 307200 =
// 3887104 for a start at 307200.
DisplayedImage imageOf(const Card& card) {
  const VbeModeSpec& mode = *card.modeSpec;
  return {aperture() + card.displayStart,
          static_cast<long>(card.spec.memoryBytes - card.displayStart),
          mode.width,
          mode.height,
          pitch(mode),
          formatOf(mode)};
}

void enterTextMode(Card& card) {
  // The monitor is told only when a graphics mode really ends, so the first install and repeated
  // text mode calls do not reach it.
  bool wasGraphics = card.mode != textMode;
  card.mode = textMode;
  card.modeSpec = nullptr;
  card.linear = false;
  card.displayStart = 0;
  if (wasGraphics) monitorTextMode();
}

// Text mode comes first: it clears modeSpec before the mode list it points into goes away, and
// tells the monitor before the pages lose their access. The spec must be valid, as its memory size
// sets how much of the aperture is opened. On return, bytes past that size fault.
void install(Card& card, const VbeCardSpec& spec) {
  enterTextMode(card);
  unsigned char* memory = aperture();
  // Dropping the pages gives zeroed memory on the next touch, without writing all of it now.
  if (mprotect(memory, vbeMaxMemory, PROT_NONE) != 0 ||
      madvise(memory, vbeMaxMemory, MADV_DONTNEED) != 0 ||
      mprotect(memory, spec.memoryBytes, PROT_READ | PROT_WRITE) != 0) {
    std::perror("vbecard: cannot set up video memory");
    std::abort();
  }
  // Must precede buildRom, which reads the modes and the interface kind from card.spec.
  card.spec = spec;
  card.displayStartChanges = 0;
  std::memset(mmio, 0, sizeof mmio);
  buildRom(card);
}

// The settings are read once, on the first call from anywhere, vbeInstallCard included. The Card
// is never freed, and later installs change it in place.
Card& card() {
  static Card* installed = [] {
    Card* fresh = new Card;
    install(*fresh, vbeCardFromEnvironment());
    return fresh;
  }();
  return *installed;
}

// Keeps the upper half of EAX, as a 16-bit BIOS would.
void setAX(RealModeRegisters* registers, std::uint16_t ax) {
  registers->eax = (registers->eax & 0xFFFF0000u) | ax;
}

std::uint16_t controllerInfo(Card& card, RealModeRegisters* registers) {
  // The block is addressed by ES:DI; the upper half of EDI is ignored. The check covers all 512
  // bytes even for a caller that gets only 256.
  unsigned char* block = realModePointer(registers->es, static_cast<std::uint16_t>(registers->edi));
  if (!block ||
      conventionalPointer(registers->es * 16u + (registers->edi & 0xFFFF) + 511) == nullptr)
    return vbeFailed;
  // Has to be read before the block is cleared. A caller that did not ask with "VBE2" may have
  // only 256 bytes, so no more are cleared for it.
  bool vbe2 = std::memcmp(block, "VBE2", 4) == 0;
  std::memset(block, 0, vbe2 ? 512 : 256);
  std::memcpy(block, "VESA", 4);
  put16(block + 4, 0x0200);
  putFar(block + 6, oemStrings);
  putFar(block + 14, modeList);
  // Counted in 64 KB blocks: 4 MB gives 64.
  put16(block + 18, card.spec.memoryBytes / 0x10000);
  put16(block + 20, 0x0100);
  putFar(block + 22, oemStrings + 0x40);
  putFar(block + 26, oemStrings + 0x80);
  putFar(block + 30, oemStrings + 0xC0);
  return vbeOk;
}

std::uint16_t modeInfo(Card& card, RealModeRegisters* registers) {
  // The mask drops the flag bits, so a number that still carries the linear flag, such as 4161h,
  // finds mode 161h.
  const VbeModeSpec* mode = findMode(card, static_cast<int>(registers->ecx & 0x3FFF));
  unsigned char* block = realModePointer(registers->es, static_cast<std::uint16_t>(registers->edi));
  if (!mode || !block ||
      conventionalPointer(registers->es * 16u + (registers->edi & 0xFFFF) + 255) == nullptr)
    return vbeFailed;
  fillModeInfo(*mode, card.spec.memoryBytes, block);
  return vbeOk;
}

std::uint16_t setMode(Card& card, RealModeRegisters* registers) {
  // Bit 14 asks for the linear frame buffer and bit 15 keeps the memory: 4161h is mode 161h,
  // linear and cleared, while C161h leaves the old contents.
  int request = static_cast<int>(registers->ebx & 0xFFFF);
  int number = request & 0x3FFF;
  bool linear = request & 0x4000;
  bool keepMemory = request & 0x8000;
  if (number == textMode) {
    enterTextMode(card);
    return vbeOk;
  }
  const VbeModeSpec* mode = findMode(card, number);
  // All refusals come before the first change, so a failed call leaves the current mode running.
  if (!mode || pageBytes(*mode) > card.spec.memoryBytes || (linear && !mode->linear))
    return vbeFailed;
  // Stops at the installed size, because the aperture beyond it has no access.
  if (!keepMemory) std::memset(aperture(), 0, card.spec.memoryBytes);
  card.mode = number;
  card.modeSpec = mode;
  card.linear = linear;
  card.displayStart = 0;
  // Comes last because imageOf reads the modeSpec and displayStart set above.
  monitorGraphicsMode(imageOf(card));
  return vbeOk;
}

// The common end of the BIOS and protected-mode calls, with start in bytes. Only the first byte
// has to lie in memory; the image tells the monitor how many bytes follow. Refused calls are not
// counted in displayStartChanges.
std::uint16_t moveDisplayStart(Card& card, std::uint32_t start) {
  if (!card.modeSpec || start >= card.spec.memoryBytes) return vbeFailed;
  card.displayStart = start;
  ++card.displayStartChanges;
  monitorDisplayStart(imageOf(card));
  return vbeOk;
}

// BL 00h and 80h set (the wait for the retrace is not modelled: nothing here waits), 01h gets.
std::uint16_t displayStart(Card& card, RealModeRegisters* registers) {
  if (!card.modeSpec) return vbeFailed;
  int bytes = bytesPerPixel(card.modeSpec->bitsPerPixel);
  std::uint32_t rowBytes = static_cast<std::uint32_t>(pitch(*card.modeSpec));
  switch (registers->ebx & 0xFF) {
    case 0x00:
    case 0x80: {
      std::uint32_t pixel = registers->ecx & 0xFFFF;
      std::uint32_t line = registers->edx & 0xFFFF;
      return moveDisplayStart(card, line * rowBytes + pixel * static_cast<std::uint32_t>(bytes));
    }
    case 0x01:
      registers->ebx &= 0xFFFF00FFu;
      registers->ecx = (registers->ecx & 0xFFFF0000u) |
                       (card.displayStart % rowBytes) / static_cast<std::uint32_t>(bytes);
      registers->edx = (registers->edx & 0xFFFF0000u) | card.displayStart / rowBytes;
      return vbeOk;
    default:
      return vbeFailed;
  }
}

// Returns the table's address in ES:DI and its length in CX, for the caller to copy. Subfunctions
// other than BL 00h fail.
std::uint16_t pmInterface(Card& card, RealModeRegisters* registers) {
  if (card.pmTableLength == 0 || (registers->ebx & 0xFF) != 0) return vbeFailed;
  registers->es = static_cast<std::uint16_t>(pmTable >> 4);
  registers->edi = (registers->edi & 0xFFFF0000u) | (pmTable & 0xF);
  registers->ecx = (registers->ecx & 0xFFFF0000u) | static_cast<std::uint32_t>(card.pmTableLength);
  return vbeOk;
}

// The protected-mode set-display-start routine: CX:DX is the start in 4-byte units; with a memory
// region, ES must select it (the routine writes the card's registers through it).
std::uint16_t pmDisplayStart(Card& card, RealModeRegisters* registers) {
  if (card.spec.pmInterface == VbePMInterface::portsAndMemory) {
    std::uintptr_t base = 0;
    std::uint32_t limit = 0;
    // A selector limit is the last valid offset, so FFFh is enough for the 1000h bytes of the
    // region.
    if (dpmiGetSelectorBase(registers->es, &base) != 0 ||
        dpmiGetSelectorLimit(registers->es, &limit) != 0 ||
        base != reinterpret_cast<std::uintptr_t>(mmio) || limit < vbeMmioSize - 1)
      return vbeFailed;
  }
  int wait = registers->ebx & 0xFF;
  if (wait != 0x00 && wait != 0x80) return vbeFailed;
  // The shift binds before the OR, so DX forms the upper half. For byte 614400 the caller passes
  // 153600 = 25800h, that is DX 2 and CX 5800h.
  std::uint32_t start = (registers->ecx & 0xFFFF) | (registers->edx & 0xFFFF) << 16;
  return moveDisplayStart(card, start * 4);
}

// Settings ------------------------------------------------------------------------------------

bool parseNumber(const std::string& text, int base, long* value) {
  // strtol would turn empty text into 0 and leave end at the terminator, which the test below
  // would take for success. That test demands that the whole text was used, so "64k" fails. Base 0
  // accepts both 0x133 and 307.
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, base);
  return *end == 0;
}

// "0x133=320x240x32", optionally followed by "/555" (a 5:5:5 mode reporting 16 bits per pixel)
// and "/banked" (no linear frame buffer).
bool parseMode(std::string entry, VbeModeSpec* mode) {
  bool fields555 = false;
  bool banked = false;
  // Cuts flags off the end one at a time, so they may come in either order; an unknown one rejects
  // the entry.
  for (std::size_t slash; (slash = entry.rfind('/')) != std::string::npos; entry.erase(slash)) {
    std::string flag = entry.substr(slash + 1);
    if (flag == "555")
      fields555 = true;
    else if (flag == "banked")
      banked = true;
    else
      return false;
  }
  std::size_t equals = entry.find('=');
  // The search starts at the equals sign, or the x of a number like 0x133 would be taken for the
  // one between width and height.
  std::size_t x1 = entry.find('x', equals == std::string::npos ? 0 : equals);
  std::size_t x2 = x1 == std::string::npos ? x1 : entry.find('x', x1 + 1);
  long number, width, height, bits;
  if (equals == std::string::npos || x1 == std::string::npos || x2 == std::string::npos ||
      !parseNumber(entry.substr(0, equals), 0, &number) ||
      !parseNumber(entry.substr(equals + 1, x1 - equals - 1), 10, &width) ||
      !parseNumber(entry.substr(x1 + 1, x2 - x1 - 1), 10, &height) ||
      !parseNumber(entry.substr(x2 + 1), 10, &bits))
    return false;
  // Checked while the values are still long, before the casts to int could change them.
  if (number < 0 || number > 0x3FFF || width < 1 || width > 4096 || height < 1 || height > 4096)
    return false;
  *mode = vbeMode(static_cast<int>(number), static_cast<int>(width), static_cast<int>(height),
                  static_cast<int>(bits), !banked);
  // The depth stays 16 while green shrinks from 6 to 5 bits, so the fields add up to 15, which
  // validMode allows at this depth.
  if (fields555) {
    if (bits != 16) return false;
    mode->greenSize = 5;
  }
  return validMode(*mode);
}

void settingError(const char* name, const char* value) {
  std::fprintf(stderr, "vdemo: ignoring %s=\"%s\"\n", name, value);
}

}  // namespace

// Checks nothing: a depth without known fields gets sizes of 0, and it is left to validMode to
// refuse it.
VbeModeSpec vbeMode(int number, int width, int height, int bitsPerPixel, bool linear) {
  VbeModeSpec mode{number, width, height, bitsPerPixel, 0, 0, 0, linear};
  if (bitsPerPixel == 15 || bitsPerPixel == 16) {
    mode.redSize = mode.blueSize = 5;
    mode.greenSize = bitsPerPixel == 16 ? 6 : 5;
  } else if (bitsPerPixel == 24 || bitsPerPixel == 32) {
    mode.redSize = mode.greenSize = mode.blueSize = 8;
  }
  return mode;
}

// Mode 100h is the only one without a linear frame buffer. The largest page, 1024 x 768 x 24,
// takes 2359296 bytes and fits the 4 MB.
VbeCardSpec vbeDefaultCard() {
  VbeCardSpec spec{4u << 20, {}, VbePMInterface::ports};
  spec.modes = {
      vbeMode(0x100, 640, 400, 8, false), vbeMode(0x101, 640, 480, 8),
      vbeMode(0x103, 800, 600, 8),        vbeMode(0x105, 1024, 768, 8),
      vbeMode(0x10D, 320, 200, 15),       vbeMode(0x10E, 320, 200, 16),
      vbeMode(0x10F, 320, 200, 24),       vbeMode(0x110, 640, 480, 15),
      vbeMode(0x111, 640, 480, 16),       vbeMode(0x112, 640, 480, 24),
      vbeMode(0x113, 800, 600, 15),       vbeMode(0x114, 800, 600, 16),
      vbeMode(0x115, 800, 600, 24),       vbeMode(0x116, 1024, 768, 15),
      vbeMode(0x117, 1024, 768, 16),      vbeMode(0x118, 1024, 768, 24),
      vbeMode(0x120, 320, 200, 32),       vbeMode(0x121, 640, 480, 32),
      vbeMode(0x160, 320, 240, 15),       vbeMode(0x161, 320, 240, 16),
      vbeMode(0x162, 320, 240, 24),       vbeMode(0x163, 320, 240, 32),
  };
  return spec;
}

VbeCardSpec vbeCardFromEnvironment() {
  VbeCardSpec spec = vbeDefaultCard();
  if (const char* value = std::getenv("VDEMO_VBE_MEMORY")) {
    // The setting is in KB and must be a multiple of 64, up to 65536; 8192 gives 8 MB.
    long kilobytes = 0;
    if (parseNumber(value, 10, &kilobytes) && kilobytes > 0 && kilobytes % 64 == 0 &&
        kilobytes <= static_cast<long>(vbeMaxMemory / 1024))
      spec.memoryBytes = static_cast<std::uint32_t>(kilobytes) * 1024;
    else
      settingError("VDEMO_VBE_MEMORY", value);
  }
  if (const char* value = std::getenv("VDEMO_VBE_MODES")) {
    std::vector<VbeModeSpec> modes;
    std::string list = value;
    bool good = true;
    // The <= lets an empty value or a trailing comma produce one empty entry, which parseMode
    // rejects. After a normal last entry, start is size + 1 and the loop ends.
    for (std::size_t start = 0; good && start <= list.size();) {
      std::size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      VbeModeSpec mode{};
      good = parseMode(list.substr(start, comma - start), &mode);
      modes.push_back(mode);
      start = comma + 1;
    }
    // The list replaces the default modes as a whole or not at all: one bad entry, a duplicate
    // number or more than vbeMaxModes entries discards it.
    VbeCardSpec candidate = spec;
    candidate.modes = modes;
    if (good && validSpec(candidate))
      spec.modes = modes;
    else
      settingError("VDEMO_VBE_MODES", value);
  }
  if (const char* value = std::getenv("VDEMO_VBE_PM")) {
    std::string kind = value;
    if (kind == "absent")
      spec.pmInterface = VbePMInterface::absent;
    else if (kind == "nolist")
      spec.pmInterface = VbePMInterface::noPortList;
    else if (kind == "ports")
      spec.pmInterface = VbePMInterface::ports;
    else if (kind == "memory")
      spec.pmInterface = VbePMInterface::portsAndMemory;
    else
      settingError("VDEMO_VBE_PM", value);
  }
  return spec;
}

bool vbeInstallCard(const VbeCardSpec& spec) {
  // Checked before anything is touched, so a refused spec leaves the running mode and the memory
  // contents alone.
  if (!validSpec(spec)) return false;
  install(card(), spec);
  return true;
}

void vbeBiosCall(RealModeRegisters* registers) {
  Card& installed = card();
  std::uint32_t ax = registers->eax & 0xFFFF;
  // The plain BIOS mode set reports no VBE status, so AX stays as it was.
  if (ax == 0x0003) {
    enterTextMode(installed);
    return;
  }
  switch (ax) {
    case 0x4F00:
      setAX(registers, controllerInfo(installed, registers));
      break;
    case 0x4F01:
      setAX(registers, modeInfo(installed, registers));
      break;
    case 0x4F02:
      setAX(registers, setMode(installed, registers));
      break;
    case 0x4F07:
      setAX(registers, displayStart(installed, registers));
      break;
    case 0x4F0A:
      setAX(registers, pmInterface(installed, registers));
      break;
    default:
      break;  // a function this BIOS lacks leaves AX as it was, so AL is not 4Fh
  }
}

// Reads up to five bytes at entry, which may lie in a copy of the table. The result says only
// whether a routine was found; success or failure of the routine itself is in AX.
bool vbeProtectedModeCall(const void* entry, RealModeRegisters* registers) {
  const auto* code = static_cast<const unsigned char*>(entry);
  if (!code || std::memcmp(code, pmTag, sizeof pmTag) != 0) return false;
  Card& installed = card();
  // A copy taken from an earlier card is no longer honoured once the current card has no
  // interface.
  if (installed.pmTableLength == 0) return false;
  // Only function 7 does any work. The routines for 5 and 9 are recognised but report failure.
  setAX(registers, code[4] == 7 ? pmDisplayStart(installed, registers) : vbeFailed);
  return true;
}

unsigned char* vbePhysicalToHost(std::uint32_t physical, std::uint32_t size) {
  // Compares by subtraction, so that no sum can overflow 32 bits. In the register page, FEBF0800h
  // with size 800h passes and 801h does not.
  auto inside = [&](std::uint32_t base, std::uint32_t length) {
    return physical >= base && physical - base <= length && size <= length - (physical - base);
  };
  // The whole 64 MB aperture counts as inside, whatever the card's memory; touching a byte past
  // that memory faults.
  if (inside(vbeLfbPhysical, vbeMaxMemory)) return aperture() + (physical - vbeLfbPhysical);
  if (inside(vbeMmioPhysical, vbeMmioSize)) return mmio + (physical - vbeMmioPhysical);
  return nullptr;
}

VbeCardStatus vbeCardStatus() {
  const Card& installed = card();
  return {installed.mode, installed.linear, installed.displayStart, installed.displayStartChanges};
}

}  // namespace pc
