// Pawn locomotion animations: the set-up of channels 2 to 7, the events of
// posture and physics changes, the movement blend and turning on the spot.

#include <gtest/gtest.h>

#include <cmath>

#include "anim_fixture.h"
#include "world/anim/movement_anims.h"
#include "world/lib/static_array.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;
namespace seq = qv7::testing::stick_seq;

constexpr float kLocoTick = 1.0f / 60.0f;
constexpr std::uint8_t kWalkingPhysics = 1;
constexpr std::uint8_t kFallingPhysics = 2;
constexpr std::uint8_t kSwimmingPhysics = 3;
constexpr std::uint8_t kFlyingPhysics = 4;

// A pawn wearing the stick figure with MovementAnims Walk (30 frames at
// 30), Slow (10 at 0.5), Wave (10 at 10) and PickupItem (20 at 20), turning
// right with Wave and left with Slow, walking at 300 with a base rate of
// 300, facing +x.
struct LocoWorld : StickWorld {
  LocoWorld() : StickWorld("Pawn") {
    w.set(actor, "bPhysicsAnimUpdate", Value::of_bool(true));
    const StaticArraySlot moves = find_static_array(vm(), actor, "MovementAnims");
    const char* names[] = {"Walk", "Slow", "Wave", "PickupItem"};
    for (std::int64_t i = 0; i < 4; ++i) set_static_array_element(vm(), actor, moves, i, name_value(names[i]));
    w.set(actor, "TurnRightAnim", name_value("Wave"));
    w.set(actor, "TurnLeftAnim", name_value("Slow"));
    w.set(actor, "GroundSpeed", Value::of_float(300));
    w.set(actor, "BaseMovementRate", Value::of_float(300));
    w.set(actor, "Physics", Value::of_byte(kWalkingPhysics));
  }
  void update(float dt = kLocoTick) { update_pawn_movement_anims(vm(), dt); }
  void moving_along(float ax, float ay, float speed = 100) {
    w.set(actor, "Velocity", Value::vector(speed, 0, 0));
    w.set(actor, "Acceleration", Value::vector(ax, ay, 0));
  }
  void yaw(std::int32_t units) { w.set(actor, "Rotation", Value::rotator(0, units, 0)); }
  const ActorAnimState& state() { return w.world().anim.states.at(actor); }
};

TEST(MovementAnims, SetUpOnce) {
  AnimSwitches switches;
  LocoWorld s;
  s.yaw(70000);
  s.update();
  const ActorAnimState& state = s.state();
  ASSERT_EQ(state.channels.size(), 8u);
  for (const std::size_t n : {0, 1}) EXPECT_EQ(state.channels[n].sequence, std::nullopt) << n;
  const std::size_t sequences[] = {seq::kWave, seq::kSlow, seq::kWalk, seq::kSlow, seq::kWave, seq::kPickup};
  for (std::size_t n = 2; n < 8; ++n) {
    const AnimChannel& c = state.channels[n];
    EXPECT_EQ(c.sequence, sequences[n - 2]) << n;
    EXPECT_TRUE(c.looping) << n;
    EXPECT_EQ(c.tween_time, 0.1f) << n;
    EXPECT_EQ(c.blend_alpha, 0.0f) << n;
    EXPECT_TRUE(c.keep_blend) << n;
    EXPECT_EQ(c.notify_disabled, n != 4) << n;
  }
  EXPECT_TRUE(state.movement_ready);
  // The standing tick after the set-up reduces the stored yaw to 16 bits.
  EXPECT_EQ(state.last_yaw, 70000.0f - 65536.0f);

  // Done once: a channel the script changes is not set up again.
  s.channel(4).notify_disabled = true;
  s.update();
  EXPECT_TRUE(s.channel(4).notify_disabled);
}

TEST(MovementAnims, WhichActorsTakePart) {
  AnimSwitches switches;
  const struct {
    const char* what;
    const char* cls;
    const char* flag;
    bool value;
  } cases[] = {{"no bPhysicsAnimUpdate", "Pawn", "bPhysicsAnimUpdate", false},
               {"torn off", "Pawn", "bTearOff", true},
               {"not a pawn", "Actor", "bPhysicsAnimUpdate", true}};
  for (const auto& c : cases) {
    StickWorld s(c.cls);
    s.w.set(s.actor, "bPhysicsAnimUpdate", Value::of_bool(true));
    s.w.set(s.actor, c.flag, Value::of_bool(c.value));
    update_pawn_movement_anims(s.vm(), kLocoTick);
    EXPECT_TRUE(s.w.world().anim.states.at(s.actor).channels.empty()) << c.what;
  }
  // A pawn whose mesh has no animation gets no state at all.
  StickWorld loose("Pawn", "Loose");
  loose.w.set(loose.actor, "bPhysicsAnimUpdate", Value::of_bool(true));
  update_pawn_movement_anims(loose.vm(), kLocoTick);
  EXPECT_FALSE(loose.w.world().anim.states.contains(loose.actor));
}

