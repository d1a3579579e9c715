/*
 * Appends the parts scenes share to an SProject: each helper stores an object, if there is one,
 * and then the keyframer nodes that carry its name. Tracks arrive by value and are moved into the
 * nodes, and the nodes keep the order of the calls.
 */
#include "staging.h"

#include "animation.h"
#include "meshbuilder.h"

SMaterial backdropMaterial(const std::string& name, const std::string& texture) {
  return {.name = name,
          .ambient = {255, 255, 255},
          .diffuse = {255, 255, 255},
          .shading = Shading::gouraud,
          .textureMap = texture};
}

void addBackdrop(SProject& project, const std::string& name, double radius, int material) {
  CMeshBuilder builder(name);
  addSphere(builder, {}, {radius, radius, radius}, 24, 14, true, material, 1);
  project.meshes.push_back(builder.finish());
  project.nodes.push_back(transformNode(name, {}));
}

void addLight(SProject& project, const SLight& light, SLightMove move) {
  project.lights.push_back(light);
  NodeKind kind = light.spot ? NodeKind::spotLight : NodeKind::omniLight;
  SNode node = lightNode(light.name, kind, light.position);
  // Without position keys the node keeps what lightNode made from the light's own position.
  if (!move.position.keys.empty()) node.position = std::move(move.position);
  node.color = std::move(move.color);
  node.parent = move.parent;
  project.nodes.push_back(std::move(node));
  // An omni light ends here, so a target track given for it is ignored.
  if (!light.spot) return;
  // The target node has the light's name too; only its kind tells the two apart.
  SNode target = lightNode(light.name, NodeKind::spotTarget, light.target);
  if (!move.target.keys.empty()) target.position = std::move(move.target);
  project.nodes.push_back(std::move(target));
}

void addCameraWithTarget(SProject& project, const SCamera& camera, SCameraMove move) {
  project.cameras.push_back(camera);
  SNode node = cameraNode(camera.name, NodeKind::camera);
  // Unlike a light's, these tracks replace the node's unconditionally: an empty eye or target
  // track does not fall back to the camera's fixed position or target.
  node.position = std::move(move.eye);
  node.fov = std::move(move.fov);
  node.roll = std::move(move.roll);
  project.nodes.push_back(std::move(node));
  SNode target = cameraNode(camera.name, NodeKind::cameraTarget);
  target.position = std::move(move.target);
  project.nodes.push_back(std::move(target));
}

void addAmbient(SProject& project, STrack<SVec3> color) {
  SNode ambient;
  ambient.kind = NodeKind::ambient;
  ambient.name = ambientName;
  ambient.color = std::move(color);
  project.nodes.push_back(std::move(ambient));
}
