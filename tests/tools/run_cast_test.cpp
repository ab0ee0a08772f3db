// The cast scenario: its plan grammar, the target and spot choice over an
// injected trace, the reports, and its ticks over a builder world.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/cast_flame.h"
#include "run/cast_plan.h"
#include "run/cast_reports.h"
#include "run/cast_scenario.h"
#include "run/cast_spot.h"
#include "run/level_steps.h"
#include "runner_level.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "support/demo_game.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/world_kit/actor_kit.h"
#include "support/world_kit/world_kit.h"
#include "tool_harness.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using T = testing::PropertyType;

// The accepted form is Spell:Target, then an optional :index and :distance, then @tick. The parser
// is strict about the frame and lenient inside it. Without a colon before the "@", or without a
// valid 32-bit tick after it, there is no plan, while a bad or overflowing index falls back to 0
// and a missing distance to 260. Fields past the distance are ignored.
TEST(CastPlan, TheSwitchGrammar) {
  // Rows with plan false carry zeros in the remaining columns, which are not compared. In
  // "Spell:Target:18446744073709551616:7@5" the index is one past the 64-bit maximum, so it
  // becomes 0, yet the distance after it is still read as 7.
  const struct {
    const char* text;
    bool plan;
    const char* spell;
    const char* target;
    std::uint64_t index;
    float distance;
    std::uint32_t tick;
  } cases[] = {
      {"Spell@10", false, "", "", 0, 0, 0},
      {"Spell:Target@10", true, "Spell", "Target", 0, 260.0f, 10},
      {"Spell::@0", true, "Spell", "", 0, 260.0f, 0},
      {":@0", true, "", "", 0, 260.0f, 0},
      {"Spell:Target:x:y@5", true, "Spell", "Target", 0, 260.0f, 5},
      {"Spell:Target:-1@5", true, "Spell", "Target", 0, 260.0f, 5},
      {"Spell:Target:18446744073709551616:7@5", true, "Spell", "Target", 0, 7.0f, 5},
      {"Spell:Target:+18446744073709551615@5", true, "Spell", "Target", 18446744073709551615u, 260.0f, 5},
      {"Spell:Target:2:1.5:extra@5", true, "Spell", "Target", 2, 1.5f, 5},
      {"Spell:Target::-1e2@5", true, "Spell", "Target", 0, -100.0f, 5},
      {"Spell:Target@", false, "", "", 0, 0, 0},
      {"Spell:Target@-1", false, "", "", 0, 0, 0},
      {"Spell:Target@4294967296", false, "", "", 0, 0, 0},
      {"Spell:Target@4294967295", true, "Spell", "Target", 0, 260.0f, 4294967295u},
      {"Spell:Target@1@2", false, "", "", 0, 0, 0},
      {"Spell:Target@ 7", false, "", "", 0, 0, 0},
      {"Spell:Target@+7", true, "Spell", "Target", 0, 260.0f, 7},
      {"Spell:Target", false, "", "", 0, 0, 0},
      {"", false, "", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<CastTestPlan> plan = parse_cast_test(c.text, std::nullopt);
    // An assertion rather than an expectation, because a wrong verdict makes the rest of the row
    // meaningless.
    ASSERT_EQ(plan.has_value(), c.plan) << c.text;
    // A rejected text leaves the optional empty, so the dereferences below must not be reached.
    if (!plan) continue;
    EXPECT_EQ(plan->spell_class, c.spell) << c.text;
    EXPECT_EQ(plan->target_class, c.target) << c.text;
    EXPECT_EQ(plan->target_index, c.index) << c.text;
    EXPECT_EQ(plan->cast_distance, c.distance) << c.text;
    EXPECT_EQ(plan->start_tick, c.tick) << c.text;
    // No report text was passed as the second argument, so the report tick is its default of 260.
    // It is a separate value from the default distance, which happens to be 260 too.
    EXPECT_EQ(plan->report_tick, 260u) << c.text;
    // Parsing works on text alone. The target object is filled in later, when choose_cast_spot has
    // a world to search.
    EXPECT_FALSE(plan->target) << c.text;
  }
  // Standard float syntax: a distance of nan is kept as such.
  const std::optional<CastTestPlan> odd = parse_cast_test("S:T:1:nan@0", std::nullopt);
  ASSERT_TRUE(odd);
  // NaN compares unequal to itself, so an equality check against NaN would fail even when the
  // value was kept.
  EXPECT_TRUE(std::isnan(odd->cast_distance));
}

// The report tick comes from its own switch and falls back to 260 when it is unset, not a number,
// negative or past 32 bits. A bad report value therefore does not cost the plan, unlike a bad tick
// in the cast switch itself.
TEST(CastPlan, ReportTickAndTheEnvironment) {
  const struct {
    std::optional<std::string> report;
    std::uint32_t tick;
  } cases[] = {{std::nullopt, 260}, {"0", 0}, {"+12", 12}, {"abc", 260}, {"-1", 260}, {"4294967296", 260}};
  for (const auto& c : cases) {
    // Both guards live for one pass of the loop, so one row's environment does not leak into the
    // next. An empty optional stands for an unset variable.
    testing::ScopedEnv cast(std::string(kCastSwitch), "Bolt:Dummy:1@3");
    testing::ScopedEnv report(std::string(kCastReportSwitch), c.report);
    const std::optional<CastTestPlan> plan = cast_test_from_env();
    ASSERT_TRUE(plan) << c.report.value_or("unset");
    EXPECT_EQ(plan->report_tick, c.tick) << c.report.value_or("unset");
    EXPECT_EQ(plan->target_index, 1u);
    EXPECT_EQ(plan->start_tick, 3u);
  }
  testing::ScopedEnv no_cast(std::string(kCastSwitch), std::nullopt);
  testing::ScopedEnv report(std::string(kCastReportSwitch), "5");
  // The cast switch alone decides whether there is a plan. A report tick without it has nothing to
  // attach to.
  EXPECT_FALSE(cast_test_from_env());
}

// A new entry is compared with the last one recorded, not with the whole history. Idle at tick 3
// is dropped because Idle is already last, but Idle at tick 60 is kept because Hurt came between.
TEST(CastPlan, HistoriesKeepOnlyChanges) {
  std::vector<CastHistoryEntry> history;
  record_state_change(history, 0, "Idle");
  record_state_change(history, 3, "Idle");
  record_state_change(history, 57, "Hurt");
  record_state_change(history, 60, "Idle");
  EXPECT_EQ(history, (std::vector<CastHistoryEntry>{{0, "Idle"}, {57, "Hurt"}, {60, "Idle"}}));
}

// A kit world with what the scenario acts on: the player controller
// Player0 (in PlayerWalking) with its pawn Pawn0, a camera and a wand; two
// dummies Dummy0 at (100, 0, 50) and Dummy1; a spell cursor and a gesture
// with one emitter. Spell classes: Bolt and Flare under baseSpell. Every
// event the scenario sends is recorded.
class CastWorld {
 public:
  // The kit has to be complete before build runs, so kit() adds the classes first and the body
  // then places the actors. The order of the add_actor calls is the world order that target
  // indices count in, which makes Dummy0 index 0 and Dummy1 index 1 of Dummy.
  CastWorld() : w_(kit().build()) {
    pc = w_.add_actor("PlayerController", "Player0");
    pawn = w_.add_actor("Pawn", "Pawn0");
    camera = w_.add_actor("KitCamera", "Camera0");
    wand = w_.add_actor("Wand", "Wand0");
    dummy = w_.add_actor("Dummy", "Dummy0");
    second = w_.add_actor("Dummy", "Dummy1");
    // The scenario starts from the world's player controller and reaches the pawn, camera and wand
    // through the properties set next, so these links must exist before a tick runs.
    world().player_controller = pc;
    w_.set(pc, "Pawn", Value::of_object(pawn));
    w_.set(pc, "Camera", Value::of_object(camera));
    w_.set(pawn, "Weapon", Value::of_object(wand));
    w_.set(dummy, "Location", script::vector_value({100, 0, 50}));
    // The height enters the ends of the clearance traces. With the dummy at z 50 they end at 50 +
    // 40 + 6 = 96, at 106 and at 90.
    w_.set(dummy, "CollisionHeight", Value::of_float(40));
    w_.set(second, "Location", script::vector_value({-100, 0, 50}));
    // PlayerWalking counts as having control. In PlayerWaiting the tick holds the schedule back,
    // which WaitsForControlAndProbesAPath relies on.
    enter(pc, "PlayerController", "PlayerWalking");
  }

  testing::KitWorld& w() { return w_; }
  script::Vm& vm() { return w_.vm(); }
  world::World& world() { return world::world_of(vm()); }

  // Puts the object into a state of its class; none for no state.
  void enter(ObjId object, std::string_view class_name, std::optional<std::string_view> state) {
    // Forwards to the kit helper. The class name is passed along with the state because a state is
    // looked up in a class.
    testing::enter_state(w_, object, class_name, state);
  }
  script::EntryIndex cls(std::string_view name) { return w_.cls(name); }
  // The object that stands for the class itself. It is the value stored in properties that hold a
  // class, such as vulnerableToClass and CurrentSpellClass.
  ObjId class_object(std::string_view name) { return vm().db.entry(w_.cls(name)).class_object; }

  ObjId pc, pawn, camera, wand, dummy, second;

 private:
  // Static because it runs in the constructor's initializer list, before w_ exists. It must
  // declare every property, state and event that the tests set, enter or expect in the event
  // lines.
  static testing::WorldKit kit() {
    testing::ActorKit parts = testing::actor_kit_parts();
    testing::WorldKit& kit = parts.kit;
    const testing::ObjRef actor = kit.actor;
    kit.add_property(actor, testing::kit_field("Velocity", T::Struct, kit.vector));
    kit.add_property(actor, testing::kit_field("bProjTarget", T::Bool));
    kit.add_property(parts.pawn, testing::kit_field("Weapon", T::Object, actor));
    kit.add_property(parts.pawn, testing::kit_field("bJustCast", T::Bool));
    // Declared without a body, so a call is recorded but changes nothing. TheDrop depends on that:
    // the event appears while the pawn's Physics still reads 0.
    kit.add_event(parts.pawn, "SetPhysics", {testing::param("NewPhysics", T::Byte)});
    kit.add_state(parts.pawn, {.name = "Casting"});
    kit.add_property(parts.player_controller, testing::kit_field("Camera", T::Object, actor));
    kit.add_property(parts.player_controller, testing::kit_field("ViewTarget", T::Object, actor));
    kit.add_state(parts.player_controller, {.name = "PlayerWalking"});
    kit.add_state(parts.player_controller, {.name = "PlayerWaiting"});
    const testing::ObjRef camera = kit.add_class({.name = "KitCamera"});
    // The aim writes both rotations, and TheSchedule checks that they end up equal.
    for (const char* name : {"rDestRotation", "rCurrRotation"}) {
      kit.add_property(camera, testing::kit_field(name, T::Struct, kit.rotator));
    }
    const testing::ObjRef dummy = kit.add_class({.name = "Dummy"});
    kit.add_property(dummy, testing::kit_field("vulnerableToClass", T::Object, kit.object));
    kit.add_property(dummy, testing::kit_field("Health", T::Int));
    kit.add_state(dummy, {.name = "Idle"});
    kit.add_state(dummy, {.name = "Hurt"});
    kit.add_event(dummy, "Trigger", {testing::param("Other", T::Object, actor), testing::param("EventInstigator", T::Object, actor)});
    // Bolt and Flare declare nothing themselves and inherit these properties and events. Flare
    // exists so that a second spell class can be told apart in the reports and in the follow-up
    // cast.
    const testing::ObjRef spell = kit.add_class({.name = "baseSpell"});
    kit.add_property(spell, testing::kit_field("Speed", T::Float));
    kit.add_property(spell, testing::kit_field("MaxSpeed", T::Float));
    kit.add_property(spell, testing::kit_field("CurrentDir", T::Struct, kit.vector));
    kit.add_property(spell, testing::kit_field("DesiredRotation", T::Struct, kit.rotator));
    kit.add_property(spell, testing::kit_field("SpellIcon", T::Object, kit.object));
    // The order of the parameters is the order in which the arguments show up in the event lines.
    // DirectHit spells out that text, so a reordering here has to be repeated there.
    kit.add_event(spell, "InitSpell",
                  {testing::param("Caster", T::Object, actor), testing::param("Target", T::Object, actor),
                   testing::param("Aim", T::Struct, kit.vector), testing::param("Charge", T::Float),
                   testing::param("Wand", T::Object, actor)});
    kit.add_event(spell, "Launch");
    kit.add_class({.name = "Bolt", .super = spell});
    kit.add_class({.name = "Flare", .super = spell});
    const testing::ObjRef wand = kit.add_class({.name = "Wand"});
    kit.add_property(wand, testing::kit_field("CurrentSpellClass", T::Object, kit.object));
    // It has no body here either. CastRun installs one that stores the class, and without it the
    // wand would not hold the chosen spell.
    kit.add_event(wand, "ChooseSpell", {testing::param("SpellClass", T::Object, kit.object), testing::param("bNow", T::Bool)});
    const testing::ObjRef cursor = kit.add_class({.name = "SpellCursor"});
    kit.add_property(cursor, testing::kit_field("aPossibleTarget", T::Object, actor));
    kit.add_property(cursor, testing::kit_field("aCurrentTarget", T::Object, actor));
    // Derived from the kit's Emitter class, which provides the Emitters array that TheGesture
    // fills.
    const testing::ObjRef gesture = kit.add_class({.name = "SpellGesture", .super = kit.class_ref("Emitter")});
    kit.add_event(gesture, "ChangeGesture", {testing::param("Icon", T::Object, kit.object)});
    const testing::ObjRef emitter = kit.add_class({.name = "KitEmitter"});
    kit.add_property(emitter, testing::kit_field("Texture", T::Object, kit.object));
    // The flame variant's dragon, its powerup and its fire spell.
    kit.add_property(parts.player_controller, testing::kit_field("bFire", T::Bool));
    // A subclass of the pawn class, so the dragon can take the place of the controller's Pawn when
    // the player controls it.
    const testing::ObjRef dragon = kit.add_class({.name = "Dragon", .super = parts.pawn});
    kit.add_property(dragon, testing::kit_field("FlameAmmo", T::Int));
    kit.add_property(dragon, testing::kit_field("bDoFlameShoot", T::Bool));
    kit.add_event(dragon, "SetLocation", {testing::param("NewLocation", T::Struct, kit.vector)});
    kit.add_state(dragon, {.name = "StateActive"});
    kit.add_class({.name = "EmbrixcastFireSpell", .super = spell});
    kit.add_class({.name = "EmbrixcastFirePowerup"});
    // The name kit is a reference into the local parts, so a plain return would copy the whole
    // kit. The move hands over its contents instead, and parts is not used again.
    return std::move(kit);
  }

  testing::KitWorld w_;
};

// A fake of the level's geometry: ground probes (zero extent, straight
// down) hit at z 10 below probes listed in `no_ground`; every other trace
// gets the fraction `clearance` gives for the probe it belongs to (1.0:
// clear).
struct FakeTraces {
  // Start and end of each trace in call order. The vector extents runs parallel to it, so one
  // index describes the same call in both.
  std::vector<std::pair<Vec3, Vec3>> calls;
  std::vector<Vec3> extents;
  // Called with the running number of the probe, from 0. Returning false means that there is no
  // floor under that spot.
  std::function<bool(int probe)> ground = [](int) { return true; };
  // Called with the probe number and the number of the clearance trace since that probe, 0 to 2
  // for a spot that gets its full three.
  std::function<float(int probe, int trace)> clearance = [](int, int) { return 1.0f; };
  // Starts at -1 because the counter is raised before use, so the first probe is number 0. After a
  // search it holds the number of the last probe, one less than their count.
  int probes = -1;
  int clearance_traces = 0;

  // The returned function keeps a pointer to this object. The fake must stay where it is, and
  // alive, for as long as the trace is used.
  CastTrace trace() {
    return [this](Vec3 start, Vec3 end, Vec3 extent) {
      calls.emplace_back(start, end);
      extents.push_back(extent);
      world::TraceHit hit;
      // The zero extent alone would not tell a probe apart, since the third clearance trace has it
      // too. That one moves in x as well, for example from -300 to 100, and so fails the
      // comparison of the coordinates.
      const bool probe = extent == Vec3{} && start.x == end.x && start.y == end.y && start.z > end.z;
      if (probe) {
        ++probes;
        // A new probe opens a new spot, so the numbering of its clearance traces restarts.
        clearance_traces = 0;
        // A default TraceHit reports no hit, which the search takes as no ground.
        if (!ground(probes)) return hit;
        hit.kind = world::kHitLevel;
        hit.location = {start.x, start.y, 10};
        return hit;
      }
      // The counter passes its old value on, so the traces of a spot see 0, 1 and 2.
      const float f = clearance(probes, clearance_traces++);
      // NaN < 1.0f is false, so without the second test a NaN fraction would leave as a plain miss
      // and the "nan" case below would not exercise anything.
      if (f < 1.0f || std::isnan(f)) {
        hit.kind = world::kHitLevel;
        hit.time = f;
      }
      return hit;
    };
  }
};

// The test framework builds a new fixture for every test, so each starts with an untouched world,
// no recorded traces and empty output. Tests that loop over cases build their own fresh objects
// instead.
class CastSpot : public ::testing::Test {
 protected:
  // An empty result means that the spot was chosen and the run goes on. A value is the exit code
  // to end with: 3 for no target, 4 for no spot.
  LevelExitCode choose(CastTestPlan& plan) {
    const CastTrace trace = traces.trace();
    return choose_cast_spot(c.vm(), plan, c.pc, c.pawn, out, trace);
  }
  // Dereferences the parse result without a check, so the text must be a valid plan.
  CastTestPlan plan_for(std::string text) { return *parse_cast_test(text, std::nullopt); }
  CastWorld c;
  FakeTraces traces;
  std::ostringstream out;
};

// The search stops at the first spot whose three traces all come back clear. Direction 0 puts the
// caster at 100 - 260 = -160 on x, looking along +x at the dummy.
TEST_F(CastSpot, AClearSpotAtTheFirstDirectionIsTakenAtOnce) {
  CastTestPlan plan = plan_for("Bolt:Dummy@0");
  EXPECT_EQ(choose(plan), std::nullopt);
  EXPECT_EQ(out.str(),
            "cast: 2 candidates of Dummy\n"
            "cast: target Dummy0 (Dummy) at [100, 0, 50], state -, vulnerable to None, bProjTarget false; Vondo at "
            "[-160, 0, 50]\n");
  // The probe and three clearance traces, no more.
  ASSERT_EQ(traces.calls.size(), 4u);
  // The ground probe starts 80 above the target's z of 50 and reaches 300 below it, so 130 down to
  // -250.
  EXPECT_EQ(traces.calls[0], (std::pair<Vec3, Vec3>{{-160, 0, 130}, {-160, 0, -250}}));
  // The first two traces start 10 and 30 above the chosen spot's z of 50 and use a box of 10 in
  // each direction.
  EXPECT_EQ(traces.calls[1], (std::pair<Vec3, Vec3>{{-160, 0, 60}, {100, 0, 96}}));
  EXPECT_EQ(traces.calls[2], (std::pair<Vec3, Vec3>{{-160, 0, 80}, {100, 0, 106}}));
  // The third trace starts 140 behind the spot and 90 above it, and ends at the dummy's z plus its
  // height, 50 + 40 = 90.
  EXPECT_EQ(traces.calls[3], (std::pair<Vec3, Vec3>{{-300, 0, 140}, {100, 0, 90}}));
  EXPECT_EQ(traces.extents[1], (Vec3{10, 10, 10}));
  EXPECT_EQ(traces.extents[3], (Vec3{}));

  EXPECT_EQ(plan.target, c.dummy);
  // The dummy was not put into a state, and "-" is how the reports write that.
  EXPECT_EQ(plan.target_state, "-");
  EXPECT_EQ(plan.target_location, (Vec3{100, 0, 50}));
  ASSERT_TRUE(plan.caster);
  EXPECT_EQ(plan.caster->pawn, c.pawn);
  EXPECT_EQ(plan.caster->spot, (Vec3{-160, 0, 50}));
  // A snapshot of the actors at the moment of the choice. report_cast_result later counts whatever
  // is not in this set as spawned.
  EXPECT_EQ(plan.actors_before, (std::set<ObjId>(c.world().actors.begin(), c.world().actors.end())));
  // The choice is not just recorded in the plan: the pawn itself is moved there and turned to the
  // target, and so is the controller's rotation.
  EXPECT_EQ(script::arg_vector(c.w().get(c.pawn, "Location")), (Vec3{-160, 0, 50}));
  EXPECT_EQ(script::debug_text(c.w().get(c.pawn, "Rotation")), script::debug_text(Value::rotator(0, 0, 0)));
  EXPECT_EQ(script::debug_text(c.w().get(c.pc, "Rotation")), script::debug_text(Value::rotator(0, 0, 0)));
}

// When no spot is fully clear, the search goes through all distances and directions and keeps the
// highest score. A spot scores the smallest fraction of its traces, so fractions of 0.9, 0.375 and
// 0.9 make 0.375.
TEST_F(CastSpot, TheBestOfPartlyBlockedSpots) {
  const struct {
    const char* name;
    std::function<float(int, int)> clearance;
    const char* line;
    int direction;
  } cases[] = {
      // Probe 5 of the first distance scores 0.375, the best of all.
      {"best", [](int p, int t) { return p == 5 ? (t == 1 ? 0.375f : 0.9f) : 0.25f; }, "38", 5},
      // Ties keep the earlier direction.
      {"tie", [](int p, int) { return p % 32 == 3 || p % 32 == 7 ? 0.5f : 0.125f; }, "50", 3},
      // A NaN fraction is passed over by the minimum.
      {"nan", [](int p, int t) { return p == 2 && t == 0 ? NAN : (p == 2 ? 0.625f : 0.0f); }, "62", 2},
  };
  for (const auto& k : cases) {
    // The search moves the pawn and writes the plan, so each case needs a world and a fake of its
    // own.
    CastWorld fresh;
    FakeTraces fake;
    fake.clearance = k.clearance;
    CastTestPlan plan = plan_for("Bolt:Dummy@0");
    std::ostringstream lines;
    EXPECT_EQ(choose_cast_spot(fresh.vm(), plan, fresh.pc, fresh.pawn, lines, fake.trace()), std::nullopt);
    // Six distances times 32 directions make 192 probes, and with numbering from 0 the last is
    // 191. Reaching it proves that the search did not settle early for a partly blocked spot.
    EXPECT_EQ(fake.probes, 6 * 32 - 1) << k.name;
    // The percentage is rounded with halves going to the even number: 37.5 prints as 38, while
    // 62.5 prints as 62.
    EXPECT_NE(lines.str().find(fmt::format("cast: no fully clear spot; using the best one ({}% of the way clear)\n", k.line)),
              std::string::npos)
        << k.name << lines.str();
    // A full turn is 65536 rotation units, so 32 directions lie 2048 apart. Direction 5 is 10240
    // units, or 56.25 degrees. The spot is compared exactly, so the float operations and their
    // order matter here; a rearranged formula can differ in the last bit.
    const float theta = (static_cast<float>(k.direction * 2048) * 6.2831855f) * (1.0f / 65536.0f);
    // The caster stands at the target minus the distance along the facing direction, which makes
    // the yaw of that direction point at the target.
    const Vec3 spot{100 - 260 * std::cos(theta), 0 - 260 * std::sin(theta), 50};
    EXPECT_EQ(plan.caster->spot, spot) << k.name;
    // The pawn's yaw is the direction's own multiple of 2048, with no pitch or roll.
    EXPECT_EQ(script::debug_text(fresh.w().get(fresh.pawn, "Rotation")), script::debug_text(Value::rotator(0, k.direction * 2048, 0))) << k.name;
  }
}

// The plan's own distance is tried first, then the fixed list. With 100 the first probe stands at
// x 100 - 100 = 0, and the next distance of 300 gives 100 - 300 = -200.
TEST_F(CastSpot, DistancesInOrderAndNoGroundAnywhere) {
  // No ground at the first distance: the next ones in order, from 300.
  traces.ground = [](int probe) { return probe >= 32; };
  CastTestPlan plan = plan_for("Bolt:Dummy::100@0");
  EXPECT_EQ(choose(plan), std::nullopt);
  EXPECT_EQ(traces.calls[0].first, (Vec3{0, 0, 130}));
  EXPECT_EQ(plan.caster->spot, (Vec3{-200, 0, 50}));

  CastWorld fresh;
  FakeTraces none;
  none.ground = [](int) { return false; };
  CastTestPlan lost = plan_for("Bolt:Dummy@0");
  std::ostringstream lines;
  EXPECT_EQ(choose_cast_spot(fresh.vm(), lost, fresh.pc, fresh.pawn, lines, none.trace()), 4u);
  // 192 calls are exactly the ground probes, 6 times 32. A spot without ground is dropped before
  // any clearance trace is spent on it.
  EXPECT_EQ(none.calls.size(), 192u);
  EXPECT_EQ(lines.str(), "cast: 2 candidates of Dummy\ncast: no clear spot in front of the target\n");
  // The target had been found by then, but the caster is set only once a spot is chosen.
  EXPECT_FALSE(lost.caster);
}

// Candidates are the actors of the class or of a class derived from it, so Actor matches all six
// in the world. An index equal to the count is already out of range, and an unknown class name
// simply has no candidates.
TEST_F(CastSpot, Candidates) {
  const struct {
    const char* plan;
    LevelExitCode code;
    const char* first_line;
  } cases[] = {
      {"Bolt:Dummy:1@0", std::nullopt, "cast: 2 candidates of Dummy"},
      {"Bolt:Dummy:2@0", 3u, "cast: 2 candidates of Dummy"},
      {"Bolt:Actor:2@0", std::nullopt, "cast: 6 candidates of Actor"},
      {"Bolt:Wand:1@0", 3u, "cast: 1 candidates of Wand"},
      {"Bolt:SpellCursor@0", 3u, "cast: 0 candidates of SpellCursor"},
      {"Bolt:Nothing@0", 3u, "cast: 0 candidates of Nothing"},
  };
  for (const auto& k : cases) {
    CastWorld fresh;
    FakeTraces fake;
    CastTestPlan plan = plan_for(k.plan);
    std::ostringstream lines;
    EXPECT_EQ(choose_cast_spot(fresh.vm(), plan, fresh.pc, fresh.pawn, lines, fake.trace()), k.code) << k.plan;
    EXPECT_TRUE(lines.str().starts_with(std::string(k.first_line) + "\n")) << lines.str();
    // The code is an optional, so this asks whether the run was ended, not whether the code is
    // nonzero.
    if (k.code) {
      EXPECT_EQ(lines.str(), std::string(k.first_line) + "\ncast: no target\n");
      EXPECT_FALSE(plan.target);
      // The target is settled before the geometry is looked at, so a failed choice costs no trace.
      EXPECT_TRUE(fake.calls.empty());
    }
  }
  // Index 1 of the dummies is the second in world order.
  CastTestPlan plan = plan_for("Bolt:Dummy:1@0");
  EXPECT_EQ(choose(plan), std::nullopt);
  EXPECT_EQ(plan.target, c.second);
}

// With the height taken as -30 the ends would drop to z 26 and 20. Counted as zero they stay at 50
// + 6 = 56 and at 50.
TEST_F(CastSpot, NegativeCollisionHeightCountsAsZero) {
  c.w().set(c.dummy, "CollisionHeight", Value::of_float(-30));
  CastTestPlan plan = plan_for("Bolt:Dummy@0");
  EXPECT_EQ(choose(plan), std::nullopt);
  EXPECT_EQ(traces.calls[1].second, (Vec3{100, 0, 56}));
  EXPECT_EQ(traces.calls[3].second, (Vec3{100, 0, 50}));
}

// With the switch set, the chosen target gets a Trigger event unless it is already vulnerable to a
// class and has bProjTarget set. Having just the class is not enough, as the second row shows.
TEST_F(CastSpot, ActivationAndTheVulnerableClass) {
  const struct {
    bool activate;
    bool vulnerable;
    bool proj;
    std::size_t triggers;
    const char* report;
  } cases[] = {
      {true, false, false, 1, "vulnerable to None, bProjTarget false"},
      {true, true, false, 1, "vulnerable to Some(\"Bolt\"), bProjTarget false"},
      {true, true, true, 0, "vulnerable to Some(\"Bolt\"), bProjTarget true"},
      {false, false, false, 0, "vulnerable to None, bProjTarget false"},
  };
  for (const auto& k : cases) {
    // The switch works by being present. Its value is an empty string here, while the empty
    // optional removes the variable.
    testing::ScopedEnv activate(std::string(kCastActivateSwitch), k.activate ? std::optional<std::string>("") : std::nullopt);
    CastWorld fresh;
    if (k.vulnerable) fresh.w().set(fresh.dummy, "vulnerableToClass", Value::of_object(fresh.class_object("Bolt")));
    fresh.w().set(fresh.dummy, "bProjTarget", Value::of_bool(k.proj));
    FakeTraces fake;
    CastTestPlan plan = plan_for("Bolt:Dummy@0");
    std::ostringstream lines;
    EXPECT_EQ(choose_cast_spot(fresh.vm(), plan, fresh.pc, fresh.pawn, lines, fake.trace()), std::nullopt);
    EXPECT_NE(lines.str().find(k.report), std::string::npos) << lines.str();
    const std::vector<std::string> events = fresh.w().event_lines();
    // The count covers every recorded event, so it also shows that the choice sends nothing
    // besides the trigger.
    EXPECT_EQ(events.size(), k.triggers) << k.report;
    if (k.triggers == 1) {
      // The pawn is passed twice, as the other actor and as the instigator.
      EXPECT_EQ(events[0], "Dummy0.Trigger(Pawn0, Pawn0)");
    }
  }
}

// One line is written for each spell actor in world order, and nothing when there is none. The odd
// values below pin how each field is turned into text when it holds another kind of value than
// expected.
TEST(CastReports, SpellLines) {
  CastWorld c;
  std::ostringstream out;
  report_spell_actor(c.vm(), 100, out);
  EXPECT_EQ(out.str(), "");
  const ObjId bolt = c.w().add_actor("Bolt", "Bolt7");
  const ObjId flare = c.w().add_actor("Flare", "Flare3");
  c.enter(c.dummy, "Dummy", "Hurt");
  // Speed is printed as the raw value, so a missing one shows as Empty. MaxSpeed is read as a
  // number and shows 0 instead.
  c.w().set(bolt, "Speed", Value());  // as a spell without the property reads
  c.w().set(bolt, "Rotation", Value::rotator(0, 16384, 0));
  // Each part of a rotation is read as a whole number: 1.9 is cut to 1, the byte gives 3, true
  // gives 1 and the string gives 0.
  c.w().set(bolt, "DesiredRotation",
            Value::of_struct({Value::of_float(1.9f), Value::of_byte(3), Value::of_bool(true), Value::of_str("x")}));
  // An entry that is an object prints by its name. One that is not an object falls back to its
  // debug text, hence the extra quotes around Foo.
  c.w().set(bolt, "Touching", Value::of_array({Value::of_object(c.dummy), Value::of_name(c.vm().db.intern_name("Foo"))}));
  c.w().set(bolt, "Physics", Value::of_byte(6));
  c.w().set(flare, "Speed", Value::of_float(600));
  c.w().set(flare, "MaxSpeed", Value::of_float(1.5f));
  c.w().set(flare, "Location", script::vector_value({1, -2.5f, 3}));
  c.w().set(flare, "bCollideActors", Value::of_bool(true));
  c.enter(flare, "Flare", std::nullopt);
  report_spell_actor(c.vm(), 102, out);
  EXPECT_EQ(out.str(),
            "cast: r=102 spell Bolt7 at [0, 0, 0] vel [0, 0, 0] phys 6 state - collide false world false speed Empty "
            "maxspeed 0 rot [0, 16384, 0] desired [1, 3, 1, 0] dir [0, 0, 0] touching [\"Dummy0\", \"'Foo'\"]\n"
            "cast: r=102 spell Flare3 at [1, -2.5, 3] vel [0, 0, 0] phys 0 state - collide true world false speed "
            "Float(600.0) maxspeed 1.5 rot [0, 0, 0] desired [0, 0, 0] dir [0, 0, 0] touching []\n");
}

// The cursor is looked up in the world at each call, so the same function first reports that there
// is none and then describes the one that was added.
TEST(CastReports, CursorLines) {
  CastWorld c;
  std::ostringstream out;
  report_spell_cursor(c.vm(), out);
  EXPECT_EQ(out.str(), "cast: no cursor actor\n");
  const ObjId cursor = c.w().add_actor("SpellCursor", "SpellCursor0");
  c.w().set(cursor, "CollisionRadius", Value::of_float(12.5f));
  // An integer on purpose: the report reads the height as a number and prints 8 whichever numeric
  // kind holds it.
  c.w().set(cursor, "CollisionHeight", Value::of_int(8));
  c.w().set(cursor, "bCollideActors", Value::of_bool(true));
  c.w().set(cursor, "bHidden", Value::of_bool(true));
  c.w().set(cursor, "aPossibleTarget", Value::of_object(c.dummy));
  // Drops the text of the first call, so that the comparison below covers the second report alone.
  out.str("");
  report_spell_cursor(c.vm(), out);
  EXPECT_EQ(out.str(),
            "cast: cursor collision r 12.5 h 8 collide true ; flags bCollideActors true bBlockActors false "
            "bProjTarget false bHidden true\n"
            "cast: cursor state - at [0, 0, 0], touching [], possible Some(\"Dummy0\"), current None\n");
}

// The report compares the world now with what the plan remembers: the actors, the target's place
// and the caster's spot. The test fills these fields by hand instead of running the search.
TEST(CastReports, ResultLines) {
  const struct {
    const char* name;
    std::vector<CastHistoryEntry> history;
    float moved_x;
    bool caster;
    bool destroyed;
    const char* result;
  } cases[] = {
      {"hurt", {{0, "Idle"}, {57, "Hurt"}}, 12.5f, true, false,
       "castresult Bolt->Dummy: states [Idle@0 > Hurt@57], now Hurt/PlayerWalking, hidden false, deleted false, "
       "moved 12; spawned {\"Smoke\": 1, \"Spark\": 2}\n"},
      {"gone", {}, 13.5f, false, true,
       "castresult Bolt->Dummy: states [], now Hurt/PlayerWalking, hidden false, deleted true, moved 14; spawned "
       "{\"Smoke\": 1, \"Spark\": 2}\n"},
  };
  for (const auto& k : cases) {
    CastWorld c;
    CastTestPlan plan = *parse_cast_test("Bolt:Dummy@0", std::nullopt);
    // This has to be taken before the three Things are added below, because an actor in the set
    // does not count as made.
    plan.actors_before = std::set<ObjId>(c.world().actors.begin(), c.world().actors.end());
    plan.target_location = {100, 0, 50};
    plan.state_history = k.history;
    plan.flame_history = {{0, "Unlit"}, {7, "Burning"}};
    // The second row leaves the caster out, and then the line about the caster's movement is
    // missing as well.
    if (k.caster) plan.caster = CastCaster{c.pawn, {0, 0, 10}};
    // The offset from the caster's spot is (3, 4, 0), whose length is the 5 in the expected line.
    c.w().set(c.pawn, "Location", script::vector_value({3, 4, 10}));
    // The report narrows the value to a byte, so 257 comes out as 257 - 256 = 1.
    c.w().set(c.pawn, "Physics", Value::of_int(257));
    // The distance is printed without decimals and halves go to the even number, so 12.5 gives 12
    // and 13.5 gives 14.
    c.w().set(c.dummy, "Location", script::vector_value({100 + k.moved_x, 0, 50}));
    // With a controller on the target, its state is appended after a slash, which gives
    // Hurt/PlayerWalking.
    c.w().set(c.dummy, "Controller", Value::of_object(c.pc));
    c.enter(c.dummy, "Dummy", "Hurt");
    // Only the flag is set and the record stays in the table, so the report can still read the
    // target and say deleted true.
    c.vm().db.objects.at(c.dummy).destroyed = k.destroyed;
    // All three are of class Thing, so the counts by Spark and Smoke come from the actor names
    // with the trailing digits removed. The result lists them sorted, Smoke before Spark.
    for (const char* name : {"Spark0", "Spark1", "Smoke12"}) c.w().add_actor("Thing", name);
    // The last actor in the world is Smoke12, added a moment ago. It alone shows a tag and a
    // radius.
    c.w().set(c.world().actors.back(), "Tag", Value::of_name(c.vm().db.intern_name("Puff")));
    c.w().set(c.world().actors.back(), "CollisionRadius", Value::of_float(2.5f));
    std::ostringstream out;
    // The report returns a set code of 0, which ends the run as a success. An empty result would
    // let it continue.
    EXPECT_EQ(report_cast_result(c.vm(), plan, c.dummy, out), 0u);
    std::string expected =
        "cast: made Spark0 with tag None blockactors false blockplayers false radius 0\n"
        "cast: made Spark1 with tag None blockactors false blockplayers false radius 0\n"
        "cast: made Smoke12 with tag Puff blockactors false blockplayers false radius 2.5\n";
    if (k.caster) expected += "cast: caster Pawn0 moved 5 to [3, 4, 10], physics 1, state -\n";
    expected += k.result;
    expected += "cast: flame trigger Unlit at r=0\ncast: flame trigger Burning at r=7\n";
    EXPECT_EQ(out.str(), expected) << k.name;
  }
}

// A direct cast spawns the spell at the target with the pawn as its owner, then sends InitSpell
// and Launch in that order. Four calls give three lines: an unknown class prints nothing, while a
// class that cannot be spawned reports the failure.
TEST(CastReports, DirectHit) {
  CastWorld c;
  c.w().set(c.dummy, "Location", script::vector_value({100, 0, 50.5f}));
  std::ostringstream out;
  cast_direct_hit(c.vm(), "Bolt", c.pawn, c.dummy, out);
  // Without a weapon the cast still goes ahead, and InitSpell gets an empty value for the wand.
  c.w().set(c.pawn, "Weapon", Value());
  cast_direct_hit(c.vm(), "Flare", c.pawn, c.dummy, out);
  cast_direct_hit(c.vm(), "NoSuchSpell", c.pawn, c.dummy, out);
  cast_direct_hit(c.vm(), "Object", c.pawn, c.dummy, out);
  EXPECT_EQ(out.str(),
            "cast: direct hit with Bolt1000 at [100, 0, 50.5]\n"
            "cast: direct hit with Flare1001 at [100, 0, 50.5]\n"
            "cast: direct spawn failed\n");
  // Other events may be recorded along the way, so only the two of interest are kept, in their
  // order.
  std::vector<std::string> spell_events;
  for (const std::string& line : c.w().event_lines()) {
    if (line.find("InitSpell") != std::string::npos || line.find("Launch") != std::string::npos) {
      spell_events.push_back(line);
    }
  }
  EXPECT_EQ(spell_events, (std::vector<std::string>{
                              "Bolt1000.InitSpell(Pawn0, Dummy0, Struct(Float(0.0), Float(0.0), Float(0.0)), "
                              "Float(0.0), Wand0)",
                              "Bolt1000.Launch()",
                              "Flare1001.InitSpell(Pawn0, Dummy0, Struct(Float(0.0), Float(0.0), Float(0.0)), "
                              "Float(0.0), Empty)",
                              "Flare1001.Launch()",
                          }));
  // The flare was the last actor spawned and the two failed casts added none, so the bolt is the
  // one before the last.
  const ObjId bolt = c.world().actors.at(c.world().actors.size() - 2);
  EXPECT_EQ(script::arg_vector(c.w().get(bolt, "Location")), (Vec3{100, 0, 50.5f}));
  EXPECT_EQ(script::arg_object(c.w().get(bolt, "Owner")), c.pawn);
}

// The scenario's ticks over a CastWorld whose geometry is clear
// everywhere. Every line is logged with the tick that printed it, and so
// are the fire key's presses and releases.
class CastRun {
 public:
  // The handler installed here keeps a pointer to this object, and the trace member points at
  // traces. A CastRun must therefore not be copied or moved. The report tick in the plan is the
  // default 260 whatever the environment says, so tests set it directly.
  explicit CastRun(std::string text = "Bolt:Dummy@0") : plan(*parse_cast_test(text, std::nullopt)) {
    c.w().on("Wand.ChooseSpell", {.run = [this](script::Vm&, std::optional<ObjId> self, std::span<Value> args) {
                                    // Stands in for the wand's own script: the class given as
                                    // first argument becomes the current spell, which the scenario
                                    // reads back and prints.
                                    c.w().set(*self, "CurrentSpellClass", args[0]);
                                    return script::NativeResult(Value());
                                  }});
  }

  // Ticks from `from` up to `to` (included); the exit code that ended
  // them, if any.
  LevelExitCode run(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t t = from; t <= to; ++t) {
      // A new stream for each tick, so that each line can be tagged with the tick that wrote it.
      std::ostringstream out;
      const LevelExitCode code = cast_test_tick(c.vm(), plan, t, out, trace);
      for (const std::string& line : testing::text_lines(out.str())) log.push_back(fmt::format("{} {}", t, line));
      world::InputState& input = c.world().input;
      // Within a tick the log holds the printed lines first, then the presses, then the releases.
      // Expected lists have to follow that order.
      for (const std::string& key : input.pressed) log.push_back(fmt::format("{} press {}", t, key));
      for (const std::string& key : input.released) log.push_back(fmt::format("{} release {}", t, key));
      // The queues have to be emptied by hand here. Keys left in them would be logged again on the
      // next tick.
      input.pressed.clear();
      input.released.clear();
      // Checked after the logging, so the lines of the tick that ends the run are in the log.
      if (code) return code;
    }
    return std::nullopt;
  }

  // The logged entries that hold `part`.
  std::vector<std::string> with(std::string_view part) const { return testing::lines_with(log, part); }
  // The ticks of those entries.
  std::vector<std::uint32_t> ticks_of(std::string_view part) const {
    std::vector<std::uint32_t> out;
    // Each entry begins with its tick, and the number parser stops at the space behind it: "50
    // press leftmouse" gives 50.
    for (const std::string& entry : with(part)) out.push_back(static_cast<std::uint32_t>(std::stoul(entry)));
    return out;
  }

  CastWorld c;
  // Declared before trace, which is initialised from it. Members are built in the order of
  // declaration, so swapping the two would use an object that does not exist yet.
  FakeTraces traces;
  CastTrace trace = traces.trace();
  CastTestPlan plan;
  std::vector<std::string> log;
};

