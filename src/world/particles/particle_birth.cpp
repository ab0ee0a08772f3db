/*
 * Builds a particle from an instance's settings through a chain of random draws. make_particle
 * takes a local start from line_start when line samples exist, otherwise from shape_start, adds a
 * bone point if asked, and then moves the result into the world unless the coordinate system keeps
 * it as drawn. The helpers share the generator state by reference, so adding, dropping or
 * reordering a draw changes what every later draw yields.
 */
#include "world/particles/particle_birth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/numeric.h"

namespace qv7::world {
namespace {

constexpr float kParticlePi = 3.14159265358979323846f;
constexpr float kParticleTwoPi = 2.0f * kParticlePi;
// Rotator units of the polar start shape to radians: 32768 units a half turn.
constexpr float kPolarUnitToRadians = kParticlePi / 32768.0f;
constexpr float kMinParticleSize = 0.01f;
constexpr float kMinParticleLifetime = 0.05f;

core::Vec3 lerp_vec(core::Vec3 a, core::Vec3 b, float f) {
  return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

core::Vec3 random_vector(std::uint32_t& rng, const RangeVector& r) {
  const float x = random_in(rng, r.x);
  const float y = random_in(rng, r.y);
  const float z = random_in(rng, r.z);
  return {x, y, z};
}

// The fill of a line, read as 0 to 1 (NaN as 0).
float clamped_fill(float fill) {
  if (!(fill > 0.0f)) return 0.0f;
  return fill > 1.0f ? 1.0f : fill;
}

// Needs at least one sample, since m - 1 would wrap on none. With 5 samples, a fill of 0.5 and a
// draw of 0.75, t is 4 * 0.5 * 0.75 = 1.5, so the point lies halfway between samples 1 and 2.
core::Vec3 line_start(std::uint32_t& rng, const EmitterParams& p, const std::vector<LineSample>& samples,
                      float fill) {
  const std::size_t m = samples.size();
  const float last = static_cast<float>(m - 1);
  const float t = last * clamped_fill(fill) * unit_random(rng);
  const std::size_t k = std::min(static_cast<std::size_t>(std::floor(t)), m - 1);
  const std::size_t k2 = std::min(k + 1, m - 1);
  const float f = t - std::trunc(t);
  const LineSample& a = samples[k];
  const LineSample& b = samples[k2];
  const core::Vec3 point = lerp_vec(a.origin, b.origin, f);
  const core::Vec3 ax = lerp_vec(a.axis_x, b.axis_x, f);
  const core::Vec3 ay = lerp_vec(a.axis_y, b.axis_y, f);
  const core::Vec3 az = lerp_vec(a.axis_z, b.axis_z, f);
  const core::Vec3 o = random_vector(rng, p.start_location_range) + p.start_location_offset;
  return point + ax * o.x + ay * o.y + az * o.z;
}

// The shapes add up: kStartAllShapes runs all three blocks on top of the offset, and a value
// matching no shape leaves the bare offset.
core::Vec3 shape_start(std::uint32_t& rng, const EmitterParams& p) {
  core::Vec3 start = p.start_location_offset;
  const std::uint8_t shape = p.start_location_shape;
  if (shape == kStartBox || shape == kStartAllShapes) start = start + random_vector(rng, p.start_location_range);
  if (shape == kStartSphere || shape == kStartAllShapes) {
    const float dx = 2.0f * unit_random(rng) - 1.0f;
    const float dy = 2.0f * unit_random(rng) - 1.0f;
    const float dz = 2.0f * unit_random(rng) - 1.0f;
    const core::Vec3 d = particle_normalize({dx, dy, dz});
    const float r = random_in(rng, p.sphere_radius_range);
    start = start + d * r;
  }
  if (shape == kStartPolar || shape == kStartAllShapes) {
    const float e = random_in(rng, p.start_location_polar_range.x) * kPolarUnitToRadians;
    const float a = random_in(rng, p.start_location_polar_range.y) * kPolarUnitToRadians;
    const float r = random_in(rng, p.start_location_polar_range.z);
    // e lifts from the XY plane and a turns around Z: an e of 16384 units, a quarter turn, puts
    // the point r straight up Z.
    start = start + core::Vec3{r * std::cos(e) * std::cos(a), r * std::cos(e) * std::sin(a), r * std::sin(e)};
  }
  return start;
}

// A random texture cell from start to max(start, end), in 64 bits so that
// no cell range overflows; the cell is saturated to the i32 range.
std::int32_t random_cell(std::uint32_t& rng, const EmitterParams& p) {
  const std::int64_t start = p.subdivision_start;
  const std::int64_t hi = std::max(start, static_cast<std::int64_t>(p.subdivision_end));
  // Start 2 and end 5 give a span of 4; an end below start gives 1.
  const float span = static_cast<float>(hi - start + 1);
  const std::int64_t cell = start + core::float_to_int_saturating(unit_random(rng) * span);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(cell, core::kIntMin, core::kIntMax));
}

}  // namespace

core::Vec3 particle_normalize(core::Vec3 v) {
  const float inverse = 1.0f / core::vec_length(v);
  // A zero length makes the reciprocal infinite, an infinite length makes it 0, and NaN is not
  // finite, so all three end here. append_sprite relies on the zero result to drop beams without
  // length.
  if (!std::isfinite(inverse) || !(inverse > 0.0f)) return {};
  return v * inverse;
}

Particle make_particle(EmitterInstance& instance, const EmitterParams& p, core::Vec3 origin,
                       const RotationAxes& axes, std::span<const core::Vec3> bones, float initial_age) {
  std::uint32_t& rng = instance.rng;
  Particle particle;

  core::Vec3 start = instance.line_samples && !instance.line_samples->empty()
                         ? line_start(rng, p, *instance.line_samples, instance.line_fill)
                         : shape_start(rng, p);

  if (!bones.empty() && p.use_skeletal_location_as != 0) {
    const float f = random_in(rng, p.relative_bone_index_range);
    const std::uint64_t count = bones.size();
    // A fraction of 1 would index past the end: with 4 bones it gives 4, cut to 3.
    const std::uint64_t k = std::min(core::float_to_u64_saturating(static_cast<float>(count) * f), count - 1);
    const core::Vec3 b = scale_each(bones[k], p.skeletal_scale);
    start = start + b;
    particle.bone = k;
    particle.bone_offset = b;
  }

  const bool own_frame = p.coordinate_system == kCoordinatesRelative || p.coordinate_system == kCoordinatesAbsolute;
  // Relative starts stay local because append_sprite applies the actor's location and axes when
  // drawing.
  particle.location = own_frame ? start : origin + rotate_by_axes(axes, start);

  const core::Vec3 v = random_vector(rng, p.start_velocity_range);
  particle.velocity = p.coordinate_system == kCoordinatesAbsolute ? v : rotate_by_axes(axes, v);

  const float s1 = random_in(rng, p.start_size_range.x);
  const float s2 = random_in(rng, p.start_size_range.y);
  (void)unit_random(rng);  // the third size draw is made and not used
  const float s4 = random_in(rng, p.lifetime_range);
  // A negative draw counts by its magnitude, and fmax turns NaN into the minimum.
  particle.size[0] = std::fmax(std::fabs(s1), kMinParticleSize);
  particle.size[1] = p.uniform_size ? particle.size[0] : std::fmax(std::fabs(s2), kMinParticleSize);
  // The minimum keeps append_sprite from dividing the age by zero.
  particle.lifetime = std::fmax(s4, kMinParticleLifetime);

  if (p.spin_particles) {
    // Spin is set in turns: 0.25 becomes pi / 2 radians.
    particle.spin = random_in(rng, p.start_spin_range) * kParticleTwoPi;
    particle.spin_rate = random_in(rng, p.spins_per_second_range) * kParticleTwoPi;
  }

  const core::Vec3 m = random_vector(rng, p.color_multiplier_range);
  // Zero in all three channels counts as no tint, since append_sprite would otherwise multiply the
  // colour to black; (1, 0, 0) is kept.
  if (m.x == 0.0f && m.y == 0.0f && m.z == 0.0f) {
    particle.color_multiplier = {1.0f, 1.0f, 1.0f};
  } else {
    particle.color_multiplier = {m.x, m.y, m.z};
  }

  particle.subdivision = p.use_random_subdivision ? random_cell(rng, p) : p.subdivision_start;
  particle.age = std::fmin(initial_age, particle.lifetime);

  if (p.is_beam) {
    const float d = random_in(rng, p.beam_distance_range);
    const core::Vec3 o = random_vector(rng, p.offset_range);
    // The beam runs along X: distance 100 and offset (5, 2, 0) give (105, 2, 0). It is stored
    // unrotated, and append_sprite places it by the actor's axes unless coordinates are absolute.
    particle.beam_end = {d + o.x, o.y, o.z};
  }
  return particle;
}

core::Vec3 scale_each(core::Vec3 a, core::Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

}  // namespace qv7::world
