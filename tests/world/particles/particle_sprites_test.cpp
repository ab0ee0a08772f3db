/*
 * Tests how collect_particle_sprites turns live particles into quads with corners, colour, alpha
 * and texture cell. The fixture writes hand-made particles into world.emitters, runs the
 * collection with a fixed view and returns the whole list. Instances stay in the world between
 * calls, so a test that fills several slots sees sprites from all of them. Nothing is ticked: ages
 * and positions are exactly what the test sets.
 */
#include "world/particles/particle_sprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "script/vm.h"
#include "support/vec3_near.h"
#include "support/world_kit/particle_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using testing::KitWorld;

// With right along x and up along z, the view runs along y, so sprite corners differ only in x and
// z.
constexpr Vec3 kRight{1, 0, 0};
constexpr Vec3 kUp{0, 0, 1};

void expect_corner_near(Vec3 a, Vec3 b, float tolerance = 1e-5f) { testing::expect_vec3_near(a, b, tolerance); }

// Sprites of hand-made instances of one Emitter actor at the origin.
class ParticleSpritesTest : public ::testing::Test {
 protected:
  KitWorld w = testing::particle_kit();
  // Must stay below `w`: members are initialised in order of declaration, and this one needs the
  // world.
  ObjId actor = testing::add_emitter(w, {});

  // With a lifetime of 1 the age is also the fraction of life passed, and with size 1 the sprite's
  // width equals the size scale.
  Particle particle_at(float w_age, Vec3 location = {}) {
    Particle q;
    q.size = {1.0f, 1.0f};
    q.lifetime = 1.0f;
    q.age = w_age;
    q.location = location;
    return q;
  }
  std::vector<ParticleSprite> sprites(const EmitterParams& p, std::vector<Particle> particles,
                                      std::uint64_t slot = 0, ObjId owner = ObjId{UINT32_MAX}) {
    // A default argument cannot name the member `actor`, so UINT32_MAX stands for it.
    const ObjId of = owner.index == UINT32_MAX ? actor : owner;
    EmitterInstance& instance = w.world().emitters[{of.index, slot}];
    instance.params = p;
    instance.particles = std::move(particles);
    return collect_particle_sprites(w.vm(), kRight, kUp);
  }
  ParticleSprite one(const EmitterParams& p, const Particle& q) {
    const std::vector<ParticleSprite> list = sprites(p, {q});
    // ASSERT macros need a function returning void, so a wrong count is reported here and an empty
    // sprite keeps the caller from indexing an empty list.
    if (list.size() != 1) ADD_FAILURE() << "sprites: " << list.size();
    return list.empty() ? ParticleSprite{} : list[0];
  }
  // Holds only for sprites without spin, whose top edge runs along x.
  static float width(const ParticleSprite& s) { return s.corners[1].x - s.corners[0].x; }
};

TEST_F(ParticleSpritesTest, SizeCurves) {
  struct CurveCase {
    std::vector<SizeScalePoint> points;
    float repeats, age, size;
  };
  const std::vector<SizeScalePoint> ramp = {{0, 2}, {1, 4}};
  // Times past the last point keep its value: age 3 still gives 4. Repeats multiply the time and
  // keep the fraction: 0.51 x 2 = 1.02, which wraps to 0.02 and gives 2 + 0.02 x 2 = 2.04.
  const CurveCase cases[] = {
      {ramp, 1, 0.0f, 2}, {ramp, 1, 0.5f, 3}, {ramp, 1, 1.0f, 4}, {ramp, 1, 3.0f, 4},
      {ramp, 2, 0.25f, 3}, {ramp, 2, 0.51f, 2.04f}, {{{0.5f, 7}}, 1, 0.0f, 7}, {{{0.5f, 7}}, 1, 0.9f, 7},
      // Points are taken in list order: an earlier later-time point wins.
      {{{0.5f, 1}, {0.2f, 9}, {1, 3}}, 1, 0.3f, 1}, {{}, 1, 0.5f, 1},
  };
  for (const CurveCase& c : cases) {
    EmitterParams p;
    p.size_scale = c.points;
    p.size_scale_repeats = c.repeats;
    EXPECT_NEAR(width(one(p, particle_at(c.age))), c.size, 1e-4f) << c.age << " x" << c.repeats;
  }
}