// The end is included when the steps land on it: from 100 to 200 by 2 ends with 200, while from
// 279 to 368 by 3 ends with 366.
std::vector<std::uint32_t> every(std::uint32_t from, std::uint32_t to, std::uint32_t step) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t t = from; t <= to; t += step) out.push_back(t);
  return out;
}

// Until the player has control, the start tick is moved to the next tick each time, so that the
// schedule begins whole once control comes. The waiting line appears on multiples of 600.
TEST(CastTick, WaitsForControlAndProbesAPath) {
  CastRun run;
  run.c.enter(run.c.pc, "PlayerController", "PlayerWaiting");
  // The switch names an object by its index, and at tick 1 the scenario prints what that object
  // is, whether or not the player has control.
  testing::ScopedEnv path(std::string(kPathOfSwitch), std::to_string(run.c.wand.index));
  EXPECT_EQ(run.run(0, 1300), std::nullopt);
  EXPECT_EQ(run.log, (std::vector<std::string>{
                         "0 cast: waiting for the player to have control (tick 0)",
                         fmt::format("1 cast: object {} is Wand0", run.c.wand.index),
                         "600 cast: waiting for the player to have control (tick 600)",
                         "1200 cast: waiting for the player to have control (tick 1200)",
                     }));
  // Tick 1300 was the last one spent waiting, so the start now stands at 1301.
  EXPECT_EQ(run.plan.start_tick, 1301u);
  EXPECT_FALSE(run.plan.target);

  // An index outside the object table prints nothing; a pawn-less
  // controller is no control either.
  CastRun late("Bolt:Dummy@5");
  testing::ScopedEnv outside(std::string(kPathOfSwitch), "4000000000");
  late.c.w().set(late.c.pc, "Pawn", Value::none_object());
  EXPECT_EQ(late.run(0, 10), std::nullopt);
  // Ticks 5 to 10 do wait, but none of them is a multiple of 600, so nothing is printed.
  EXPECT_TRUE(late.log.empty());
  EXPECT_EQ(late.plan.start_tick, 11u);
  // Control comes: the schedule starts at that tick.
  late.c.w().set(late.c.pc, "Pawn", Value::of_object(late.c.pawn));
  // The start tick already stands at 11, so this one tick both announces the start and chooses the
  // target.
  EXPECT_EQ(late.run(11, 11), std::nullopt);
  EXPECT_EQ(late.log.front(), "11 cast: starting at tick 11");
  EXPECT_EQ(late.plan.start_tick, 11u);
  EXPECT_EQ(late.plan.target, late.c.dummy);
}

