// The per-tick actions, watches and player actions of `qv7-run level`,
// run through the driver's tables on the runner's builder level.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/move_mode.h"
#include "run/probe_traces.h"
#include "runner_level.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"
#include "support/world_kit/anim_kit.h"
#include "tool_harness.h"
#include "world/anim/anim_state.h"
#include "world/anim/play_anim.h"
#include "world/input/input_state.h"
#include "world/lib/property_access.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;
using script::ObjId;
using script::Value;

// The driver's step numbers.
namespace step {
// Two numberings meet here. kActionSetup and kHoldSetup go into the third argument of run, the
// setup steps, while the other constants go into the second, the steps of each tick. That is why
// kHoldSetup and kWatch can both be 3. The values have to follow the driver's tables: a shifted
// step would make a test run some other action.
constexpr std::size_t kActionSetup = 5;
constexpr std::size_t kTrigger = 2, kWatch = 3, kSave = 4, kLoad = 5, kTriggers = 7, kSet = 8, kWalk = 9,
                      kUncollide = 10, kTeleport = 11, kTravel = 12, kGiveBeans = 13, kDebugMode = 15, kWorldTick = 23,
                      kApplyTravel = 26, kChannels = 6, kWalkStats = 27, kHoldSetup = 3, kHold = 14, kMouse = 16,
                      kWalkAboutInput = 17;
}  // namespace step

// The debug text carries the type tag along with the value, so a comparison with "Int(0)" also
// fails when the slot holds a Bool or a Float.
std::string show(RunnerLevel& level, ObjId object, std::string_view property) {
  return script::debug_text(world::get_property(level.vm(), object, property));
}

// A run of n ticks covers ticks 0 to n - 1. The default trigger tick is therefore pinned from both
// sides: 61 ticks reach tick 60 and fire, 60 ticks stop at 59 and print nothing.
TEST(TickActions, TriggersByTagByNameAndByList) {
  // The list case runs ticks 0 to 3. "Crate@3" and " Lift @ 3 " fire on tick 3 in list order, the
  // tag Lift reaching both Lift0 and Gauge0; "Crate@4" lies beyond the run, and the entries
  // without a readable tick print nothing.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> switches;
    std::uint32_t ticks;
    std::string out;
  } cases[] = {
      {"tag at the default tick", {{"QV7_TRIGGER", "Lift"}}, 61,
       "triggering Room.TheLevel.Lift0\ntriggering Room.TheLevel.Gauge0\n"},
      {"never within 60 ticks", {{"QV7_TRIGGER", "Lift"}}, 60, ""},
      {"by name at tick 0", {{"QV7_TRIGGER", "@Crate0"}, {"QV7_TRIGGER_AT", "0"}}, 1,
       "triggering Room.TheLevel.Crate0\n"},
      {"the whole text is the tag", {{"QV7_TRIGGER", " Lift"}, {"QV7_TRIGGER_AT", "0"}}, 1, ""},
      {"a list, trimmed, in order on one tick", {{"QV7_TRIGGERS", "Crate@3, Lift @ 3 ,Crate@4,Lift,@Gauge0@x"}}, 4,
       "triggering Room.TheLevel.Crate0\ntriggering Room.TheLevel.Lift0\ntriggering Room.TheLevel.Gauge0\n"},
  };
  for (const auto& c : cases) {
    // A new level for each case keeps the recorded events of one case out of the next one's check.
    RunnerLevel level;
    RunnerSwitches switches(c.switches);
    // Both trigger steps run in every case, which also shows that the step whose switch is unset
    // adds no output.
    EXPECT_EQ(level.run(c.ticks, {step::kTrigger, step::kTriggers}, {step::kActionSetup}), c.out) << c.name;
    // The player's pawn is both arguments.
    for (const std::string& line : level.w().event_lines()) {
      EXPECT_TRUE(line.ends_with(".Trigger(Pawn0, Pawn0)")) << c.name << ": " << line;
    }
  }
}

// The watch line of an actor at tick t, its varying parts given.
std::string watch_line(std::uint32_t t, std::string_view name, std::string_view middle, std::string_view rot = "[0, 0, 0]",
                       std::string_view state = "") {
  // Only the tick, the name, the label-to-location part, the rotation and the state vary. The rest
  // is pinned to the values of an actor that has no physics, mesh or motion, so a test that
  // changes one of those needs another expected line.
  return fmt::format(
      "watch {} {} {} rot {} state {} phys Byte(0) hidden Bool(false) draw Byte(0) mesh false vel Vec3(0.0, 0.0, 0.0) "
      "accel Vec3(0.0, 0.0, 0.0)\n",
      t, name, middle, rot, state);
}

