/*
 * Drives tick_world over small built worlds and compares the recorded events, the World's counters
 * and the actors' properties with what a step must leave behind. A test fills a KitWorld from the
 * tick kit, adds actors in the order their events are expected, ticks once or several times and
 * reads the same world back. Together the cases pin the order inside a tick: the interaction
 * master and queued movie events come before the actors, and an actor gets its Tick, then its
 * state code, then its timer. Later tests cover the statement bucket that script calls share and
 * the collision flags copied from actors. Recorded events pile up until clear_events, so a test
 * with several ticks sees them as one list.
 */
#include "world/level/tick_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/world_kit/world_kit.h"
#include "world/level/tick_kit.h"
#include "world/lib/destroy.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::ScopedEnv;
using testing::WorldKit;
using testing::tick_world_kit;
using Lines = std::vector<std::string>;
using T = testing::PropertyType;

// Comparisons with NaN are false, so it shows whether a guard asks for a good value (x > 0) or
// merely rejects bad ones (x <= 0).
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A LevelInfo set as the World's level_info.
ObjId add_level_info(KitWorld& w) {
  // The LevelInfo is an ordinary actor as well, so it gets a Tick of its own. Tests that add it
  // first expect the LevelInfo0 line ahead of the other actors.
  const ObjId info = w.add_actor("LevelInfo", "LevelInfo0");
  w.world().level_info = info;
  return info;
}

float float_of(KitWorld& w, ObjId object, std::string_view property) {
  return script::arg_float(w.get(object, property));
}

// Steps such as 0.5 and 0.25 are exact in binary, which is why clocks here can be compared with ==
// after several additions.
TEST(TickWorld, AdvancesClockAndFrameAndTicksEveryActorInListOrder) {
  KitWorld w = tick_world_kit();
  const ObjId a = w.add_actor("Thing", "A");
  const ObjId b = w.add_actor("Thing", "B");
  (void)a;
  (void)b;
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.world().frame_count, 1u);
  EXPECT_EQ(w.world().clock, 0.5f);
  EXPECT_EQ(w.event_lines(), (Lines{"A.Tick(Float(0.5))", "B.Tick(Float(0.5))"}));
}

TEST(TickWorld, TimeDilationScalesOnlyByAPositiveNumber) {
  const struct {
    const char* label;
    // An empty optional leaves TimeDilation unwritten, which is a different case from writing
    // zero.
    std::optional<Value> dilation;
    float step;
  } cases[] = {
      {"missing", std::nullopt, 0.5f},
      {"zero", Value::of_float(0.0f), 0.5f},
      {"negative", Value::of_float(-2.0f), 0.5f},
      {"not a number", Value::of_float(kNaN), 0.5f},
      {"two", Value::of_float(2.0f), 1.0f},
      {"an Int two", Value::of_int(2), 1.0f},
  };
  for (const auto& c : cases) {
    // A fresh world for each case keeps the clock, the timers and the event list from leaking into
    // the next one.
    KitWorld w = tick_world_kit();
    const ObjId info = add_level_info(w);
    if (c.dilation) w.set(info, "TimeDilation", *c.dilation);
    const ObjId thing = w.add_actor("Thing", "A");
    // The 0.75 sits between the two possible steps. A step of 0.5 leaves 0.25 and no event, while
    // a step of 1.0 passes it and fires, so the timer proves that the dilated step, not the raw
    // one, reaches the actors.
    w.world().timers[thing] = Timer{0.0f, 0.75f, false};
    tick_world(w.vm(), 0.5f);
    EXPECT_EQ(w.world().clock, c.step) << c.label;
    // TimeSeconds on the LevelInfo has to follow the World's clock, dilation included.
    EXPECT_EQ(float_of(w, info, "TimeSeconds"), c.step) << c.label;
    // The timer runs out only when the dilated step reaches it.
    const Lines expected =
        c.step > 0.75f ? Lines{"LevelInfo0.Tick(Float(1.0))", "A.Tick(Float(1.0))", "A.Timer()"}
                       : Lines{"LevelInfo0.Tick(Float(0.5))", "A.Tick(Float(0.5))"};
    EXPECT_EQ(w.event_lines(), expected) << c.label;
  }
}