// The default schedule, counted from the start tick: wand at 40, key down at 50, cursor at 90,
// spell lines from 100 to 200, key up at 110, result at 260. The start is 0 here, so the logged
// ticks are these offsets themselves.
TEST(CastTick, TheSchedule) {
  CastRun run;
  const ObjId cursor = run.c.w().add_actor("SpellCursor", "SpellCursor0");
  run.c.w().set(cursor, "aCurrentTarget", Value::of_object(run.c.dummy));
  // Pressing the key casts nothing in this world, so a spell is put in place beforehand to give
  // the spell lines something to report.
  run.c.w().add_actor("Bolt", "Bolt7");
  run.c.w().set(run.c.dummy, "Health", Value::of_int(30));
  // A plain name is read from the target. The prefix pawn. starts at the player's pawn instead,
  // and dots follow object properties from there. A name that does not exist prints Empty rather
  // than ending the list.
  testing::ScopedEnv props(std::string(kCastPropsSwitch), "Health,pawn.Weapon.CurrentSpellClass,Missing,CollisionHeight");
  // The upper bound is far beyond the report, so it is the report at tick 260 that ends the run
  // with code 0.
  EXPECT_EQ(run.run(0, 1000), 0u);
  ASSERT_FALSE(run.log.empty());
  EXPECT_TRUE(run.log.back().starts_with("260 castresult Bolt->Dummy: states [-@0], now -, hidden false"));
  EXPECT_EQ(run.ticks_of("press leftmouse"), (std::vector<std::uint32_t>{50}));
  EXPECT_EQ(run.ticks_of("release leftmouse"), (std::vector<std::uint32_t>{110}));
  EXPECT_EQ(run.with("wand"), (std::vector<std::string>{"40 cast: wand Some(\"Wand0\"), spell class found true",
                                                        "40 cast: wand now holds Some(\"Bolt\")"}));
  // The cursor report writes two lines in the same tick.
  EXPECT_EQ(run.ticks_of("cast: cursor"), (std::vector<std::uint32_t>{90, 90}));
  EXPECT_EQ(run.with("cursor state")[0],
            "90 cast: cursor state - at [0, 0, 0], touching [], possible None, current Some(\"Dummy0\")");
  // The first and last of these ticks are both included, at even offsets.
  EXPECT_EQ(run.ticks_of("spell Bolt7"), every(100, 200, 2));
  EXPECT_EQ(run.with("Health="),
            (std::vector<std::string>{
                "120 cast: r=120 - Health=Int(30) pawn.Weapon.CurrentSpellClass=Object(Some(ObjId(" +
                    std::to_string(run.c.class_object("Bolt").index) + "))) Missing=Empty CollisionHeight=40.00",
                "180 cast: r=180 - Health=Int(30) pawn.Weapon.CurrentSpellClass=Object(Some(ObjId(" +
                    std::to_string(run.c.class_object("Bolt").index) + "))) Missing=Empty CollisionHeight=40.00",
                "240 cast: r=240 - Health=Int(30) pawn.Weapon.CurrentSpellClass=Object(Some(ObjId(" +
                    std::to_string(run.c.class_object("Bolt").index) + "))) Missing=Empty CollisionHeight=40.00",
            }));
  // Aimed from the camera at the origin at 10 above the target.
  const Value aim = Value::rotator(5637, 0, 0);
  // The camera stayed at the origin and the aim point is (100, 0, 60). The pitch is atan(60 /
  // 100), about 30.96 degrees or 5636.8 units, rounded to 5637.
  EXPECT_EQ(script::debug_text(run.c.w().get(run.c.camera, "rDestRotation")), script::debug_text(aim));
  EXPECT_EQ(script::debug_text(run.c.w().get(run.c.camera, "rCurrRotation")), script::debug_text(aim));
  // The controller gets the aim too, replacing the level rotation that the choice of the spot had
  // given it.
  EXPECT_EQ(script::debug_text(run.c.w().get(run.c.pc, "Rotation")), script::debug_text(aim));
}

