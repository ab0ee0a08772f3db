/*
 * Ticks small kit worlds frame by frame and checks the work that tick_world does at fixed frame
 * intervals: starting fights for waiting books and moving on vendors that wait too long. It also
 * checks the optional tick profile. Results are read from recorded events, the script log, actor
 * states and world fields. The per-actor attempt counts and the cached environment values outlive
 * a single world, so tests have to reset them where they need a clean start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/env.h"
#include "script/state.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "world/level/tick_kit.h"
#include "world/level/tick_world.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::ObjRef;
using testing::ScopedEnv;
using testing::WorldKit;
using Lines = std::vector<std::string>;
using T = testing::PropertyType;

// The first check falls on frame 30 itself: after 29 frames nothing has happened, and one more
// frame starts the fight.
constexpr std::uint64_t kBookPeriod = 30;
// At the default half second per frame, 20 frames make 10 s, which is where the waits of 10 s and
// 20 s in the expected log lines come from.
constexpr std::uint64_t kVendorPeriod = 20;

void tick_frames(KitWorld& w, std::uint64_t frames, float dt = 0.5f) {
  for (std::uint64_t i = 0; i < frames; ++i) tick_world(w.vm(), dt);
}

// A failed assertion leaves this helper but not the calling test, which then goes on with the
// actor in its old state and is still reported as failed.
void enter_state(KitWorld& w, ObjId actor, std::string_view state) {
  ASSERT_TRUE(script::goto_state(w.vm(), actor, w.vm().db.intern_name(state), script::kNoneName).ok());
}

// Filters by prefix so that a test can compare one hook's messages exactly, whatever else was
// written to the log.
Lines log_lines_starting(KitWorld& w, std::string_view prefix) {
  Lines out;
  for (const std::string& line : w.vm().script_log) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

// Books (RirizavIdaz) with their fight states, and the hero's companion.
struct BookScene {
  KitWorld w;
  ObjId hero{};
  ObjId companion{};

  // Static because the constructor calls it to initialise w before the rest of the scene exists.
  // The states, properties and the fight event have to be declared here, since the tests set them
  // by name. BigBook declares nothing of its own and relies on what it inherits.
  static KitWorld build() {
    WorldKit kit = testing::tick_kit();
    kit.add_property(kit.actor, testing::kit_field("TrailingChar", T::Object, kit.actor));
    kit.add_event(kit.actor, "TrailingCharFightWithHero", {testing::param("Command", T::Str)});
    const ObjRef book = kit.add_class({.name = "RirizavIdaz"});
    kit.add_property(book, testing::kit_field("mbcm", T::Object, kit.object));
    kit.add_property(book, testing::kit_field("bBattleEnded", T::Bool));
    kit.add_state(book, {.name = "stateNotFighting"});
    kit.add_state(book, {.name = "stateWaiting"});
    kit.add_class({.name = "BigBook", .super = book});
    return kit.build();
  }

  // The attempt counts belong to the run; a scene of a later level keeps them.
  explicit BookScene(bool fresh_run = true) : w(build()) {
    // Counts are kept by object id outside the world, and scenes built alike hand out the same
    // ids. Without the reset, one test's attempts would count against the next test's book.
    if (fresh_run) reset_actor_counters();
    const ObjId pc = w.add_actor("PlayerController", "PC0");
    hero = w.add_actor("Pawn", "Hero");
    companion = w.add_actor("Thing", "Companion");
    // Controller and hero refer to each other, and the companion's label "Kit" is the text that
    // later appears in the fight command.
    w.world().player_controller = pc;
    w.set(pc, "Pawn", Value::of_object(hero));
    w.set(hero, "Controller", Value::of_object(pc));
    w.set(hero, "TrailingChar", Value::of_object(companion));
    w.set(companion, "Label", Value::of_str("Kit"));
  }

  // By default gives a book that is ready to be started: labelled and in stateWaiting. An empty
  // state argument leaves the book in whatever state it was created with.
  ObjId book(std::string_view name, std::string_view label, std::string_view state = "stateWaiting",
             std::string_view cls = "RirizavIdaz") {
    const ObjId b = w.add_actor(cls, name);
    w.set(b, "Label", Value::of_str(std::string(label)));
    if (!state.empty()) enter_state(w, b, state);
    return b;
  }

  // The hero's fight commands so far.
  Lines commands() {
    Lines out;
    // Reads the recorded events, so it works with or without a handler installed for the command.
    for (const testing::RecordedEvent& e : w.events()) {
      if (e.event == "Actor.TrailingCharFightWithHero") out.push_back(e.args.at(0).as_str());
    }
    return out;
  }
};

TEST(BookFightHook, StartsAWaitingBookEveryThirtiethFrame) {
  BookScene s;
  const ObjId book = s.book("Book0", "Tome");
  const ObjId manager = s.w.add_object("Thing", "Manager0");
  // The second start finds the combat manager made by the first.
  int calls = 0;
  s.w.on("Actor.TrailingCharFightWithHero",
         {.run = [&](script::Vm&, std::optional<ObjId>, std::span<Value>) {
           // The first call leaves mbcm unset and the second fills it, so the log shows both
           // outcomes: None after the first command and the manager's name after the second.
           if (++calls == 2) s.w.set(book, "mbcm", Value::of_object(manager));
           return script::NativeResult(Value());
         }});
  tick_frames(s.w, kBookPeriod - 1);
  EXPECT_TRUE(s.commands().empty());
  tick_frames(s.w, 1);
  // The two labels are filled in companion first, book second: "Kit" and then "Tome".
  const std::string command = "TrailingCharFightWithHero Kit Tome QGame.QVMBookCompanionController None";
  EXPECT_EQ(s.commands(), Lines{command});
  tick_frames(s.w, kBookPeriod);
  EXPECT_EQ(log_lines_starting(s.w, "book fight: "),
            (Lines{"book fight: starting it with '" + command + "'",
                   "book fight: combat manager after the command: None",
                   "book fight: starting it with '" + command + "'",
                   "book fight: combat manager after the command: Some(\"Manager0\")"}));
  // With its manager the book is left alone.
  tick_frames(s.w, kBookPeriod);
  // A third period passes without another call, because the book now has its manager, even though
  // two of its three attempts are all it has used.
  EXPECT_EQ(calls, 2);
}

TEST(BookFightHook, ABookIsTriedThreeTimesInTheWholeRun) {
  BookScene s;
  const ObjId book = s.book("Book0", "Tome", "stateWaiting", "BigBook");
  // Five checks pass but the third attempt is the last. The book is a BigBook, so the test also
  // shows that subclasses are picked up.
  tick_frames(s.w, 5 * kBookPeriod);
  EXPECT_EQ(s.commands().size(), 3u);

  // A later level: the same object id is not tried again.
  BookScene later(/*fresh_run=*/false);
  const ObjId again = later.book("Book0", "Tome");
  // The check below means something only if both worlds gave the book the same id, as the count is
  // looked up by id; hence the hard assertion.
  ASSERT_EQ(again, book);
  tick_frames(later.w, 2 * kBookPeriod);
  EXPECT_TRUE(later.commands().empty());
}

