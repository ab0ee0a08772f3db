#pragma once
// The settings of one particle system, read by name from a sub-emitter
// object's script properties into a plain record. The simulation, the
// particle birth and the sprites only ever see this record: the script
// classes of the sub-emitters are never interpreted directly.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "script/struct_members.h"

namespace qv7::script {
class Vm;
class Value;
}  // namespace qv7::script

namespace qv7::world {

// How a particle's sprite is blended; stored in one byte.
enum class ParticleBlend : std::uint8_t { Alpha = 0, Additive = 1, Modulate = 2 };

// "Alpha", "Additive" or "Modulate".
std::string_view particle_blend_name(ParticleBlend blend);

// A random value of a range is min + u * (max - min) for a unit random u,
// so min may exceed max: ranges are kept as read, never reordered.
struct FloatRange {
  float min = 0.0f;
  float max = 0.0f;
  friend bool operator==(const FloatRange&, const FloatRange&) = default;
};
struct RangeVector {
  FloatRange x, y, z;
  friend bool operator==(const RangeVector&, const RangeVector&) = default;
};

struct SizeScalePoint {
  float time = 0.0f;
  float scale = 1.0f;
  friend bool operator==(const SizeScalePoint&, const SizeScalePoint&) = default;
};
struct ColorScalePoint {
  float time = 0.0f;
  std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
  friend bool operator==(const ColorScalePoint&, const ColorScalePoint&) = default;
};

// A limit of 0 stands for this many particles wherever the limit is used.
inline constexpr std::uint64_t kDefaultParticleLimit = 128;
// No instance holds more particles than this, whatever its MaxParticles and
// however many bursts the script asks for: a hostile limit would otherwise
// allocate without bound.
inline constexpr std::uint64_t kMaxParticlesPerEmitter = 16384;
// Nor does the level hold more than this many live particles in all its
// instances (eight full emitters; a real level's effects use some
// thousands), nor run more than kMaxEmitterSystems instances: an Emitters
// array may hold a million slots, and a level tens of thousands of Emitter
// actors.
inline constexpr std::uint64_t kMaxLiveParticles = std::uint64_t{1} << 17;
inline constexpr std::uint64_t kMaxEmitterSystems = std::uint64_t{1} << 14;

struct EmitterParams {
  std::vector<SizeScalePoint> size_scale;  // empty: always 1
  std::vector<ColorScalePoint> color_scale;  // empty: always white
  std::optional<float> fade_in_end_time;
  std::optional<float> fade_out_start_time;
  std::optional<script::ObjId> texture;
  std::optional<script::ObjId> skeletal_mesh_actor;
  std::uint64_t max_particles = 0;  // as read; see effective_particle_limit
  FloatRange lifetime_range;
  RangeVector start_location_range;
  FloatRange sphere_radius_range;
  RangeVector start_location_polar_range;  // elevation and azimuth in rotator units, radius
  RangeVector start_velocity_range;
  RangeVector start_size_range;  // only X and Y are used
  RangeVector color_multiplier_range;
  FloatRange spins_per_second_range;  // turns per second
  FloatRange start_spin_range;        // turns
  FloatRange relative_bone_index_range;
  FloatRange beam_distance_range;
  RangeVector offset_range;
  float particles_per_second = 0.0f;
  float initial_particles_per_second = 0.0f;
  core::Vec3 start_location_offset;
  core::Vec3 acceleration;
  float size_scale_repeats = 1.0f;   // at least 1
  float color_scale_repeats = 1.0f;  // at least 1
  float opacity = 1.0f;
  std::int32_t texture_u_subdivisions = 1;  // at least 1
  std::int32_t texture_v_subdivisions = 1;  // at least 1
  std::int32_t subdivision_start = 0;
  std::int32_t subdivision_end = 0;
  core::Vec3 skeletal_scale;
  bool is_beam = false;
  bool disabled = false;
  bool automatic_initial_spawning = false;
  bool uniform_size = false;
  bool spin_particles = false;
  bool use_random_subdivision = false;
  bool respawn_dead_particles = false;
  ParticleBlend blend = ParticleBlend::Alpha;
  std::uint8_t start_location_shape = 0;      // 0 box, 1 sphere, 2 polar, 3 all three
  std::uint8_t coordinate_system = 0;         // 1 relative, 2 absolute, else independent
  std::uint8_t use_skeletal_location_as = 0;  // 0 none, else start at a bone; 2 also follow it

  friend bool operator==(const EmitterParams&, const EmitterParams&) = default;
};

// The shape values of start_location_shape and coordinate_system, and the
// bone-following value of use_skeletal_location_as.
inline constexpr std::uint8_t kStartBox = 0;
inline constexpr std::uint8_t kStartSphere = 1;
inline constexpr std::uint8_t kStartPolar = 2;
inline constexpr std::uint8_t kStartAllShapes = 3;
inline constexpr std::uint8_t kCoordinatesRelative = 1;
inline constexpr std::uint8_t kCoordinatesAbsolute = 2;
inline constexpr std::uint8_t kSkeletalFollow = 2;

// The limit the spawner, the spawned count and the finished rule use:
// MaxParticles, or kDefaultParticleLimit for 0, never above
// kMaxParticlesPerEmitter.
std::uint64_t effective_particle_limit(const EmitterParams& params);

// Reads the sub-emitter object's properties. `actor` is the Emitter actor
// that lists it (its class name can change the polar start radius). Never
// fails: a missing property, an object without class or values, or a value
// of an unexpected kind gives the field's default.
EmitterParams read_emitter_params(script::Vm& vm, script::ObjId actor, script::ObjId emitter);

// The four components (red, green, blue, alpha) of a colour struct, each
// its member's integer reading / 255, found by member name through
// `layout`; 1 for a component the value lacks, and (1, 1, 1, 1) for a
// value that is no struct with members.
std::array<float, 4> color_to_floats(const script::Value& value, const script::ColorLayout& layout = {});

}  // namespace qv7::world