// The number after "@" is a period that holds for the whole list, and tick 0 counts as a multiple
// of it. An entry can be an actor's name, "!player" for the pawn of the player, or "~" followed by
// part of a path.
TEST(TickActions, WatchesPickActorsByNameByPartAndThePlayer) {
  RunnerLevel level;
  const std::string lift = "label Str(\"Lift\") tag Lift coll r0 h0 scale1 event None at [-300, 0, 0]";
  const std::string pawn = "label Str(\"\") tag None coll r25 h44 scale1 event None at [0, 0, 50]";
  {
    // With period 1 both actors are printed on ticks 0 and 1, and within a tick they come out one
    // after the other.
    RunnerSwitches s({{"QV7_WATCH", "Lift0,!player@1"}});
    EXPECT_EQ(level.run(2, {step::kWatch}), watch_line(0, "Room.TheLevel.Lift0", lift) + watch_line(0, "Pawn0", pawn) +
                                                watch_line(1, "Room.TheLevel.Lift0", lift) + watch_line(1, "Pawn0", pawn));
  }
  // A period that is zero, absent, not a number or negative prints nothing, not even on tick 0.
  for (const char* never : {"Lift0@0", "Lift0", "Lift0@x", "Lift0@-1"}) {
    RunnerSwitches s({{"QV7_WATCH", never}});
    EXPECT_EQ(level.run(3, {step::kWatch}), "") << never;
  }
  {
    // "~" alone watches every actor, once on each multiple of the period.
    RunnerSwitches s({{"QV7_WATCH", "~@2"}});
    // Three ticks with period 2 print on ticks 0 and 2, hence two lines for each actor in the
    // world.
    const std::string out = level.run(3, {step::kWatch});
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<std::ptrdiff_t>(2 * level.world().actors.size()));
    // The text is matched inside the full path, so "Level.Sla" finds the two actors whose names
    // begin with "Sla". One tick is enough because tick 0 is a multiple of 5.
    RunnerSwitches part({{"QV7_WATCH", "~Level.Sla@5"}});
    const std::string slabs = level.run(1, {step::kWatch});
    EXPECT_EQ(std::count(slabs.begin(), slabs.end(), '\n'), 2) << slabs;
  }
  // Rotation members as integers, floats truncated and saturated; the
  // controller's state by name.
  const ObjId gauge = level.actor("Gauge0");
  // The struct holds four members of mixed types where a rotator has three integers. All four are
  // printed, so the watch walks the members as they are stored: 1.9 becomes 1, -2.7 becomes -2,
  // 3e10 stops at 2147483647 and true becomes 1.
  level.w().set(gauge, "Rotation",
                Value::of_struct({Value::of_float(1.9f), Value::of_float(-2.7f), Value::of_float(3e10f), Value::of_bool(true)}));
  level.w().set(gauge, "Location", script::vector_value({0, 0, 10}));
  // The drawn height is the location's z plus this offset: 10 + (-5) = 5, printed as drawn_z on a
  // line ahead of the watch line.
  level.w().set(gauge, "SavedPrePivot", script::vector_value({0, 0, -5}));
  {
    RunnerSwitches s({{"QV7_WATCH", "Gauge0@1"}, {"QV7_WATCH_DRAWN", ""}});
    EXPECT_EQ(level.run(1, {step::kWatch}),
              "drawn 0 Room.TheLevel.Gauge0 z 10.00 offset -5.00 drawn_z 5.00\n" +
                  watch_line(0, "Room.TheLevel.Gauge0",
                             "label Str(\"Lift\") tag Lift coll r0 h0 scale1 event None at [0, 0, 10]",
                             "[1, -2, 2147483647, 1]"));
  }
  // Without a pawn "!player" matches nothing.
  level.w().set(level.player(), "Pawn", Value::none_object());
  RunnerSwitches s({{"QV7_WATCH", "!player@1"}});
  EXPECT_EQ(level.run(1, {step::kWatch}), "");
}

