/*
 * Drives write_save_game over small levels and reads the slot back to check what reached the disk:
 * the header, the state and values of the actors, and references turned into package exports,
 * ordinals or the unsaveable mark. The levels share one set of kit classes, and the fixture roots
 * their packages in a temporary folder. The later tests make the write fail through a file size
 * limit, values the format cannot hold, the memory budget or a root that is not a folder. They
 * check that a refusal leaves one error line, no success line and an existing slot as it was.
 */
#include "world/save/save_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "script/memory_budget.h"
#include "script/state.h"
#include "script/vm.h"
#include "support/file_size_limit.h"
#include "support/scoped_env.h"
#include "support/scoped_memory_budget.h"
#include "support/temp_dir.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/destroy.h"
#include "world/lib/world.h"
#include "world/save/save_format.h"
#include "world/save/save_slots.h"
#include "world/save/saved_values.h"
#include "world/save/saved_value_maker.h"

namespace qv7::world {
namespace {

namespace fs = std::filesystem;
using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WorldKit;
using T = testing::PropertyType;
using Lines = std::vector<std::string>;

using save_test::sv;

// Holder actors with two object references and a delegate, plain non-actor
// objects, and the scripted-action family unless `with_actions` is false.
KitWorld holder_world(bool with_actions = true) {
  WorldKit kit;
  const testing::ObjRef holder = kit.add_class({.name = "Holder"});
  kit.add_property(holder, {.name = "First", .type = T::Object, .ref = kit.object});
  kit.add_property(holder, {.name = "Second", .type = T::Object, .ref = kit.object});
  kit.add_property(holder, {.name = "Handler", .type = T::Delegate});
  kit.add_state(holder, {.name = "Busy"});
  // Declared on Actor, so Holder actors inherit it and a handler set on "Actor.PreSaveGame" runs
  // for them.
  kit.add_event(kit.actor, "PreSaveGame");
  const testing::ObjRef plain = kit.add_class({.name = "Plain", .super = kit.object});
  kit.add_property(plain, {.name = "Next", .type = T::Object, .ref = kit.object});
  // The base class is named by the writer's own constant. WalkAction descends from it and can be
  // saved by ordinal, while Plain stands outside the family and cannot.
  if (with_actions) {
    const testing::ObjRef action =
        kit.add_class({.name = std::string(kSavedObjectClassName), .super = kit.object});
    kit.add_property(action, {.name = "Next", .type = T::Object, .ref = kit.object});
    kit.add_class({.name = "WalkAction", .super = action});
  }
  return kit.build();
}

// The folder is declared before the world, so it is made first and outlives it. The package root
// is set in the constructor, ahead of the first save.
struct SaveFixture {
  TempDir dir;
  KitWorld w;
  explicit SaveFixture(bool with_actions = true) : w(holder_world(with_actions)) {
    w.packages().root = dir.path();
  }