TEST_F(ParticleSpritesTest, OpacityFadesAndColours) {
  struct AlphaCase {
    float opacity;
    std::optional<float> fade_in, fade_out;
    float age, alpha;
  };
  // Fading in until 0.2 gives 0.1 / 0.2 = 0.5 at age 0.1; fading out from 0.8 gives (1 - 0.9) / (1
  // - 0.8) = 0.5 at 0.9. A fade of zero length, in at 0 or out at 1, leaves alpha alone instead of
  // dividing by zero. Opacity is held to 0..1.
  const AlphaCase cases[] = {{1, 0.2f, {}, 0.1f, 0.5f}, {1, {}, 0.8f, 0.9f, 0.5f}, {1, {}, 1.0f, 0.99f, 1},
                             {1, 0.0f, {}, 0.0f, 1},    {0.5f, 0.2f, 0.8f, 0.5f, 0.5f}, {3, {}, {}, 0.5f, 1},
                             {-2, {}, {}, 0.5f, 0}};
  for (const AlphaCase& c : cases) {
    EmitterParams p;
    p.opacity = c.opacity;
    p.fade_in_end_time = c.fade_in;
    p.fade_out_start_time = c.fade_out;
    EXPECT_NEAR(one(p, particle_at(c.age)).alpha, c.alpha, 1e-5f) << c.opacity << " at " << c.age;
  }

  EmitterParams p;
  p.color_scale = {{0, {2, 0, 1, 0.1f}}, {1, {0, 0, 1, 0.1f}}};
  p.blend = ParticleBlend::Additive;
  p.texture = ObjId{77};
  Particle q = particle_at(0.0f);
  q.color_multiplier = {1, 1, 0.5f};
  const ParticleSprite s = one(p, q);
  // At age 0 the first colour point applies, times the particle's multiplier: {2 x 1, 0 x 1, 1 x
  // 0.5}. The red of 2 is not cut to 1.
  EXPECT_EQ(s.color, (std::array<float, 3>{2, 0, 0.5f}));
  EXPECT_EQ(s.alpha, 1.0f);  // the colour's fourth component is not used
  EXPECT_EQ(s.blend, ParticleBlend::Additive);
  EXPECT_EQ(s.texture, ObjId{77});
}

TEST_F(ParticleSpritesTest, TextureCells) {
  EmitterParams p;
  p.texture_u_subdivisions = 4;
  p.texture_v_subdivisions = 2;
  // The grid has 4 columns and 2 rows, so cell 5 is column 1 of row 1. Negative cells wrap: -1 is
  // column 3 of row 0, and -6 is column 2 of row 1.
  const std::pair<std::int32_t, std::array<float, 4>> fixed[] = {
      {5, {0.25f, 0.5f, 0.5f, 1.0f}}, {-1, {0.75f, 0.0f, 1.0f, 0.5f}}, {-6, {0.5f, 0.5f, 0.75f, 1.0f}}};
  for (const auto& [cell, uv] : fixed) {
    Particle q = particle_at(0.5f);
    q.subdivision = cell;
    EXPECT_EQ(one(p, q).uv, uv) << cell;
  }
  // Over the life: cells 0 to 3 by quarters, and 4 exactly at the end.
  p.subdivision_start = 0;
  p.subdivision_end = 3;
  // The range holds 4 cells, so the cell is the whole part of age x 4: 0.3 gives 1 and 0.8 gives
  // 3. Age 1 gives 4, the first column of the second row.
  const std::pair<float, std::array<float, 4>> animated[] = {{0.1f, {0.0f, 0.0f, 0.25f, 0.5f}},
                                                             {0.3f, {0.25f, 0.0f, 0.5f, 0.5f}},
                                                             {0.8f, {0.75f, 0.0f, 1.0f, 0.5f}},
                                                             {1.0f, {0.0f, 0.5f, 0.25f, 1.0f}}};
  for (const auto& [age, uv] : animated) EXPECT_EQ(one(p, particle_at(age)).uv, uv) << age;
  // The cell range is worked out without overflow.
  p.subdivision_start = -2147483647 - 1;
  p.subdivision_end = 2147483647;
  (void)one(p, particle_at(1.0f));
}

