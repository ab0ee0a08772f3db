// The animation steps at the end of every tick, over the anim kit's stick
// figures (three bones, five sequences):
//
//   BM_UpdatePawnMovementAnims  one tick's locomotion of 200 pawns: half
//                               walking a diagonal, half standing and
//                               turning 20 units a tick
//   BM_UpdateAttachments        one tick's placing of 200 actors hung on
//                               the bones of 50 figures (four each)
//
// Figures only: no target.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/world_kit/anim_kit.h"
#include "world/anim/anim_tick.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/natives/anim_natives.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr int kBenchPawns = 200;
constexpr int kBenchParents = 50;
// The bones table in AttachedLevel is indexed up to this count, so the two must change together.
constexpr int kAttachmentsPerParent = 4;
constexpr float kBenchTick = 1.0f / 60.0f;
constexpr std::int32_t kTurnPerTick = 20;

// Even-numbered pawns walk and odd-numbered ones are kept in turners, 100 of each. The yaw lives
// here rather than in the benchmark, so that a repeated call goes on turning from the last angle
// instead of jumping back to zero.
struct LocomotionLevel {
  testing::KitWorld w = testing::anim_kit();
  std::vector<ObjId> turners;
  std::int32_t yaw = 0;

  LocomotionLevel() {
    for (int i = 0; i < kBenchPawns; ++i) {
      const ObjId pawn = testing::add_stick_actor(w, "Pawn", "P");
      w.set(pawn, "bPhysicsAnimUpdate", Value::of_bool(true));
      const StaticArraySlot moves = find_static_array(w.vm(), pawn, "MovementAnims");
      const char* names[] = {"Walk", "Slow", "Wave", "PickupItem"};
      for (std::int64_t m = 0; m < 4; ++m) {
        set_static_array_element(w.vm(), pawn, moves, m, Value::of_name(w.vm().db.intern_name(names[m])));
      }
      w.set(pawn, "TurnRightAnim", Value::of_name(w.vm().db.intern_name("Wave")));
      w.set(pawn, "TurnLeftAnim", Value::of_name(w.vm().db.intern_name("Slow")));
      w.set(pawn, "GroundSpeed", Value::of_float(300));
      w.set(pawn, "Physics", Value::of_byte(1));
      if (i % 2 == 0) {
        // The speed is about 224, under the GroundSpeed of 300, and the acceleration is five times
        // the velocity, so both point the same way.
        w.set(pawn, "Velocity", Value::vector(200, 100, 0));
        w.set(pawn, "Acceleration", Value::vector(1000, 500, 0));
      } else {
        turners.push_back(pawn);
      }
    }
    // Runs after all the pawns exist, so that first-tick work is done before timing starts.
    update_pawn_movement_anims(w.vm(), kBenchTick);  // the set-up
  }
};

void BM_UpdatePawnMovementAnims(benchmark::State& state) {
  static LocomotionLevel level;
  for (auto _ : state) {
    level.yaw += kTurnPerTick;
    // Turning the 100 pawns is inside the timed loop, so its property writes are part of the
    // figure. Without them the standing pawns would have no turn to react to after the first tick.
    for (const ObjId pawn : level.turners) level.w.set(pawn, "Rotation", Value::rotator(0, level.yaw, 0));
    update_pawn_movement_anims(level.w.vm(), kBenchTick);
  }
  state.SetItemsProcessed(state.iterations() * kBenchPawns);
}
BENCHMARK(BM_UpdatePawnMovementAnims)->Unit(benchmark::kMicrosecond);

struct AttachedLevel {
  testing::KitWorld w = testing::anim_kit();

  AttachedLevel() {
    register_anim_natives(w.vm());
    // "Spine" appears twice, so two props of each figure share a bone. Their relative yaws, 4096
    // and 12288, still set them apart.
    const char* bones[] = {"Root", "Spine", "Head", "Spine"};
    for (int p = 0; p < kBenchParents; ++p) {
      const ObjId parent = testing::add_stick_actor(w, "Actor", "Parent");
      // Parents stand 50 apart, from x = 0 to 2450, and their yaws rise in steps of 1000, so no
      // two props can share one parent transform across figures.
      w.set(parent, "Location", Value::vector(static_cast<float>(p) * 50.0f, 0, 0));
      w.set(parent, "Rotation", Value::rotator(0, p * 1000, 0));
      for (int a = 0; a < kAttachmentsPerParent; ++a) {
        const ObjId prop = w.add_actor("Actor", "Prop");
        w.set(prop, "RelativeLocation", Value::vector(1, 2, 3));
        w.set(prop, "RelativeRotation", Value::rotator(0, 4096 * a, 0));
        // The native is called directly, with its arguments in order: the prop to hang, then the
        // name of the bone on the parent.
        std::vector<Value> args{Value::of_object(prop), Value::of_name(w.vm().db.intern_name(bones[a]))};
        (void)native_attach_to_bone(w.vm(), parent, args);
      }
    }
  }
};

void BM_UpdateAttachments(benchmark::State& state) {
  static AttachedLevel level;
  // The benchmark moves no parent between iterations, so each one repeats the same 200 placements.
  for (auto _ : state) update_attachments(level.w.vm());
  state.SetItemsProcessed(state.iterations() * kBenchParents * kAttachmentsPerParent);
}
BENCHMARK(BM_UpdateAttachments)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::world