// An index in brackets is added to the first slot of the property without regard to the property's
// own length. Marks[3] therefore lands on the slot after Marks, which is Reading, and prints its
// 7. An index outside the object's slots gives Empty.
TEST(TickActions, WatchedPropertiesReadRawSlots) {
  RunnerLevel level;
  const ObjId gauge = level.actor("Gauge0");
  // Marks holds three slots; Reading follows it.
  const world::PropertySlot marks = world::find_property(level.vm(), gauge, "Marks");
  // The slot arithmetic below means nothing if the lookup failed, so the test stops here in that
  // case.
  ASSERT_TRUE(marks.found);
  std::vector<Value>& values = *level.vm().db.objects.at(gauge).live_values();
  // Element 1 is written straight into the object's live slots, one past the first slot of Marks;
  // at() throws if the object is shorter than expected.
  values.at(marks.slot + 1) = Value::of_float(1.5f);
  level.w().set(gauge, "Reading", Value::of_int(7));
  level.w().set(gauge, "Owner", Value::of_object(level.actor("Crate0")));
  // The smallest index that leaves the object: marks.slot plus this number equals the count of
  // slots, one past the last.
  const std::string past = std::to_string(values.size() - marks.slot);
  // The names are echoed as they were typed, odd spellings included: "Marks[3]]" still reads index
  // 3 and "Marks[]" reads index 0. The index 18446744073709551615 is the largest 64-bit number,
  // where adding the slot would wrap round to a slot inside the object; it has to read Empty as
  // well.
  RunnerSwitches s({{"QV7_WATCH", "Gauge0,Lift0@1"},
                    {"QV7_WATCH_PROPS", "bounds,Marks[1],Marks[3]],Marks[],Marks[" + past +
                                            "],Marks[18446744073709551615],Tag,Owner,Instigator,Nothing"}});
  const std::string tail = " Marks[1]=Float(1.5) Marks[3]]=Int(7) Marks[]=Float(0.0) Marks[" + past +
                           "]=Empty Marks[18446744073709551615]=Empty";
  const std::string out = level.run(1, {step::kWatch});
  // The lift has collision bounds but no property called Marks, so its entries are Empty where the
  // gauge has values. The period "@1" stands after the second name and still applies to both.
  EXPECT_NE(out.find("watchprops 0 Room.TheLevel.Lift0 bounds=Some((Vec3(-332.0, -32.0, 0.0), Vec3(-268.0, 32.0, "
                     "8.0))) Marks[1]=Empty"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("watchprops 0 Room.TheLevel.Gauge0 bounds=None" + tail +
                     " Tag=Lift Owner=Room.TheLevel.Crate0 Instigator=Object(None) Nothing=Empty\n"),
            std::string::npos)
      << out;
}

// The save step leaves a request on the player and the load step goes through the console, so the
// file and the travel appear only because the world tick and the travel step run after them in the
// same ticks.
TEST(TickActions, SaveThenLoadThroughTheConsole) {
  testing::TempDir dir;
  RunnerLevel level;
  // Saves are written below the package root, so the root is pointed at a temporary folder before
  // anything can be saved.
  level.w().packages().root = dir.path();
  {
    RunnerSwitches s({{"QV7_SAVE", "3@1"}, {"QV7_LOAD", "3@2"}});
    EXPECT_EQ(level.run(3, {step::kSave, step::kLoad, step::kWorldTick, step::kApplyTravel}),
              "console: OPEN ?LOAD=3\ntravelled to Room?load=3 (Room)\n");
  }
  EXPECT_TRUE(fs::exists(dir.path() / "Save" / "Save3.usa"));
  EXPECT_TRUE(level.world().loaded_from_save);
  // A slot that is not a number queues slot 0.
  RunnerSwitches s({{"QV7_SAVE", "x@0"}});
  // Only the save step runs here. The request is not carried out, and its two fields can still be
  // read from the player.
  level.run(1, {step::kSave});
  EXPECT_EQ(show(level, level.player(), "iSaveSlotID"), "Int(0)");
  EXPECT_EQ(show(level, level.player(), "bQueuedToSaveGame"), "Bool(true)");
}

// The word "true" in lower case turns a flag on, while "True" leaves it false. The value is stored
// as a Bool whatever the property's type, so the integer Reading ends up holding Bool(true). The
// entry for tick 1 is never reached in a run of one tick.
TEST(TickActions, SetStoresTruthAndWalkSteers) {
  RunnerLevel level;
  const ObjId gauge = level.actor("Gauge0"), crate = level.actor("Crate0");
  for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
           {"Gauge0.bHidden=true@0", "Bool(true)"}, {"Gauge0.bHidden=True@0", "Bool(false)"},
           {"Gauge0.bHidden=true@1", "Bool(false)"}, {"Gauge0.Reading=true@0", "Bool(true)"}}) {
    // The flag starts at false each time, so a true left by the case before cannot be taken for a
    // result of this one.
    level.w().set(gauge, "bHidden", Value::of_bool(false));
    RunnerSwitches s({{"QV7_SET", text}});
    level.run(1, {step::kSet});
    // "Gauge0." is 7 characters long, so the text from position 7 up to the "=" is the property
    // name: "Gauge0.bHidden=true@0" gives "bHidden".
    EXPECT_EQ(show(level, gauge, text.substr(7, text.find('=') - 7)), shown) << text;
  }

  // The value reads as actor, start, target and tick. The first run ends before tick 1 and leaves
  // the crate at the origin. The second places it at the start and accelerates it towards the
  // target; from (100, 200) to (400, 200) that is along x alone. No world tick runs, so the crate
  // stays exactly where it was put.
  RunnerSwitches s({{"QV7_WALK", "Crate0:100,200,50>400,200@1"}});
  level.run(1, {step::kWalk});
  EXPECT_EQ(show(level, crate, "Location"), "Struct([Float(0.0), Float(0.0), Float(0.0)])");
  level.run(3, {step::kWalk});
  EXPECT_EQ(show(level, crate, "Location"), "Struct([Float(100.0), Float(200.0), Float(50.0)])");
  EXPECT_EQ(show(level, crate, "Acceleration"), "Struct([Float(389.0), Float(0.0), Float(0.0)])");
  // A blank in the target keeps one number: the crate is placed but not
  // steered.
  level.w().set(crate, "Acceleration", script::vector_value({}));
  RunnerSwitches blank({{"QV7_WALK", "Crate0:1,2,3>400, 200@0"}});
  level.run(1, {step::kWalk});
  EXPECT_EQ(show(level, crate, "Location"), "Struct([Float(1.0), Float(2.0), Float(3.0)])");
  EXPECT_EQ(show(level, crate, "Acceleration"), "Struct([Float(0.0), Float(0.0), Float(0.0)])");
}