// Each switch moves one part of the schedule. A hold of 25 shifts the release from 110 to 135, and
// a tap releases 6 ticks after its press unless QV7_CAST_TAPHOLD gives another length. That switch
// does nothing without a tap.
TEST(CastTick, SwitchedTicks) {
  const struct {
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::uint32_t> presses;
    // In the last row 110 + 4294967295 would wrap around to 109 in 32 bits. The empty list
    // requires that such a hold means no release within the run.
    std::vector<std::uint32_t> releases;
    // The interval counts from the start and defaults to 60, which zero and text that is no number
    // fall back to. Early multiples such as 50 and 60 print nothing; the first lines come at 100
    // and 120.
    std::vector<std::uint32_t> props;
  } cases[] = {
      {{{"QV7_CAST_HOLD", "25"}}, {50}, {135}, {}},
      {{{"QV7_CAST_HOLD", "0"}, {"QV7_CAST_PROPS", "Health"}}, {50}, {110}, {120, 180, 240}},
      {{{"QV7_CAST_EVERY", "0"}, {"QV7_CAST_PROPS", "Health"}}, {50}, {110}, {120, 180, 240}},
      {{{"QV7_CAST_EVERY", "50"}, {"QV7_CAST_PROPS", "Health"}}, {50}, {110}, {100, 150, 200, 250}},
      {{{"QV7_CAST_EVERY", "x"}, {"QV7_CAST_PROPS", "Health"}}, {50}, {110}, {120, 180, 240}},
      // A tap on the held key queues no press, but its release lets the key
      // go; a later tap presses again.
      {{{"QV7_CAST_TAP", "60"}}, {50}, {66}, {}},
      {{{"QV7_CAST_TAP", "120"}}, {50, 120}, {110, 126}, {}},
      {{{"QV7_CAST_TAP", "120"}, {"QV7_CAST_TAPHOLD", "30"}}, {50, 120}, {110, 150}, {}},
      {{{"QV7_CAST_TAPHOLD", "3"}}, {50}, {110}, {}},
      {{{"QV7_CAST_HOLD", "4294967295"}}, {50}, {}, {}},
  };
  for (const auto& k : cases) {
    // Takes all pairs of the row at once and holds them until the end of this pass, so they are in
    // force while the scenario reads them.
    testing::ScopedEnvs env(k.env);
    CastRun run;
    EXPECT_EQ(run.run(0, 260), 0u);
    const std::string what = k.env.front().first + "=" + k.env.front().second;
    EXPECT_EQ(run.ticks_of("press"), k.presses) << what;
    EXPECT_EQ(run.ticks_of("release"), k.releases) << what;
    // The leading space ties the match to the property's own column in the line.
    EXPECT_EQ(run.ticks_of(" Health="), k.props) << what;
  }
}

