/*
 * Ties each scene's builder to its file name, timing, stage and storage in one table, then turns
 * the rows into files. writeScenes takes each row in order through build, check, encode and write.
 */
#include "scenes.h"

#include <cstdio>

#include "cityscene.h"
#include "creditscene.h"
#include "flowerscene.h"
#include "projectwriter.h"
#include "tunnelscene.h"

namespace {

constexpr SSceneFile scenes[] = {
    {"ts24.prj", "TunnelScene", 0.0601, ShowStage::tunnel, Storage::gzip, buildTunnelScene},
    {"creds16.prj", "CreditScene", 0.072, ShowStage::credits, Storage::plain, buildCreditScene},
    {"flow28.prj", "FlowerScene", 0.055, ShowStage::flower, Storage::plain, buildFlowerScene},
    {"scne320.prj", "CityScene", 0.052, ShowStage::city, Storage::gzip, buildCityScene},
};

}  // namespace

std::span<const SSceneFile> sceneFiles() { return scenes; }

bool writeScenes(CDataDirectory& data) {
  // A failure ends the loop at once, so the files of earlier rows stay written.
  for (const SSceneFile& scene : scenes) {
    SProject project = scene.build();
    std::string problem = checkProject(project);
    if (!problem.empty()) {
      std::fprintf(stderr, "makedata: %s: %s\n", scene.file, problem.c_str());
      return false;
    }
    if (!data.write(scene.file, encodeProject(project), scene.storage)) return false;
  }
  return true;
}