TEST(TickActions, UncollideReportsTheBoundsAndLetsTracesThrough) {
  RunnerLevel level;
  // The trace runs straight down at x 300, y 0 and returns the height of the first surface it
  // meets. It looks at the level's collision anew on each call, so the same lambda serves before
  // and after the change.
  const auto top_below = [&] {
    return trace_line(level.world().collision, {300, 0, 500}, {300, 0, -50}, {}).location.z;
  };
  EXPECT_NEAR(top_below(), 210.0f, 0.1f);
  // Nobody and Slab add no line and do not stop the list. With SlabHigh out of the way, whose top
  // is at 210, the trace falls through to the surface at 110.
  RunnerSwitches s({{"QV7_UNCOLLIDE", "Nobody,SlabHigh,Slab@0"}});
  EXPECT_EQ(level.run(1, {step::kUncollide}),
            "uncollide Room.TheLevel.SlabHigh baked bounds Some((Vec3(250.0, -50.0, 200.0), Vec3(350.0, 50.0, 210.0)))\n");
  EXPECT_NEAR(top_below(), 110.0f, 0.1f);
  EXPECT_EQ(show(level, level.actor("SlabHigh"), "bCollideActors"), "Bool(false)");
}

TEST(TickActions, ChannelsOfAnAnimatedActor) {
  RunnerLevel level;
  const ObjId figure = level.actor("Figure0");
  {
    // Nothing is playing yet, so ticks 0 and 2 print a line with an empty list rather than no line
    // at all.
    RunnerSwitches s({{"QV7_CHANNELS", "Figure0@2"}});
    EXPECT_EQ(level.run(3, {step::kChannels}), "channels 0 speed 0: \nchannels 2 speed 0: \n");
  }
  ASSERT_TRUE(world::play_anim(level.vm(), figure, level.vm().db.intern_name("Walk"), 1, 0, 0, true));
  // A layer with a bone, a channel tweening without a sequence, one too
  // light to count and one that plays nothing.
  const auto channel = [&](std::size_t n) -> world::AnimChannel& { return *world::anim_state_mut(level.vm(), figure, n); };
  channel(1).sequence = testing::stick_seq::kWave;
  channel(1).blend_alpha = 0.5f;
  channel(1).blend_bone = "spine";
  channel(1).frame = 3.3f;
  channel(1).rate = 10;
  channel(2).tween_only = true;
  channel(3).sequence = testing::stick_seq::kWalk;
  // A weight of 0.0005 keeps this channel out of the list although it has a sequence.
  channel(3).blend_alpha = 0.0005f;
  // Full weight alone is not enough: without a sequence or a tween the channel is left out too.
  channel(4).blend_alpha = 1;
  // The speed is measured in the horizontal plane: the square root of 9 + 16 is 5, and the 9 in z
  // does not count.
  level.w().set(figure, "Velocity", script::vector_value({3, 4, 9}));
  const std::string listed =
      "ch0 walk a1.00 f0.0/30 r30.00 bone None | ch1 wave a0.50 f3.3/10 r10.00 bone Some(\"spine\") | "
      "ch2  a1.00 f0.0/0 r0.00 bone None";
  // The name has to match as a whole, so "Figure" finds nothing, and a period of 0 or "x" prints
  // nothing, as with the watches.
  for (const auto& [value, out] : std::vector<std::pair<std::string, std::string>>{
           {"Figure0@1", "channels 0 speed 5: " + listed + "\n"},
           {"Figure0@0", ""},
           {"Figure@1", ""},
           {"Figure0@x", ""}}) {
    RunnerSwitches s({{"QV7_CHANNELS", value}});
    EXPECT_EQ(level.run(1, {step::kChannels}), out) << value;
  }
}