// With the wait switch, the schedule stands still until the target is vulnerable to a class. The
// waiting ticks are counted apart in wait_ticks, and a line describes the target on every 300th.
TEST(CastTick, WaitingForTheTargetsVulnerability) {
  testing::ScopedEnv wait(std::string(kCastWaitSwitch), "");
  CastRun run;
  run.c.vm().latent_waits.insert_or_assign(run.c.dummy, script::LatentWait{script::LatentWait::Sleep{1.5f}});
  // Being a projectile target does not end the wait while vulnerableToClass is still None.
  run.c.w().set(run.c.dummy, "bProjTarget", Value::of_bool(true));
  EXPECT_EQ(run.run(0, 700), std::nullopt);
  EXPECT_EQ(run.ticks_of("cast: waiting, target"), (std::vector<std::uint32_t>{0, 300, 600}));
  EXPECT_EQ(run.with("cast: waiting, target")[0],
            "0 cast: waiting, target Dummy0 state - latent Some(Sleep(1.5)) hidden false proj true vuln None loc "
            "[100, 0, 50]");
  EXPECT_TRUE(run.with("wand").empty());
  // Ticks 0 to 700 were all spent waiting, which makes 701.
  EXPECT_EQ(run.plan.wait_ticks, 701u);
  // Once vulnerable, the schedule starts where it stood.
  run.c.w().set(run.c.dummy, "vulnerableToClass", Value::of_object(run.c.class_object("Bolt")));
  EXPECT_EQ(run.run(701, 741), std::nullopt);
  // The wand step lies at offset 40, and the wait has moved it by 701 ticks to 741.
  EXPECT_EQ(run.ticks_of("wand"), (std::vector<std::uint32_t>{741, 741}));
  // Both entries carry 0 because the history counts schedule time, which did not advance during
  // the wait. The suffix keeps the two apart.
  EXPECT_EQ(run.plan.state_history, (std::vector<CastHistoryEntry>{{0, "-(waiting)"}, {0, "-"}}));

  // At most 2400 ticks are waited.
  CastRun capped;
  EXPECT_EQ(capped.run(0, 2440), std::nullopt);
  EXPECT_EQ(capped.plan.wait_ticks, 2400u);
  // One line on every 300th tick from 0 to 2100. Tick 2400 would be the ninth, but the cap has
  // been reached and the schedule runs again, so its wand step falls on 2440.
  EXPECT_EQ(capped.ticks_of("cast: waiting, target").size(), 8u);
  EXPECT_EQ(capped.ticks_of("wand"), (std::vector<std::uint32_t>{2440, 2440}));
}

