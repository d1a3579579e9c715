/*
 * Checks a project before it is written and returns the first problem as text, or an empty string
 * when there is none. checkProject goes through the segment, the materials, the meshes, lights and
 * cameras, and last the nodes, stopping at the first failure. The order counts: the mesh check
 * needs the number of materials, and a node is judged by the object it finds by name among the
 * meshes, lights and cameras. The writer casts counts and indices down to 16 bits without looking,
 * so the limits here are what keep them whole.
 */
#include "project.h"

#include <set>

namespace {

constexpr size_t maxCount = 65535;  // counts and indices of the file are 16 bits
constexpr size_t maxMapName = 12;
constexpr size_t maxName = 255;

bool percent(int value) { return value >= 0 && value <= 100; }

// The text in what opens the message, as in "scale keys out of order". A track without keys passes
// if it does not loop; whether a node may lack the track is for checkNode to decide.
template <class T>
std::string checkTrack(const STrack<T>& track, const char* what) {
  for (size_t i = 0; i < track.keys.size(); ++i) {
    const SKey<T>& key = track.keys[i];
    if (key.frame < 0 || key.frame > static_cast<int>(maxCount))
      return std::string(what) + " key frame out of range";
    // Frames must rise strictly: 0, 10, 20 passes, while 0, 10, 10 fails at the third key.
    if (i > 0 && key.frame <= track.keys[i - 1].frame)
      return std::string(what) + " keys out of order";
    const SSpline& s = key.spline;
    for (float parameter : {s.tension, s.continuity, s.bias}) {
      if (parameter < -1 || parameter > 1)
        return std::string(what) + " key with a spline parameter outside -1..1";
    }
    if (s.easeTo < 0 || s.easeTo > 1 || s.easeFrom < 0 || s.easeFrom > 1) {
      return std::string(what) + " key with an ease outside 0..1";
    }
  }
  // A repeating track wraps at its last key's frame: at 0 the remainder is undefined.
  if (track.loop != TrackLoop::single && (track.keys.size() < 2 || track.keys.back().frame == 0)) {
    return std::string(what) + " track loops over no time";
  }
  return {};
}

std::string checkMesh(const SMesh& mesh, size_t materialCount) {
  if (mesh.positions.size() > maxCount || mesh.faces.size() > maxCount)
    return "too many vertices or faces";
  // A mesh may go without mapping, but a partial one is refused because the pairs belong to
  // positions by index.
  if (!mesh.mapping.empty() && mesh.mapping.size() != mesh.positions.size())
    return "mapping does not match the vertices";
  for (const SFace& face : mesh.faces) {
    for (uint16_t corner : face.corners) {
      // Has to come before the normal is taken below, which indexes the positions with these
      // corners. With 4 positions, corner 3 passes and corner 4 fails.
      if (corner >= mesh.positions.size()) return "face corner out of range";
    }
    // With no materials every index fails, so a mesh that has faces needs at least one material.
    if (face.material < 0 || static_cast<size_t>(face.material) >= materialCount)
      return "face without a material";
    // Only the bits of 0x0808 may be set. The visible edges, 0x0007, are refused here too, since
    // the writer adds them to every face itself.
    if ((face.wrap & ~(wrapU | wrapV)) != 0) return "face with stray flags";
    const SVec3& a = mesh.positions[face.corners[0]];
    const SVec3& b = mesh.positions[face.corners[1]];
    const SVec3& c = mesh.positions[face.corners[2]];
    if (length(frontNormal(a, b, c)) < 1e-9) return "degenerate face";
  }
  return {};
}

// The result of looking up a node's name; none stands for a node that matches nothing and is
// refused.
enum class Animated { mesh, dummy, camera, omni, spot, ambient, none };

// Kind and name must agree: the kind picks the list that is searched, so a camera node bearing a
// mesh's name yields none. A target node carries the name of its camera or spotlight and resolves
// to the same object.
Animated animatedBy(const SProject& project, const SNode& node) {
  auto isMesh = [&](const std::string& name) {
    for (const SMesh& mesh : project.meshes) {
      if (mesh.name == name) return true;
    }
    return false;
  };
  auto isCamera = [&](const std::string& name) {
    for (const SCamera& camera : project.cameras) {
      if (camera.name == name) return true;
    }
    return false;
  };
  auto light = [&](const std::string& name) -> const SLight* {
    for (const SLight& candidate : project.lights) {
      if (candidate.name == name) return &candidate;
    }
    return nullptr;
  };
  switch (node.kind) {
    case NodeKind::ambient:
      return node.name == ambientName ? Animated::ambient : Animated::none;
    case NodeKind::object:
      // All dummies share one reserved name, so a dummy is accepted only with an instance name of
      // its own.
      if (node.name == dummyName) return node.instance.empty() ? Animated::none : Animated::dummy;
      return isMesh(node.name) ? Animated::mesh : Animated::none;
    case NodeKind::camera:
    case NodeKind::cameraTarget:
      return isCamera(node.name) ? Animated::camera : Animated::none;
    case NodeKind::omniLight:
      // The light's spot flag has to fit the kind as well: an omni node that names a spotlight
      // yields none, and so does the reverse.
      return light(node.name) && !light(node.name)->spot ? Animated::omni : Animated::none;
    case NodeKind::spotLight:
    case NodeKind::spotTarget:
      return light(node.name) && light(node.name)->spot ? Animated::spot : Animated::none;
  }
  return Animated::none;
}

// Takes the index rather than the node, because the position in the list limits which parents are
// allowed.
std::string checkNode(const SProject& project, size_t index) {
  const SNode& node = project.nodes[index];
  Animated animated = animatedBy(project, node);
  if (animated == Animated::none) return "animates no object of its kind";
  // A parent that comes earlier rules out cycles and keeps the lookup below within the list. Node
  // 0 can therefore only have -1.
  if (node.parent < -1 || node.parent >= static_cast<int>(index))
    return "parent is not an earlier node";
  // Only dummies and meshes hand their whole matrix down; a light or camera parent would place
  // its children by a matrix that it never sets.
  if (node.parent >= 0 && project.nodes[node.parent].kind != NodeKind::object)
    return "parent is not a dummy or mesh";
  bool transformNode = animated == Animated::mesh || animated == Animated::dummy;
  if (transformNode && node.scale.keys.empty()) return "has no scale track";
  if (!transformNode &&
      (!node.rotation.keys.empty() || !node.scale.keys.empty() || !node.hideToggles.empty())) {
    return "rotates, scales or hides what cannot be";
  }
  bool cameraNode = node.kind == NodeKind::camera;
  if (!cameraNode && (!node.fov.keys.empty() || !node.roll.keys.empty()))
    return "has a camera track";
  // A spot target is left out, so a spotlight's colour track belongs on the light's own node.
  bool lightNode = node.kind == NodeKind::omniLight || node.kind == NodeKind::spotLight ||
                   animated == Animated::ambient;
  if (!lightNode && !node.color.keys.empty()) return "has a colour track";
  if (animated == Animated::ambient && !node.position.keys.empty())
    return "moves the ambient light";
  if (node.hasPivot && !transformNode) return "has a pivot";
  // All six tracks are checked before the loop starts; the order of the list only decides which
  // problem is reported.
  for (const std::string& problem :
       {checkTrack(node.position, "position"), checkTrack(node.rotation, "rotation"),
        checkTrack(node.scale, "scale"), checkTrack(node.color, "colour"),
        checkTrack(node.fov, "fov"), checkTrack(node.roll, "roll")}) {
    if (!problem.empty()) return problem;
  }
  for (size_t i = 0; i < node.hideToggles.size(); ++i) {
    int frame = node.hideToggles[i];
    // Each toggle flips the state, so frames must rise strictly from 1 to segmentEnd. With an end
    // of 100, {10, 20} passes, while {0, 20}, {10, 10} and {10, 101} fail.
    if (frame <= 0 || frame > project.segmentEnd || (i > 0 && frame <= node.hideToggles[i - 1])) {
      return "hide keys out of order or outside the segment";
    }
  }
  return {};
}

}  // namespace

