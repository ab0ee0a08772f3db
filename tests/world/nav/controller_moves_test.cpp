// Latent controller moves and waits, driven by assembled state code through
// the world tick. The actor loop runs an actor's state code before its
// controller step, so the code after a latent call runs on the tick after
// the one that ends its wait.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/world_kit/move_kit.h"
#include "world/level/tick_world.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/nav/controller_moves.h"
#include "world/natives/controller_natives.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using testing::BytecodeAssembler;
using T = testing::PropertyType;

// The tests step the world by this fixed time, so durations in seconds turn into exact tick
// numbers.
constexpr float kTick = 1.0f / 60;
// Ticks are counted from one, so zero can't be mistaken for a real tick.
constexpr int kNever = 0;

// The latent call the state code makes, given the Bot's Goal property.
using LatentCall = std::function<void(BytecodeAssembler&, testing::ObjRef goal)>;

// The returned expression runs later, when the call's parameters are emitted, so it captures the
// ref by value; a reference to the parameter would dangle by then.
BytecodeAssembler::Expr goal_arg(testing::ObjRef goal) {
  return [goal](BytecodeAssembler& b) { b.instance(goal); };
}
BytecodeAssembler::Expr vector_arg(Vec3 v) {
  return [v](BytecodeAssembler& b) { b.vector_const(v.x, v.y, v.z); };
}

// The goal ref is ignored here; it is in the signature so that calls with and without a target fit
// the same LatentCall.
LatentCall move_to(Vec3 destination) {
  return [destination](BytecodeAssembler& a, testing::ObjRef) { a.virtual_call("MoveTo").params({vector_arg(destination)}); };
}
LatentCall move_toward_goal() {
  return [](BytecodeAssembler& a, testing::ObjRef goal) { a.virtual_call("MoveToward").params({goal_arg(goal)}); };
}
// For natives without parameters: the parameter list is closed at once.
LatentCall plain_call(std::string name) {
  return [name](BytecodeAssembler& a, testing::ObjRef) { a.virtual_call(name).end_parms(); };
}

// A Bot controller whose state "Run" makes one latent call, then calls the
// recorded Reached() and stops; its pawn "BotPawn" (ground speed 200,
// desired speed 1, accel rate 500, Physics none so only the test moves it)
// at the origin; and a Thing "Goal" that the Bot's Goal property names.
struct MoveScene {
  testing::KitWorld w;
  testing::AiActors bot;
  ObjId goal{};

  // The world is built with the call already compiled into state Run, but nothing runs until
  // start(). Tests can therefore still change pawn, goal or controller after construction.
  explicit MoveScene(const LatentCall& call) : w(build(call)) {
    bot = testing::add_controlled_pawn(w, "Bot", "Bot", {0, 0, 0});
    // With these values a move plans on 200 * 0.6 = 120 units a second, the figure behind the
    // expected timers below.
    w.set(bot.pawn, "GroundSpeed", Value::of_float(200));
    w.set(bot.pawn, "DesiredSpeed", Value::of_float(1));
    w.set(bot.pawn, "AccelRate", Value::of_float(500));
    goal = w.add_actor("Thing", "Goal");
    w.set(goal, "Location", testing::vector_value({100, 0, 0}));
    w.set(bot.controller, "Goal", Value::of_object(goal));
  }

  // Static because it runs in the initialiser of w, before the rest of the scene exists.
  static testing::KitWorld build(const LatentCall& call) {
    testing::ActorKit parts = testing::move_kit_parts();
    testing::WorldKit& kit = parts.kit;
    const testing::ObjRef cls = kit.add_class({.name = "Bot", .super = parts.controller});
    // Declared as a property so that the state code can name the goal, which is an actor the
    // constructor adds only after the classes are built.
    const testing::ObjRef goal = kit.add_property(cls, testing::kit_field("Goal", T::Object, kit.actor));
    kit.add_event(cls, "Reached");
    const testing::ObjRef run = kit.add_state(cls, {.name = "Run"});
    BytecodeAssembler a = kit.assembler();
    const auto begin = a.label();
    a.bind(begin).line_number(1);
    call(a, goal);
    // Stands directly after the latent call, so its entry in the event log marks the tick on which
    // the state code got past the wait.
    a.virtual_call("Reached").end_parms();
    a.stop();
    // Begin is the one label of the state and points at its first instruction; start() names no
    // label and relies on it.
    a.label_table({{kit.engine.name("Begin"), begin}}, kit.engine.none());
    kit.engine.set_script(run, a.finish());
    return testing::build_move_world(parts);
  }