// Everything that a running level would change is primed first: a timer with 0.25 left against a
// step of 0.5, and a LevelAction that would raise save_request_seen. Their staying put over two
// ticks shows that the pause check comes before all of that work.
TEST(TickWorld, APausedLevelOnlyTicksTheInteractionMaster) {
  KitWorld w = tick_world_kit();
  const ObjId info = add_level_info(w);
  const ObjId thing = w.add_actor("Thing", "A");
  w.world().timers[thing] = Timer{1.0f, 0.25f, true};
  w.world().interaction_master = w.add_object("InteractionMaster", "Master0");
  // Pauser holds an object reference, and a level counts as paused while it is set. Writing the
  // none object below resumes it.
  w.set(info, "Pauser", Value::of_object(thing));
  w.set(info, "LevelAction", Value::of_byte(2));

  tick_world(w.vm(), 0.5f);
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.world().frame_count, 0u);
  EXPECT_EQ(w.world().clock, 0.0f);
  EXPECT_EQ(w.world().timers.at(thing), (Timer{1.0f, 0.25f, true}));
  EXPECT_FALSE(w.world().save_request_seen);
  EXPECT_EQ(w.event_lines(), (Lines{"Master0.Process_Tick(Float(0.5))",
                                    "Master0.Process_Tick(Float(0.5))"}));

  // Unpaused, the first tick is frame 1.
  w.set(info, "Pauser", Value::none_object());
  // Without this the two Process_Tick lines from the paused ticks would still be in the list
  // compared below.
  w.clear_events();
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.world().frame_count, 1u);
  EXPECT_EQ(w.event_lines(),
            (Lines{"Master0.Process_Tick(Float(0.5))", "LevelInfo0.Tick(Float(0.5))",
                   "A.Tick(Float(0.5))", "A.Timer()"}));
}

// The orphan is a LevelInfo by class and sits in the actor list, but world().level_info is not
// set. The tick must go by that field: the orphan gets its Tick like any actor, while its clock,
// countdown and save request are left alone. Its 0.1 countdown would have run out in the first
// step of 0.5.
TEST(TickWorld, WithoutLevelInfoTheActorsStillTick) {
  KitWorld w = tick_world_kit();
  const ObjId orphan = w.add_actor("LevelInfo", "Unlisted");
  w.set(orphan, "LevelAction", Value::of_byte(2));
  w.set(orphan, "NextURL", Value::of_str("Next.unr"));
  w.set(orphan, "NextSwitchCountdown", Value::of_float(0.1f));
  w.add_actor("Thing", "A");
  for (int i = 0; i < 3; ++i) tick_world(w.vm(), 0.5f);
  EXPECT_EQ(float_of(w, orphan, "TimeSeconds"), 0.0f);
  EXPECT_EQ(float_of(w, orphan, "NextSwitchCountdown"), 0.1f);
  EXPECT_FALSE(w.world().pending_travel.has_value());
  EXPECT_FALSE(w.world().save_request_seen);
  EXPECT_EQ(w.world().clock, 1.5f);
  EXPECT_EQ(w.events().size(), 6u);  // both actors, three times
}

// Without a LevelInfo the queue is kept, not dropped, so the event can still be sent later. With
// one, the queue is emptied and MovieEnded comes before the actors' Ticks. The movie is added as
// an object, not an actor, and so gets no Tick itself.
TEST(TickWorld, MovieEndedEventsWaitForALevelInfo) {
  for (const bool level_info : {false, true}) {
    WorldKit kit = testing::tick_kit();
    kit.add_event(kit.add_class({.name = "Movie", .super = kit.object}), "MovieEnded");
    KitWorld w = kit.build();
    if (level_info) add_level_info(w);
    const ObjId movie = w.add_object("Movie", "Intro");
    w.world().movie_ended.push_back(movie);
    tick_world(w.vm(), 0.5f);
    const Lines expected =
        level_info ? Lines{"Intro.MovieEnded()", "LevelInfo0.Tick(Float(0.5))"} : Lines{};
    EXPECT_EQ(w.event_lines(), expected) << level_info;
    EXPECT_EQ(w.world().movie_ended.empty(), level_info);
  }
}

// The countdown goes 0.5, 0.25, 0.0, and reaching exactly zero is enough to switch. The request
// keeps the whole URL with its options, since those are taken apart when the travel is made.
// NextURL is cleared in the same tick, which keeps the switch from being asked for again.
TEST(TickWorld, NextUrlCountsDownIntoPendingTravel) {
  KitWorld w = tick_world_kit();
  const ObjId info = add_level_info(w);
  w.set(info, "NextURL", Value::of_str("Castle.unr?load=1"));
  w.set(info, "NextSwitchCountdown", Value::of_float(0.5f));

  tick_world(w.vm(), 0.25f);
  EXPECT_EQ(float_of(w, info, "NextSwitchCountdown"), 0.25f);
  EXPECT_EQ(script::arg_str(w.get(info, "NextURL")), "Castle.unr?load=1");
  EXPECT_FALSE(w.world().pending_travel.has_value());

  tick_world(w.vm(), 0.25f);
  EXPECT_EQ(float_of(w, info, "NextSwitchCountdown"), 0.0f);
  EXPECT_EQ(script::arg_str(w.get(info, "NextURL")), "");
  EXPECT_EQ(w.world().pending_travel, "Castle.unr?load=1");

  // An empty NextURL leaves the countdown alone.
  tick_world(w.vm(), 0.25f);
  // Still 0.0 and not -0.25: the third step was not subtracted.
  EXPECT_EQ(float_of(w, info, "NextSwitchCountdown"), 0.0f);
}