// Losing the pawn in the middle of the schedule does not end the run. The key presses stop, a
// notice comes every 120 ticks, and the target is still watched and reported.
TEST(CastTick, WithoutAPawnOnlyTheTargetsStateCounts) {
  testing::ScopedEnv report(std::string(kCastReportSwitch), "240");
  CastRun run("Bolt:Dummy@0");
  run.plan.report_tick = 240;
  run.c.w().set(run.c.dummy, "Controller", Value::of_object(run.c.pc));
  // The first tick runs with a pawn, because the target and the spot are chosen there and the tick
  // would otherwise wait for control.
  EXPECT_EQ(run.run(0, 0), std::nullopt);
  run.c.w().set(run.c.pc, "Pawn", Value::none_object());
  run.c.enter(run.c.dummy, "Dummy", "Hurt");
  EXPECT_EQ(run.run(1, 300), 0u);
  EXPECT_EQ(run.with("has no pawn"),
            (std::vector<std::string>{
                "120 cast: r=120 the player has no pawn (controller state PlayerWalking, view target None)",
                "240 cast: r=240 the player has no pawn (controller state PlayerWalking, view target None)"}));
  // With a pawn the recorded state includes the target's controller after the slash. Without one
  // it is the target's state alone, so the second entry is plain Hurt.
  EXPECT_EQ(run.plan.state_history,
            (std::vector<CastHistoryEntry>{{0, "-/PlayerWalking"}, {1, "Hurt"}}));
  EXPECT_TRUE(run.log.back().starts_with("240 castresult"));
  // The press at 50 falls into the time without a pawn and is left out.
  EXPECT_TRUE(run.with("press").empty());
}

// At the given tick the caster is put above the target, at z 220 over the dummy's 50, and is then
// followed every third tick. The values stay put because nothing in this test advances the world.
TEST(CastTick, TheDrop) {
  testing::ScopedEnv drop(std::string(kCastDropSwitch), "200");
  CastRun run;
  // Ends the run 10 ticks after the drop, so the log holds offsets 0, 3, 6 and 9.
  run.plan.report_tick = 210;
  EXPECT_EQ(run.run(0, 300), 0u);
  EXPECT_EQ(run.with("drop"), (std::vector<std::string>{
                                  "200 cast: drop: caster to [100, 0, 220] above the target",
                                  "200 cast: drop: r+0 z 220.0 vz 0.0 physics Byte(0) touching 0 target -",
                                  "203 cast: drop: r+3 z 220.0 vz 0.0 physics Byte(0) touching 0 target -",
                                  "206 cast: drop: r+6 z 220.0 vz 0.0 physics Byte(0) touching 0 target -",
                                  "209 cast: drop: r+9 z 220.0 vz 0.0 physics Byte(0) touching 0 target -",
                              }));
  EXPECT_EQ(run.c.w().event_lines().back(), "Pawn0.SetPhysics(Byte(2))");
}

// Several switches run side by side here: a spawn test at tick 0, a direct cast at 100, a second
// one of another class at 120, and a line on the caster's state every 8 ticks.
TEST(CastTick, DirectCastsAndTheRest) {
  testing::ScopedEnv direct(std::string(kCastDirectSwitch), "");
  testing::ScopedEnv then(std::string(kCastThenSwitch), "Flare@120");
  testing::ScopedEnv states(std::string(kCastStatesSwitch), "1");
  testing::ScopedEnv spawn(std::string(kCastSpawnTestSwitch), "");
  CastRun run;
  run.plan.report_tick = 130;
  run.c.enter(run.c.pawn, "Pawn", "Casting");
  EXPECT_EQ(run.run(0, 300), 0u);
  // The slot is asked from the class database instead of written out, so adding a property to the
  // kit's classes does not break the expected text.
  const std::uint32_t speed_slot = run.c.vm().db.entry_property(run.c.cls("Bolt"), *run.c.vm().db.find_name("Speed"))->slot;
  EXPECT_EQ(run.with("spawn test"), (std::vector<std::string>{"0 cast: spawn test Bolt1000 speed Float(0.0)"}));
  EXPECT_EQ(run.with("class default"),
            (std::vector<std::string>{fmt::format("0 cast: class default slot Some({}) value Some(Float(0.0)) slots {} "
                                                  "path Engine.Bolt",
                                                  speed_slot, run.c.vm().db.entry(run.c.cls("Bolt")).slot_count)}));
  // The spawn test has already used the number 1000, so the direct casts get 1001 and 1002.
  EXPECT_EQ(run.with("direct"), (std::vector<std::string>{"100 cast: direct hit with Bolt1001 at [100, 0, 50]",
                                                          "120 cast: direct hit with Flare1002 at [100, 0, 50]"}));
  EXPECT_EQ(run.ticks_of("vondo state Casting bJustCast false"), every(32, 128, 8));
  std::vector<std::string> spell_events;
  for (const std::string& line : run.c.w().event_lines()) {
    if (line.find("Spell") != std::string::npos || line.find("Launch") != std::string::npos) {
      // Cuts the line at the opening bracket, leaving the object and event names. The arguments
      // are checked in DirectHit.
      spell_events.push_back(line.substr(0, line.find('(')));
    }
  }
  // Bolt1000 is missing from this list: the spawn test creates its actor but sends it neither
  // InitSpell nor Launch.
  EXPECT_EQ(spell_events, (std::vector<std::string>{"Wand0.ChooseSpell", "Bolt1001.InitSpell", "Bolt1001.Launch",
                                                    "Flare1002.InitSpell", "Flare1002.Launch"}));
  // The result counts the three spawned spells.
  EXPECT_NE(run.log.back().find("spawned {\"Bolt\": 2, \"Flare\": 1}"), std::string::npos) << run.log.back();

  // THEN without "@" or with a bad tick does nothing; a class that is no
  // actor fails its spawn.
  for (const char* text : {"Flare", "Flare@x", "Object@100"}) {
    testing::ScopedEnv other(std::string(kCastThenSwitch), text);
    // The outer guard still has the direct switch set. It has to be removed for these runs, or its
    // cast at 100 would add a line of its own.
    testing::ScopedEnv no_direct(std::string(kCastDirectSwitch), std::nullopt);
    CastRun again;
    // One tick past the cast at 100, so a line from that cast would be in the log.
    again.plan.report_tick = 101;
    EXPECT_EQ(again.run(0, 101), 0u);
    EXPECT_EQ(again.with("direct"), std::string(text) == "Object@100"
                                         ? std::vector<std::string>{"100 cast: direct spawn failed"}
                                         : std::vector<std::string>{})
        << text;
  }
}