TEST(MovementAnims, EventsOfPostureAndPhysics) {
  AnimSwitches switches;
  const struct {
    const char* what;
    std::uint8_t before, after;
    float vz;
    const char* posture;  // a flag set after the set-up, or null
    Lines events;
  } cases[] = {
      {"jump from walking", kWalkingPhysics, kFallingPhysics, 100, nullptr, {"A.PlayJump()"}},
      {"fall from walking", kWalkingPhysics, kFallingPhysics, 0, nullptr, {"A.PlayFalling()"}},
      {"fall upward from flying", kFlyingPhysics, kFallingPhysics, 100, nullptr, {"A.PlayFalling()"}},
      {"land into walking", kFallingPhysics, kWalkingPhysics, -300, nullptr,
       {"A.PlayLandingAnimation(Float(-300.0))", "A.ChangeAnimation()"}},
      {"land into swimming", kFallingPhysics, kSwimmingPhysics, -300, nullptr, {"A.ChangeAnimation()"}},
      {"walking to flying", kWalkingPhysics, kFlyingPhysics, 0, nullptr, {"A.ChangeAnimation()"}},
      {"crouching, then falling", kWalkingPhysics, kFallingPhysics, 0, "bIsCrouched",
       {"A.ChangeAnimation()", "A.PlayFalling()"}},
      {"nothing changes", kFallingPhysics, kFallingPhysics, 0, nullptr, {}},
  };
  for (const auto& c : cases) {
    LocoWorld s;
    s.w.set(s.actor, "Physics", Value::of_byte(c.before));
    s.update();
    s.w.clear_events();
    s.w.set(s.actor, "Physics", Value::of_byte(c.after));
    s.w.set(s.actor, "Velocity", Value::vector(0, 0, c.vz));
    if (c.posture) s.w.set(s.actor, c.posture, Value::of_bool(true));
    s.update();
    EXPECT_EQ(s.w.event_lines(), c.events) << c.what;
  }
  // Walking already on the first tick: the stored flag starts false.
  LocoWorld s;
  s.w.set(s.actor, "bIsWalking", Value::of_bool(true));
  s.update();
  EXPECT_EQ(s.w.event_lines(), (Lines{"A.ChangeAnimation()"}));
  s.update();
  EXPECT_EQ(s.w.event_lines().size(), 1u);
}

TEST(MovementAnims, MovingFromFiveUnitsPerSecond) {
  AnimSwitches switches;
  for (const float speed : {5.0f, 4.99f}) {
    LocoWorld s;
    s.update();
    s.moving_along(1, 0, speed);
    s.update();
    const bool moving = speed == 5.0f;
    EXPECT_EQ(s.channel(4).blend_target, moving ? 1.0f : 0.0f) << speed;
    EXPECT_EQ(s.channel(4).rate, moving ? 30.0f : 0.0f) << speed;
    EXPECT_EQ(s.state().was_moving, moving) << speed;
  }
  // No acceleration: standing, however fast.
  LocoWorld s;
  s.update();
  s.moving_along(0, 0, 400);
  s.update();
  EXPECT_EQ(s.channel(4).blend_target, 0.0f);
}

TEST(MovementAnims, DirectionWeightsAndRates) {
  AnimSwitches switches;
  const struct {
    const char* what;
    float ax, ay;
    std::array<float, 4> targets;  // channels 4 to 7
    float rate;
  } cases[] = {
      {"ahead", 1, 0, {1, 0, 0, 0}, 30},
      {"back", -1, 0, {0, 1, 0, 0}, 1},  // Slow's 0.5 frames per second count as 1
      {"pure strafe", 0, -1, {0, 0, 1, 0}, 10},
      {"other side", 0, 1, {0, 0, 0, 1}, 20},
      // Diagonal: side² 0.5 over the bias 0.5 weighs 0.75; the rate is the
      // mean of the forward and side channels' rates.
      {"ahead and aside", 1, -1, {1, 0, 0.75f, 0}, 20},
  };
  for (const auto& c : cases) {
    LocoWorld s;
    s.w.set(s.actor, "ForwardStrafeBias", Value::of_float(0.5f));
    s.update();
    s.moving_along(c.ax, c.ay);
    s.update();
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(s.channel(4 + i).blend_target, c.targets[i], 1e-6f) << c.what << " channel " << 4 + i;
      EXPECT_EQ(s.channel(4 + i).blend_rate, 50.0f) << c.what;  // BlendChangeTime 0 counts as 0.02
      EXPECT_EQ(s.channel(4 + i).rate, c.rate) << c.what;
      EXPECT_TRUE(s.channel(4 + i).playing) << c.what;
    }
  }
}

