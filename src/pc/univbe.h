// The UniVBE kit, as the video control uses it: install before the first mode is listed, and
// the uninstall entry when the video is closed. The stand-in card already has a VBE 2.0 BIOS,
// so install reports it present and kept.
#pragma once

namespace pc {

constexpr int uvOk = 0;
constexpr int uvNotDetected = 1;
constexpr int uvVbe2BiosKept = 2;
constexpr int uvLaterTsr = 3;
constexpr int uvDriverMissing = 4;

// `driverDirectory` names where the driver file would be found; the two flags are unused here.
int UV_install(const char* driverDirectory, int brute, int shared);
void UV_exit();

// What the next UV_install reports (tests of install failures); uvVbe2BiosKept otherwise.
void univbeSetInstallResult(int result);
bool univbeInstalled();

}  // namespace pc
