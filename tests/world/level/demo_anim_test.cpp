#include <gtest/gtest.h>

#include <cmath>

#include "demo_level_fixture.h"
#include "support/demo_game_anim.h"
#include "support/temp_dir.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/attachments.h"
#include "world/anim/bone_world_matrix.h"
#include "world/collision/sweep_tests.h"
#include "world/save/save_loader.h"
#include "world/save/save_slots.h"
#include "world/save/save_writer.h"
#include "world/anim/anim_state.h"
#include "world/anim/idle_pose.h"
#include "world/anim/play_anim.h"
#include "world/level/tick_world.h"
#include "world/lib/placement.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
namespace figure = testing::demo::figure_seq;

class DemoAnimTest : public DemoLevelTest {
 protected:
  ObjId character() {
    const std::optional<ObjId> found = find_actor("DemoCharacter0");
    if (!found) ADD_FAILURE() << "no character";
    return found.value_or(ObjId{});
  }
};

// What a run of the character shows at one tick.
struct CharacterSample {
  std::optional<std::size_t> sequence;
  float frame = 0.0f;
  bool operator==(const CharacterSample&) const = default;
};

CharacterSample sample_character(script::Vm& vm, ObjId character) {
  const AnimChannel& base = *anim_state_mut(vm, character, 0);
  return {base.sequence, base.frame};
}

// Its cycle over 600 ticks: Idle for 2 s (ticks 1 to 121), Wave (its 0.2 s
// tween and 20 frames at 20 per second: 72 ticks, until FinishAnim lets
// the code go on), Walk for 3 s, Idle again from tick 375, Wave from 496
// and Walk from 568. The walk's frames move for 2.8 s of its 3: 84 frames,
// stepping at 15, 30, 45, 60 and 75; the second walk is not 15 frames in
// by tick 600.
TEST_F(DemoAnimTest, TheCharacterIdlesWavesAndWalksHoldingItsProp) {
  const ObjId walker = character();
  const ObjId prop = find_actor("DemoHeldProp0").value_or(ObjId{});
  ASSERT_EQ(world().anim.bone_attachments.at(prop).base, walker);
  const std::size_t log_start = vm().script_log.size();
  const std::pair<int, std::size_t> expected_starts[] = {{1, figure::kIdle},   {122, figure::kWave},
                                                         {194, figure::kWalk}, {375, figure::kIdle},
                                                         {496, figure::kWave}, {568, figure::kWalk}};
  std::vector<std::pair<int, std::size_t>> starts;
  std::optional<std::size_t> last;
  for (int tick = 1; tick <= 600; ++tick) {
    tick_world(vm(), kDemoLevelFrame);
    const CharacterSample now = sample_character(vm(), walker);
    if (now.sequence != last && now.sequence) starts.emplace_back(tick, *now.sequence);
    last = now.sequence;
    if (tick % 50 != 0) continue;
    // The prop hangs on the forearm, its offset along the bone's axes.
    const std::optional<core::Mat4> hand =
        bone_world_matrix(vm(), walker, testing::demo::kFigureHand, actor_bone_transform(vm(), walker));
    ASSERT_TRUE(hand.has_value());
    const core::Vec3 down = normalize_or_zero({(*hand)[2][0], (*hand)[2][1], (*hand)[2][2]});
    const core::Vec3 expected = core::Vec3{(*hand)[3][0], (*hand)[3][1], (*hand)[3][2]} +
                                down * testing::demo::kHeldPropOffset[2];
    const core::Vec3 at = get_float_vector_property(vm(), prop, "Location");
    EXPECT_NEAR(at.x, expected.x, 1e-3f) << tick;
    EXPECT_NEAR(at.y, expected.y, 1e-3f) << tick;
    EXPECT_NEAR(at.z, expected.z, 1e-3f) << tick;
  }
  EXPECT_EQ(starts, (std::vector<std::pair<int, std::size_t>>(std::begin(expected_starts), std::end(expected_starts))));
  EXPECT_EQ(script::arg_int(property_ref(vm(), walker, "FootstepCount")), 5);
  std::size_t waved = 0;
  for (std::size_t i = log_start; i < vm().script_log.size(); ++i) {
    if (vm().script_log[i] == "ScriptLog: Demo.TheLevel.DemoCharacter0 has waved") ++waved;
  }
  EXPECT_EQ(waved, 2u);
  EXPECT_TRUE(world().anim.finish_waits.empty());
  EXPECT_TRUE(world().error_log.empty());
}

