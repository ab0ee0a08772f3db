/*
 * Turns the sprites that the world library lays out into quads for the renderer. The camera's
 * angles become a right and an up axis, the sprites are collected along those axes, and each one
 * is copied into a quad whose texture is named by an asset key. The key cache belongs to the
 * caller of collect_particles; collect_frame_particles makes a fresh one on each call.
 */
#include "view/particle_quads.h"

#include <cmath>
#include <utility>

#include "core/vec3.h"
#include "render/camera.h"
#include "view/play_frame.h"
#include "view/static_inputs.h"
#include "world/particles/emitter_tick.h"
#include "world/particles/particle_sprites.h"

namespace qv7::view {
namespace {

// Rotator units to radians in two steps, whole turns first, as the scene's
// camera does.
float radians_of(int32_t angle) { return static_cast<float>(angle) * render::kTwoPi * render::kRotatorUnit; }

// The unit vector along `v`, or (0, 0, 0) when its length gives no finite
// positive factor.
core::Vec3 unit_or_zero(const core::Vec3& v, float squared_length) {
  const float k = 1.0f / std::sqrt(squared_length);
  // A zero length gives infinity and a NaN fails the finite test, so both end as the zero vector.
  if (!(std::isfinite(k) && k > 0.0f)) return {};
  return {v.x * k, v.y * k, v.z * k};
}

}  // namespace

CameraAxes camera_axes(const core::Camera& camera) {
  const float pitch = radians_of(camera.pitch);
  const float yaw = radians_of(camera.yaw);
  const core::Vec3 f{std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
  // Forward turned a quarter turn in the ground plane: at pitch 0 and yaw 0, f is (1, 0, 0), right
  // (0, 1, 0) and up (0, 0, 1). A zero right makes the cross product below zero, and so up as
  // well.
  const core::Vec3 right = unit_or_zero({-f.y, f.x, 0.0f}, f.x * f.x + f.y * f.y);
  const core::Vec3 w = core::vec_cross(f, right);
  return {right, unit_or_zero(w, core::vec_dot(w, w))};
}

std::vector<render::ParticleQuad> collect_particles(script::Vm& vm, assets::Loader& loader, ParticleKeyCache& keys,
                                                    const core::Camera& camera) {
  const CameraAxes axes = camera_axes(camera);
  std::vector<render::ParticleQuad> quads;
  for (const world::ParticleSprite& sprite : world::collect_particle_sprites(vm, axes.right, axes.up)) {
    render::ParticleQuad quad{.corners = sprite.corners,
                              .uv = sprite.uv,
                              .colour = {sprite.color[0], sprite.color[1], sprite.color[2], sprite.alpha},
                              .style = static_cast<uint8_t>(sprite.blend)};
    if (sprite.texture) {
      auto known = keys.find(*sprite.texture);
      if (known == keys.end()) {
        // A failed lookup is stored too, as an empty key, so it is not tried again for the next
        // sprite.
        known = keys.emplace(*sprite.texture, resolve_object_asset(vm, loader, *sprite.texture)).first;
      }
      quad.texture = known->second;
    }
    quads.push_back(std::move(quad));
  }
  return quads;
}

ParticleFrame collect_frame_particles(script::Vm& vm, assets::Loader& loader, const core::Camera& camera) {
  ParticleKeyCache keys;
  ParticleFrame frame;
  frame.quads = collect_particles(vm, loader, keys, camera);
  frame.alive = world::count_live_particles(vm);
  return frame;
}

}  // namespace qv7::view