// At tick 45 the scenario takes the icon of the spell class, passes it to the gesture's
// ChangeGesture, and then reports which texture each emitter has.
TEST(CastTick, TheGesture) {
  testing::ScopedEnv gesture_switch(std::string(kCastGestureSwitch), "");
  CastRun run;
  const ObjId gesture = run.c.w().add_actor("SpellGesture", "SpellGesture0");
  // Added as a plain object, not an actor, so it is reachable through the gesture's Emitters array
  // alone.
  const ObjId emitter = run.c.w().add_object("KitEmitter", "Sparkles");
  run.c.w().set(gesture, "Emitters", Value::of_array({Value::of_object(emitter)}));
  script::ClassDbEntry& bolt = run.c.vm().db.entry(run.c.cls("Bolt"));
  // Any object with a known name will do as the icon. The class object of Wand is at hand and
  // prints as Engine.Wand.
  const ObjId icon = run.c.class_object("Wand");
  // No spell has been cast at this point, so the icon is read from the defaults of the class. It
  // has to be written into Bolt's own defaults, at the slot that the inherited property has there.
  bolt.defaults.at(run.c.vm().db.entry_property(run.c.cls("Bolt"), *run.c.vm().db.find_name("SpellIcon"))->slot) =
      Value::of_object(icon);
  run.c.w().on("SpellGesture.ChangeGesture", {.run = [&](script::Vm&, std::optional<ObjId>, std::span<Value> args) {
                                                // Does what the gesture's script would do. Without
                                                // it the event would be recorded, but the emitter's
                                                // texture would not change.
                                                run.c.w().set(emitter, "Texture", args[0]);
                                                return script::NativeResult(Value());
                                              }});
  run.plan.report_tick = 50;
  EXPECT_EQ(run.run(0, 50), 0u);
  EXPECT_EQ(run.with("gesture"),
            (std::vector<std::string>{fmt::format("45 cast: gesture icon Object(Some(ObjId({})))", icon.index),
                                      "45 cast: gesture emitter 0 texture now Some(\"Engine.Wand\")"}));
}

// The flame variant over the tick: a dragon as the controller's view
// target, active from the start, the first dummy burnable unless a case
// says otherwise, and no result line before the ticks the cases reach.
class FlameRun : public CastRun {
 public:
  // A dummy is burnable when its vulnerableToClass is the fire spell's class. The first dummy gets
  // it by default, which makes it trigger 0, and false leaves the world without a trigger.
  explicit FlameRun(bool burnable = true) {
    // Far behind the ticks these tests reach, so a run ends through the flame variant's own exit
    // code or not at all.
    plan.report_tick = 100000;
    dragon = c.w().add_actor("Dragon", "Dragon0");
    c.w().set(c.pc, "ViewTarget", Value::of_object(dragon));
    c.enter(dragon, "Dragon", "StateActive");
    if (burnable) c.w().set(c.dummy, "vulnerableToClass", Value::of_object(c.class_object("EmbrixcastFireSpell")));
  }
  // Hands the player another pawn. The dragon counts as controlled when it is the controller's
  // Pawn; being the view target is not enough.
  void control(ObjId pawn) { c.w().set(c.pc, "Pawn", Value::of_object(pawn)); }

  ObjId dragon;
};

// The trigger is looked up on the first tick from 60 on in which the dragon is active. If the
// index is not below the number of burnable actors, the run ends with code 5.
TEST(CastFlame, NoTriggerEndsTheRunOnTheFirstActiveTick) {
  testing::ScopedEnv flame(std::string(kCastFlameSwitch), "0");
  FlameRun run(false);
  run.c.enter(run.dragon, "Dragon", std::nullopt);
  // The dragon has no state, so nothing is looked up yet, and the waiting line at 120 is the one
  // sign of the variant.
  EXPECT_EQ(run.run(0, 130), std::nullopt);
  EXPECT_EQ(run.with("flame"),
            (std::vector<std::string>{"120 cast: flame: waiting for Dragon0 (state -, controller PlayerWalking)"}));
  run.c.enter(run.dragon, "Dragon", "StateActive");
  EXPECT_EQ(run.run(131, 140), 5u);
  EXPECT_EQ(run.log.back(), "131 cast: flame: no trigger #0 (0 burn)");

  // An index past the burnable actors, counted in the world's order.
  testing::ScopedEnv second(std::string(kCastFlameSwitch), "1");
  FlameRun one;
  EXPECT_EQ(one.run(0, 100), 5u);
  // Here the dragon was active from the start, so the lookup happens at 60, the earliest tick
  // possible.
  EXPECT_EQ(one.log.back(), "60 cast: flame: no trigger #1 (1 burn)");

  // A malformed index or no view target: no flame variant at all.
  for (const char* text : {"-1", "x", ""}) {
    testing::ScopedEnv bad(std::string(kCastFlameSwitch), text);
    FlameRun off(false);
    EXPECT_EQ(off.run(0, 200), std::nullopt) << text;
    EXPECT_TRUE(off.with("flame").empty()) << text;
  }
  // The guard inside the loop is gone, so the switch is back at "1", a valid index. It is the
  // missing view target that turns the variant off in this run.
  FlameRun blind(false);
  blind.c.w().set(blind.c.pc, "ViewTarget", Value::none_object());
  EXPECT_EQ(blind.run(0, 200), std::nullopt);
}

// The stages in order: the dragon picks up the powerup at 60, must then be active and under the
// player's control for 90 ticks, and is finally placed before the trigger with the fire key
// pressed. From then on it is reported by offset.
TEST(CastFlame, ReadinessPickupFireAndReports) {
  testing::ScopedEnv flame(std::string(kCastFlameSwitch), "0");
  FlameRun run;
  const ObjId powerup = run.c.w().add_actor("EmbrixcastFirePowerup", "Powerup0");
  run.c.w().set(powerup, "Location", script::vector_value({5, 6, 7}));
  run.c.w().set(run.dragon, "FlameAmmo", Value::of_int(3));
  EXPECT_EQ(run.run(0, 89), std::nullopt);
  EXPECT_EQ(run.with("flame"),
            (std::vector<std::string>{"60 cast: flame: dragon picks up Powerup0 at [5, 6, 7] (ammo Int(3))"}));
  // The pickup moves the dragon to the powerup's own location through the SetLocation event.
  EXPECT_EQ(run.c.w().event_lines().back(), "Dragon0.SetLocation(Struct(Float(5.0), Float(6.0), Float(7.0)))");
  EXPECT_EQ(run.plan.flame_pickup, 60u);
  // Ready ticks count only while the player controls the dragon; a tick
  // without resets them, even at 89; an inactive dragon leaves them be.
  run.control(run.dragon);
  EXPECT_EQ(run.run(90, 178), std::nullopt);
  // Ticks 90 to 178 are 89 ready ticks, one short of the 90 needed, so nothing has started.
  EXPECT_EQ(run.plan.flame_ready_ticks, 89u);
  run.control(run.c.pawn);
  EXPECT_EQ(run.run(179, 179), std::nullopt);
  EXPECT_EQ(run.plan.flame_ready_ticks, 0u);
  run.control(run.dragon);
  // Counts 21 ticks, 180 to 200, from zero again.
  EXPECT_EQ(run.run(180, 200), std::nullopt);
  run.c.enter(run.dragon, "Dragon", std::nullopt);
  run.control(run.c.pawn);
  EXPECT_EQ(run.run(201, 210), std::nullopt);
  // Unchanged although the pawn had control for these ten ticks. An inactive dragon is checked
  // first, so the reset is not reached.
  EXPECT_EQ(run.plan.flame_ready_ticks, 21u);
  run.c.enter(run.dragon, "Dragon", "StateActive");
  run.control(run.dragon);
  run.c.w().add_actor("EmbrixcastFireSpell", "Flame0");
  // Another 68 ticks bring the count to 21 + 68 = 89, and tick 279 then is the 90th.
  EXPECT_EQ(run.run(211, 278), std::nullopt);
  EXPECT_FALSE(run.plan.flame_trigger);
  EXPECT_EQ(run.run(279, 279), std::nullopt);
  // The side and distance switches are unset, so the dragon stands at the default distance of 90
  // from the trigger: 100 - 90 = 10 on x.
  EXPECT_EQ(run.with("279 "), (std::vector<std::string>{
                                  "279 cast: flame: ammo Int(3), the player controls Some(\"Dragon0\")",
                                  "279 cast: flame: dragon Dragon0 to [10, 0, 50], trigger Dummy0 at [100, 0, 50] "
                                  "(collide false, projTarget false, radius 0, height 40)",
                                  "279 cast: flame: r+0 bFire false dragon state StateActive physics Byte(0) "
                                  "controller None ammo Int(3) shooting false",
                                  "279 cast: flame: spell at [0, 0, 0] vel [0, 0, 0] phys Byte(0) touching 0",
                                  "279 press leftmouse",
                              }));
  EXPECT_EQ(run.plan.flame_trigger, run.c.dummy);
  EXPECT_EQ(run.plan.flame_start, 279u);
  // Changed after the first flame tick, so the history shows it at offset 1.
  run.c.enter(run.c.dummy, "Dummy", "Hurt");
  EXPECT_EQ(run.run(280, 279 + 250), std::nullopt);
  std::vector<std::uint32_t> reports;
  for (const std::uint32_t f : every(0, 56, 4)) {
    reports.push_back(279 + f);
    // Offset 5 belongs to a second, slower series, 5, 125 and 245, which lies 120 ticks apart. It
    // is inserted here to keep the expected list in order of time.
    if (f == 4) reports.push_back(284);
  }
  reports.push_back(279 + 125);
  reports.push_back(279 + 245);
  EXPECT_EQ(run.ticks_of("flame: r+"), reports);
  // The spell is followed at every third offset up to 87, since the steps of 3 do not land on 89.
  EXPECT_EQ(run.ticks_of("flame: spell at"), every(279, 279 + 89, 3));
  EXPECT_EQ(run.plan.flame_history, (std::vector<CastHistoryEntry>{{0, "-"}, {1, "Hurt"}}));
  // The fire key is never released by the variant.
  EXPECT_TRUE(run.with("release").size() == 1 && run.with("release")[0].starts_with("110 "));
}