TEST(TickActions, TheWalkAboutMeasuresFromItsTick) {
  // The slowest tick depends on the machine, so its time and number are masked before the
  // comparison.
  const std::regex slowest(R"(slowest tick [0-9]+\.[0-9] ms \(tick [0-9]+\))");
  {
    RunnerLevel level;
    RunnerSwitches s({{"QV7_WALKABOUT", "1"}, {"QV7_TELEPORT", "30,40,50@2"}});
    const std::string out =
        level.run(5, {step::kTeleport, step::kWorldTick, step::kWalkStats}, {step::kActionSetup});
    // Tick 1 has nothing to compare with; the teleport moves the pawn 50
    // at tick 2; ticks 3 and 4 stand still.
    EXPECT_EQ(std::regex_replace(out, slowest, "slowest <t>"),
              "walkabout: walked 50 units, longest stuck 2 ticks, slowest <t>\n");
    // Ticks before the walk-about's start are not timed, so the slowest one cannot be tick 0.
    EXPECT_GE(level.last_actions().walkabout.slowest_tick, 1u);
  }
  RunnerLevel level;
  // Five ticks never reach tick 10, yet the summary is printed with zeros. An unreadable tick, as
  // below, turns the walk-about off and prints no summary.
  RunnerSwitches s({{"QV7_WALKABOUT", "10"}});
  EXPECT_EQ(level.run(5, {step::kWorldTick, step::kWalkStats}, {step::kActionSetup}),
            "walkabout: walked 0 units, longest stuck 0 ticks, slowest tick 0.0 ms (tick 0)\n");
  RunnerSwitches off({{"QV7_WALKABOUT", "x"}});
  EXPECT_EQ(level.run(5, {step::kWorldTick, step::kWalkStats}, {step::kActionSetup}), "");
}

TEST(TickActions, TheTraceFilterComesBackAtItsTick) {
  RunnerLevel level;
  level.vm().set_trace_filter("gauge");
  RunnerSwitches s({{"QV7_TRACE_FROM", "2"}});
  // The setup step takes the filter away and the tick step numbered 1 brings it back on tick 2.
  // Two ticks end before that, so no filter is left.
  level.run(2, {1}, {step::kActionSetup});
  EXPECT_EQ(level.vm().trace_filter(), std::nullopt);
  // The run above ended with the filter removed, so it is set again for the longer run, which
  // reaches tick 2 and restores it.
  level.vm().set_trace_filter("gauge");
  level.run(3, {1}, {step::kActionSetup});
  EXPECT_EQ(level.vm().trace_filter(), std::optional<std::string>("gauge"));
}

