// The demo level's moving things, loaded and ticked at 1/60 s: the lift
// rests, glides to its upper key, rests and glides back, saying at which
// key it arrived and sounding there; the pawn standing on it rides along with the lift as its
// base; the prop spins at its rate; the game starts its song. Every expectation is worked out in f32
// the way the tick, the state code and the mover step do it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "demo_level_fixture.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "support/demo_game_audio.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_walk.h"
#include "world/level/tick_world.h"
#include "world/lib/audio_state.h"
#include "world/lib/property_access.h"
#include "world/physics/teleport.h"
#include "world/physics/wall_mount.h"

namespace qv7::world {
namespace {

using script::ObjId;
namespace demo = testing::demo;

// The player pawn's collision height: its centre above what it stands on.
constexpr float kPawnHalfHeight = 44.0f;
constexpr float kLiftMeshTop = 8.0f;  // the lift mesh's top above its origin

// The lift's height and the keys it reaches, tick by tick, as its state
// code (before physics in each tick) and its eased glide make them: the
// code sleeps kLiftRest, starts a move to the other key and waits for it;
// the glide runs PhysAlpha up by dt * rate and lands on the key when it
// reaches 1; the code goes on the tick after the key.
struct LiftSchedule {
  std::vector<float> height;              // after each tick, from tick 1
  std::vector<std::pair<int, int>> keys;  // (tick, key) of each arrival