// The side is a number of quarter turns of 16384 units, and the dragon stands at the target minus
// the distance along that direction. Side 1 at distance 50 gives y 0 - 50 = -50, and side 2 at 90
// gives x 100 + 90 = 190. Text that is no number means side 0 and distance 90.
TEST(CastFlame, SideAndDistance) {
  const struct {
    const char* side;
    const char* dist;
    Vec3 at;
    std::int32_t yaw;
  } cases[] = {
      {"1", "50", {100, -50, 50}, 16384},
      {"-1", "50", {100, 50, 50}, -16384},
      {"x", "y", {10, 0, 50}, 0},
      {"2", "90", {190, 0, 50}, 32768},
  };
  testing::ScopedEnv flame(std::string(kCastFlameSwitch), "0");
  for (const auto& k : cases) {
    testing::ScopedEnv side(std::string(kCastFlameSideSwitch), k.side);
    testing::ScopedEnv dist(std::string(kCastFlameDistSwitch), k.dist);
    FlameRun run;
    // The first tick chooses the target and the caster's spot, which the later tick builds on.
    EXPECT_EQ(run.run(0, 0), std::nullopt);
    run.control(run.dragon);
    // Sets the pickup as done and the ready count one short of 90, so that the next tick run
    // starts the fire without the long lead-in.
    run.plan.flame_pickup = 1;
    run.plan.flame_ready_ticks = 89;
    // Past the aim's ticks, which turn the controller too.
    EXPECT_EQ(run.run(120, 120), std::nullopt);
    const Vec3 at = script::arg_vector(run.c.w().get(run.dragon, "Location"));
    // The cosine of a quarter turn is not exactly zero in float, so x and y need a tolerance. The
    // height is not computed from the angle and is compared exactly.
    EXPECT_NEAR(at.x, k.at.x, 1e-4) << k.side;
    EXPECT_NEAR(at.y, k.at.y, 1e-4) << k.side;
    EXPECT_EQ(at.z, k.at.z) << k.side;
    const std::string facing = script::debug_text(Value::rotator(0, k.yaw, 0));
    EXPECT_EQ(script::debug_text(run.c.w().get(run.dragon, "Rotation")), facing) << k.side;
    // The controller has to face the same way as the dragon, so both rotations are checked.
    EXPECT_EQ(script::debug_text(run.c.w().get(run.c.pc, "Rotation")), facing) << k.side;
  }
}

// The driver's own table runs the scenario at tick step 21; an exit code
// ends the run before the world's tick and the summary.
TEST(CastTick, AnExitCodeEndsTheLevelRun) {
  // No actor is of this class, so the choice fails with code 3 on the very first tick.
  testing::ScopedEnv cast(std::string(kCastSwitch), "Bolt:Nothing@0");
  CastWorld c;
  std::ostringstream out;
  LevelRun run{.vm = c.vm(), .out = out, .map = "Demo", .ticks = 5};
  // The scenario is not called directly here. It runs as one of the driver's steps, which shows
  // that its code is passed through as the result of the level run.
  EXPECT_EQ(run_level_steps(run, driver_steps()), 3u);
  // Only the set-up probes' lines come before; no summary follows.
  EXPECT_TRUE(out.str().ends_with("\ncast: starting at tick 0\ncast: 0 candidates of Nothing\ncast: no target\n"))
      << out.str();
  // The tick counter did not move, so the run stopped inside tick 0 out of the 5 asked for.
  EXPECT_EQ(run.t, 0u);
}

}  // namespace
}  // namespace qv7::run

namespace qv7::run {
namespace {

using testing::lines_with;

// The demo game end to end, in one copy shared by the cases: a bolt cast
// with the fire button at the first dummy, the direct cast, the dormant
// dummy woken and waited for, a target index past the dummies, and the
// dragon breathing at a brazier.
class DemoCast : public testing::DemoGameSuite {
 protected:
  // Runs the level command on the demo game for 400 ticks and returns its exit code and both
  // output streams. That is long enough for the default report at 260, but not for a wait that
  // goes on to its cap.
  static testing::ToolOutcome cast(std::initializer_list<RunnerSwitches::Pair> switches, const std::string& map = "Demo") {
    // A named object, so that the switches stay in force until run_runner has returned.
    RunnerSwitches set(switches);
    return testing::run_runner({"level", game().string(), map, "400"});
  }
};

TEST_F(DemoCast, ABoltCastWithTheFireButtonHurtsTheDummy) {
  const testing::ToolOutcome o = cast({{"QV7_CAST", "DemoBolt:DemoDummy@0"}});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // Compares the whole output with a stored text, so a changed line in any report on the way shows
  // up here too.
  testing::expect_golden(o.out, "run_cast_demo.txt");
}

TEST_F(DemoCast, DirectCastDormantDummyAndNoTarget) {
  const testing::ToolOutcome direct = cast({{"QV7_CAST", "DemoBolt:DemoDummy@0"}, {"QV7_CAST_DIRECT", ""}});
  EXPECT_EQ(direct.code, 0) << direct.err;
  EXPECT_EQ(lines_with(direct.out, "direct"),
            (std::vector<std::string>{"cast: direct hit with DemoBolt1008 at [160, -120, 40]"}));
  // The direct cast comes at tick 100 and the hurt state is seen one tick later. Here the world
  // does run, so the dummy is back in Idle at 256, before the report.
  EXPECT_EQ(lines_with(direct.out, "castresult"),
            (std::vector<std::string>{"castresult DemoBolt->DemoDummy: states [Idle@0 > Hurt@101 > Idle@256], now "
                                      "Idle, hidden false, deleted false, moved 0; spawned {\"DemoDustPuff\": 1, "
                                      "\"DemoSpark\": 4}"}));

  // The second dummy is dormant: woken by the pawn, then cast at.
  const testing::ToolOutcome woken = cast(
      {{"QV7_CAST", "DemoBolt:DemoDummy:1@0"}, {"QV7_CAST_WAIT", ""}, {"QV7_CAST_ACTIVATE", ""}});
  EXPECT_EQ(woken.code, 0) << woken.err;
  // By the time of the choice's report, the woken dummy is in Idle with both its class and
  // bProjTarget set, which is what the waiting checks for.
  EXPECT_EQ(lines_with(woken.out, "cast: target"),
            (std::vector<std::string>{"cast: target DemoDummy1 (DemoDummy) at [160, 120, 40], state Idle, vulnerable "
                                      "to Some(\"DemoBolt\"), bProjTarget true; Vondo at [-100, 120, 40.062492]"}));
  EXPECT_EQ(lines_with(woken.out, "castresult").size(), 1u);
  // The exact tick of the hit is left open, and only the change from Idle to Hurt is asked for.
  EXPECT_NE(woken.out.find("states [Idle@0 > Hurt@"), std::string::npos) << woken.out;

  // Unwoken, it keeps the schedule waiting to the end of the run.
  const testing::ToolOutcome waiting = cast({{"QV7_CAST", "DemoBolt:DemoDummy:1@0"}, {"QV7_CAST_WAIT", ""}});
  EXPECT_EQ(waiting.code, 0) << waiting.err;
  // Waiting lines come at ticks 0 and 300 of the 400. The schedule does not get to its report, so
  // there is no result line, but the level run still ends normally with its summary.
  EXPECT_EQ(lines_with(waiting.out, "cast: waiting, target").size(), 2u);
  EXPECT_TRUE(lines_with(waiting.out, "castresult").empty());
  EXPECT_NE(waiting.out.find("Demo: "), std::string::npos);

  const testing::ToolOutcome none = cast({{"QV7_CAST", "DemoBolt:DemoDummy:5@0"}});
  // Index 5 is past the two dummies, and the scenario's code 3 becomes the exit code of the whole
  // command.
  EXPECT_EQ(none.code, 3);
  EXPECT_TRUE(none.out.ends_with("\ncast: starting at tick 0\ncast: 2 candidates of DemoDummy\ncast: no target\n"))
      << none.out;
}

// This uses the DemoDragon map, where the flame variant runs against the real tick of the game. A
// valid index gives a full run with a stored output, while an index past the braziers ends it
// early.
TEST_F(DemoCast, TheDragonBurnsABrazier) {
  const testing::ToolOutcome o =
      cast({{"QV7_CAST", "EmbrixcastFireSpell:DemoBrazier@0"}, {"QV7_CAST_FLAME", "0"}}, "DemoDragon");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  testing::expect_golden(o.out, "run_cast_dragon.txt");

  // Past the two braziers: the run ends on the first active tick from 60.
  const testing::ToolOutcome none =
      cast({{"QV7_CAST", "EmbrixcastFireSpell:DemoBrazier@0"}, {"QV7_CAST_FLAME", "2"}}, "DemoDragon");
  // The two braziers have the indices 0 and 1, so 2 is the first one out of range and gives the
  // variant's own code 5.
  EXPECT_EQ(none.code, 5);
  EXPECT_TRUE(none.out.ends_with("\ncast: flame: no trigger #2 (2 burn)\n")) << none.out;
}

}  // namespace
}  // namespace qv7::run
