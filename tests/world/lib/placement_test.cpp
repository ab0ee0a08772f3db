/*
 * Checks how an actor's properties turn into its mesh offset and its world matrix. The offset test
 * builds a new world for each case, so no property carries over from one case to the next. The
 * matrix test keeps one actor and overwrites its placement to reach values of the wrong shape.
 */
#include "world/lib/placement.h"

#include <gtest/gtest.h>

#include "support/world_kit/world_kit.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::WorldKit;

// The two pivots are added member by member, then alignment takes the height off z: 3 - 40 = -37
// in the fourth case. Physics 1 takes 5 more, 0 - 40 - 5 = -45. Int 256 is 0x100, so its low byte
// is 0 and the result stays at -40.
TEST(MeshPivotOffset, LowersAlignedActorsByTheirCollisionHeight) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, Value>> properties;
    core::Vec3 pivot;
  } cases[] = {
      {"not aligned: the two pivots added, whatever the height",
       {{"PrePivot", Value::vector(1, 2, 3)},
        {"SavedPrePivot", Value::vector(10, 20, 30)},
        {"CollisionHeight", Value::of_float(40)}},
       {11, 22, 33}},
      {"bAlignBottom without bCollideWorld",
       {{"bAlignBottom", Value::of_bool(true)}, {"CollisionHeight", Value::of_float(40)}},
       {0, 0, 0}},
      {"bAlignBottom with bCollideWorld",
       {{"bAlignBottom", Value::of_bool(true)},
        {"bCollideWorld", Value::of_bool(true)},
        {"CollisionHeight", Value::of_float(40)}},
       {0, 0, -40}},
      {"bAlignBottomAlways, no mesh, Physics 0",
       {{"bAlignBottomAlways", Value::of_bool(true)},
        {"CollisionHeight", Value::of_float(40)},
        {"PrePivot", Value::vector(1, 2, 3)}},
       {1, 2, -37}},
      {"Physics 1 sinks 5 more",
       {{"bAlignBottomAlways", Value::of_bool(true)},
        {"CollisionHeight", Value::of_float(40)},
        {"Physics", Value::of_byte(1)}},
       {0, 0, -45}},
      {"Physics 256 has a zero low byte",
       {{"bAlignBottomAlways", Value::of_bool(true)},
        {"CollisionHeight", Value::of_float(40)},
        {"Physics", Value::of_int(256)}},
       {0, 0, -40}},
      {"a non-struct pivot reads as zero",
       {{"PrePivot", Value::of_int(5)}, {"SavedPrePivot", Value::vector(0, 0, 2)}},
       {0, 0, 2}},
  };
  for (const auto& c : cases) {
    KitWorld w = WorldKit().build();
    const ObjId actor = w.add_actor("Actor", "Actor0");
    for (const auto& [name, value] : c.properties) w.set(actor, name, value);
    EXPECT_EQ(mesh_pivot_offset(w.vm(), actor), c.pivot) << c.what;
  }
}

TEST(ActorTransform, PlacesTheActorsFrame) {
  KitWorld w = WorldKit().build();
  const ObjId actor = w.add_actor("Actor", "Actor0");
  w.set(actor, "Location", Value::vector(100, 200, 300));
  w.set(actor, "Rotation", Value::rotator(16384, 0, 0));  // a quarter turn of pitch
  const core::Mat4 m = actor_transform(w.vm(), actor);
  const float kTolerance = 1e-6f;
  // The cosine of a quarter turn is not exactly 0 in float arithmetic, hence the tolerance on
  // these three members.
  EXPECT_NEAR(m[0][0], 0.0f, kTolerance);
  EXPECT_NEAR(m[0][1], 0.0f, kTolerance);
  EXPECT_NEAR(m[0][2], 1.0f, kTolerance);
  EXPECT_EQ(m[0][3], 0.0f);
  // The translation sits in row 3, so the matrix is meant for row vectors, multiplied from the
  // left.
  EXPECT_EQ(m[3], (std::array<float, 4>{100, 200, 300, 1}));
  const core::Mat3 axes = core::rotator_to_matrix3(16384, 0, 0);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) EXPECT_EQ(m[row][col], axes[row][col]);
  }

  // A Float in place of a vector gives a zero translation. The rotator below has one member, and
  // the members it lacks count as 0, so the rotation is the identity.
  w.set(actor, "Location", Value::of_float(7));
  w.set(actor, "Rotation", Value::of_struct({Value::of_float(0.9f)}));  // truncated to 0
  const core::Mat4 plain = actor_transform(w.vm(), actor);
  EXPECT_EQ(plain[3], (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(plain[0], (std::array<float, 4>{1, 0, 0, 0}));
}

}  // namespace
}  // namespace qv7::world
