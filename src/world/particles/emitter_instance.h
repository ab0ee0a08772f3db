#pragma once
// One particle system: the state of one sub-emitter of an Emitter actor
// (World::emitters, keyed by the actor and the sub-emitter's slot in the
// actor's Emitters array), its particles, and the random generator every
// particle of the system draws from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/fast_hash.h"
#include "core/vec3.h"
#include "script/ids.h"
#include "world/particles/emitter_params.h"

namespace qv7::world {

// (emitter actor index, sub-emitter slot), hashed actor first.
using EmitterKey = std::pair<std::uint32_t, std::uint64_t>;
using EmitterKeyHash = core::FastHash;

// The axes of an actor's rotation; a point v of the actor's frame lies at
// v.x * x + v.y * y + v.z * z.
struct RotationAxes {
  core::Vec3 x{1.0f, 0.0f, 0.0f};
  core::Vec3 y{0.0f, 1.0f, 0.0f};
  core::Vec3 z{0.0f, 0.0f, 1.0f};
};

inline core::Vec3 rotate_by_axes(const RotationAxes& axes, core::Vec3 v) {
  return axes.x * v.x + axes.y * v.y + axes.z * v.z;
}

// One point of an actor's line expression: a frame along the line.
struct LineSample {
  core::Vec3 origin;
  core::Vec3 axis_x;
  core::Vec3 axis_y;
  core::Vec3 axis_z;
};

// A line expression always has this many samples, at 0/24 ... 24/24.
inline constexpr std::size_t kLineSampleCount = 25;

struct Particle {
  std::array<float, 2> size{};  // full width and height before size scaling
  std::uint64_t bone = 0;       // index into the bone start points; 0 when none
  // Relative coordinates: in the actor's frame, placed when drawn;
  // otherwise a world location.
  core::Vec3 location;
  core::Vec3 velocity;  // units per second
  float age = 0.0f;
  float lifetime = 0.0f;  // at least 0.05
  float spin = 0.0f;      // radians
  float spin_rate = 0.0f;  // radians per second
  std::array<float, 3> color_multiplier{1.0f, 1.0f, 1.0f};
  std::int32_t subdivision = 0;  // the texture cell chosen at birth
  core::Vec3 beam_end;           // zero unless a beam
  core::Vec3 bone_offset;        // the scaled bone position last started at or followed
};

struct EmitterInstance {
  EmitterParams params;
  std::uint64_t params_frame = 0;  // the frame params were last read
  std::vector<Particle> particles;
  // This tick's line expression of the actor; none without one, when it
  // failed, or while the actor is hidden.
  std::optional<std::vector<LineSample>> line_samples;
  float line_fill = 0.0f;       // how far along the line particles may start, 0 to 1
  std::uint64_t pending = 0;    // burst particles asked for and not made yet
  std::uint64_t spawned = 0;    // made by the rate spawner; never above the limit
  float spawn_credit = 0.0f;    // fractional particles owed; at most 1 after a tick
  std::uint32_t rng = 1;        // generator state, never 0
  script::ObjId emitter_object;  // the sub-emitter
  bool stopped = false;          // killed: no spawning or respawning any more
};

// What the level's bounds on particles held back (kMaxLiveParticles and
// kMaxEmitterSystems, emitter_params.h).
struct ParticleCuts {
  std::uint64_t births = 0;   // particles not born, since the level began
  std::uint64_t systems = 0;  // sub-emitter slots the latest tick did not run
};

// The generator's first state for a key: (slot * 40503) XOR (actor *
// 0x9E3779B1) on the low 32 bits, wrapping; 0 becomes 1. Never reseeded
// afterwards.
constexpr std::uint32_t emitter_seed(std::uint32_t actor, std::uint64_t slot) {
  constexpr std::uint32_t kSlotFactor = 40503u;
  constexpr std::uint32_t kActorFactor = 0x9E3779B1u;
  const std::uint32_t seed = (static_cast<std::uint32_t>(slot) * kSlotFactor) ^ (actor * kActorFactor);
  return seed == 0 ? 1u : seed;
}

// One xorshift32 step (13, 17, 5); the new state is stored and returned.
constexpr std::uint32_t xorshift_step(std::uint32_t& state) {
  std::uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return x;
}

// A unit random value in [0, 1): one step, its top 24 bits scaled by 2^-24.
constexpr float unit_random(std::uint32_t& state) {
  constexpr float kTwoPowMinus24 = 1.0f / 16777216.0f;
  return static_cast<float>(xorshift_step(state) >> 8) * kTwoPowMinus24;
}

inline float random_in(std::uint32_t& state, FloatRange range) {
  return range.min + unit_random(state) * (range.max - range.min);
}

// A new instance of the key's sub-emitter: no particles, counters at zero,
// the generator seeded from the key.
EmitterInstance new_emitter_instance(const EmitterKey& key, script::ObjId emitter_object,
                                     EmitterParams params, std::uint64_t frame);

}  // namespace qv7::world
