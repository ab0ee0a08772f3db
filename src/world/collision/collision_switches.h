#pragma once
// The debugging switches the traces and sweep tests read: present with any
// value means on. Each is read once per process through the core's cached
// switch reads; a reset of that cache (tests) is noticed on the next use.

#include <cstdint>

namespace qv7::world {

struct CollisionSwitches {
  bool no_models = false;        // QV7_NO_MODELS: actor and mover BSP models are not used
  bool no_mover_models = false;  // QV7_NO_MOVER_MODELS: mover models ignore their BSP
  bool not_solid_solid = false;  // QV7_NOT_SOLID_SOLID: not-solid surfaces block sweeps
};

const CollisionSwitches& collision_switches();

// The surface flags that let a sweep pass a BSP node, under the switches.
std::uint32_t bsp_passable_mask();

}  // namespace qv7::world
