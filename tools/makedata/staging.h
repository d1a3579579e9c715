// What the scenes set up alike: a backdrop sphere drawn as plain texture, lights and cameras
// with their keyframer nodes, and the ambient light.
#pragma once

#include <string>

#include "project.h"

// Lit beyond full everywhere, so the engine draws it as plain texture.
SMaterial backdropMaterial(const std::string& name, const std::string& texture);
// A sphere seen from inside, round the origin, and its node.
void addBackdrop(SProject& project, const std::string& name, double radius, int material);

struct SLightMove {
  STrack<SVec3> position{};  // empty: the light stays at its position
  STrack<SVec3> color{};     // empty: no colour track
  STrack<SVec3> target{};    // spot lights only; empty: the target stays at the light's target
  int parent = -1;
};

// The light and its node; a spot light's target node comes right after it.
void addLight(SProject& project, const SLight& light, SLightMove move = {});

struct SCameraMove {
  STrack<SVec3> eye;
  STrack<SVec3> target;
  STrack<double> fov{};  // empty: none
  STrack<double> roll{};
};

// The camera, then its node and its target's node.
void addCameraWithTarget(SProject& project, const SCamera& camera, SCameraMove move);

void addAmbient(SProject& project, STrack<SVec3> color);
