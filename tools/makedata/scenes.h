// The show's four 3D Studio projects: file names, the scene names and seconds per keyframe the
// show gives them, the stage each plays in, and how each is stored.
#pragma once

#include <span>

#include "datadirectory.h"
#include "project.h"
#include "syncplan.h"

struct SSceneFile {
  const char* file;
  const char* scene;
  double secondsPerKeyframe;
  ShowStage stage;
  Storage storage;
  SProject (*build)();
};

std::span<const SSceneFile> sceneFiles();

// Checks every project before it is written; prints the problem and fails on the first that is
// wrong.
bool writeScenes(CDataDirectory& data);