// NaN minus a step is still NaN and never compares as run out, so the URL stays waiting instead of
// switching at once.
TEST(TickWorld, ANotANumberCountdownNeverSwitches) {
  KitWorld w = tick_world_kit();
  const ObjId info = add_level_info(w);
  w.set(info, "NextURL", Value::of_str("Castle"));
  w.set(info, "NextSwitchCountdown", Value::of_float(kNaN));
  for (int i = 0; i < 3; ++i) tick_world(w.vm(), 1.0f);
  EXPECT_TRUE(std::isnan(float_of(w, info, "NextSwitchCountdown")));
  EXPECT_EQ(script::arg_str(w.get(info, "NextURL")), "Castle");
  EXPECT_FALSE(w.world().pending_travel.has_value());
}

// The first tick that sees the request just raises save_request_seen. The second logs the line,
// lowers the flag and sets LevelAction to zero. The third finds no request and logs nothing.
TEST(TickWorld, ASaveRequestIsAcknowledgedOnTheSecondTickThatSeesIt) {
  const struct {
    const char* label;
    Value action;
  } requests[] = {
      {"Byte", Value::of_byte(2)}, {"Int cut to its low byte", Value::of_int(258)},
      {"Float truncated", Value::of_float(2.9f)},
  };
  for (const auto& r : requests) {
    KitWorld w = tick_world_kit();
    const ObjId info = add_level_info(w);
    w.set(info, "LevelAction", r.action);
    // Counting from here leaves out lines that building the world may already have logged.
    const std::size_t log_before = w.vm().script_log.size();

    tick_world(w.vm(), 0.1f);
    EXPECT_TRUE(w.world().save_request_seen) << r.label;
    EXPECT_EQ(w.vm().script_log.size(), log_before) << r.label;

    tick_world(w.vm(), 0.1f);
    EXPECT_FALSE(w.world().save_request_seen) << r.label;
    const Value action = w.get(info, "LevelAction");
    // The reset writes a real Byte, so a request that came in as an Int or a Float does not keep
    // its old type.
    EXPECT_TRUE(action.is(script::ValueTag::Byte) && action.as_byte() == 0) << r.label;
    ASSERT_EQ(w.vm().script_log.size(), log_before + 1) << r.label;
    EXPECT_EQ(w.vm().script_log.back(), "engine: save requested (not implemented yet)");

    tick_world(w.vm(), 0.1f);
    EXPECT_EQ(w.vm().script_log.size(), log_before + 1) << r.label;
  }
}

// OnEnginePreFirstTick is sent once, before the first PlayerTick, and passes on loaded_from_save.
// In both ticks PlayerTick comes before the controller's own Tick.
TEST(TickWorld, TheFirstTickEventAndThePlayersInputComeInOrder) {
  KitWorld w = tick_world_kit();
  const ObjId pc = w.add_actor("PlayerController", "PC0");
  w.world().player_controller = pc;
  w.world().loaded_from_save = true;
  // The handler stands in for player input by writing the axes while PlayerTick runs. Zeroes
  // afterwards therefore mean that the engine cleared them after the call; clearing them before it
  // would leave 3 and -1.
  w.on("PlayerController.PlayerTick", {.set_on_self = {{"aForward", Value::of_float(3.0f)},
                                                       {"aTurn", Value::of_float(-1.0f)}}});
  tick_world(w.vm(), 0.5f);
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.event_lines(),
            (Lines{"PC0.OnEnginePreFirstTick(Bool(true))", "PC0.PlayerTick(Float(0.5))",
                   "PC0.Tick(Float(0.5))", "PC0.PlayerTick(Float(0.5))", "PC0.Tick(Float(0.5))"}));
  // The axes the input step set are back at zero once PlayerTick has seen them.
  EXPECT_EQ(float_of(w, pc, "aForward"), 0.0f);
  EXPECT_EQ(float_of(w, pc, "aTurn"), 0.0f);
}