  SaveGame read(std::int32_t slot) {
    std::optional<SaveGame> save = read_save_game(w.vm(), slot);
    if (!save) ADD_FAILURE() << "slot " << slot << " unreadable";
    // An unreadable slot is recorded as a failure and becomes an empty save, so the test goes on
    // without dereferencing an empty optional.
    return save.value_or(SaveGame{});
  }
  // The saved value of a property of the saved actor at `index`.
  SavedValue saved_property(const SaveGame& save, std::size_t index, std::string_view property) {
    const SavedActor& actor = save.actors.at(index);
    // Saved values carry no property names: they lie in the order of the class's value slots. The
    // name is therefore looked up in the live class, and its record gives the index.
    const script::PropertyRecord* record =
        w.vm().db.entry_property(w.cls(actor.class_name), w.vm().db.intern_name(property));
    return actor.values.at(record->slot);
  }
};

TEST(SaveWriter, WritesTheNumberedSlotWithTheLevelsHeader) {
  SaveFixture f;
  const ObjId holder = f.w.add_actor("Holder", "Holder0");
  f.w.world().clock = 3.5f;
  // Only the low 32 bits of the counter are saved, so 2^32 + 7 is read back as 7.
  f.w.world().spawn_counter = (std::uint64_t{1} << 32) + 7;
  for (const std::int32_t slot : {0, -5, 12}) {
    EXPECT_TRUE(write_save_game(f.w.vm(), slot)) << slot;
    // A successful save adds this line to the script log. The failure tests rely on that when they
    // check that the log has not grown.
    EXPECT_EQ(f.w.vm().script_log.back(),
              fmt::format("engine: saved game to slot {} (1 actors, 0 objects)", slot));
  }
  // Nothing but the slot files: no temporary file stays behind.
  EXPECT_EQ(testing::file_names(f.dir.path() / "Save"),
            (std::set<std::string>{"Save-5.usa", "Save0.usa", "Save12.usa"}));
  const SaveGame save = f.read(12);
  EXPECT_EQ(save.clock, 3.5f);
  EXPECT_EQ(save.spawn_counter, 7u);
  EXPECT_EQ(save.player_name, "");  // no player
  ASSERT_EQ(save.actors.size(), 1u);
  EXPECT_EQ(save.actors[0].name, "Holder0");
  EXPECT_EQ(save.actors[0].class_name, "Holder");

  // The player is saved as the name of whichever actor the world holds as its controller. A Holder
  // is enough here, as its class plays no part.
  f.w.world().player_controller = holder;
  ASSERT_TRUE(write_save_game(f.w.vm(), 1));
  EXPECT_EQ(f.read(1).player_name, "Holder0");
}

TEST(SaveWriter, SavesStateSuspendedCodeSleepAndTimer) {
  SaveFixture f;
  const ObjId busy = f.w.add_actor("Holder", "Busy0");
  const ObjId idle = f.w.add_actor("Holder", "Idle0");
  script::Vm& vm = f.w.vm();
  const auto state = script::find_state(vm, f.w.cls("Holder"), vm.db.intern_name("Busy"));
  ASSERT_TRUE(state);
  // Busy0 is given by hand what running state code would leave behind: a current state, a point to
  // resume at, a sleep and a timer. Idle0 gets only a named wait.
  vm.db.objects.at(busy).state = *state;
  vm.resume_points[busy] = script::ResumePoint{*state, 4};
  vm.latent_waits.insert_or_assign(busy, script::LatentWait{script::LatentWait::Sleep{0.25f}});
  vm.latent_waits.insert_or_assign(idle, script::LatentWait{script::LatentWait::Other{"anim"}});
  f.w.world().timers[busy] = Timer{2.0f, 1.5f, true};

  ASSERT_TRUE(write_save_game(vm, 2));
  const SaveGame save = f.read(2);
  // Actors are saved in the order they were added, so index 0 is Busy0 and index 1 is Idle0.
  ASSERT_EQ(save.actors.size(), 2u);
  EXPECT_EQ(save.actors[0].state, "Busy");
  // The resume point is saved as the state's name with its position, 4, unchanged.
  EXPECT_EQ(save.actors[0].state_code, (SavedStateCode{"Busy", 4}));
  EXPECT_EQ(save.actors[0].sleep, 0.25f);
  EXPECT_EQ(save.actors[0].timer, (Timer{2.0f, 1.5f, true}));
  EXPECT_FALSE(save.actors[0].anim);
  // A named wait is not saved.
  EXPECT_FALSE(save.actors[1].state || save.actors[1].state_code || save.actors[1].sleep ||
               save.actors[1].timer);
}

TEST(SaveWriter, ActorsDestroyedByPreSaveGameAreLeftOutAndReferencedByOrigin) {
  SaveFixture f;
  const ObjId keeper = f.w.add_actor("Holder", "Keeper");
  const ObjId from_map = f.w.add_actor("Holder", "FromMap");
  const ObjId spawned = f.w.add_actor("Holder", "Spawned");
  // The export key marks this actor as export 7 of the demomap package. Spawned gets no key, and
  // that is the only difference between the two that matters below.
  f.w.vm().db.objects.at(from_map).export_key =
      script::PackageKey{std::make_shared<const std::string>("demomap"), 7};
  f.w.set(keeper, "First", Value::of_object(from_map));
  f.w.set(keeper, "Second", Value::of_object(spawned));
  f.w.on("Actor.PreSaveGame",
         {.run = [&](script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
           // The event runs for more than one actor, so the check on self makes sure that each
           // victim is destroyed once. The actors go away while the save is under way, so the list
           // to be written must be settled after the events have run.
           if (self == keeper) {
             destroy_actor(vm, from_map);
             destroy_actor(vm, spawned);
           }
           return script::NativeResult(Value());
         }});
  ASSERT_TRUE(write_save_game(f.w.vm(), 1));
  const SaveGame save = f.read(1);
  ASSERT_EQ(save.actors.size(), 1u);
  EXPECT_EQ(save.actors[0].name, "Keeper");
  // Keeper's properties still point at the destroyed actors, which have no entry in the save to be
  // named by. The one with an export key is written as a package reference, and the one without as
  // unsaveable.
  EXPECT_EQ(f.saved_property(save, 0, "First"), sv(SavedObjectRef::package("demomap", 7)));
  EXPECT_EQ(f.saved_property(save, 0, "Second"), sv(SavedObjectRef::unsaveable()));
}

TEST(SaveWriter, SavedObjectsGetOrdinalsInTheOrderMet) {
  SaveFixture f;
  // The debug switch makes the writer print a one-line summary to stderr, which is captured below.
  ScopedEnv debug("QV7_SAVE_DEBUG", "");
  const ObjId first = f.w.add_actor("Holder", "Holder0");
  const ObjId second = f.w.add_actor("Holder", "Holder1");
  const ObjId shared = f.w.add_object("WalkAction", "Shared");
  const ObjId chained = f.w.add_object("WalkAction", "Chained");
  const ObjId tail = f.w.add_object(kSavedObjectClassName, "Tail");
  const ObjId from_info = f.w.add_object("WalkAction", "FromInfo");
  const ObjId plain = f.w.add_object("Plain", "Plain0");
  const ObjId info = f.w.add_object("Plain", "Info0");
  // Ordinals follow the first meeting. Holder0 meets Shared, which becomes 0, and Plain0, which
  // gets none. Holder1 meets Shared again, still 0, then Chained, which becomes 1. The world
  // info's Next gives FromInfo 2, and Chained's own Next gives Tail 3.
  f.w.set(first, "First", Value::of_object(shared));
  f.w.set(first, "Second", Value::of_object(plain));
  f.w.set(second, "First", Value::of_object(shared));
  f.w.set(second, "Second", Value::of_object(chained));
  f.w.set(second, "Handler", Value::of_delegate(std::nullopt, f.w.vm().db.intern_name("OnHit")));
  f.w.set(chained, "Next", Value::of_object(tail));
  f.w.set(info, "Next", Value::of_object(from_info));
  f.w.world().world_info = info;

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_save_game(f.w.vm(), 4));
  // Objects are counted by their exact class: Shared, Chained and FromInfo are the three
  // WalkActions and Tail is the one of the base class. Plain0 and the world info object are not
  // counted.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "save: slot 4, 2 actors, 4 objects {\"WalkAction\": 3, \"ZRScriptedAction\": 1}\n");
  const SaveGame save = f.read(4);
  EXPECT_EQ(f.saved_property(save, 0, "First"), sv(SavedObjectRef::saved(0)));
  EXPECT_EQ(f.saved_property(save, 1, "First"), sv(SavedObjectRef::saved(0)));
  EXPECT_EQ(f.saved_property(save, 0, "Second"), sv(SavedObjectRef::unsaveable()));
  EXPECT_EQ(f.saved_property(save, 1, "Second"), sv(SavedObjectRef::saved(1)));
  // A delegate with no object is written with an empty reference, which is not the same as the
  // unsaveable mark: nothing was lost.
  EXPECT_EQ(f.saved_property(save, 1, "Handler"), sv(SavedDelegate{SavedObjectRef::none(), "OnHit"}));
  ASSERT_EQ(save.objects.size(), 4u);
  const std::vector<std::string> classes = {save.objects[0].class_name, save.objects[1].class_name,
                                            save.objects[2].class_name, save.objects[3].class_name};
  EXPECT_EQ(classes, (Lines{"WalkAction", "WalkAction", "WalkAction", "ZRScriptedAction"}));
  // World info values come before the saved objects' own values.
  EXPECT_NE(std::find(save.world_info_values.begin(), save.world_info_values.end(),
                      sv(SavedObjectRef::saved(2))),
            save.world_info_values.end());
  // Tail is reachable only through Chained, so the writer has to walk the values of the objects it
  // has already numbered and take in those it meets on the way.
  EXPECT_NE(std::find(save.objects[1].values.begin(), save.objects[1].values.end(),
                      sv(SavedObjectRef::saved(3))),
            save.objects[1].values.end());
}

// Whether an object can be saved depends on descent from the scripted-action class. A level
// without that class still saves, with its object references marked unsaveable.
TEST(SaveWriter, WithoutTheScriptedActionClassEveryObjectIsUnsaveable) {
  SaveFixture f(/*with_actions=*/false);
  ScopedEnv debug("QV7_SAVE_DEBUG", "1");
  const ObjId holder = f.w.add_actor("Holder", "Holder0");
  f.w.set(holder, "First", Value::of_object(f.w.add_object("Plain", "Plain0")));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_save_game(f.w.vm(), 0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "save: slot 0, 1 actors, 0 objects {}\n");
  const SaveGame save = f.read(0);
  EXPECT_EQ(f.saved_property(save, 0, "First"), sv(SavedObjectRef::unsaveable()));
  EXPECT_TRUE(save.objects.empty());
}

TEST(SaveWriter, FailuresKeepTheOldSlot) {
  SaveFixture f;
  const ObjId holder = f.w.add_actor("Holder", "Holder0");
  ASSERT_TRUE(write_save_game(f.w.vm(), 3));
  // The raw bytes are kept, not a parsed save, so the comparison at the end catches any change to
  // the file.
  const std::string old_slot = f.dir.read("Save/Save3.usa");
  const std::size_t log_lines = f.w.vm().script_log.size();
  // With the clock moved, a write that went through by mistake would give different bytes. Without
  // this the final comparison could pass even if the slot had been rewritten.
  f.w.world().clock = 9.0f;
  const std::string slot_file = save_slot_path(f.dir.path(), 3).string();

  // The new slot file cannot be written: the result and the error log name
  // the file and the system's reason, and nothing is left behind.
  {
    // The lambda keeps the limit around the write alone, so it is lifted before the checks run. A
    // limit of zero lets a file be created but lets no byte into it.
    SaveResult saved = [&] {
      const testing::ScopedFileSizeLimit full_disk(0);
      return write_save_game(f.w.vm(), 3);
    }();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), slot_file + ": File too large");
    EXPECT_EQ(f.w.world().error_log, Lines{"save: slot 3 not written: " + slot_file + ": File too large"});
    EXPECT_EQ(testing::file_names(f.dir.path() / "Save"), std::set<std::string>{"Save3.usa"});
  }

  // What a slot file cannot hold: a value nested deeper than the reader
  // follows, a text that is not valid UTF-8. Each refusal leaves one line
  // in the error log and no temporary file.
  Value deep = Value::of_int(1);
  // Each round wraps the value in one more array, so the integer ends up inside
  // kMaxSavedValueNesting arrays, which is already too deep to be written.
  for (int i = 0; i < kMaxSavedValueNesting; ++i) deep = Value::of_array({deep});
  const script::PropertyRecord* first =
      f.w.vm().db.entry_property(f.w.cls("Holder"), f.w.vm().db.intern_name("First"));
  // First is declared as an object reference, so the array and the text are put straight into the
  // live value slot.
  Value& slot_value = (*f.w.vm().db.objects.at(holder).live_values())[first->slot];
  // The byte E9 opens a three-byte sequence in UTF-8, and here the text ends right after it.
  for (const Value& unwritable : {deep, Value::of_str("caf\xE9")}) {
    slot_value = unwritable;
    f.w.world().error_log.clear();
    EXPECT_FALSE(write_save_game(f.w.vm(), 3));
    ASSERT_EQ(f.w.world().error_log.size(), 1u);
    EXPECT_TRUE(f.w.world().error_log[0].starts_with("save: slot 3 not written: actor 0 (Holder0) holds "))
        << f.w.world().error_log[0];
    EXPECT_EQ(testing::file_names(f.dir.path() / "Save"), std::set<std::string>{"Save3.usa"});
  }
  // The log was cleared in each round, so the line still there belongs to the second value, the
  // text.
  EXPECT_EQ(f.w.world().error_log[0],
            "save: slot 3 not written: actor 0 (Holder0) holds text that is not valid UTF-8");

  // Three refused writes later the slot still has its first bytes, and the script log has gained
  // no success line.
  EXPECT_EQ(f.dir.read("Save/Save3.usa"), old_slot);
  EXPECT_EQ(f.w.vm().script_log.size(), log_lines);
}