  void start() {
    EXPECT_TRUE(script::goto_state(w.vm(), bot.controller, w.vm().db.intern_name("Run"), script::kNoneName).ok());
  }

  // Searches the whole log instead of its last line, because a move can log other events, such as
  // SetWalking.
  bool reached() {
    for (const std::string& line : w.event_lines()) {
      if (line == "Bot.Reached()") return true;
    }
    return false;
  }

  // Enters Run and ticks until Reached() is logged: the tick's number
  // (from 1), or kNever. `before` runs ahead of each tick.
  int reached_tick(int max_ticks, const std::function<void(int)>& before = {}) {
    // Entering the state comes before the first `before`, so that callback may still change the
    // scene ahead of the move's own start on tick 1.
    start();
    for (int tick = 1; tick <= max_ticks; ++tick) {
      // Runs ahead of the tick, so what it reads is the state left by tick - 1, and what it writes
      // is seen by this tick.
      if (before) before(tick);
      tick_world(w.vm(), kTick);
      if (reached()) return tick;
    }
    return kNever;
  }

  std::string shown(ObjId object, std::string_view property) {
    return testing::show_value(w.vm(), w.get(object, property));
  }
  float number(ObjId object, std::string_view property) { return script::arg_float(w.get(object, property)); }
  Vec3 vector(ObjId object, std::string_view property) { return script::arg_vector(w.get(object, property)); }
  // Waits are kept under the controller that runs the state code, not under its pawn.
  bool waiting() { return w.vm().latent_waits.contains(bot.controller); }
};

// The tick on which a move of `timer` seconds runs out, counting the start
// tick as 1 (its controller step already counts it down), and what is left.
std::pair<int, float> timeout(float timer) {
  // Subtracts tick by tick instead of dividing, so that float rounding matches a timer counted
  // down the same way and the rest can be compared exactly. For 0.04 seconds it takes three ticks
  // and leaves about -0.01.
  int ticks = 0;
  while (timer > 0.0f) {
    timer -= kTick;
    ++ticks;
  }
  return {ticks, timer};
}

TEST(LatentMove, AMoveOf100UnitsRunsOutAfterAbout2Point17Seconds) {
  MoveScene s(move_to({100, 0, 0}));
  // Starts out true so that the false at the end must have been written by the timeout.
  s.w.set(s.bot.controller, "bMoveToSuccess", Value::of_bool(true));
  // Distance times the factor 2, over ground speed times 0.6, plus half a second: 200 / 120 + 0.5.
  const float timer = 100.0f * 2.0f / (200.0f * 0.6f) + 0.5f;
  EXPECT_NEAR(timer, 2.1667f, 1e-4f);
  // 2.1667 seconds is almost exactly 130 ticks, so rounding decides whether the timer is used up
  // on that tick or the one after. Hence the tick is computed, not written down.
  const auto [end_tick, left] = timeout(timer);

  int checked = 0;
  const int tick = s.reached_tick(200, [&](int t) {
    // Ahead of tick 2 exactly one controller step has run.
    if (t != 2) return;
    // After the start tick: the timer counted down once, the pawn steered
    // toward +x at its AccelRate, nothing decided yet.
    EXPECT_FLOAT_EQ(s.number(s.bot.controller, "MoveTimer"), timer - kTick);
    EXPECT_EQ(s.vector(s.bot.pawn, "Acceleration"), (Vec3{500, 0, 0}));
    EXPECT_EQ(s.shown(s.bot.controller, "bMoveToSuccess"), "Bool(true)");  // written only at the end
    EXPECT_EQ(s.shown(s.bot.controller, "Focus"), "Object(None)");
    EXPECT_EQ(s.vector(s.bot.controller, "FocalPoint"), (Vec3{100, 0, 0}));
    EXPECT_EQ(s.vector(s.bot.controller, "Destination"), (Vec3{100, 0, 0}));
    EXPECT_TRUE(s.waiting());
    ++checked;
  });
  // Proves that the callback's checks did run; without it a move that ended too early would skip
  // them unnoticed.
  EXPECT_EQ(checked, 1);
  // The controller step of end_tick ends the wait, and the state code logs Reached() one tick
  // later.
  EXPECT_EQ(tick, end_tick + 1);
  EXPECT_EQ(s.number(s.bot.controller, "MoveTimer"), left);
  EXPECT_LE(left, 0.0f);
  EXPECT_EQ(s.shown(s.bot.controller, "bMoveToSuccess"), "Bool(false)");
  EXPECT_EQ(s.vector(s.bot.pawn, "Acceleration"), (Vec3{0, 0, 0}));
  // Ending a move also drops its entry in the world, so nothing goes on steering the pawn.
  EXPECT_TRUE(s.w.world().move_states.empty());
}