// Frame numbers start at 1, so bTicked is true on frames 1 and 3 and false on frame 2. Checking
// the tag as well makes sure that a Bool was written.
TEST(TickWorld, TickedFlagFollowsTheFrameParity) {
  KitWorld w = tick_world_kit();
  const ObjId thing = w.add_actor("Thing", "A");
  for (const bool odd : {true, false, true}) {
    tick_world(w.vm(), 0.1f);
    const Value ticked = w.get(thing, "bTicked");
    EXPECT_TRUE(ticked.is(script::ValueTag::Bool) && ticked.as_bool() == odd);
  }
}

// A timer fires when its time left reaches zero or less. A looping one then adds its rate once,
// however far it overshot, so the debt stays and it fires again next tick.
TEST(TickWorld, TimersFireAtMostOncePerTick) {
  const struct {
    const char* label;
    Timer timer;
    float step;
    std::vector<int> fired;  // Timer events after each of three ticks
    std::optional<Timer> after;
  } cases[] = {
      {"a looping timer of rate 0 fires every tick", {0.0f, 0.0f, true}, 0.5f, {1, 2, 3},
       Timer{0.0f, -1.4997f, true}},
      {"a long step fires a short timer once", {0.1f, 0.1f, true}, 1.0f, {1, 2, 3},
       Timer{0.1f, -2.6f, true}},
      {"a one-shot timer goes", {1.0f, 1.0f, false}, 0.5f, {0, 1, 1}, std::nullopt},
      {"a looping timer re-arms by its rate", {1.0f, 1.0f, true}, 0.5f, {0, 1, 1},
       Timer{1.0f, 0.5f, true}},
  };
  for (const auto& c : cases) {
    KitWorld w = tick_world_kit();
    const ObjId thing = w.add_actor("Thing", "A");
    w.world().timers[thing] = c.timer;
    std::vector<int> fired;
    for (int i = 0; i < 3; ++i) {
      tick_world(w.vm(), c.step);
      int count = 0;
      // The comparison adds 1 or 0. Since the event list is not cleared between ticks, fired holds
      // running totals, not counts for one tick.
      for (const std::string& line : w.event_lines()) count += line == "A.Timer()";
      fired.push_back(count);
    }
    EXPECT_EQ(fired, c.fired) << c.label;
    if (c.after) {
      ASSERT_TRUE(w.world().timers.contains(thing)) << c.label;
      // The tolerance of 1e-5 absorbs float rounding yet is small enough to notice the 0.0001
      // re-arm of the zero-rate timer.
      EXPECT_NEAR(w.world().timers.at(thing).left, c.after->left, 1e-5f) << c.label;
    } else {
      EXPECT_FALSE(w.world().timers.contains(thing)) << c.label;
    }
  }
}

// Both actors get a timer that is due at once and a life span, so a step wrongly run for A after
// its destruction would show up as a Timer line or as a LifeSpan of 4.5. B's full set of events
// shows that removing A during the walk does not make the walk skip its neighbour.
TEST(TickWorld, AnActorDestroyedByItsOwnTickRunsNoFurtherStep) {
  KitWorld w = tick_world_kit();
  const ObjId doomed = w.add_actor("Thing", "A");
  const ObjId next = w.add_actor("Thing", "B");
  for (const ObjId actor : {doomed, next}) {
    w.world().timers[actor] = Timer{0.0f, 0.0f, true};
    w.set(actor, "LifeSpan", Value::of_float(5.0f));
  }
  w.on("Actor.Tick", {.run = [&](script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
         // Destruction happens inside the Tick call itself, so tick_world has to look at the actor
         // again when the call returns.
         if (self == doomed) (void)destroy_actor(vm, doomed);
         return script::NativeResult(Value());
       }});
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.event_lines(),
            (Lines{"A.Tick(Float(0.5))", "A.Destroyed()", "B.Tick(Float(0.5))", "B.Timer()"}));
  EXPECT_EQ(float_of(w, doomed, "LifeSpan"), 5.0f);
  EXPECT_EQ(float_of(w, next, "LifeSpan"), 4.5f);
}

