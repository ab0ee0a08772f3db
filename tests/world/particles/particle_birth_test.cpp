/*
 * Tests how make_particle turns emitter parameters and a generator state into one particle. The
 * tests repeat the random draws in the expected order with their own generator, work out the
 * particle by hand and compare. Many also compare the generator state afterwards, which catches a
 * draw added, dropped or made conditional even when the particle itself looks right. Parameters
 * are copied into an instance, whose state moves on with each birth, so a test that changes them
 * builds a new instance.
 */
#include "world/particles/particle_birth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "support/vec3_near.h"
#include "world/particles/emitter_instance.h"

namespace qv7::world {
namespace {

using core::Vec3;

// The generator as the tests step it, apart from the engine's.
struct Draws {
  std::uint32_t x;
  // A xorshift step: a state other than zero never becomes zero, while zero would stay zero for
  // good.
  float unit() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The upper 24 bits fit a float exactly, so the result stays below 1; converting all 32 bits
    // could round up to 1.
    return static_cast<float>(x >> 8) / 16777216.0f;
  }
  // Takes a draw even when min equals max, so fixed ranges such as {10, 10} still count in the
  // expected states.
  float in(float min, float max) { return min + unit() * (max - min); }
  Vec3 in(const RangeVector& r) {
    // The order x, y, z is part of what is tested: swapped draws would give each axis another's
    // number.
    const float a = in(r.x.min, r.x.max);
    const float b = in(r.y.min, r.y.max);
    const float c = in(r.z.min, r.z.max);
    return {a, b, c};
  }
};

constexpr std::uint32_t kSeed = 0x12345678u;
// Every particle without options draws three for its velocity, four for
// its size and lifetime and three for its colour multiplier.
constexpr int kFixedDraws = 10;

EmitterInstance instance_with(const EmitterParams& p, std::uint32_t seed = kSeed) {
  EmitterInstance instance;
  instance.params = p;
  instance.rng = seed;
  return instance;
}

// Draws from the instance's own state, so repeated calls on one instance give successive
// particles.
Particle born(EmitterInstance& instance, Vec3 origin = {}, const RotationAxes& axes = {},
              std::span<const Vec3> bones = {}, float initial_age = 0.0f) {
  return make_particle(instance, instance.params, origin, axes, bones, initial_age);
}

// The generator state after `count` more draws.
std::uint32_t state_after(std::uint32_t seed, int count) {
  Draws d{seed};
  for (int i = 0; i < count; ++i) d.unit();
  return d.x;
}

void expect_start_near(Vec3 a, Vec3 b) { testing::expect_vec3_near(a, b, 1e-4f); }

TEST(EmitterGenerator, SeedsAndUnitValues) {
  // Both products are zero here, and a zero state would lock the generator, so the seed becomes 1.
  EXPECT_EQ(emitter_seed(0, 0), 1u);
  EXPECT_EQ(emitter_seed(1, 0), 0x9E3779B1u);
  EXPECT_EQ(emitter_seed(0, 1), 40503u);
  // Only the low 32 bits of the second argument count: 0x100000003 acts as 3. The two products are
  // joined by XOR, wrapping at 32 bits.
  EXPECT_EQ(emitter_seed(2, 0x100000003ull), (3u * 40503u) ^ (2u * 0x9E3779B1u));
  std::uint32_t state = 1;
  Draws d{1};
  for (int i = 0; i < 100; ++i) {
    const float u = unit_random(state);
    EXPECT_EQ(u, d.unit());
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
  }
}

TEST(ParticleBirth, StartShapesDrawInOrder) {
  EmitterParams p;
  p.start_location_offset = {1, 2, 3};
  p.start_location_range = {{-5, 5}, {10, 20}, {0, 1}};
  p.sphere_radius_range = {10, 10};
  p.start_location_polar_range = {{0, 16384}, {-8000, 8000}, {4, 6}};
  const Vec3 origin{100, 200, 300};

  // The value 9 names no shape: neither a random start nor an extra draw is expected, just the
  // offset.
  for (std::uint8_t shape : {kStartBox, kStartSphere, kStartPolar, kStartAllShapes, std::uint8_t{9}}) {
    SCOPED_TRACE(static_cast<int>(shape));
    p.start_location_shape = shape;
    Draws d{kSeed};
    Vec3 expected = p.start_location_offset;
    // Box adds 3 draws, sphere 4 and polar 3, so all shapes together take 10 + 3 + 4 + 3 = 20. The
    // start is drawn before everything else, which lets `d` begin at the seed.
    int draws = kFixedDraws;
    if (shape == kStartBox || shape == kStartAllShapes) {
      expected = expected + d.in(p.start_location_range);
      draws += 3;
    }
    if (shape == kStartSphere || shape == kStartAllShapes) {
      // Each draw is stretched from 0..1 to -1..1 to give a direction; dividing by its length
      // leaves the distance to the radius draw alone.
      const float dx = 2 * d.unit() - 1, dy = 2 * d.unit() - 1, dz = 2 * d.unit() - 1;
      const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
      const float r = d.in(10, 10);
      expected = expected + Vec3{dx / length * r, dy / length * r, dz / length * r};
      draws += 4;
    }
    if (shape == kStartPolar || shape == kStartAllShapes) {
      // Angles count 32768 to the half turn, so 16384 is a quarter turn. Elevation is drawn first,
      // then the angle around z, then the radius.
      const float e = d.in(0, 16384) * 3.14159265f / 32768.0f;
      const float a = d.in(-8000, 8000) * 3.14159265f / 32768.0f;
      const float r = d.in(4, 6);
      expected = expected + Vec3{r * std::cos(e) * std::cos(a), r * std::cos(e) * std::sin(a), r * std::sin(e)};
      draws += 3;
    }
    EmitterInstance instance = instance_with(p);
    const Particle q = born(instance, origin);
    expect_start_near(q.location, origin + expected);
    EXPECT_EQ(instance.rng, state_after(kSeed, draws));
  }
}

TEST(ParticleBirth, TheSphereIsRoundAndTheQuarterTurnPolarPointsUp) {
  EmitterParams p;
  p.start_location_shape = kStartSphere;
  p.sphere_radius_range = {10, 10};
  p.start_location_offset = {5, 0, 0};
  p.coordinate_system = kCoordinatesAbsolute;
  EmitterInstance instance = instance_with(p);
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(core::vec_length(born(instance).location - Vec3{5, 0, 0}), 10.0f, 1e-4f);

  p.start_location_shape = kStartPolar;
  // At a quarter turn of elevation the cosine is zero, so the angle around z has no effect and the
  // radius 7 goes wholly into z: {5, 0, 0} + {0, 0, 7}.
  p.start_location_polar_range = {{16384, 16384}, {0, 30000}, {7, 7}};
  instance = instance_with(p);
  expect_start_near(born(instance).location, {5, 0, 7});
}

TEST(ParticleBirth, LineSamplesPlaceTheStart) {
  EmitterParams p;
  p.start_location_range = {{1, 2}, {0, 0}, {0, 3}};
  p.start_location_offset = {0, 0, 10};
  p.start_location_shape = kStartSphere;  // unused on a line
  const LineSample a{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The frame of `b` is that of `a` turned a quarter about z, so a mix of the two shows whether
  // the axes are blended along with the origins.
  const LineSample b{{24, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const std::vector<LineSample> two = {a, b};

  struct LineCase {
    const char* label;
    std::vector<LineSample> samples;
    float fill;
  };
  const LineCase cases[] = {
      {"one sample", {b}, 1.0f}, {"fill 0", two, 0.0f}, {"fill 1.7 acts as 1", two, 1.7f}, {"fill 0.5", two, 0.5f}};
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    Draws d{kSeed};
    const float m1 = static_cast<float>(c.samples.size() - 1);
    // With one sample m1 is 0 and so is t, yet the draw is still made. With two samples and fill
    // 0.5, t lies from 0 to below 0.5, the first half of the line.
    const float t = m1 * std::clamp(c.fill, 0.0f, 1.0f) * d.unit();
    const auto k = static_cast<std::size_t>(std::floor(t));
    // Held to the last sample, so a single sample is blended with itself instead of reading past
    // the end.
    const std::size_t k2 = std::min(k + 1, c.samples.size() - 1);
    const float f = t - std::trunc(t);
    auto lerp = [f](Vec3 u, Vec3 v) { return u + (v - u) * f; };
    const LineSample& s0 = c.samples[k];
    const LineSample& s1 = c.samples[k2];
    // The box draw and the offset are coordinates in the blended frame, not world directions.
    const Vec3 o = d.in(p.start_location_range) + p.start_location_offset;
    const Vec3 expected = lerp(s0.origin, s1.origin) + lerp(s0.axis_x, s1.axis_x) * o.x +
                          lerp(s0.axis_y, s1.axis_y) * o.y + lerp(s0.axis_z, s1.axis_z) * o.z;

    EmitterInstance instance = instance_with(p);
    instance.line_samples = c.samples;
    instance.line_fill = c.fill;
    expect_start_near(born(instance).location, expected);
    // One draw for the place along the line and three for the box; the sphere setting adds none.
    EXPECT_EQ(instance.rng, state_after(kSeed, 4 + kFixedDraws));
  }
}

TEST(ParticleBirth, BoneStartsPickByRelativeIndex) {
  const std::vector<Vec3> bones = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  EmitterParams p;
  p.use_skeletal_location_as = 1;
  p.skeletal_scale = {2, 1, 1};
  p.coordinate_system = kCoordinatesAbsolute;
  // With five bones, 0 picks the first, 0.5 the middle and 1 the last. Values outside 0..1 go to
  // the nearer end, 1e30 included, and NaN picks bone 0.
  const std::pair<FloatRange, std::uint64_t> cases[] = {
      {{1, 1}, 4}, {{0, 0}, 0}, {{0.5f, 0.5f}, 2}, {{-3, -3}, 0}, {{1e30f, 1e30f}, 4}, {{std::nanf(""), 0}, 0}};
  for (const auto& [range, bone] : cases) {
    p.relative_bone_index_range = range;
    EmitterInstance instance = instance_with(p);
    const Particle q = born(instance, {}, {}, bones);
    EXPECT_EQ(q.bone, bone) << range.min;
    // The skeletal scale doubles x, so bone 4 at x = 4 gives an offset of 8.
    EXPECT_EQ(q.bone_offset, (Vec3{2.0f * static_cast<float>(bone), 0, 0}));
    EXPECT_EQ(q.location, q.bone_offset);
  }
  // Without bones, or with bones switched off, nothing is drawn for them.
  p.use_skeletal_location_as = 0;
  EmitterInstance instance = instance_with(p);
  EXPECT_EQ(born(instance, {}, {}, bones).bone, 0u);
  EXPECT_EQ(instance.rng, state_after(kSeed, 3 + kFixedDraws));
}

TEST(ParticleBirth, FramesOfTheCoordinateSystems) {
  EmitterParams p;
  p.start_location_offset = {10, 0, 0};
  p.start_velocity_range = {{5, 5}, {0, 0}, {0, 0}};
  // Local x points along world y, so the offset {10, 0, 0} becomes {0, 10, 0} and, with the origin
  // added, {100, 10, 0}. A relative particle keeps its location unturned and without the origin,
  // but its velocity is turned; an absolute one uses neither axes nor origin.
  const RotationAxes quarter_turn{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const Vec3 origin{100, 0, 0};
  const struct {
    std::uint8_t system;
    Vec3 location, velocity;
  } cases[] = {{0, {100, 10, 0}, {0, 5, 0}}, {kCoordinatesRelative, {10, 0, 0}, {0, 5, 0}},
               {kCoordinatesAbsolute, {10, 0, 0}, {5, 0, 0}}};
  for (const auto& c : cases) {
    p.coordinate_system = c.system;
    EmitterInstance instance = instance_with(p);
    const Particle q = born(instance, origin, quarter_turn);
    EXPECT_EQ(q.location, c.location) << static_cast<int>(c.system);
    EXPECT_EQ(q.velocity, c.velocity) << static_cast<int>(c.system);
  }
}

TEST(ParticleBirth, SizesLifetimeColourAndAge) {
  EmitterParams p;
  p.start_size_range = {{-3, -3}, {0, 0}, {0, 0}};
  p.lifetime_range = {0, 0};
  EmitterInstance instance = instance_with(p);
  Particle q = born(instance, {}, {}, {}, 0.3f);
  // A negative size loses its sign and a zero size is raised to 0.01; likewise a zero lifetime
  // becomes 0.05.
  EXPECT_EQ(q.size, (std::array<float, 2>{3.0f, 0.01f}));
  EXPECT_EQ(q.lifetime, 0.05f);
  EXPECT_EQ(q.age, 0.05f);  // an initial age past the lifetime is cut to it
  EXPECT_EQ(q.color_multiplier, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(q.spin, 0.0f);
  EXPECT_EQ(q.beam_end, Vec3{});

  p.uniform_size = true;
  p.lifetime_range = {2, 2};
  p.color_multiplier_range = {{0, 0}, {0, 0}, {0.5f, 0.5f}};
  instance = instance_with(p);
  q = born(instance, {}, {}, {}, 0.3f);
  EXPECT_EQ(q.size, (std::array<float, 2>{3.0f, 3.0f}));
  EXPECT_EQ(q.age, 0.3f);
  // Unlike sizes, colour multipliers may be zero.
  EXPECT_EQ(q.color_multiplier, (std::array<float, 3>{0, 0, 0.5f}));
  // The second size is drawn although the uniform size does not use it.
  EXPECT_EQ(instance.rng, state_after(kSeed, 3 + kFixedDraws));
}

TEST(ParticleBirth, SpinCellsAndBeamsDrawOnlyWhenAsked) {
  EmitterParams p;
  p.spin_particles = true;
  p.start_spin_range = {0.25f, 0.25f};
  p.spins_per_second_range = {1, 1};
  p.use_random_subdivision = true;
  p.subdivision_start = 2;
  p.subdivision_end = 5;
  p.is_beam = true;
  p.beam_distance_range = {100, 100};
  p.offset_range = {{1, 1}, {2, 2}, {3, 3}};
  EmitterInstance instance = instance_with(p);
  std::set<std::int32_t> cells;
  for (int i = 0; i < 200; ++i) {
    const Particle q = born(instance);
    cells.insert(q.subdivision);
    // Spin settings are in turns and the particle holds radians: 0.25 turns become a quarter of 2
    // pi.
    EXPECT_FLOAT_EQ(q.spin, 0.25f * 2.0f * 3.14159265f);
    EXPECT_FLOAT_EQ(q.spin_rate, 2.0f * 3.14159265f);
    // The beam runs 100 along x from the start at zero, and the offset {1, 2, 3} is added to its
    // end.
    EXPECT_EQ(q.beam_end, (Vec3{101, 2, 3}));
  }
  // Both ends of the range can be picked, and 200 births are plenty for four cells to show up.
  EXPECT_EQ(cells, (std::set<std::int32_t>{2, 3, 4, 5}));

  // Reversed, the range holds the start alone; a huge range overflows nothing.
  p.subdivision_start = 5;
  p.subdivision_end = 2;
  instance = instance_with(p);
  EXPECT_EQ(born(instance).subdivision, 5);
  // Three for the box, one for the cell even though the range is reversed, two for spin and its
  // rate, the fixed ten, then four for the beam's distance and offset.
  EXPECT_EQ(instance.rng, state_after(kSeed, 3 + 1 + 2 + kFixedDraws + 4));
  p.subdivision_start = -2147483647 - 1;
  p.subdivision_end = 2147483647;
  instance = instance_with(p);
  // The range spans 2^32 cells, a count no 32-bit integer holds. No result is compared; the births
  // only have to run.
  for (int i = 0; i < 50; ++i) (void)born(instance);
}

TEST(ParticleBirth, OneSeedGivesTheSameParticles) {
  EmitterParams p;
  p.start_location_shape = kStartAllShapes;
  p.start_location_range = {{-5, 5}, {-5, 5}, {-5, 5}};
  p.sphere_radius_range = {1, 4};
  p.start_velocity_range = {{-1, 1}, {-1, 1}, {0, 9}};
  p.start_size_range = {{1, 2}, {1, 2}, {0, 0}};
  p.lifetime_range = {1, 3};
  p.spin_particles = true;
  p.spins_per_second_range = {-1, 1};
  EmitterInstance a = instance_with(p, emitter_seed(7, 2));
  EmitterInstance b = instance_with(p, emitter_seed(7, 2));
  for (int i = 0; i < 10; ++i) {
    const Particle x = born(a), y = born(b);
    // Compares raw bytes, which is stricter than comparing members: even 0.0 and -0.0 would
    // differ.
    EXPECT_EQ(std::memcmp(&x, &y, sizeof(Particle)), 0);
  }
}

}  // namespace
}  // namespace qv7::world
