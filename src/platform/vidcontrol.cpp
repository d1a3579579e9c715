/*
 * Collects the card's usable linear modes into an owning list, then sets one of them and divides
 * video memory into equal pages. The constructor looks for the protected-mode interface first,
 * because its presence decides both the page alignment and the way showPage moves the display.
 * init must run before setMode: it fills the mode list and the controller information from which
 * pages are counted.
 */
#include "platform/vidcontrol.h"

#include <cstring>

#include "pc/dpmi.h"
#include "pc/univbe.h"
#include "platform/vbe.h"

CList::~CList() {
  while (tail) {
    CItem* first = tail->next;
    // An item that follows itself is the last one; clearing the tail ends the loop. Otherwise the
    // head is bypassed before it is deleted, so the ring stays closed.
    if (first == tail)
      tail = nullptr;
    else
      tail->next = first->next;
    --count;
    delete first;
  }
}

void CList::append(CItem* item) {
  // The first item points to itself, which makes it head and tail at once.
  item->next = tail ? tail->next : item;
  if (tail) tail->next = item;
  tail = item;
  ++count;
}

namespace {

// The four bits make 99h, and all must be present: attributes 9Bh pass, while 1Bh lacks the linear
// bit and is skipped.
constexpr unsigned listedMode = vbeModeSupported | vbeModeColour | vbeModeGraphics | vbeModeLinear;

// Bytes of one pixel of a requested depth; 0 for a depth the video control cannot lay out.
int bytesPerPixel(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

bool depthMatches(const unsigned char* info, int bitsPerPixel) {
  // 16 bits means 5:6:5: a 5:5:5 mode may report 16 bits per pixel too.
  if (bitsPerPixel == 16)
    return info[vbeRedMaskSize] + info[vbeGreenMaskSize] + info[vbeBlueMaskSize] == 16;
  return info[vbeBitsPerPixel] == bitsPerPixel;
}

}  // namespace

CVidControlVBE::CVidControlVBE() {
  modeCursor.list = &modes;
  hasPMInterface = VBE_initPM();
}

CVidControlVBE::~CVidControlVBE() { close(); }

int CVidControlVBE::init() {
  int installed = pc::UV_install(".\\", 0, 1);
  if (installed > pc::uvDriverMissing) return installed;
  if (!VBE_getInfo(controllerInfo)) return -1;
  // The controller's own mode list is not consulted: every number is asked.
  for (int number = 0x100; number <= 0x1FF; ++number) {
    // Zeroed for every number because VBE_getModeInfo sends the buffer's contents to the BIOS
    // before filling it.
    unsigned char info[256] = {};
    if (!VBE_getModeInfo(number, info) ||
        (vbeWord(info, vbeModeAttributes) & listedMode) != listedMode)
      continue;
    CMode* mode = new CMode;
    std::memcpy(mode->info, info, sizeof info);
    mode->number = number;
    modes.append(mode);
  }
  return 0;
}

int CVidControlVBE::setMode(int width, int height, int bitsPerPixel) {
  int bytes = bytesPerPixel(bitsPerPixel);
  if (bytes == 0 || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return -1;
  long long pageSize = static_cast<long long>(width) * height * bytes;
  // The protected-mode display start counts in 4-byte units from 64 KB aligned pages.
  if (hasPMInterface) pageSize = (pageSize + 65535) / 65536 * 65536;
  long long memory = static_cast<long long>(vbeWord(controllerInfo, vbeTotalMemory)) * 65536;
  // A 640x480 page at 32 bits is 1228800 bytes, rounded up to 1245184 with the protected-mode
  // interface, so 4 MB holds 3. The cap of 16 is the length of the page arrays.
  long long fitting = memory / pageSize;
  pageCount = static_cast<int>(fitting < 16 ? fitting : 16);
  if (pageCount == 0) return 1;

  // The list ascends by mode number, so the last match is the highest number.
  CMode* chosen = nullptr;
  for (modeCursor.current = modes.head(); modeCursor.current;
       modeCursor.current = modes.after(modeCursor.current)) {
    const unsigned char* info = modeCursor.current->info;
    if (static_cast<int>(vbeWord(info, vbeXResolution)) == width &&
        static_cast<int>(vbeWord(info, vbeYResolution)) == height &&
        depthMatches(info, bitsPerPixel))
      chosen = modeCursor.current;
  }
  if (!chosen) return -1;
  if (!VBE_setModeLinear(chosen->number)) return 1;
  pages[0] = VBE_linearPointer(chosen->info);
  if (!pages[0]) return 1;
  pageStarts[0] = 0;
  for (int page = 1; page < pageCount; ++page) {
    pages[page] = static_cast<char*>(pages[0]) + page * pageSize;
    // Page 1 of that example starts at byte 1245184, stored as 311296.
    pageStarts[page] = static_cast<int>(page * pageSize / 4);
  }
  currentMode = chosen;
  // currentMode has to be assigned first, since showPage refuses to work without it.
  showPage(0);
  return 0;
}

int CVidControlVBE::showPage(int page) {
  if (page < 0 || page >= pageCount || !currentMode) return 1;
  if (hasPMInterface) return VBE_setDisplayStartPM(pageStarts[page], 0);
  return VBE_setDisplayStart(0, page * static_cast<int>(vbeWord(currentMode->info, vbeYResolution)),
                             0);
}

// Also run by the destructor. The listed modes are not released here; the list's own destructor
// deletes them.
int CVidControlVBE::close() {
  VBE_freePM();
  pc::UV_exit();
  pc::RealModeRegisters registers{};
  registers.eax = 0x0003;
  pc::dpmiSimulateRealModeInterrupt(0x10, &registers);
  return 0;
}

int CVidControlVBE::getMode() { return currentMode ? currentMode->number : -1; }