// 1.0 falls to 0.5 and then to 0.0, so the second tick sends LifeSpanExpired, destroys the actor,
// and the third has nothing to tick. A span that is zero or negative from the start means no
// limit.
TEST(TickWorld, LifeSpanRunsOutIntoLifeSpanExpiredAndDestruction) {
  const struct {
    const char* label;
    Value span;
    bool expires;
  } cases[] = {
      {"a Float", Value::of_float(1.0f), true},
      {"an Int is no life span", Value::of_int(1), false},
      {"zero is none", Value::of_float(0.0f), false},
      {"negative is none", Value::of_float(-1.0f), false},
  };
  for (const auto& c : cases) {
    KitWorld w = tick_world_kit();
    const ObjId spark = w.add_actor("Thing", "Spark");
    w.set(spark, "LifeSpan", c.span);
    tick_world(w.vm(), 0.5f);
    tick_world(w.vm(), 0.5f);
    tick_world(w.vm(), 0.5f);
    const Lines expected =
        c.expires ? Lines{"Spark.Tick(Float(0.5))", "Spark.Tick(Float(0.5))",
                          "Spark.LifeSpanExpired()", "Spark.Destroyed()"}
                  : Lines{"Spark.Tick(Float(0.5))", "Spark.Tick(Float(0.5))",
                          "Spark.Tick(Float(0.5))"};
    EXPECT_EQ(w.event_lines(), expected) << c.label;
    EXPECT_EQ(w.vm().db.objects.at(spark).destroyed, c.expires) << c.label;
    // Spark is the one actor in this world, so an empty list means that it was taken out and not
    // merely marked destroyed.
    EXPECT_EQ(w.world().actors.empty(), c.expires) << c.label;
  }
}

// The class loses just its Tick event. Its one-shot timer still fires and its life span drops from
// 2.0 to 1.5, so skipping such an actor altogether would be wrong.
TEST(TickWorld, ShadowProjectorsGetNoTickButTheirOtherSteps) {
  KitWorld w = tick_world_kit();
  const ObjId shadow = w.add_actor("ShadowProjector", "Shadow");
  w.world().timers[shadow] = Timer{0.0f, 0.0f, false};
  w.set(shadow, "LifeSpan", Value::of_float(2.0f));
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.event_lines(), Lines{"Shadow.Timer()"});
  EXPECT_EQ(float_of(w, shadow, "LifeSpan"), 1.5f);
}

// Skipping needs both conditions, a static class and bStatic set on the actor. A StaticMeshActor
// without the flag ticks, and so do a Thing and a SoftShadow that have it.
TEST(TickWorld, StaticFurnitureIsSkippedUnlessSwitchedOn) {
  const struct {
    const char* cls;
    bool is_static;
    bool ticked;
  } cases[] = {
      {"StaticMeshActor", true, false},
      {"SpotLight", true, false},  // a descendant of a static class
      {"StaticMeshActor", false, true},
      {"Thing", true, true},
      {"SoftShadow", true, true},
  };
  for (const bool switched_on : {false, true}) {
    // The variable being set is what turns the ticking on. The switch must be noticed by worlds
    // built later in the same process, so it cannot be read once and kept for the whole run.
    ScopedEnv statics("QV7_TICK_STATICS", switched_on ? std::optional<std::string>("") : std::nullopt);
    for (const auto& c : cases) {
      KitWorld w = tick_world_kit();
      const ObjId actor = w.add_actor(c.cls, "A");
      w.set(actor, "bStatic", Value::of_bool(c.is_static));
      tick_world(w.vm(), 0.5f);
      const bool ticked = switched_on || c.ticked;
      EXPECT_EQ(w.event_lines(), ticked ? Lines{"A.Tick(Float(0.5))"} : Lines{})
          << c.cls << " " << switched_on;
      // A skipped actor's bTicked is never written.
      EXPECT_EQ(w.get(actor, "bTicked").is(script::ValueTag::Bool) && w.get(actor, "bTicked").as_bool(),
                ticked)
          << c.cls;
    }
  }
}

// An error in state code ends that code alone: it is logged under the actor's name and the timer
// step still follows. The state calls Boom, which the kit makes fail.
TEST(TickWorld, AFailingStateCodeIsLoggedAndTheTimerStillRuns) {
  WorldKit kit = testing::tick_kit();
  const testing::ObjRef faulty = kit.add_class({.name = "Faulty"});
  kit.add_event(faulty, "Boom");
  const testing::ObjRef failing = kit.add_state(faulty, {.name = "Failing"});
  {
    testing::BytecodeAssembler a = kit.assembler();
    const auto begin = a.label();
    a.bind(begin).line_number(1);
    a.virtual_call("Boom").end_parms();
    a.stop();
    // goto_state below passes no label, and the code starts at Begin, so the table has to name it.
    a.label_table({{kit.engine.name("Begin"), begin}}, kit.engine.none());
    kit.engine.set_script(failing, a.finish());
  }
  KitWorld w = kit.build();
  w.on("Faulty.Boom", {.error = "the floor gave way"});
  const ObjId actor = w.add_actor("Faulty", "Faulty0");
  w.world().timers[actor] = Timer{0.0f, 0.0f, false};
  ASSERT_TRUE(script::goto_state(w.vm(), actor, w.vm().db.intern_name("Failing"), script::kNoneName).ok());
  // One free place is left, so the first failure fills the log exactly to its cap and the second
  // has to be dropped.
  w.world().error_log.assign(kErrorLogCap - 1, "earlier");

  tick_world(w.vm(), 0.5f);
  ASSERT_EQ(w.world().error_log.size(), kErrorLogCap);
  EXPECT_EQ(w.world().error_log.back(), "Faulty0 state code: the floor gave way");
  EXPECT_EQ(w.event_lines(), (Lines{"Faulty0.Tick(Float(0.5))", "Faulty0.Boom()", "Faulty0.Timer()"}));

  // A full log takes no more lines.
  ASSERT_TRUE(script::goto_state(w.vm(), actor, w.vm().db.intern_name("Failing"), script::kNoneName).ok());
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.world().error_log.size(), kErrorLogCap);
}

