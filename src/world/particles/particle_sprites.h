#pragma once
// The live particles as flat quads facing the camera (or beam quads), with
// their texture, texture rectangle, colour, opacity and blend: where the
// size, colour and opacity curves over a particle's life, the texture-cell
// animation and the relative coordinate system take effect. Reads the
// World and changes nothing.

#include <array>
#include <optional>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "world/particles/emitter_instance.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct ParticleSprite {
  std::optional<script::ObjId> texture;
  // World positions; corners 0, 1, 2 and 0, 2, 3 make the two triangles.
  // Corner 0 is the top left before spin (a beam's start side, shifted
  // back along its width).
  std::array<core::Vec3, 4> corners{};
  std::array<float, 4> uv{};  // left u, top v, right u, bottom v, 0 to 1
  std::array<float, 3> color{};  // red, green, blue factors, not clamped
  float alpha = 0.0f;            // 0 to 1
  ParticleBlend blend = ParticleBlend::Alpha;
};

// One sprite per drawn particle of every visible Emitter actor, by
// ascending (actor, slot) and in particle order within an instance, so the
// same world always gives the same list. `right` and `up` are the camera's
// unit vectors. A beam of zero length gives no sprite. Needs an attached
// World.
std::vector<ParticleSprite> collect_particle_sprites(script::Vm& vm, core::Vec3 right, core::Vec3 up);

// The keys of the World's instances, ascending. Needs an attached World.
std::vector<EmitterKey> collect_emitter_entries(script::Vm& vm);

}  // namespace qv7::world
