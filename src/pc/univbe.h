// The UniVBE kit, as the video control uses it: install before the first mode is listed, and
// the uninstall entry when the video is closed. The stand-in card already has a VBE 2.0 BIOS,
// so install reports it present and kept.
#pragma once

namespace pc {

constexpr int UV_OK = 0;
constexpr int UV_NOT_DETECTED = 1;
constexpr int UV_VBE2_BIOS_KEPT = 2;
constexpr int UV_LATER_TSR = 3;
constexpr int UV_DRIVER_MISSING = 4;

// `driverDirectory` names where the driver file would be found; the two flags are unused here.
int UV_install(const char* driverDirectory, int brute, int shared);
void UV_exit();

// What the next UV_install reports (tests of install failures); UV_VBE2_BIOS_KEPT otherwise.
void univbeSetInstallResult(int result);
bool univbeInstalled();

}  // namespace pc