  explicit LiftSchedule(int ticks) {
    enum class Code { Start, Sleeping, Waiting, Arrived } code = Code::Start;
    float sleep = 0, alpha = 0, from = 0, to = 0, z = 0;
    int next_key = 1;
    bool moving = false;
    for (int tick = 1; tick <= ticks; ++tick) {
      bool run = code == Code::Start || code == Code::Arrived;
      if (code == Code::Sleeping) {
        sleep -= kDemoLevelFrame;
        run = !(sleep > 0.0f);
      }
      if (run) {
        if (code == Code::Sleeping) {  // MoveToKey(next); FinishInterpolation()
          alpha = 0;
          from = z;
          to = next_key == 1 ? demo::kLiftRise : 0.0f;
          moving = true;
          code = Code::Waiting;
        } else {  // Sleep(rest)
          sleep = demo::kLiftRest;
          code = Code::Sleeping;
        }
      }
      if (moving) {
        const float a = std::min(kDemoLevelFrame * demo::kLiftRate + alpha, 1.0f);
        const float s = a * a * (3.0f - 2.0f * a);
        z = from + (to - from) * s;
        alpha = a;
        if (a >= 1.0f) {
          moving = false;
          keys.emplace_back(tick, next_key);
          next_key = 1 - next_key;
          code = Code::Arrived;
        }
      }
      height.push_back(z);
    }
  }
};

class DemoMovers : public DemoLevelTest {
 protected:
  ObjId actor(std::string_view wanted) {
    const std::optional<ObjId> found = find_actor(wanted);
    EXPECT_TRUE(found) << wanted;
    return found.value_or(ObjId{});
  }
  core::Vec3 location(ObjId a) { return script::arg_vector(property_ref(vm(), a, "Location")); }
  // The tick (from 1) of each "lift at key N" line, with N.
  std::vector<std::pair<int, int>> run_lift(int ticks, std::vector<float>* lift_z = nullptr,
                                            std::vector<float>* rider_gap = nullptr) {
    const ObjId lift = actor("DemoLift0");
    const ObjId rider = actor("DemoRider0");
    std::vector<std::pair<int, int>> keys;
    for (int tick = 1; tick <= ticks; ++tick) {
      const std::size_t from = vm().script_log.size();
      tick_world(vm(), kDemoLevelFrame);
      for (std::size_t i = from; i < vm().script_log.size(); ++i) {
        const std::string& line = vm().script_log[i];
        const std::string prefix = "ScriptLog: lift at key ";
        if (line.starts_with(prefix)) keys.emplace_back(tick, std::stoi(line.substr(prefix.size())));
      }
      if (lift_z) lift_z->push_back(location(lift).z);
      if (rider_gap) rider_gap->push_back(location(rider).z - location(lift).z);
    }
    return keys;
  }
};

constexpr int kTwoRounds = 600;  // ten seconds: up, down and up again

TEST_F(DemoMovers, TheLiftReachesItsKeysOnTheTicksItsScheduleGives) {
  const LiftSchedule schedule(kTwoRounds);
  ASSERT_EQ(schedule.keys.size(), 3u);  // up, down, up
  std::vector<float> lift_z;
  EXPECT_EQ(run_lift(kTwoRounds, &lift_z), schedule.keys);
  ASSERT_EQ(lift_z.size(), schedule.height.size());
  for (std::size_t i = 0; i < lift_z.size(); ++i) {
    ASSERT_EQ(lift_z[i], schedule.height[i]) << "tick " << i + 1;
  }
  // The upper key is exact.
  EXPECT_EQ(lift_z[static_cast<std::size_t>(schedule.keys[0].first - 1)], demo::kLiftRise);
}

TEST_F(DemoMovers, TheRiderRidesTheLiftWithTheLiftAsItsBase) {
  const ObjId lift = actor("DemoLift0");
  const ObjId rider = actor("DemoRider0");
  EXPECT_EQ(script::arg_object(property_ref(vm(), rider, "Base")), lift);
  std::vector<float> lift_z, gap;
  run_lift(kTwoRounds, &lift_z, &gap);
  // It stays on the lift's top: going down, its sweep meets the top and
  // stops short of it by at most the mesh traces' skin of 1/32.
  const float standing = kLiftMeshTop + demo::kRiderHeight;
  for (std::size_t i = 0; i < gap.size(); ++i) {
    ASSERT_NEAR(gap[i], standing, 1.0f / 32 + 1e-4f) << "tick " << i + 1;
  }
  EXPECT_GT(*std::max_element(lift_z.begin(), lift_z.end()), demo::kLiftRise - 0.001f);
  EXPECT_EQ(script::arg_object(property_ref(vm(), rider, "Base")), lift);
  const core::Vec3 at = location(rider);
  EXPECT_EQ(at.x, demo::kRiderLocation[0]);
  EXPECT_EQ(at.y, demo::kRiderLocation[1]);
}

TEST_F(DemoMovers, TheSpinnerTurnsItsRateEachTick) {
  const ObjId spinner = actor("DemoSpinner0");
  constexpr int kTicks = 300;
  for (int tick = 0; tick < kTicks; ++tick) tick_world(vm(), kDemoLevelFrame);
  // Each tick adds the rate times dt, truncated.
  const auto per_tick = static_cast<std::int32_t>(static_cast<float>(demo::kSpinnerYawRate) * kDemoLevelFrame);
  const script::Rotator r = script::arg_rotator(property_ref(vm(), spinner, "Rotation"));
  EXPECT_EQ(r.yaw, (per_tick * kTicks) % 65536);
  EXPECT_EQ(r.pitch, 0);
  EXPECT_EQ(r.roll, 0);
  EXPECT_EQ(location(spinner), (core::Vec3{demo::kSpinnerLocation[0], demo::kSpinnerLocation[1],
                                           demo::kSpinnerLocation[2]}));
}

TEST_F(DemoMovers, TheGameStartsItsSongAndTheLiftHumsAsItSetsOffAndAtEachKey) {
  const ObjId lift = actor("DemoLift0");
  const auto lines = [&](std::string_view wanted) {
    return std::count(vm().script_log.begin(), vm().script_log.end(), wanted);
  };
  // The hum is half a second of WAV at 22050 samples a second.
  EXPECT_EQ(lines("ScriptLog: lift sound lasts 0.500000"), 1);
  std::vector<AudioEvent>& events = world().audio.events;
  ASSERT_EQ(events.size(), 1u);
  const AudioEvent song{AudioEvent::Music{.song = "DemoTheme", .handle = 1, .fade_in = 0, .looping = true}};
  EXPECT_EQ(events[0], song);
  events.clear();

  const std::vector<std::pair<int, int>> keys = run_lift(kTwoRounds);
  ASSERT_EQ(keys.size(), 3u);
  // The torch crackles too; the lift's plays alternate: setting off from
  // one key, reaching the other.
  std::vector<const AudioEvent::Play*> plays;
  for (const AudioEvent& event : events) {
    const auto* play = std::get_if<AudioEvent::Play>(&event.command);
    ASSERT_NE(play, nullptr);
    if (play->emitter == lift) plays.push_back(play);
  }
  ASSERT_GE(plays.size(), 2 * keys.size());
  for (std::size_t i = 0; i < plays.size(); ++i) {
    const AudioEvent::Play& play = *plays[i];
    EXPECT_EQ(play.sound.package, "demosounds");  // the package set's key: the name lower-cased
    EXPECT_EQ(play.who, "Demo.TheLevel.DemoLift0 (DemoLift, state Running)");
    EXPECT_EQ(play.volume, demo::kDemoSoundVolume / 2);
    EXPECT_EQ(play.radius, demo::kLiftSoundRadius);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const float arrived = keys[i].second == 1 ? demo::kLiftRise : 0.0f;
    EXPECT_EQ(plays[2 * i]->location.z, demo::kLiftRise - arrived) << "setting off " << i;
    EXPECT_EQ(plays[2 * i + 1]->location.z, arrived) << "key " << i;
  }
  EXPECT_EQ(lines("ScriptLog: lift sound lasts 0.500000"), 1);
}

// The player's pawn, set down south of the walking course's platform and
// pushed north into its wall as input would push it, is offered the climb,
// accepts it, spends a little over a second in its climbing state and, once
// it leaves that state, glides onto the platform's top.
TEST_F(DemoMovers, ThePlayersPawnClimbsOntoThePlatformAndGlidesOntoItsTop) {
  reset_mount_records();
  const ObjId pawn = *script::arg_object(property_ref(vm(), *world().player_controller, "Pawn"));
  const float wall_y = demo::kWalkCourseY - demo::kWalkCourseHalfWidth;
  ASSERT_TRUE(far_move_actor(vm(), pawn, {demo::kWalkPlatformX, wall_y - 40, 45}, false, false));
  set_property(vm(), pawn, "Rotation", script::Value::rotator(0, 16384, 0));
  constexpr float kPush = 2048.0f;
  constexpr std::string_view kGlideLine = "mount: the climb ended at ";
  int glide_tick = -1;
  bool mounting_seen = false;
  for (int tick = 1; tick <= 240 && glide_tick < 0; ++tick) {
    set_property(vm(), pawn, "Acceleration", script::Value::vector(0, kPush, 0));
    const std::size_t from = vm().script_log.size();
    tick_world(vm(), kDemoLevelFrame);
    mounting_seen = mounting_seen || script::state_name(vm().db, pawn) == "Mounting";
    for (std::size_t i = from; i < vm().script_log.size(); ++i) {
      if (vm().script_log[i].starts_with(kGlideLine)) {
        EXPECT_NE(vm().script_log[i].find("; the pawn glides onto the ledge top at "), std::string::npos)
            << vm().script_log[i];
        glide_tick = tick;
      }
    }
  }
  ASSERT_GT(glide_tick, 0) << "the climb never ended";
  EXPECT_TRUE(mounting_seen);
  // The glide ends within 0.35 s of the climb's end (its first step ran in
  // the call that ended the climb) and leaves the pawn standing on the top.
  const float top_z = demo::kWalkPlatformHeight + kPawnHalfHeight;
  int glide_ticks = 1;
  while (world().ledge_glide.active && glide_ticks <= 21) {
    tick_world(vm(), kDemoLevelFrame);
    ++glide_ticks;
  }
  EXPECT_FALSE(world().ledge_glide.active);
  EXPECT_LE(glide_ticks, 21);
  // The ledge top the climb aims at lies a few units above standing height;
  // an idle pawn settles onto the floor below it only on its next full step.
  const core::Vec3 at = location(pawn);
  const bool on_top = at.z >= top_z && at.z < top_z + 3.0f && at.y > wall_y &&
                      at.y < demo::kWalkCourseY + demo::kWalkCourseHalfWidth;
  EXPECT_TRUE(on_top) << script::debug_text(property_ref(vm(), pawn, "Location"));
}

TEST_F(DemoMovers, TwoRunsGiveTheSameLinesAndPoses) {
  const auto run = [](testing::MemoryVm& built) {
    const ObjId lift = *find_level_actor(*built.vm, "DemoLift0");
    const ObjId rider = *find_level_actor(*built.vm, "DemoRider0");
    const ObjId spinner = *find_level_actor(*built.vm, "DemoSpinner0");
    std::vector<std::string> trace;
    for (int tick = 0; tick < kTwoRounds; ++tick) {
      tick_world(*built.vm, kDemoLevelFrame);
      const auto pose = [&](ObjId a) {
        return script::debug_text(property_ref(*built.vm, a, "Location")) + " " +
               script::debug_text(property_ref(*built.vm, a, "Rotation"));
      };
      trace.push_back(pose(lift) + " " + pose(rider) + " " + pose(spinner));
    }
    trace.insert(trace.end(), built.vm->script_log.begin(), built.vm->script_log.end());
    return trace;
  };
  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  testing::MemoryVm second = testing::memory_vm(files);
  ASSERT_TRUE(testing::load_demo_level(second, files).ok());
  EXPECT_EQ(run(built_), run(second));
}

}  // namespace
}  // namespace qv7::world