TEST(BookFightHook, SkippedBooksAreNotCounted) {
  // A change is applied to a book that would otherwise be started, so a single condition differs
  // from the normal case in each row.
  const struct {
    const char* label;
    std::function<void(BookScene&, ObjId)> change;
  } cases[] = {
      {"an empty Label", [](BookScene& s, ObjId b) { s.w.set(b, "Label", Value::of_str("")); }},
      {"a Label that is not a Str", [](BookScene& s, ObjId b) { s.w.set(b, "Label", Value::of_int(3)); }},
      {"not fighting", [](BookScene& s, ObjId b) { enter_state(s.w, b, "stateNotFighting"); }},
      {"in no state", [](BookScene& s, ObjId b) { s.w.vm().db.objects.at(b).state.reset(); }},
      {"its battle ended", [](BookScene& s, ObjId b) { s.w.set(b, "bBattleEnded", Value::of_bool(true)); }},
      {"a manager already", [](BookScene& s, ObjId b) {
         s.w.set(b, "mbcm", Value::of_object(s.w.add_object("Thing", "M")));
       }},
  };
  for (const auto& c : cases) {
    BookScene s;
    const ObjId book = s.book("Book0", "Tome");
    c.change(s, book);
    tick_frames(s.w, 4 * kBookPeriod);
    EXPECT_TRUE(s.commands().empty()) << c.label;
    // Bumping returns the new count, so 1 means that four checks passed without using an attempt.
    // A skipped book can therefore still be started later with its full three tries.
    EXPECT_EQ(bump_actor_counter(book), 1u) << c.label;
  }
}