// Workers whose Tick counts N up to kRounds (3 * kRounds + 3 statements):
// their calls draw on one bucket, here scaled down to a thousand Ticks and a
// bit. The first tick's 1,001st Tick stops where the bucket runs out, named
// in its error line, and every later Tick of that tick fails at its first
// statement; the next tick's top-up lets three Ticks run again.
TEST(TickWorld, EveryScriptCallOfALevelDrawsOnOneBucket) {
  constexpr std::int32_t kRounds = 100;
  // One statement sets N, each of the 100 rounds takes a test, an addition and a jump, and the
  // last test and the return add two: 1 + 300 + 2 = 303.
  constexpr std::uint64_t kTick = 3 * kRounds + 3;
  constexpr int kWorkers = 2000;
  WorldKit kit = testing::tick_kit();
  const testing::ObjRef worker = kit.add_class({.name = "Worker"});
  const testing::ObjRef n = kit.add_property(worker, testing::kit_field("N", T::Int));
  {
    testing::BytecodeAssembler a = kit.assembler();
    const auto top = a.label();
    const auto done = a.label();
    a.let().instance(n).int_zero();
    a.bind(top).jump_if_not(done).native(150).instance(n).int_const(kRounds).end_parms();
    a.let().instance(n).native(146).instance(n).int_one().end_parms();
    a.jump(top);
    a.bind(done).return_nothing();
    kit.add_function(worker, {.name = "Tick", .params = {testing::param("DeltaTime", T::Float)},
                              .script = a.finish()});
  }
  KitWorld w = kit.build();
  std::vector<ObjId> workers;
  for (int i = 0; i < kWorkers; ++i) workers.push_back(w.add_actor("Worker", "W" + std::to_string(i)));
  script::WorkMeter& meter = w.vm().work;
  // 1000 * 303 + 100 = 303,100 units: W0 to W999 finish, and W1000 is left with 100 of the 303 it
  // needs.
  meter.top = 1000 * kTick + kRounds;
  // 3 * 303 + 1 = 910, three whole Ticks and a single statement of a fourth.
  meter.refill = 3 * kTick + 1;
  // N reaches kRounds only when the loop has run to its end, so this tells a finished Tick from
  // one that was stopped.
  const auto ran = [&](int i) { return script::arg_int(w.get(workers[i], "N")) == kRounds; };

  std::uint64_t before = w.vm().statements_executed;
  tick_world(w.vm(), 0.5f);
  // The whole bucket is spent, and each of the 999 workers after W1000 still counts one statement
  // for its failed start.
  EXPECT_EQ(w.vm().statements_executed - before, meter.top + (kWorkers - 1001));
  EXPECT_EQ(meter.left, 0u);
  ASSERT_FALSE(w.world().error_log.empty());
  EXPECT_EQ(w.world().error_log.front(), "W1000 Tick: runaway loop in Worker.Tick");
  EXPECT_TRUE(ran(999));
  EXPECT_FALSE(ran(1000));

  // N still holds 100 from the first tick in the workers that finished, and a Tick that fails at
  // once might not overwrite it, so ran() would report old results.
  for (const ObjId x : workers) w.set(x, "N", Value::of_int(0));
  before = w.vm().statements_executed;
  tick_world(w.vm(), 0.5f);
  // 909 statements for W0 to W2, then one for each of the other 1,997 workers: W3 uses the last
  // unit and the rest fail at their first statement.
  EXPECT_EQ(w.vm().statements_executed - before, 3 * kTick + (kWorkers - 3));
  EXPECT_TRUE(ran(0) && ran(1) && ran(2));
  EXPECT_FALSE(ran(3));
}