TEST(LatentMove, TimerScalesWithSpeedsAndWalking) {
  // The timer is distance * factor / speed + 0.5. The factor is 2 unless walking is asked for with
  // a low WalkingPct: 0.25 gives 1 / 0.25 = 4, while 0.6 would give about 1.67 and stays at 2. For
  // the first row that makes 500 * 2 / 30 + 0.5, about 33.8 seconds.
  const struct {
    const char* label;
    float ground_speed;
    float desired_speed;
    float walking_pct;
    bool walk;
    float factor;  // the time factor b
    float speed;   // max(gs, 50) * s
  } cases[] = {
      {"ground speed below 50 counts as 50", 20, 1, 0, false, 2, 50 * 0.6f},
      {"desired speed 0 counts as 1", 200, 0, 0, false, 2, 200 * 0.6f},
      {"negative desired speed counts as 1", 200, -3, 0, false, 2, 200 * 0.6f},
      {"desired speed 0.5", 200, 0.5f, 0, false, 2, 200 * (0.5f * 0.6f)},
      {"walking at 0.25 takes four times", 200, 1, 0.25f, true, 4, 200 * 0.6f},
      {"walking at 0.6 keeps the factor 2", 200, 1, 0.6f, true, 2, 200 * 0.6f},
      {"walking with no WalkingPct", 200, 1, 0, true, 2, 200 * 0.6f},
      {"a false walk flag never slows", 200, 1, 0.25f, false, 2, 200 * 0.6f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The state is not entered here; the native is called directly, so MoveTimer is read before a
    // tick has counted it down.
    MoveScene s(plain_call("StopMovement"));
    s.w.set(s.bot.pawn, "GroundSpeed", Value::of_float(c.ground_speed));
    s.w.set(s.bot.pawn, "DesiredSpeed", Value::of_float(c.desired_speed));
    s.w.set(s.bot.pawn, "WalkingPct", Value::of_float(c.walking_pct));
    // The destination is 500 units off, as 300 and 400 form a 3-4-5 triangle. The view focus and
    // the walk flag follow it.
    std::vector<Value> args{Value::vector(0, 300, 400), Value::none_object(), Value::of_bool(c.walk)};
    ASSERT_TRUE(native_move_to(s.w.vm(), s.bot.controller, args).ok());
    EXPECT_EQ(s.number(s.bot.controller, "MoveTimer"), 500.0f * c.factor / c.speed + 0.5f);
    // A walk flag that is given reaches the pawn as SetWalking whether it is true or false.
    EXPECT_EQ(s.w.event_lines(), (std::vector<std::string>{c.walk ? "BotPawn.SetWalking(Bool(true))"
                                                                   : "BotPawn.SetWalking(Bool(false))"}));
  }
}

// MoveTo faces its destination through FocalPoint, which the same tick's
// rotation step turns into the pawn's DesiredRotation.
TEST(LatentMove, MoveToTurnsThePawnTowardTheDestination) {
  // A full turn is 65536 units, so looking along +y is yaw 16384 and 45 degrees up is pitch 8192.
  // A FocalPoint of exactly zero counts as unset, which leaves the old DesiredRotation; 0.001
  // above it is enough to turn the pawn, though the pitch is too small to make a whole unit.
  const struct {
    const char* label;
    Vec3 pawn_at;
    Vec3 destination;
    std::uint8_t physics;
    script::Rotator desired;
  } cases[] = {
      {"flying looks up", {0, 0, 0}, {0, 100, 100}, 4, {8192, 16384, 0}},
      {"walking keeps pitch 0", {0, 0, 0}, {0, 100, 100}, 1, {0, 16384, 0}},
      {"the origin is no focal point", {0, -100, 0}, {0, 0, 0}, 4, {1, 2, 3}},
      {"but a point beside it is", {0, -100, 0}, {0, 0, 0.001f}, 4, {0, 16384, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MoveScene s(move_to(c.destination));
    s.w.set(s.bot.pawn, "Location", testing::vector_value(c.pawn_at));
    s.w.set(s.bot.pawn, "Physics", Value::of_byte(c.physics));
    // An unlikely rotation, so a case in which nothing is written can be told from one that writes
    // zeros.
    s.w.set(s.bot.pawn, "DesiredRotation", Value::rotator(1, 2, 3));
    s.start();
    // One tick is enough: the state code starts the move, and the controller step after it already
    // turns the pawn.
    tick_world(s.w.vm(), kTick);
    EXPECT_EQ(script::arg_rotator(s.w.get(s.bot.pawn, "DesiredRotation")), c.desired);
  }
}

// Where the pawn stands when the move starts, and whether the first
// controller step finds it arrived.
TEST(LatentMove, ArrivalDistances) {
  // The reach to a point is half the pawn's radius but at least 8; a target adds its own radius,
  // so 20 and 50 give 10 + 50 = 60. A distance equal to the reach counts as arrived. Walking
  // ignores height, while flying measures in 3-D: from (96, 0, -8) it is about 8.9, within 12.5.
  const struct {
    const char* label;
    bool toward_goal;
    Vec3 pawn_at;
    float pawn_radius;
    float goal_radius;
    std::uint8_t physics;
    bool arrived;
  } cases[] = {
      {"within 8 of a point", false, {92, 0, 0}, 0, 0, 1, true},
      {"just beyond 8", false, {91.99f, 0, 0}, 0, 0, 1, false},
      {"half the pawn radius when above 8", false, {85, 0, 0}, 30, 0, 1, true},
      {"radii 50 and 20: within 60", true, {40, 0, 0}, 20, 50, 1, true},
      {"radii 50 and 20: not at 60.5", true, {39.5f, 0, 0}, 20, 50, 1, false},
      {"straight below the point while walking", false, {100, 0, -500}, 25, 0, 1, true},
      {"straight below while flying", false, {100, 0, -500}, 25, 0, 4, false},
      {"flying, within reach in 3-D", false, {96, 0, -8}, 25, 0, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MoveScene s(c.toward_goal ? move_toward_goal() : move_to({100, 0, 0}));
    s.w.set(s.bot.pawn, "Location", testing::vector_value(c.pawn_at));
    // Written even when zero, because the pawn comes from the kit with a radius of its own.
    s.w.set(s.bot.pawn, "CollisionRadius", Value::of_float(c.pawn_radius));
    s.w.set(s.goal, "CollisionRadius", Value::of_float(c.goal_radius));
    s.w.set(s.bot.pawn, "Physics", Value::of_byte(c.physics));
    s.start();
    tick_world(s.w.vm(), kTick);
    // The arrival check belongs to the very tick that starts the move, so the wait is already gone
    // here while Reached() has yet to run.
    EXPECT_EQ(s.waiting(), !c.arrived);
    EXPECT_EQ(s.shown(s.bot.controller, "bMoveToSuccess"), c.arrived ? "Bool(true)" : "Bool(false)");
    // The second tick lets the state code go on past the ended wait.
    tick_world(s.w.vm(), kTick);
    EXPECT_EQ(s.reached(), c.arrived);
  }
}

TEST(LatentMove, APawnThatGetsThereEndsTheMoveWithSuccess) {
  MoveScene s(move_toward_goal());
  // Leaves half the pawn's radius as the whole reach.
  s.w.set(s.goal, "CollisionRadius", Value::of_float(0));
  // The pawn covers 10 units a tick toward the goal, which walks off +y.
  const int tick = s.reached_tick(100, [&](int t) {
    // On tick 10 the pawn is at 90 and the goal at (100, 10), about 14.1 apart and still out of
    // reach; a tick later they are 11 apart.
    s.w.set(s.bot.pawn, "Location", testing::vector_value({10.0f * static_cast<float>(t - 1), 0, 0}));
    s.w.set(s.goal, "Location", testing::vector_value({100, static_cast<float>(t), 0}));
  });
  // Within 12.5 (half the pawn's radius) from tick 11: the pawn at 100, the
  // goal 11 off.
  EXPECT_EQ(tick, 12);
  EXPECT_EQ(s.shown(s.bot.controller, "bMoveToSuccess"), "Bool(true)");
  EXPECT_GT(s.number(s.bot.controller, "MoveTimer"), 0.0f);
  // The goal was moved to y 12 ahead of tick 12, but Destination keeps the 11 of the tick on which
  // the move ended: a finished move no longer follows its target.
  EXPECT_EQ(s.vector(s.bot.controller, "Destination"), (Vec3{100, 11, 0}));
  EXPECT_EQ(s.shown(s.bot.controller, "MoveTarget"), s.shown(s.bot.controller, "Goal"));
  EXPECT_EQ(s.shown(s.bot.controller, "Focus"), s.shown(s.bot.controller, "Goal"));
}

TEST(LatentMove, ADeletedTargetLeavesTheStartingDestination) {
  MoveScene s(move_toward_goal());
  s.start();
  tick_world(s.w.vm(), kTick);
  // A live target is followed: the next step copies its new place into Destination and steers
  // there.
  s.w.set(s.goal, "Location", testing::vector_value({0, 300, 0}));
  tick_world(s.w.vm(), kTick);
  EXPECT_EQ(s.vector(s.bot.controller, "Destination"), (Vec3{0, 300, 0}));
  EXPECT_EQ(s.vector(s.bot.pawn, "Acceleration"), (Vec3{0, 500, 0}));

  ASSERT_TRUE(destroy_actor(s.w.vm(), s.goal));
  tick_world(s.w.vm(), kTick);
  // With the target gone, the move falls back to where the target stood at the start, not to the
  // last place it was seen, and it goes on waiting.
  EXPECT_EQ(s.vector(s.bot.controller, "Destination"), (Vec3{100, 0, 0}));
  EXPECT_EQ(s.vector(s.bot.pawn, "Acceleration"), (Vec3{500, 0, 0}));
  EXPECT_TRUE(s.waiting());
}

TEST(LatentMove, ALostPawnEndsTheMoveUnsuccessfully) {
  MoveScene s(move_to({100, 0, 0}));
  const int tick = s.reached_tick(10, [&](int t) {
    // The controller step of tick 3 finds no pawn and ends the move, so the state code goes on in
    // tick 4.
    if (t == 3) s.w.set(s.bot.controller, "Pawn", Value::none_object());
  });
  EXPECT_EQ(tick, 4);
  EXPECT_EQ(s.shown(s.bot.controller, "bMoveToSuccess"), "Bool(false)");
  // The last steering stays: without a pawn there is none to stop.
  EXPECT_EQ(s.vector(s.bot.pawn, "Acceleration"), (Vec3{500, 0, 0}));

  // The same outcome when the pawn actor itself is destroyed instead of the Pawn property being
  // cleared.
  MoveScene deleted(move_to({100, 0, 0}));
  EXPECT_EQ(deleted.reached_tick(10, [&](int t) {
    if (t == 3) {
      ASSERT_TRUE(destroy_actor(deleted.w.vm(), deleted.bot.pawn));
    }
  }), 4);
  EXPECT_EQ(deleted.shown(deleted.bot.controller, "bMoveToSuccess"), "Bool(false)");
}

// A timer that is not a number would never run out, and the state code
// would wait for ever: such a move fails at its first step.
TEST(LatentMove, ANotANumberTimerFailsAtOnce) {
  MoveScene s(move_to({100, 0, 0}));
  s.w.set(s.bot.pawn, "GroundSpeed", Value::of_float(std::numeric_limits<float>::quiet_NaN()));
  // Tick 1 both starts and fails the move; the state code goes on in tick 2.
  EXPECT_EQ(s.reached_tick(5), 2);
  EXPECT_EQ(s.shown(s.bot.controller, "bMoveToSuccess"), "Bool(false)");
  EXPECT_TRUE(std::isnan(s.number(s.bot.controller, "MoveTimer")));
}

TEST(LatentMove, AControllerWithoutAPawnNeverWaits) {
  MoveScene s(move_to({100, 0, 0}));
  s.w.set(s.bot.controller, "Pawn", Value::none_object());
  const std::string destination = s.shown(s.bot.controller, "Destination");
  // No wait is set up, so the state code runs straight through to Reached() within tick 1, one
  // tick sooner than even a move that fails at its first step.
  EXPECT_EQ(s.reached_tick(5), 1);
  EXPECT_TRUE(s.w.world().move_states.empty());
  // Without a pawn the call leaves the controller's Destination alone as well.
  EXPECT_EQ(s.shown(s.bot.controller, "Destination"), destination);
}

TEST(LatentMove, StopMovementKeepsTheWaitButEndsTheMove) {
  MoveScene s(move_to({100, 0, 0}));
  // 300 ticks are more than twice what this move needs to time out, so a wait that still stands
  // afterwards has lost whatever would end it.
  const int tick = s.reached_tick(300, [&](int t) {
    if (t != 3) return;
    std::vector<Value> none;
    ASSERT_TRUE(native_stop_movement(s.w.vm(), s.bot.controller, none).ok());
    EXPECT_EQ(s.vector(s.bot.pawn, "Acceleration"), (Vec3{0, 0, 0}));
  });
  EXPECT_EQ(tick, kNever);
  EXPECT_TRUE(s.waiting());
  EXPECT_TRUE(s.w.world().move_states.empty());
  const float timer = 100.0f * 2.0f / (200.0f * 0.6f) + 0.5f;
  // The timer stands where two controller steps left it: with the move's entry gone, nothing
  // counts it down.
  EXPECT_FLOAT_EQ(s.number(s.bot.controller, "MoveTimer"), timer - 2 * kTick);
  EXPECT_EQ(s.shown(s.bot.controller, "bMoveToSuccess"), "Bool(false)");

  // Leaving the state clears the wait.
  EXPECT_TRUE(script::goto_state(s.w.vm(), s.bot.controller, script::kNoneName, script::kNoneName).ok());
  EXPECT_FALSE(s.waiting());
}

TEST(LatentWaits, FinishRotationAndWaitForLandingAtExactTicks) {
  // FinishRotation lets a yaw error of 2000 pass without waiting, while 2001 waits. WaitForLanding
  // waits even on the ground, so it costs one tick more. A change made ahead of tick 4 ends the
  // wait in that tick's controller step, and Reached() follows on tick 5.
  const struct {
    const char* label;
    const char* call;
    std::int32_t pawn_yaw;
    std::int32_t desired_yaw;
    std::uint8_t physics;
    int lands_or_turns;  // the tick before which the test makes the pawn land or turn
    int reached;
  } cases[] = {
      {"already facing: no wait", "FinishRotation", 0, 2000, 0, 0, 1},
      {"2001 off: waits until turned", "FinishRotation", 0, 2001, 0, 4, 5},
      {"not falling: ends at the first step", "WaitForLanding", 0, 0, 1, 0, 2},
      {"falling: ends once landed", "WaitForLanding", 0, 0, 2, 4, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MoveScene s(plain_call(c.call));
    s.w.set(s.bot.pawn, "Rotation", Value::rotator(0, c.pawn_yaw, 0));
    s.w.set(s.bot.pawn, "DesiredRotation", Value::rotator(0, c.desired_yaw, 0));
    s.w.set(s.bot.pawn, "Physics", Value::of_byte(c.physics));
    const int tick = s.reached_tick(20, [&](int t) {
      // Zero in the table means no change, since ticks start at one.
      if (t != c.lands_or_turns) return;
      // Byte 2 is falling and 1 is walking, so this is the landing.
      if (c.physics == 2) s.w.set(s.bot.pawn, "Physics", Value::of_byte(1));
      s.w.set(s.bot.pawn, "Rotation", Value::rotator(0, c.desired_yaw, 0));
    });
    EXPECT_EQ(tick, c.reached);
  }
}

// Direct calls: what each native reads and answers for odd argument lists.
TEST(ControllerNatives, MoveTowardReadsItsWalkFlagOnlyFromFiveArguments) {
  // Target and focus come first, so a tail of three makes five arguments. An Empty flag counts as
  // not given and SetWalking isn't called; a Float or a Str counts as given but false.
  const struct {
    const char* label;
    std::vector<Value> tail;  // after the target and the focus
    std::vector<std::string> events;
  } cases[] = {
      {"four arguments", {Value::of_float(1), Value::of_bool(true)}, {}},
      {"five, Empty last", {Value::of_float(1), Value::of_float(1), Value()}, {}},
      {"five, true", {Value(), Value(), Value::of_bool(true)}, {"BotPawn.SetWalking(Bool(true))"}},
      {"five, Int 2", {Value(), Value(), Value::of_int(2)}, {"BotPawn.SetWalking(Bool(true))"}},
      {"five, Float 1 is false", {Value(), Value(), Value::of_float(1)}, {"BotPawn.SetWalking(Bool(false))"}},
      {"five, a Str is false", {Value(), Value(), Value::of_str("yes")}, {"BotPawn.SetWalking(Bool(false))"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MoveScene s(plain_call("StopMovement"));
    std::vector<Value> args{Value::of_object(s.goal), Value::none_object()};
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    ASSERT_TRUE(native_move_toward(s.w.vm(), s.bot.controller, args).ok());
    EXPECT_EQ(s.w.event_lines(), c.events);
    // The odd flags affect the walking alone; the move starts in all of these cases.
    EXPECT_TRUE(s.waiting());
  }
}

// What a move start writes for the facing: the view focus first, then the
// target; only a move with neither faces its destination.
TEST(ControllerNatives, MoveStartsChooseWhatToFace) {
  const struct {
    const char* label;
    bool toward;      // MoveToward the Goal, else MoveTo (50, 60, 70)
    bool view_focus;  // the Thing "Eye" as position 1
    const char* focus;
    Vec3 focal_point;
    const char* move_target;
  } cases[] = {
      {"MoveTo alone", false, false, "Object(None)", {50, 60, 70}, "Object(None)"},
      {"MoveTo with a view focus", false, true, "Eye", {1, 1, 1}, "Object(None)"},
      {"MoveToward alone", true, false, "Goal", {1, 1, 1}, "Goal"},
      {"MoveToward with a view focus", true, true, "Eye", {1, 1, 1}, "Goal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MoveScene s(plain_call("StopMovement"));
    const ObjId eye = s.w.add_actor("Thing", "Eye");
    // Marker values: a FocalPoint still at (1, 1, 1) was not written, and a MoveTarget of None
    // shows that MoveTo cleared the old one.
    s.w.set(s.bot.controller, "FocalPoint", testing::vector_value({1, 1, 1}));
    s.w.set(s.bot.controller, "MoveTarget", Value::of_object(eye));
    std::vector<Value> args{c.toward ? Value::of_object(s.goal) : Value::vector(50, 60, 70),
                            c.view_focus ? Value::of_object(eye) : Value::none_object()};
    // Both natives have the same signature, so the case can pick the function and share the
    // arguments.
    ASSERT_TRUE((c.toward ? native_move_toward : native_move_to)(s.w.vm(), s.bot.controller, args).ok());
    EXPECT_EQ(s.shown(s.bot.controller, "Focus"), c.focus);
    EXPECT_EQ(s.vector(s.bot.controller, "FocalPoint"), c.focal_point);
    EXPECT_EQ(s.shown(s.bot.controller, "MoveTarget"), c.move_target);
    // The view focus changes the facing alone; the move still heads for its own target or point.
    EXPECT_EQ(s.vector(s.bot.controller, "Destination"), (c.toward ? Vec3{100, 0, 0} : Vec3{50, 60, 70}));
    EXPECT_TRUE(s.w.events().empty());  // no walk flag given: SetWalking is not called
  }
}

TEST(ControllerNatives, NeutralAnswersForMissingSelfOrArguments) {
  MoveScene s(plain_call("StopMovement"));
  script::Vm& vm = s.w.vm();
  const ObjId bot = s.bot.controller;
  // Taken before the calls, so each case can show that a neutral answer changed nothing.
  const std::string destination = s.shown(bot, "Destination");
  const struct {
    const char* label;
    script::NativeFn native;
    std::optional<ObjId> self;
    std::vector<Value> args;
    std::string answer;
  } cases[] = {
      {"FindPathToward None", &native_find_path_toward, bot, {Value::none_object()}, "Object(None)"},
      {"FindPathToward nothing", &native_find_path_toward, bot, {}, "Object(None)"},
      {"FindPathToward a Str", &native_find_path_toward, bot, {Value::of_str("Goal")}, "Object(None)"},
      {"FindPathTo nothing", &native_find_path_to, bot, {}, "Object(None)"},
      {"FindPathTo no self", &native_find_path_to, std::nullopt, {Value::vector(1, 2, 3)}, "Object(None)"},
      {"actorReachable None", &native_actor_reachable, bot, {Value::none_object()}, "Bool(false)"},
      {"actorReachable no self", &native_actor_reachable, std::nullopt, {Value::of_object(s.goal)}, "Bool(false)"},
      {"pointReachable nothing", &native_point_reachable, bot, {}, "Bool(false)"},
      {"MoveTo nothing", &native_move_to, bot, {}, "Empty"},
      {"MoveTo no self", &native_move_to, std::nullopt, {Value::vector(1, 2, 3)}, "Empty"},
      {"MoveToward None", &native_move_toward, bot, {Value::none_object()}, "Empty"},
      {"MoveToward no self", &native_move_toward, std::nullopt, {Value::of_object(s.goal)}, "Empty"},
      {"WaitForLanding no self", &native_wait_for_landing, std::nullopt, {}, "Empty"},
      {"FinishRotation no self", &native_finish_rotation, std::nullopt, {}, "Empty"},
      {"StopMovement no self", &native_stop_movement, std::nullopt, {}, "Empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Natives take their arguments as a mutable vector, while the table is const, hence the copy.
    std::vector<Value> args = c.args;
    EXPECT_EQ(testing::show_result(vm, c.native(vm, c.self, args)), c.answer);
    // Checked after each call because the cases share one scene; a wait left behind by one would
    // blur the next.
    EXPECT_FALSE(s.waiting());
    EXPECT_TRUE(s.w.world().move_states.empty());
    EXPECT_EQ(s.shown(bot, "Destination"), destination);
    EXPECT_EQ(s.shown(bot, "Focus"), "Object(None)");
    EXPECT_TRUE(s.w.events().empty());
  }
}

TEST(ControllerNatives, WithoutAWorldEveryOneFailsItsCall) {
  MoveScene s(plain_call("StopMovement"));
  (void)s.w.detach_world();
  for (const script::NativeFn native :
       {&native_find_path_toward, &native_find_path_to, &native_actor_reachable, &native_point_reachable,
        &native_move_to, &native_move_toward, &native_wait_for_landing, &native_finish_rotation,
        &native_stop_movement}) {
    // The first argument is a live actor and there are enough of them for the longest list, so the
    // error comes from the detached world and not from a neutral early return.
    std::vector<Value> args{Value::of_object(s.goal), Value(), Value(), Value(), Value()};
    EXPECT_EQ(testing::show_result(s.w.vm(), native(s.w.vm(), s.bot.controller, args)), "error: no world loaded");
  }
  // Waits live in the VM, so they can still be looked at after the world is gone.
  EXPECT_FALSE(s.waiting());
}

TEST(LatentMove, DebugSwitchReportsTheStartAndATimeout) {
  testing::ScopedEnv debug("QV7_MOVE_DEBUG", "");
  // Environment lookups are cached, so the cache is dropped for the switch to be noticed, and
  // dropped again below so that later readers don't see this test's setting.
  core::reset_env_cache();
  MoveScene s(move_to({100, 0, 0}));
  // With Physics none the velocity moves nothing; it is there to be recognised in the report.
  s.w.set(s.bot.pawn, "Velocity", testing::vector_value({1, 2, 3}));
  ::testing::internal::CaptureStderr();
  const int tick = s.reached_tick(200);
  const std::string err = ::testing::internal::GetCapturedStderr();
  core::reset_env_cache();
  EXPECT_GT(tick, 0);
  // The start line rounds the timer of 2.1667 to 2.17. The failure line shows the pawn still at
  // the origin, 100 from its destination with a reach of 12.5, which is half its radius.
  EXPECT_EQ(err,
            "move start: BotPawn from [0, 0, 0] to [100, 0, 0] timer 2.17 walk None accel Float(500.0) state None\n"
            "move fail: pawn BotPawn at [0, 0, 0] dest [100, 0, 0] dist 100.0 reach 12.5 speed "
            "Struct([Float(1.0), Float(2.0), Float(3.0)]) ground Float(200.0) phys 0\n");
}

}  // namespace
}  // namespace qv7::world
