#pragma once
// One particle system: the state of one sub-emitter of an Emitter actor
// (World::emitters, keyed by the actor and the sub-emitter's slot).

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/fast_hash.h"

namespace qv7::world {

// Filled with the emitter instances; empty until they land.
struct EmitterInstance {};

// (emitter actor index, sub-emitter slot), hashed actor first.
using EmitterKey = std::pair<std::uint32_t, std::uint64_t>;
using EmitterKeyHash = core::FastHash;

}  // namespace qv7::world