TEST(BookFightHook, AHeroWithoutCompanionStillSpendsTheAttempts) {
  BookScene s;
  const ObjId book = s.book("Book0", "Tome");
  s.w.set(s.hero, "TrailingChar", Value::none_object());
  tick_frames(s.w, 2 * kBookPeriod);
  EXPECT_TRUE(s.commands().empty());
  EXPECT_TRUE(log_lines_starting(s.w, "book fight: ").empty());
  // Two checks used two attempts although no command was sent or logged, so this bump makes three.
  EXPECT_EQ(bump_actor_counter(book), 3u);
}

// Vendors that wait in SetupForTransaction.
KitWorld vendor_world() {
  // The three states cover the wait itself, the state a vendor is moved on to, and one that ends
  // the wait from outside.
  WorldKit kit = testing::tick_kit();
  const ObjRef vendor = kit.add_class({.name = "Vendor"});
  kit.add_state(vendor, {.name = "SetupForTransaction"});
  kit.add_state(vendor, {.name = "DoingVendorTransaction"});
  kit.add_state(vendor, {.name = "Idle"});
  return kit.build();
}

// Gives the name of the state, or "none" for an actor in no state, which would otherwise
// dereference an empty optional.
std::string state_of(KitWorld& w, ObjId actor) {
  const std::optional<script::EntryIndex> state = w.vm().db.objects.at(actor).state;
  return state ? w.vm().db.name_text(w.vm().db.entry(*state).name) : "none";
}

TEST(VendorWait, AWaitPastTheLimitGoesOn) {
  const struct {
    std::optional<std::string> limit;
    std::uint64_t frames_until_gone;  // counted in vendor periods
    const char* line;
  } cases[] = {
      {std::nullopt, 2, "trade: Vendor0 waited 10 s for the camera, going on"},
      {"12", 3, "trade: Vendor0 waited 20 s for the camera, going on"},
      {"nan", 2, "trade: Vendor0 waited 10 s for the camera, going on"},
      {"soon", 2, "trade: Vendor0 waited 10 s for the camera, going on"},
  };
  for (const auto& c : cases) {
    ScopedEnv limit("QV7_VENDOR_SETUP_LIMIT", c.limit);
    // The limit is read through a cache, so the new value takes effect only after this reset.
    core::reset_env_cache();
    KitWorld w = vendor_world();
    const ObjId vendor = w.add_actor("Vendor", "Vendor0");
    enter_state(w, vendor, "SetupForTransaction");
    // Ten seconds per vendor period; first seen at the first check.
    tick_frames(w, kVendorPeriod * (c.frames_until_gone - 1));
    EXPECT_EQ(state_of(w, vendor), "SetupForTransaction");
    // While the vendor is still waiting its entry must be present; once it has been moved on, the
    // entry has to be gone as well.
    EXPECT_TRUE(w.world().trade_waits.contains(vendor));
    tick_frames(w, kVendorPeriod);
    EXPECT_EQ(state_of(w, vendor), "DoingVendorTransaction") << c.line;
    EXPECT_EQ(log_lines_starting(w, "trade: "), Lines{c.line});
    EXPECT_FALSE(w.world().trade_waits.contains(vendor));
  }
  // Runs after the last ScopedEnv has ended, so later tests read the restored environment and not
  // this test's last limit.
  core::reset_env_cache();
}