// The scratch file's name is not fixed by the slot: a user's file called
// after the slot with the extension "tmp" is neither used nor touched.
TEST(SaveWriter, AUsersFileBesideTheSlotStaysAsItWas) {
  SaveFixture f;
  f.w.add_actor("Holder", "Holder0");
  f.dir.write("Save/Save3.tmp", "the user's");
  ASSERT_TRUE(write_save_game(f.w.vm(), 3));
  // The save itself must also have worked: the neighbouring file neither blocks it nor ends up as
  // its content.
  EXPECT_EQ(f.read(3).actors.size(), 1u);
  EXPECT_EQ(f.dir.read("Save/Save3.tmp"), "the user's");
}

// A save copies every value of the level: past the script memory budget
// it is refused with one line, the slot keeps its last good save, and a
// slot file whose values would not fit is not read.
TEST(SaveWriter, ASavePastTheMemoryBudgetIsRefused) {
  SaveFixture f;
  const ObjId holder = f.w.add_actor("Holder", "Holder0");
  ASSERT_TRUE(write_save_game(f.w.vm(), 4));
  const std::string old_slot = f.dir.read("Save/Save4.usa");
  const script::PropertyRecord* first =
      f.w.vm().db.entry_property(f.w.cls("Holder"), f.w.vm().db.intern_name("First"));
  (*f.w.vm().db.objects.at(holder).live_values())[first->slot] =
      Value::of_array(std::vector<Value>(1000, Value::of_int(1)));
  // Without a limit the large level saves normally, so slot 5 is a good file and its refusal below
  // comes from the budget alone.
  ASSERT_TRUE(write_save_game(f.w.vm(), 5));
  const std::int64_t start = script::script_memory_used();
  {
    // The limit leaves 1000 bytes above what is already in use, too little for another copy of an
    // array of 1000 values.
    const testing::ScopedMemoryBudget budget(start + 1000);
    f.w.world().error_log.clear();
    EXPECT_FALSE(write_save_game(f.w.vm(), 4));
    EXPECT_EQ(f.w.world().error_log,
              Lines{fmt::format("save: slot 4 not written: script memory limit of {} bytes reached",
                                start + 1000)});
    // A refused save gives back everything it had charged. Otherwise repeated failures would use
    // up the budget that scripts run on.
    EXPECT_EQ(script::script_memory_used(), start);
    EXPECT_FALSE(read_save_game(f.w.vm(), 5));
  }
  EXPECT_EQ(f.dir.read("Save/Save4.usa"), old_slot);
  // The same file reads again once the limit has gone with its scope.
  EXPECT_EQ(f.read(5).actors.size(), 1u);
}

// With the debug switch, a save that is not written prints the error log's
// line in place of its summary: nothing reads as if it had been saved.
TEST(SaveWriter, NoSaveFolderNoSummary) {
  SaveFixture f;
  ScopedEnv debug("QV7_SAVE_DEBUG", "");
  f.w.add_actor("Holder", "Holder0");
  // The package root becomes a plain file, so no Save folder can be made below it and the system
  // answers "Not a directory".
  f.w.packages().root = f.dir.write("not-a-folder", "x");
  const std::string line =
      fmt::format("save: slot 1 not written: {}: Not a directory", save_slot_path(f.w.packages().root, 1).string());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_save_game(f.w.vm(), 1));
  // The whole captured output is compared, so a summary printed beside the error line would fail
  // the test.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + "\n");
  EXPECT_EQ(f.w.world().error_log, Lines{line});
  EXPECT_TRUE(f.w.vm().script_log.empty());
}

}  // namespace
}  // namespace qv7::world