// A Tick that sums 0 .. 9,999,999 through ten calls of SumRange (4,000,003
// statements each): far past one body's budget, yet each call within its
// own, and within the bucket a level starts with; the next tick's top-up
// covers only part of another such Tick, which the empty bucket stops.
// Tens of millions of statements: run where the code is optimised.
TEST(TickWorld, AFirstTickMayRunTensOfMillionsOfStatementsInNestedCalls) {
#ifndef NDEBUG
  // GTEST_SKIP returns from the test, so in a debug build the code below is compiled but not run.
  GTEST_SKIP() << "tens of millions of statements; run in the optimised build";
#endif
  constexpr std::int32_t kMillion = 1'000'000;
  WorldKit kit = testing::tick_kit();
  const testing::ObjRef summer = kit.add_class({.name = "Summer"});
  const testing::ObjRef sum = kit.add_property(summer, testing::kit_field("Sum", T::Int));
  {
    const testing::ObjRef f = kit.add_function(
        summer, {.name = "SumRange",
                 .params = {testing::param("From", T::Int), testing::param("To", T::Int)},
                 .return_type = testing::ret(T::Int),
                 .locals = {{.name = "Total", .type = T::Int}}});
    // The function's fields follow it in order: From, To, the return value, then Total, hence f +
    // 4. The script is attached afterwards because it needs these references.
    const testing::ObjRef from = f + 1, to = f + 2, total = f + 4;
    testing::BytecodeAssembler a = kit.assembler();
    const auto top = a.label();
    const auto done = a.label();
    // Adds From to Total while From is below To, so To itself is left out. A round takes four
    // statements, and the first assignment, the last test and the return add three.
    a.let().local(total).int_zero();
    a.bind(top).jump_if_not(done).native(150).local(from).local(to).end_parms();
    a.let().local(total).native(146).local(total).local(from).end_parms();
    a.let().local(from).native(146).local(from).int_one().end_parms();
    a.jump(top);
    a.bind(done).return_().local(total);
    kit.engine.set_script(f, a.finish());
  }
  {
    const testing::ObjRef f = kit.add_function(
        summer, {.name = "Tick", .params = {testing::param("DeltaTime", T::Float)},
                 .locals = {{.name = "Base", .type = T::Int}}});
    // Tick returns nothing, so Base comes straight after DeltaTime.
    const testing::ObjRef base = f + 2;
    testing::BytecodeAssembler a = kit.assembler();
    const auto top = a.label();
    const auto done = a.label();
    a.let().local(base).int_zero();
    a.bind(top).jump_if_not(done).native(150).local(base).int_const(10 * kMillion).end_parms();
    // Sum grows by SumRange(Base, Base + 1,000,000), so ten neighbouring ranges cover each number
    // once.
    a.let().instance(sum).native(146).instance(sum);
    a.virtual_call("SumRange").local(base).native(146).local(base).int_const(kMillion).end_parms();
    a.end_parms().end_parms();
    a.let().local(base).native(146).local(base).int_const(kMillion).end_parms();
    a.jump(top);
    a.bind(done).return_nothing();
    kit.engine.set_script(f, a.finish());
  }
  KitWorld w = kit.build();
  const ObjId actor = w.add_actor("Summer", "S");

  std::uint64_t before = w.vm().statements_executed;
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.world().error_log, Lines{});
  // 0 + ... + 9,999,999, wrapped to 32 bits as Int arithmetic wraps.
  EXPECT_EQ(script::arg_int(w.get(actor, "Sum")),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(49'999'995'000'000ULL)));
  // Tick itself takes one assignment, four statements in each of ten rounds, and the last test and
  // return; with the calls that makes 40,000,073.
  constexpr std::uint64_t kTickStatements = 1 + 4 * 10 + 10 * 4'000'003 + 2;
  EXPECT_EQ(w.vm().statements_executed - before, kTickStatements);

  before = w.vm().statements_executed;
  tick_world(w.vm(), 0.5f);
  // The second tick can spend what the first left in the bucket plus one top-up, and it uses all
  // of it before being stopped.
  EXPECT_EQ(w.vm().statements_executed - before,
            script::kWorkBucketUnits - kTickStatements + script::kWorkRefillUnits);
  EXPECT_EQ(w.world().error_log, Lines{"S Tick: runaway loop in Summer.Tick"});
}

// Actors owning collision triangles, with the flags the sync reads.
KitWorld collision_tick_world() {
  WorldKit kit = testing::tick_kit();
  for (const char* flag : {"bCollideActors", "bBlockActors", "bBlockPlayers", "bWorldGeometry"}) {
    // The flags go on the actor class itself, so each class built on it can carry them.
    kit.add_property(kit.actor, testing::kit_field(flag, T::Bool));
  }
  kit.add_property(kit.actor, testing::kit_field("StaticMesh", T::Object, kit.object));
  return kit.build();
}

