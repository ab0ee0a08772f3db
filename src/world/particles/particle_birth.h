#pragma once
// The birth of one particle: where it starts (on the actor's line
// expression, or in a box, sphere or polar shell around an offset, perhaps
// at a bone of another actor), how it moves, its size, lifetime, spin,
// colour multiplier, texture cell and beam end. Every random value comes
// from the instance's own generator, drawn in a fixed order, so one seed
// always gives the same particles.

#include <span>

#include "core/vec3.h"
#include "world/particles/emitter_instance.h"

namespace qv7::world {

// A new particle of the instance. `origin` and `axes` are the Emitter
// actor's location and rotation axes this tick, `bones` the bone start
// points of this tick (possibly none); its age starts at `initial_age`,
// cut to its lifetime. Advances the instance's generator and reads its line
// samples; changes nothing else.
Particle make_particle(EmitterInstance& instance, const EmitterParams& params, core::Vec3 origin,
                       const RotationAxes& axes, std::span<const core::Vec3> bones, float initial_age);

// v scaled by the reciprocal of its length when that reciprocal is a
// finite number above 0; the zero vector otherwise.
core::Vec3 particle_normalize(core::Vec3 v);

// a and b multiplied component by component.
core::Vec3 scale_each(core::Vec3 a, core::Vec3 b);

}  // namespace qv7::world