std::string checkProject(const SProject& project) {
  if (project.segmentStart < 0 || project.segmentEnd <= project.segmentStart ||
      project.segmentEnd > static_cast<int>(maxCount)) {
    return "the frame segment is empty or out of range";
  }
  if (project.cameras.empty()) return "no camera";
  std::set<std::string> names;
  for (const SMaterial& material : project.materials) {
    // The insert stands last, so an empty or overlong name never enters the set.
    if (material.name.empty() || material.name.size() > maxName ||
        !names.insert(material.name).second) {
      return "material name \"" + material.name + "\" empty, too long or twice";
    }
    if (material.textureMap.size() > maxMapName || material.reflectionMap.size() > maxMapName) {
      return "material " + material.name + ": map name longer than 12 characters";
    }
    if (!percent(material.shininess) || !percent(material.strength) ||
        !percent(material.transparency)) {
      return "material " + material.name + ": percentage outside 0..100";
    }
  }
  // Materials are named apart from scene objects: a mesh may share a material's name, but not that
  // of another mesh, a light or a camera.
  names.clear();
  // Tests and reserves a name in one call, so call it once per object. The two reserved names are
  // refused because animatedBy gives them a meaning of their own.
  auto claim = [&](const std::string& name) {
    return !name.empty() && name.size() <= maxName && name != dummyName && name != ambientName &&
           names.insert(name).second;
  };
  for (const SMesh& mesh : project.meshes) {
    if (!claim(mesh.name)) return "object name \"" + mesh.name + "\" empty, reserved or twice";
    std::string problem = checkMesh(mesh, project.materials.size());
    if (!problem.empty()) return "mesh " + mesh.name + ": " + problem;
  }
  for (const SLight& light : project.lights) {
    if (!claim(light.name)) return "object name \"" + light.name + "\" empty, reserved or twice";
    // The engine divides by the width of the range whether or not it is on.
    if (light.outerRange <= light.innerRange)
      return "light " + light.name + ": outer range not beyond the inner one";
    if (light.spot && length(light.target - light.position) == 0)
      return "light " + light.name + ": spot on itself";
  }
  for (const SCamera& camera : project.cameras) {
    if (!claim(camera.name)) return "object name \"" + camera.name + "\" empty, reserved or twice";
    if (camera.lens <= 0) return "camera " + camera.name + ": no lens";
    if (length(camera.target - camera.position) == 0)
      return "camera " + camera.name + ": looks at itself";
  }
  // Collects the meshes that have a node, which serves both ways: a failed insert reveals a second
  // node, and a missing entry afterwards reveals a mesh with none.
  std::set<std::string> meshNodes;
  for (size_t i = 0; i < project.nodes.size(); ++i) {
    std::string problem = checkNode(project, i);
    if (!problem.empty())
      return "node " + std::to_string(i) + " (" + project.nodes[i].name + "): " + problem;
    if (project.nodes[i].kind == NodeKind::object && project.nodes[i].name != dummyName &&
        !meshNodes.insert(project.nodes[i].name).second) {
      return "mesh " + project.nodes[i].name + " has two nodes";
    }
  }
  // A mesh that no node places has no scale and so collapses to a point.
  for (const SMesh& mesh : project.meshes) {
    if (!meshNodes.count(mesh.name)) return "mesh " + mesh.name + " has no node";
  }
  return {};
}