TEST(MovementAnims, OtherDirectionsFollowTheForwardPhase) {
  AnimSwitches switches;
  LocoWorld s;
  s.update();
  s.channel(4).frame = 15;  // half of Walk
  s.moving_along(1, 0);
  s.update();
  EXPECT_EQ(s.channel(4).frame, 15.0f);
  EXPECT_EQ(s.channel(5).frame, 5.0f);
  EXPECT_EQ(s.channel(6).frame, 5.0f);
  EXPECT_EQ(s.channel(7).frame, 10.0f);
  // A movement channel playing something else is started on its own again.
  s.channel(6).sequence = seq::kIdle;
  s.update();
  EXPECT_EQ(s.channel(6).sequence, seq::kWave);
  EXPECT_EQ(s.channel(6).tween_from, (anim::PoseSource{seq::kIdle, 5, true}));
}

TEST(MovementAnims, TurningOnTheSpot) {
  AnimSwitches switches;
  const struct {
    const char* what;
    std::int32_t start, turn;
    float dt;
    float right_rate, left_rate;  // 0: that channel is not turning
  } cases[] = {
      {"20 right in a 60th", 0, 20, kLocoTick, 10 * (20 / kLocoTick) / 16384, 0},
      {"20 left", 0, -20, kLocoTick, 0, 1 * (20 / kLocoTick) / 16384},
      {"15 right", 0, 15, kLocoTick, 0, 0},
      {"3 in a 480th counts over a 240th", 0, 3, 1.0f / 480, 0, 0},
      {"across zero", 10, -20, kLocoTick, 0, 1 * (20 / kLocoTick) / 16384},
      // Set up at -16384 in full; the first standing tick sees no turn.
      {"set up below zero", -16384, 0, kLocoTick, 0, 0},
  };
  for (const auto& c : cases) {
    LocoWorld s;
    s.yaw(c.start);
    s.update();
    if (c.turn != 0) {
      s.yaw(c.start + c.turn);
      s.update(c.dt);
    }
    EXPECT_FLOAT_EQ(s.channel(2).rate, c.right_rate) << c.what;
    EXPECT_FLOAT_EQ(s.channel(3).rate, c.left_rate) << c.what;
    EXPECT_EQ(s.channel(2).blend_target, c.right_rate > 0 ? 1.0f : 0.0f) << c.what;
    EXPECT_EQ(s.channel(3).blend_target, c.left_rate > 0 ? 1.0f : 0.0f) << c.what;
  }
  // Not turned while flying.
  LocoWorld s;
  s.update();
  s.w.set(s.actor, "Physics", Value::of_byte(kFlyingPhysics));
  s.yaw(400);
  s.update();
  EXPECT_EQ(s.channel(2).rate, 0.0f);
  EXPECT_EQ(s.state().last_yaw, 400.0f);
}

TEST(MovementAnims, FallingFadesAllSixThenResetsThem) {
  AnimSwitches switches;
  LocoWorld s;
  s.update();
  s.moving_along(1, -1);
  for (int i = 0; i < 10; ++i) {  // past the set-up's tween
    s.update();
    process_anim_notifies(s.vm(), s.actor, kLocoTick);
  }
  ASSERT_EQ(s.channel(4).blend_alpha, 1.0f);
  s.w.set(s.actor, "Physics", Value::of_byte(kFallingPhysics));
  s.update();
  for (std::size_t n = 2; n < 8; ++n) EXPECT_EQ(s.channel(n).blend_target, 0.0f) << n;
  EXPECT_GT(s.channel(4).frame, 0.0f);  // not yet: channel 4 still weighs
  // BlendChangeTime 0 counts as 0.02 s: two ticks to fade out.
  for (int i = 0; i < 2; ++i) {
    process_anim_notifies(s.vm(), s.actor, kLocoTick);
    s.update();
  }
  ASSERT_EQ(s.channel(4).blend_alpha, 0.0f);
  for (std::size_t n = 2; n < 8; ++n) {
    EXPECT_EQ(s.channel(n).frame, 0.0f) << n;
    EXPECT_EQ(s.channel(n).rate, 0.0f) << n;
  }
  // The same while the movement blend has not started yet.
  LocoWorld t;
  t.update();
  t.moving_along(1, 0);
  t.w.set(t.actor, "MovementBlendStartTime", Value::of_float(1));
  t.update();
  EXPECT_EQ(t.channel(4).blend_target, 0.0f);
}

TEST(MovementAnims, CollectMovementAnims) {
  LocoWorld s;
  const std::vector<script::Name> names = collect_movement_anims(s.vm(), s.actor, 1, 6);
  EXPECT_EQ(names, (std::vector<script::Name>{s.name("Slow"), s.name("Wave"), s.name("PickupItem"), script::kNoneName,
                                              script::kNoneName}));
}

}  // namespace
}  // namespace qv7::world