TEST(PlayerActions, TeleportsTurnThePawnWhenAsked) {
  RunnerLevel level;
  const ObjId pawn = level.pawn();
  {
    // Entries are separated by ";" and each has its own tick. "1,2@5" lacks a coordinate and is
    // skipped; otherwise it would compete with the first entry on tick 5.
    RunnerSwitches s({{"QV7_TELEPORT", "100,200,300@5;0,0,50@10;1,2@5"}});
    level.run(6, {step::kTeleport});
    EXPECT_EQ(show(level, pawn, "Location"), "Struct([Float(100.0), Float(200.0), Float(300.0)])");
    level.run(11, {step::kTeleport});
    EXPECT_EQ(show(level, pawn, "Location"), "Struct([Float(0.0), Float(0.0), Float(50.0)])");
  }
  {
    // Blanks between the numbers make the entry unreadable, so the pawn stays where the run before
    // left it.
    RunnerSwitches s({{"QV7_TELEPORT", "100, 200, 300@0"}});
    level.run(1, {step::kTeleport});
    EXPECT_EQ(show(level, pawn, "Location"), "Struct([Float(0.0), Float(0.0), Float(50.0)])");
  }
  const std::string turned = "Struct([Int(0), Int(16384), Int(0)])", straight = "Struct([Int(0), Int(0), Int(0)])";
  const std::string before = "Struct([Int(1), Int(2), Int(3)])";
  // With the yaw switch set, text that is not a number counts as yaw 0 and the other two angles
  // become 0. With the switch unset the rotations are not touched.
  for (const auto& [yaw, expected] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"16384", turned}, {"abc", straight}, {"", straight}, {std::nullopt, before}}) {
    for (const auto& [object, property] : {std::pair{pawn, "Rotation"}, std::pair{pawn, "DesiredRotation"},
                                           std::pair{level.player(), "Rotation"}}) {
      // The odd starting angles 1, 2, 3 tell a rotation that was left alone from one that was set
      // to zero.
      level.w().set(object, property, Value::rotator(1, 2, 3));
    }
    RunnerSwitches s({{"QV7_TELEPORT", "5,5,50@0"}});
    testing::ScopedEnv env("QV7_TELEPORT_YAW", yaw);
    level.run(1, {step::kTeleport});
    EXPECT_EQ(show(level, pawn, "Rotation"), expected) << yaw.value_or("<unset>");
    EXPECT_EQ(show(level, pawn, "DesiredRotation"), expected);
    EXPECT_EQ(show(level, level.player(), "Rotation"), expected);
  }
}

TEST(PlayerActions, TravelLandsAfterTheWorldTickOfItsTick) {
  for (const std::uint32_t ticks : {2u, 3u}) {
    RunnerLevel level;
    // The tick follows the last "@", so the earlier one stays part of the address
    // "Hall#From@Room". Two ticks end before tick 2 and must not travel.
    RunnerSwitches s({{"QV7_TRAVEL", "Hall#From@Room@2"}});
    const std::string out = level.run(ticks, {step::kTravel, step::kWorldTick, step::kApplyTravel});
    EXPECT_EQ(out, ticks == 3 ? "travelled to Hall#From@Room (Hall)\n" : "") << ticks;
    if (ticks == 3) {
      EXPECT_EQ(level.world().map_package->name, "Hall");
    }
  }
  // Every actor is asked to save its persistent data first.
  RunnerLevel level;
  RunnerSwitches s({{"QV7_TRAVEL", "Hall@0"}});
  const std::size_t actors = level.world().actors.size();
  // Without the travel step that applies the request the old map stays in place, and the events of
  // its actors can be counted against the number taken before the run.
  level.run(1, {step::kTravel});
  const std::vector<std::string> events = level.w().event_lines();
  EXPECT_EQ(static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const std::string& e) {
              return e.ends_with(".SavePersistentData()");
            })),
            actors);
}

TEST(PlayerActions, BeansAreGivenOnceAndCountedOnTheirTicks) {
  // A gift on tick 20 is followed by counts on ticks 20, 25, 100 and 200. The watch switch adds
  // tick 0 and prints the round ticks even when the gift never comes, as with tick 250 in a run of
  // 201 ticks.
  const struct {
    const char* give;
    bool watch;
    std::vector<std::uint32_t> ticks;
    bool given;
  } cases[] = {
      {"10@20", false, {20, 25, 100, 200}, true},
      {"10@20", true, {0, 20, 25, 100, 200}, true},
      {"10@250", true, {0, 100, 200}, false},
      {"10@250", false, {}, false},
      {"ten@20", false, {}, false},
  };
  for (const auto& c : cases) {
    RunnerLevel level;
    RunnerSwitches s({{"QV7_GIVE_BEANS", c.give}});
    testing::ScopedEnv watch("QV7_BEANS_WATCH", c.watch ? std::optional<std::string>("") : std::nullopt);
    std::string expected;
    // The count stays at kStartBeans after the gift because GiveBeans is only recorded as an event
    // in this level; the call itself is checked below.
    for (const std::uint32_t t : c.ticks) expected += fmt::format("beans at {}: Int({})\n", t, kStartBeans);
    EXPECT_EQ(level.run(201, {step::kGiveBeans}), expected) << c.give;
    const std::vector<std::string> events = level.w().event_lines();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Player0.GiveBeans(Int(10))"), c.given ? 1 : 0) << c.give;
  }
}