TEST_F(ParticleSpritesTest, QuadsSpinAndBeamsRunAlongTheirLength) {
  EmitterParams p;
  Particle q = particle_at(0.0f, {10, 20, 30});
  q.size = {2.0f, 4.0f};
  ParticleSprite s = one(p, q);
  // Corners go top left, top right, bottom right, bottom left, at half the size 2 by 4 from the
  // centre.
  expect_corner_near(s.corners[0], {9, 20, 32});
  expect_corner_near(s.corners[1], {11, 20, 32});
  expect_corner_near(s.corners[2], {11, 20, 28});
  expect_corner_near(s.corners[3], {9, 20, 28});
  // A quarter turn makes up the width's direction and -right the height's.
  q.spin = 3.14159265f / 2.0f;
  s = one(p, q);
  // The width's half of 1 now runs along z and the height's half of 2 along -x, giving {8, 20,
  // 29}.
  expect_corner_near(s.corners[0], {10 - 2, 20, 30 - 1});
  expect_corner_near(s.corners[1], {10 - 2, 20, 30 + 1});

  p.is_beam = true;
  p.coordinate_system = kCoordinatesAbsolute;
  q = particle_at(0.0f, {0, 0, 0});
  q.size = {2.0f, 2.0f};
  q.beam_end = {10, 0, 0};
  s = one(p, q);
  // A beam's corners go start, end, end, start, with half of the size 2 on each side of the line.
  expect_corner_near(s.corners[0], {0, 0, -1});
  expect_corner_near(s.corners[1], {10, 0, -1});
  expect_corner_near(s.corners[2], {10, 0, 1});
  expect_corner_near(s.corners[3], {0, 0, 1});
  // Along the view direction the beam's side is `right`.
  q.beam_end = {0, 5, 0};
  s = one(p, q);
  expect_corner_near(s.corners[0], {-1, 0, 0});
  expect_corner_near(s.corners[2], {1, 5, 0});
  // A beam ending where it starts draws nothing.
  q.beam_end = {0, 0, 0};
  // Calls sprites() directly, because one() reports an empty list as a failure.
  EXPECT_TRUE(sprites(p, {q}).empty());
}

TEST_F(ParticleSpritesTest, RelativeParticlesMoveWithTheirActor) {
  EmitterParams p;
  p.coordinate_system = kCoordinatesRelative;
  const Particle q = particle_at(0.0f, {10, 0, 0});
  w.set(actor, "Location", script::vector_value({100, 0, 0}));
  w.set(actor, "Rotation", Value::rotator(0, 16384, 0));
  // Corner 0 lies half a unit left of and above the centre, so adding {0.5, 0, -0.5} gives the
  // centre back. The quarter turn takes {10, 0, 0} to {0, 10, 0} before the actor's location is
  // added.
  expect_corner_near(one(p, q).corners[0] + Vec3{0.5f, 0, -0.5f}, {100, 10, 0});
  w.set(actor, "Location", script::vector_value({0, 0, 50}));
  expect_corner_near(one(p, q).corners[0] + Vec3{0.5f, 0, -0.5f}, {0, 10, 50});
  // The actor's frame is applied while collecting and is not written back; otherwise each
  // collection would move the particle again.
  EXPECT_EQ(w.world().emitters.at({actor.index, 0}).particles[0].location, (Vec3{10, 0, 0}));
}

TEST_F(ParticleSpritesTest, InstancesGoByActorThenSlotAndHiddenActorsDrawNothing) {
  const ObjId later = testing::add_emitter(w, {}, "Later");
  EmitterParams p;
  const std::pair<ObjId, std::uint64_t> keys[] = {{later, 1}, {actor, 2}, {later, 0}, {actor, 0}};
  std::uint32_t texture = 0;
  for (const auto& [owner, slot] : keys) {
    // The texture number marks the order of insertion: {later, 1} is 0, {actor, 2} is 1, {later,
    // 0} is 2 and {actor, 0} is 3.
    p.texture = ObjId{texture++};
    (void)sprites(p, {particle_at(0.1f)}, slot, owner);
  }
  std::vector<std::uint32_t> order;
  for (const ParticleSprite& s : collect_particle_sprites(w.vm(), kRight, kUp)) order.push_back(s.texture->index);
  // Sorted by actor, then slot, the keys carry the marks 3, 1, 2, 0, whatever the order of
  // insertion.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 1, 2, 0}));
  EXPECT_EQ(collect_emitter_entries(w.vm()),
            (std::vector<EmitterKey>{{actor.index, 0}, {actor.index, 2}, {later.index, 0}, {later.index, 1}}));

  w.set(actor, "bHidden", Value::of_bool(true));
  order.clear();
  for (const ParticleSprite& s : collect_particle_sprites(w.vm(), kRight, kUp)) order.push_back(s.texture->index);
  // Hiding `actor` drops its marks 3 and 1, and the other actor's sprites keep their order.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 0}));
}

}  // namespace
}  // namespace qv7::world
