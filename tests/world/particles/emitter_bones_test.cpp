// Particles that start at another actor's bones and follow them, over a
// stick figure of the animation kit.

#include <gtest/gtest.h>

#include <vector>

#include "script/vm.h"
#include "support/world_kit/anim_kit.h"
#include "support/world_kit/particle_kit.h"
#include "world/particles/emitter_frames.h"
#include "world/anim/bone_positions.h"
#include "world/anim/play_anim.h"
#include "world/lib/world.h"
#include "world/particles/emitter_tick.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;



// Holds one particle on one bone, changes the pose between two ticks and expects the particle to
// move by the bone's own change of place.
TEST(EmitterBones, ParticlesStartAtABoneAndFollowIt) {
  testing::AnimKit parts = testing::anim_kit_parts();
  testing::add_particle_kit_classes(parts.kit);
  testing::KitWorld w = parts.kit.build();
  const ObjId stick = testing::add_stick_actor(w, "Actor", "Stick");
  ASSERT_TRUE(play_anim(w.vm(), stick, w.vm().db.intern_name("Idle"), 1, 0, 0, false));

  struct FollowCase {
    std::uint8_t coordinates;
    bool turned;  // the emitter's bone steps reach the world through its axes
  };
  for (const FollowCase c : {FollowCase{0, true}, FollowCase{kCoordinatesRelative, false}}) {
    SCOPED_TRACE(static_cast<int>(c.coordinates));
    // The case before leaves the stick in Wave, so Idle is played again to give both cases the
    // same first pose.
    ASSERT_TRUE(play_anim(w.vm(), stick, w.vm().db.intern_name("Idle"), 1, 0, 0, false));
    const ObjId sub = testing::add_sub_emitter(w, "SpriteEmitter", "Sparks");
    w.set(sub, "UseSkeletalLocationAs", Value::of_byte(kSkeletalFollow));
    w.set(sub, "SkeletalMeshActor", Value::of_object(stick));
    w.set(sub, "SkeletalScale", script::vector_value({2, 2, 2}));
    w.set(sub, "RelativeBoneIndexRange", testing::range_value(1, 1));
    w.set(sub, "MaxParticles", Value::of_int(1));
    // 60 a second over a frame of 1/60 second is one birth in the first tick. With a limit of 1
    // and a lifetime of 100, particle 0 is the same one after the second tick.
    w.set(sub, "InitialParticlesPerSecond", Value::of_float(60.0f));
    w.set(sub, "LifetimeRange", testing::range_value(100, 100));
    w.set(sub, "CoordinateSystem", Value::of_byte(c.coordinates));
    const ObjId emitter = testing::add_emitter(w, {sub}, "Follower");
    w.set(emitter, "Location", script::vector_value({100, 0, 0}));
    w.set(emitter, "Rotation", Value::rotator(0, 16384, 0));
    const RotationAxes axes = actor_rotation_axes(w.vm(), emitter);

    const std::vector<Vec3> idle = *actor_bone_positions(w.vm(), stick);
    tick_emitter_frames(w);
    const Particle born = w.world().emitters.at({emitter.index, 0}).particles.at(0);
    // Of two bones (the root left out) the last.
    EXPECT_EQ(born.bone, 1u);
    // The stored offset is the bone's position times SkeletalScale, before any turn by the
    // emitter's axes.
    EXPECT_EQ(born.bone_offset, idle[1] * 2.0f);

    ASSERT_TRUE(play_anim(w.vm(), stick, w.vm().db.intern_name("Wave"), 1, 0, 0, false));
    const std::vector<Vec3> waving = *actor_bone_positions(w.vm(), stick);
    // Were the two poses equal here, the step would be zero and a particle that never follows
    // would pass too.
    ASSERT_NE(waving[1], idle[1]);
    tick_emitter_frames(w);
    const Particle moved = w.world().emitters.at({emitter.index, 0}).particles.at(0);
    const Vec3 step = waving[1] * 2.0f - idle[1] * 2.0f;
    // The step is added to where the particle was born. The quarter yaw turns a step along x into
    // one along y, so a missing or needless turn shows.
    const Vec3 expected = born.location + (c.turned ? rotate_by_axes(axes, step) : step);
    EXPECT_NEAR(moved.location.x, expected.x, 1e-4f);
    EXPECT_NEAR(moved.location.y, expected.y, 1e-4f);
    EXPECT_NEAR(moved.location.z, expected.z, 1e-4f);
    EXPECT_EQ(moved.bone_offset, waving[1] * 2.0f);
  }
}

}  // namespace
}  // namespace qv7::world