ObjId triangle_owner(KitWorld& w, std::string_view name, float x,
                     std::initializer_list<std::string_view> flags) {
  const ObjId actor = w.add_actor("Thing", name);
  for (const std::string_view flag : flags) w.set(actor, flag, Value::of_bool(true));
  // Each owner gets one small triangle at its own x, so the triangles do not touch. Flags that are
  // not listed stay unset.
  add_collision_triangle(w.world().collision, {x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, kHitActor, actor);
  return actor;
}

// A triangle's owner stays enabled while it is alive, has bCollideActors and blocks actors or
// players. Ghost collides but blocks nothing, Ground blocks but does not collide, and Gone is
// destroyed, so these three are disabled. Ground is world geometry without a StaticMesh and gets
// baked bounds; Meshed has a mesh and gets none.
TEST(TickWorld, CollisionSyncFollowsTheActorsFlagsAndBakesWorldGeometryOnce) {
  for (const bool switched_off : {false, true}) {
    ScopedEnv off("QV7_NO_BAKED_SYNC", switched_off ? std::optional<std::string>("") : std::nullopt);
    KitWorld w = collision_tick_world();
    const ObjId wall = triangle_owner(w, "Wall", 0, {"bCollideActors", "bBlockPlayers"});
    const ObjId ghost = triangle_owner(w, "Ghost", 10, {"bCollideActors"});
    const ObjId ground = triangle_owner(w, "Ground", 20, {"bWorldGeometry", "bBlockActors"});
    const ObjId meshed = triangle_owner(w, "Meshed", 30, {"bWorldGeometry", "bCollideActors", "bBlockActors"});
    w.set(meshed, "StaticMesh", Value::of_object(w.add_object("Thing", "Mesh0")));
    const ObjId gone = triangle_owner(w, "Gone", 40, {"bCollideActors", "bBlockActors"});
    // Setting the mark directly, without destroy_actor, leaves Gone's triangle in the collision
    // world, so the sync itself has to notice that its owner is dead.
    w.vm().db.objects.at(gone).destroyed = true;

    tick_world(w.vm(), 0.1f);
    CollisionWorld& collision = w.world().collision;
    EXPECT_EQ(w.world().baked_sync_done, !switched_off);
    if (switched_off) {
      EXPECT_TRUE(collision.block_flags.empty());
      EXPECT_TRUE(collision.disabled_owners.empty());
      EXPECT_TRUE(collision.baked_bounds.empty());
      continue;
    }
    // The indices go into an ordered set so that the result does not depend on the order in which
    // disabled_owners is walked.
    const std::set<std::uint32_t> disabled = [&] {
      std::set<std::uint32_t> ids;
      for (const ObjId id : collision.disabled_owners) ids.insert(id.index);
      return ids;
    }();
    EXPECT_EQ(disabled, (std::set<std::uint32_t>{ghost.index, ground.index, gone.index}));
    EXPECT_TRUE(collision.block_flags.at(wall).blocks_players);
    EXPECT_FALSE(collision.block_flags.at(wall).blocks_actors);
    EXPECT_TRUE(collision.block_flags.at(gone).blocks_actors);
    EXPECT_EQ(collision.baked_bounds.size(), 1u);
    EXPECT_TRUE(collision.baked_bounds.contains(ground));

    // Later ticks follow the flags but bake nothing again.
    w.set(ghost, "bBlockActors", Value::of_bool(true));
    // Late has the same bWorldGeometry flag and no mesh, as Ground had, but arrives after the
    // bake. It is still disabled for lacking the other flags, which shows that the flag sync goes
    // on.
    const ObjId late = triangle_owner(w, "Late", 50, {"bWorldGeometry"});
    tick_world(w.vm(), 0.1f);
    EXPECT_FALSE(w.world().collision.disabled_owners.contains(ghost));
    EXPECT_TRUE(w.world().collision.disabled_owners.contains(late));
    EXPECT_FALSE(w.world().collision.baked_bounds.contains(late));
  }
}

TEST(TickWorld, ThePlayerControllerIsNeverSkippedAsStatic) {
  KitWorld w = tick_world_kit();
  const ObjId pc = w.add_actor("PlayerController", "PC0");
  w.world().player_controller = pc;
  w.set(pc, "bStatic", Value::of_bool(true));
  // With bStatic set and the class cached as static, both conditions for skipping hold, so the
  // three events can only come from an exception for the player controller.
  w.world().static_class_cache[w.cls("PlayerController")] = true;  // as if it were furniture
  tick_world(w.vm(), 0.5f);
  EXPECT_EQ(w.event_lines(), (Lines{"PC0.OnEnginePreFirstTick(Bool(false))",
                                    "PC0.PlayerTick(Float(0.5))", "PC0.Tick(Float(0.5))"}));
}

}  // namespace
}  // namespace qv7::world