TEST(VendorWait, ALeftWaitIsForgotten) {
  KitWorld w = vendor_world();
  const ObjId vendor = w.add_actor("Vendor", "Vendor0");
  enter_state(w, vendor, "SetupForTransaction");
  tick_frames(w, kVendorPeriod);
  EXPECT_TRUE(w.world().trade_waits.contains(vendor));
  enter_state(w, vendor, "Idle");
  tick_frames(w, kVendorPeriod);
  // The entry goes at the next check after the vendor has left the state, not at the moment it
  // leaves.
  EXPECT_TRUE(w.world().trade_waits.empty());
  // Waiting again starts the time anew.
  enter_state(w, vendor, "SetupForTransaction");
  tick_frames(w, kVendorPeriod);
  // The stored time is the clock of the check that has just run. Had the old entry survived, this
  // check at frame 60 would have counted 20 s from frame 20 and moved the vendor on.
  EXPECT_EQ(w.world().trade_waits.at(vendor), w.world().clock);
  EXPECT_EQ(state_of(w, vendor), "SetupForTransaction");
  EXPECT_TRUE(log_lines_starting(w, "trade: ").empty());
}

TEST(TickProfile, FilledOnlyWithTheSwitchWithThePhaseNames) {
  // Runs with and without a LevelInfo because the three "pre:" phases are recorded only when the
  // world has one.
  for (const bool level_info : {false, true}) {
    for (const bool on : {false, true}) {
      ScopedEnv profile("QV7_TICK_PROFILE", on ? std::optional<std::string>("") : std::nullopt);
      KitWorld w = testing::tick_world_kit();
      if (level_info) w.world().level_info = w.add_actor("LevelInfo", "LevelInfo0");
      w.add_actor("Thing", "A");
      tick_world(w.vm(), 0.1f);
      tick_world(w.vm(), 0.1f);
      std::vector<std::string> phases;
      for (const auto& [name, time] : w.world().tick_profile) phases.push_back(name);
      std::vector<std::string> expected;
      if (on) {
        // Listed in the order the profile is iterated, which is sorted by name; capitals sort
        // before small letters, so "Tick event" comes ahead of "anim".
        expected = {"actors",
                    "actors: Tick event",
                    "actors: anim",
                    "actors: controller",
                    "actors: input",
                    "actors: physics",
                    "actors: state code",
                    "actors: timer",
                    "animation",
                    "movement anims",
                    "player",
                    "touching"};
        if (level_info) {
          for (const char* pre : {"pre: baked collision sync", "pre: particles", "pre: perception"}) {
            expected.push_back(pre);
          }
          // The appended "pre:" names belong between "player" and "touching", so the list has to
          // be sorted again before it can be compared.
          std::sort(expected.begin(), expected.end());
        }
      }
      EXPECT_EQ(phases, expected) << level_info << on;
      std::vector<std::pair<std::string, std::uint32_t>> class_rows;
      for (const auto& [key, entry] : w.world().class_profile) {
        class_rows.emplace_back(key.first + " " + w.vm().db.name_text(w.vm().db.entry(key.second).name),
                                entry.count);
      }
      using Rows = std::vector<std::pair<std::string, std::uint32_t>>;
      Rows expected_rows;
      if (on) {
        // Ordered by phase, then class index (Thing before LevelInfo? by index).
        for (const char* phase : {"Tick", "physics", "state code"}) {
          std::vector<std::pair<script::EntryIndex, std::string>> classes;
          classes.emplace_back(w.cls("Thing"), "Thing");
          if (level_info) classes.emplace_back(w.cls("LevelInfo"), "LevelInfo");
          // Rows within a phase follow the class index, which the test does not know beforehand,
          // so it sorts its own classes by index in the same way.
          std::sort(classes.begin(), classes.end());
          // The count is 2 because one actor of the class went through two ticks.
          for (const auto& [index, name] : classes) expected_rows.emplace_back(std::string(phase) + " " + name, 2);
        }
      }
      EXPECT_EQ(class_rows, expected_rows) << level_info << on;
    }
  }
}

}  // namespace
}  // namespace qv7::world