// The walker's course (see demo_walk_test): walking it plays Walk on the
// channel of its heading, the one it faces (4); falling off the platform
// fades all six locomotion channels.
TEST_F(DemoAnimTest, TheWalkersChannelsFollowItsCourse) {
  const ObjId walker = *find_actor("DemoWalker0");
  int walking_ticks = 0, falling_ticks = 0;
  for (int tick = 1; tick <= 120; ++tick) {
    tick_world(vm(), kDemoLevelFrame);
    const std::uint8_t physics = script::arg_byte(property_ref(vm(), walker, "Physics"));
    const core::Vec3 velocity = get_float_vector_property(vm(), walker, "Velocity");
    const std::vector<AnimChannel>& channels = world().anim.states.at(walker).channels;
    ASSERT_EQ(channels.size(), 8u);
    if (physics == 2) {
      ++falling_ticks;
      for (std::size_t n = 2; n < 8; ++n) EXPECT_EQ(channels[n].blend_target, 0.0f) << tick << " channel " << n;
    } else if (std::fabs(velocity.x) > 100.0f) {
      ++walking_ticks;
      EXPECT_EQ(channels[4].sequence, figure::kWalk) << tick;
      EXPECT_GT(channels[4].blend_target, 0.0f) << tick;
      // The side channels weigh no more than the rounding of the heading.
      for (std::size_t n = 5; n < 8; ++n) EXPECT_NEAR(channels[n].blend_target, 0.0f, 1e-6f) << tick << " channel " << n;
    }
  }
  EXPECT_GT(walking_ticks, 30);
  EXPECT_GT(falling_ticks, 0);
}

TEST_F(DemoAnimTest, TwoRunsGiveTheSameChannels) {
  const auto run = [](testing::MemoryVm& built) {
    std::vector<CharacterSample> samples;
    const ObjId walker = *find_level_actor(*built.vm, "DemoCharacter0");
    for (int tick = 0; tick < 300; ++tick) {
      tick_world(*built.vm, kDemoLevelFrame);
      samples.push_back(sample_character(*built.vm, walker));
    }
    return samples;
  };
  const std::vector<CharacterSample> first = run(built_);
  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  testing::MemoryVm second_run = testing::memory_vm(files);
  ASSERT_TRUE(testing::load_demo_level(second_run, files).ok());
  EXPECT_TRUE(first == run(second_run));
}

// Saved while it walks, the character walks on from the saved frame after
// a reload.
TEST_F(DemoAnimTest, SaveAndReloadKeepChannelZero) {
  testing::TempDir dir;
  built_.packages->root = dir.path();
  run_frames(250);
  const ObjId walker = character();
  const CharacterSample saved = sample_character(vm(), walker);
  ASSERT_EQ(saved.sequence, figure::kWalk);
  ASSERT_TRUE(write_save_game(vm(), 1));

  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  testing::MemoryVm reloaded = testing::memory_vm(files);
  reloaded.packages->root = dir.path();
  ASSERT_TRUE(testing::load_demo_level(reloaded, files).ok());
  const std::optional<SaveGame> save = read_save_game(*reloaded.vm, 1);
  ASSERT_TRUE(save.has_value());
  apply_loaded_save(*reloaded.vm, *save);
  const ObjId again = *find_level_actor(*reloaded.vm, "DemoCharacter0");
  EXPECT_EQ(sample_character(*reloaded.vm, again), saved);
  EXPECT_TRUE(anim_state_mut(*reloaded.vm, again, 0)->looping);
}

TEST_F(DemoAnimTest, TheFigureStandsOnTheFloor) {
  const ObjId walker = character();
  ASSERT_TRUE(play_anim(vm(), walker, vm().db.intern_name("Wave"), 1.0f, 0.0f, 0, false));
  run_frames(10);
  const std::optional<ActorPose> pose = actor_bone_matrices(vm(), walker, {});
  ASSERT_TRUE(pose.has_value());
  ASSERT_EQ(pose->bones.size(), testing::demo::kFigureBoneCount);
  const core::Mat4 placed = core::mat4_multiply(actor_bone_transform(vm(), walker), pose->mesh->placement);
  auto world_z = [&](std::size_t bone) {
    return core::mat4_transform_point(core::mat4_multiply(placed, pose->bones[bone]), {}).z;
  };
  for (const anim::BoneMatrix& m : pose->bones) {
    for (const auto& column : m) {
      for (const float v : column) EXPECT_TRUE(std::isfinite(v));
    }
  }
  EXPECT_GT(world_z(testing::demo::kFigureHead), world_z(testing::demo::kFigureLeftShin));
  EXPECT_GT(world_z(testing::demo::kFigureHat), world_z(testing::demo::kFigureHead));
  // The hat is not animated: it stays over the head it hangs from.
  EXPECT_FALSE(anim::map_bone_names(actor_anim_data(vm(), walker)->bone_names,
                                    pose->mesh->instance)[testing::demo::kFigureHat]
                   .has_value());

  // The soles lie 40 below the origin; the pivot puts them on the floor,
  // and, the character walking, a little into it, as every actor with
  // physics is drawn.
  EXPECT_NEAR(pose->mesh->lowest_z, -testing::demo::kFigureSoleDepth, 1e-4f);
  const core::Vec3 pivot = mesh_pivot_offset(vm(), walker);
  const float location_z = get_float_vector_property(vm(), walker, "Location").z;
  EXPECT_NEAR(location_z + pivot.z + pose->mesh->lowest_z, -kPhysicsSink, 1e-3f);
  EXPECT_NEAR(world_z(testing::demo::kFigureLeftShin) - 18.0f, -kPhysicsSink, 1e-3f);
}

}  // namespace
}  // namespace qv7::world
