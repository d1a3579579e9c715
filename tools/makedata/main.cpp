// makedata OUTPUT FONTS: writes the show's data directory into OUTPUT, reading the DejaVu fonts
// from FONTS. The same inputs give the same bytes on every run.
#include <cstdio>

#include "heightmap.h"
#include "jpegpictures.h"
#include "overlays.h"
#include "scenes.h"
#include "scenetextures.h"
#include "song.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: makedata OUTPUT-DIRECTORY FONT-DIRECTORY\n");
    return 2;
  }
  CDataDirectory data(argv[1]);
  const std::string fonts = argv[2];
  bool ok = writeTitlePicture(fonts, data) && writeFlowerPicture(fonts, data) &&
            writeDefaultTexture(data) && writeHeightMap(fonts, data) &&
            writeTunnelLines(fonts, data) && writeCredits(fonts, data) &&
            writeGreetings(fonts, data) && writeSong(data) && writeSceneTextures(data) &&
            writeScenes(data);
  return ok ? 0 : 1;
}
