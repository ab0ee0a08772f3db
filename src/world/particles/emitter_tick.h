#pragma once
// The particle systems' per-tick step, the upkeep of their actors, and the
// rotation axes that the tick and the sprites share.

#include <cstdint>
#include <vector>

#include "script/ids.h"
#include "world/particles/emitter_instance.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Advances every Emitter actor's particle systems by `seconds`: keeps one
// instance per sub-emitter slot (re-reading its settings every 8 ticks),
// evaluates the actor's line expression, moves, ages, respawns and removes
// particles, spawns new ones, and drops the instances that no longer belong
// to an Emitter actor. Does nothing at all without a class "Emitter". Needs
// an attached World. The level's bounds (kMaxLiveParticles, kMaxEmitterSystems)
// hold births and slots back, counted in World::particle_cuts.
void tick_emitters(script::Vm& vm, float seconds);

// The axes of the actor's Rotation (pitch, yaw, roll read as integers;
// anything but a struct gives the identity).
RotationAxes actor_rotation_axes(script::Vm& vm, script::ObjId actor);

// The Emitter actors to destroy now, ascending and without repeats: those
// whose instances are all finished and empty and whose AutoDestroy is true.
// Only reads. Needs an attached World.
std::vector<script::ObjId> refresh_emitter_actors(script::Vm& vm);

// The particles alive in every instance of the World. Needs an attached World.
std::uint64_t count_live_particles(script::Vm& vm);

}  // namespace qv7::world
