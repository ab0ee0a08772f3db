#pragma once
// The World's live particles as camera-facing quads for the renderer, their
// textures named by asset keys found once per texture object and frame.

#include <optional>
#include <unordered_map>
#include <vector>

#include "assets/loader.h"
#include "core/camera.h"
#include "core/vec3.h"
#include "render/particles.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::view {

// Per texture object, its key or the failure to find one; made per frame.
using ParticleKeyCache = std::unordered_map<script::ObjId, std::optional<assets::AssetKey>, script::IdHash>;

// The camera's right and up directions from its pitch and yaw (the roll is
// not used); each (0, 0, 0) when it has no usable length, as when the camera
// looks straight up or down.
struct CameraAxes {
  core::Vec3 right;
  core::Vec3 up;
};
CameraAxes camera_axes(const core::Camera& camera);

// One quad per sprite of the particle layer, in sprite order.
std::vector<render::ParticleQuad> collect_particles(script::Vm& vm, assets::Loader& loader, ParticleKeyCache& keys,
                                                    const core::Camera& camera);

}  // namespace qv7::view