TEST(PlayerActions, MovementModes) {
  RunnerLevel level;
  const ObjId pawn = level.pawn();
  // A speed unlike the flying one and a velocity that is not zero make it visible that both are
  // replaced, and that this speed comes back later.
  level.w().set(pawn, "AirSpeed", Value::of_float(440));
  level.w().set(pawn, "Velocity", script::vector_value({1, 2, 3}));
  {
    RunnerSwitches s({{"QV7_DEBUG_MODE", "fly@0"}});
    EXPECT_EQ(level.run(1, {step::kDebugMode}), "debug mode Fly: true\n");
  }
  EXPECT_EQ(show(level, pawn, "AirSpeed"), "Float(900.0)");
  EXPECT_EQ(show(level, pawn, "Physics"), "Byte(4)");
  EXPECT_EQ(show(level, pawn, "Velocity"), "Struct([Float(0.0), Float(0.0), Float(0.0)])");
  EXPECT_EQ(script::state_name(level.vm().db, level.player()), "PlayerFlying");
  {
    // Ghost is entered from Fly, when the air speed is already 900. The saved speed must remain
    // 440, or the way back would restore the flying speed.
    RunnerSwitches s({{"QV7_DEBUG_MODE", "ghost@0"}});
    EXPECT_EQ(level.run(1, {step::kDebugMode}), "debug mode Ghost: true\n");
  }
  for (const char* flag : {"bCollideWorld", "bCollideActors", "bBlockActors", "bBlockPlayers"}) {
    EXPECT_EQ(show(level, pawn, flag), "Bool(false)") << flag;
  }
  // Back to walking: the speed from before the first switch.
  level.w().clear_events();
  {
    // Asking for Fly while already in a flying mode returns to walking, and the mode's letter case
    // does not matter.
    RunnerSwitches s({{"QV7_DEBUG_MODE", "Fly@0"}});
    EXPECT_EQ(level.run(1, {step::kDebugMode}), "debug mode Walk: true\n");
  }
  EXPECT_EQ(show(level, pawn, "AirSpeed"), "Float(440.0)");
  EXPECT_EQ(show(level, pawn, "Physics"), "Byte(2)");
  EXPECT_EQ(show(level, pawn, "bCollideWorld"), "Bool(true)");
  // The saved speed is dropped on the way back, so a later flight would store the speed of its own
  // time.
  EXPECT_EQ(level.world().fly_saved_air_speed, std::nullopt);
  EXPECT_EQ(script::state_name(level.vm().db, level.player()), "PlayerWalking");
  EXPECT_EQ(level.w().event_lines(), std::vector<std::string>{"Pawn0.Falling()"});

  // Without a pawn nothing is applied.
  level.w().set(level.player(), "Pawn", Value::none_object());
  RunnerSwitches s({{"QV7_DEBUG_MODE", "ghost@0"}});
  EXPECT_EQ(level.run(1, {step::kDebugMode}), "debug mode Ghost: false\n");
}

// The keys held now, pressed and let go since the last input pass.
std::string keys(RunnerLevel& level) {
  const world::InputState& input = level.world().input;
  // The brackets make an empty key name visible as "<>". Keys appear in the order of their
  // container: the held ones sorted, the pressed ones in the order they went down.
  const auto list = [](const auto& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : " ") + ("<" + key + ">");
    return text;
  };
  return "held " + list(input.held) + "; pressed " + list(input.pressed) + "; released " + list(input.released);
}

TEST(PlayerActions, KeysHeldFromTheStartAndOverRanges) {
  {
    RunnerLevel level;
    level.world().input = {};
    // At setup the text is only split at commas, trimmed and put in lower case. The empty piece
    // becomes a key with no name, and "a@10-20" is taken as a key name, range included.
    RunnerSwitches s({{"QV7_HOLD", "W, Shift,,a@10-20"}});
    level.run(30, {}, {step::kHoldSetup});
    EXPECT_EQ(keys(level), "held <> <a@10-20> <shift> <w>; pressed <w> <shift> <> <a@10-20>; released ");
  }
  // A key goes down on the first tick of its range and up on the last: 15 ticks leave "W@10-20"
  // held, 21 ticks release it on tick 20. An unreadable start counts as 0 and an absent or
  // unreadable end means no release. Without an "@" the entry is ignored.
  const struct {
    const char* hold;
    const char* hold2;
    std::uint32_t ticks;
    const char* keys;
  } cases[] = {
      {"W@10-20", "", 15, "held <w>; pressed <w>; released "},
      {"w@10-20", "", 21, "held ; pressed <w>; released <w>"},
      {"w@10", "", 100, "held <w>; pressed <w>; released "},
      {"w@x-20", "", 1, "held <w>; pressed <w>; released "},
      {"w@x-20", "", 21, "held ; pressed <w>; released <w>"},
      {"w@5-5", "", 6, "held ; pressed <w>; released <w>"},
      {"w@5-y", "s@0-3", 6, "held <w>; pressed <s> <w>; released <s>"},
      {"w10", "", 20, "held ; pressed ; released "},
  };
  for (const auto& c : cases) {
    RunnerLevel level;
    level.world().input = {};
    RunnerSwitches s({{"QV7_HOLD", c.hold}, {"QV7_HOLD2", c.hold2}});
    // No input pass runs between ticks, so the pressed and released lists gather everything since
    // the start, even a press from many ticks ago.
    level.run(c.ticks, {step::kHold});
    EXPECT_EQ(keys(level), c.keys) << c.hold << " " << c.hold2 << " " << c.ticks;
  }
}

TEST(PlayerActions, MouseMovementOverItsTicksAndTheWalkAbout) {
  // Twelve ticks run, 0 to 11, and the movement adds up. "5,0@10" counts on ticks 10 and 11,
  // giving 10. "@-3" covers ticks 0 to 3, so x is 4 times -1.5, or -6. "@x" covers all twelve,
  // giving -18 and 24. Anything but two numbers moves nothing.
  const struct {
    const char* mouse;
    float x, y;
  } cases[] = {
      {"5,0@10", 10, 0}, {" 5 , 1 @10-11", 10, 2}, {"5,1,2@0", 0, 0}, {"5 1@0", 0, 0}, {"-1.5,2@-3", -6, 8},
      {"-1.5,2@x", -18, 24},
  };
  for (const auto& c : cases) {
    RunnerLevel level;
    RunnerSwitches s({{"QV7_MOUSE", c.mouse}});
    level.run(12, {step::kMouse});
    EXPECT_EQ(level.world().input.mouse_delta.x, c.x) << c.mouse;
    EXPECT_EQ(level.world().input.mouse_delta.y, c.y) << c.mouse;
  }
  // The walk-about holds W from its tick and turns 2 a tick.
  RunnerLevel level;
  level.world().input = {};
  RunnerSwitches s({{"QV7_WALKABOUT", "2"}});
  level.run(5, {step::kWalkAboutInput}, {step::kActionSetup});
  EXPECT_EQ(keys(level), "held <w>; pressed <w>; released ");
  // Ticks 2, 3 and 4 each add 2.
  EXPECT_EQ(level.world().input.mouse_delta.x, 6.0f);
  EXPECT_EQ(level.world().input.mouse_delta.y, 0.0f);
}

// The demo level end to end: the probes, then the actions and watches.
using DemoLevelSwitches = DemoLevelRun;

TEST_F(DemoLevelSwitches, Probes) {
  // The probes share one run, so the stored text also fixes the order in which their reports
  // appear.
  RunnerSwitches s({{"QV7_PROBE_Z", "0,0,300,-10"},
                    {"QV7_PROBE_GRID", "-128,-128,128,128,64,300,-10"},
                    {"QV7_POLYS", "-100,-100,-10,100,100,10"},
                    {"QV7_BONES", "DemoCharacter0"},
                    {"QV7_DUMP_MOVER", "DemoLift0"}});
  testing::expect_golden(run_demo(120), "run_level_demo_probes.txt");
}

TEST_F(DemoLevelSwitches, ActionsAndWatches) {
  // The text outlives the block below, whose guard has to end before the second set of switches is
  // put in place.
  std::string out;
  {
    // The ticks are spread so that the actions follow one another: walk-about from 5, teleport on
    // 10, beans on 20, flying from 40. The trigger has no tick of its own and falls on the default
    // 60, the same tick as the travel.
    RunnerSwitches s({{"QV7_TRIGGER", "Lift"},
                      {"QV7_WATCH", "DemoLift0,!player@30"},
                      {"QV7_TELEPORT", "-300,-300,90@10"},
                      {"QV7_GIVE_BEANS", "10@20"},
                      {"QV7_DEBUG_MODE", "fly@40"},
                      {"QV7_TRAVEL", "Hall#FromDemo@60"},
                      {"QV7_TRAVEL_DEBUG", ""},
                      {"QV7_WALKABOUT", "5"}});
    out = run_demo(120);
  }
  // Walking again: the pawn falls to the floor.
  RunnerSwitches s({{"QV7_DEBUG_MODE", "walk@0"}, {"QV7_WATCH", "!player@30"}});
  // 31 ticks let the watch with period 30 print twice, on tick 0 as the pawn starts and on tick
  // 30.
  testing::expect_golden(out + "\n" + run_demo(31), "run_level_demo_actions.txt");
}

}  // namespace
}  // namespace qv7::run
