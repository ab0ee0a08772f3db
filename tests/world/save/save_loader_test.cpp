/*
 * Checks how a parsed save is laid over a level that is already running, through apply_loaded_save
 * and, at the end, handle_post_load_game. The usual path is to add actors, take a snapshot through
 * a real slot file, change the level or the save so that the two disagree, apply the save and see
 * which side won. What a test does before the snapshot is in the save, and what it does afterwards
 * belongs to the level alone, so the order of these steps carries the meaning of each test. The
 * world's actor list, the VM's waits and resume points, and the event and script logs are the
 * shared state being compared.
 */
#include "world/save/save_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/state.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/world_kit/actor_kit.h"
#include "world/actors/touching.h"
#include "world/lib/world.h"
#include "world/save/save_flow.h"
#include "world/save/save_slots.h"
#include "world/save/save_writer.h"
#include "world/save/saved_value_maker.h"
#include "world/save/saved_values.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::TempDir;
using T = testing::PropertyType;
using Lines = std::vector<std::string>;
using save_test::sv;

// The actor kit with a Thing that counts, holds a list of objects and has
// a state, a player controller with an input slot, and the scripted-action
// family of saved objects.
KitWorld loader_world() {
  testing::ActorKit parts = testing::actor_kit_parts();
  testing::WorldKit& kit = parts.kit;
  const testing::ObjRef thing = kit.add_class({.name = "Counter"});
  kit.add_property(thing, testing::kit_field("Count", T::Int));
  // An array property describes its elements through an inner property, here object references,
  // which lets tests store actor, saved-object and unsaveable references in one list.
  kit.add_property(thing, {.name = "Items",
                           .type = T::Array,
                           .inner = {testing::kit_field("Items", T::Object, kit.object)}});
  // Two states are needed so that a test can tell the state named in the save from the one the
  // level is in.
  kit.add_state(thing, {.name = "Busy"});
  kit.add_state(thing, {.name = "Resting"});
  // The removal test relies on this event: that no Destroyed line appears means something only if
  // the event exists to be sent.
  kit.add_event(kit.actor, "Destroyed");
  kit.add_event(kit.actor, "PostLoadGame", {testing::kit_field("bLoaded", T::Bool)});
  kit.add_event(parts.controller, "InitInputSystem");
  kit.add_property(parts.controller, testing::kit_field("PlayerInput", T::Object, kit.object));
  // Derives from the object class and not from the actor class, because it goes through the save's
  // object list, which is separate from its actors.
  const testing::ObjRef action =
      kit.add_class({.name = std::string(kSavedObjectClassName), .super = kit.object});
  kit.add_property(action, testing::kit_field("Step", T::Int));
  return kit.build();
}

// The folder is declared first so that it outlives the world using it as its packages root. Every
// level built here has a LevelInfo, so a snapshot holds one actor more than the test added.
struct LoadFixture {
  TempDir dir;
  KitWorld w = loader_world();
  ObjId level_info = w.add_actor("LevelInfo", "LevelInfo0");

  LoadFixture() {
    w.packages().root = dir.path();
    w.world().level_info = level_info;
  }
  script::Vm& vm() { return w.vm(); }
  // The level as it stands, written to slot 0 and read back.
  SaveGame snapshot() {
    // Going through the file keeps the save realistic: its value lists come out in the slot order
    // that slot_of indexes. A failed read is reported and an empty save returned, because a
    // function with a result cannot use ASSERT.
    EXPECT_TRUE(write_save_game(vm(), 0));
    std::optional<SaveGame> save = read_save_game(vm(), 0);
    EXPECT_TRUE(save);
    return save.value_or(SaveGame{});
  }
  // Returns a reference into save.actors, so adding to or erasing from that vector makes it
  // invalid. With several actors of one name it finds the first.
  SavedActor& saved(SaveGame& save, std::string_view name) {
    auto found = std::find_if(save.actors.begin(), save.actors.end(),
                              [&](const SavedActor& a) { return a.name == name; });
    if (found == save.actors.end()) ADD_FAILURE() << "no saved actor " << name;
    return *found;
  }
  // Gives the index of a property in SavedActor::values and SavedObject::values, which follow the
  // class's property slots. The property must exist, since the lookup result is dereferenced
  // unchecked.
  std::size_t slot_of(std::string_view class_name, std::string_view property) {
    return vm().db.entry_property(w.cls(class_name), vm().db.intern_name(property))->slot;
  }
  // Searches only the world's actor list, so an object that still exists in the database but was
  // taken off the list is not found.
  std::optional<ObjId> actor_named(std::string_view name) {
    for (const ObjId actor : w.world().actors) {
      if (vm().db.name_text_or_bad(vm().db.objects.at(actor).name) == name) return actor;
    }
    return std::nullopt;
  }
  bool in_actors(ObjId actor) {
    const auto& actors = w.world().actors;
    return std::find(actors.begin(), actors.end(), actor) != actors.end();
  }
  std::optional<script::EntryIndex> state(std::string_view name) {
    return script::find_state(vm(), w.cls("Counter"), vm().db.intern_name(name));
  }
};

TEST(ApplyLoadedSave, RemovesTheActorsTheSaveDoesNotKnowQuietly) {
  LoadFixture f;
  const ObjId kept = f.w.add_actor("Counter", "Kept0");
  SaveGame save = f.snapshot();
  // Drops the LevelInfo from the save as well, to show that it is exempt from the removal that
  // hits Extra0.
  std::erase_if(save.actors, [](const SavedActor& a) { return a.name == "LevelInfo0"; });

  // An actor the save never saw: touching the kept one, waiting, timed.
  const ObjId extra = f.w.add_actor("Counter", "Extra0");
  testing::place_cylinder(f.w, kept, {0, 0, 0}, 10, 10);
  testing::place_cylinder(f.w, extra, {5, 0, 0}, 10, 10);
  // The centres are 5 apart and both radii are 10, so the two actors overlap and are touching
  // before the load.
  move_actor_and_touch(f.vm(), kept);
  // A wait, a resume point and a timer are each kept in a separate map keyed by actor. Removal has
  // to clear all of them, or entries for a destroyed actor would stay behind.
  f.vm().latent_waits.insert_or_assign(extra, script::LatentWait{script::LatentWait::Sleep{1}});
  f.vm().resume_points[extra] = script::ResumePoint{*f.state("Busy"), 2};
  f.w.world().timers[extra] = Timer{1, 1, false};
  f.w.world().actors.push_back(extra);  // listed twice: both go
  // Drops the events caused by the touch above, so that the lines compared below come from the
  // load alone.
  f.w.clear_events();

  apply_loaded_save(f.vm(), save);

  // The kept actor is told that the touch has ended, while the removed one hears nothing.
  EXPECT_EQ(f.w.event_lines(), (Lines{"Kept0.UnTouch(Extra0)"}));  // no Destroyed
  EXPECT_TRUE(f.vm().db.objects.at(extra).destroyed);
  EXPECT_FALSE(f.in_actors(extra));
  EXPECT_FALSE(f.vm().latent_waits.contains(extra));
  EXPECT_FALSE(f.vm().resume_points.contains(extra));
  EXPECT_FALSE(f.w.world().timers.contains(extra));
  // The LevelInfo stays although the save lacks it.
  EXPECT_TRUE(f.in_actors(f.level_info));
  EXPECT_FALSE(f.vm().db.objects.at(f.level_info).destroyed);
  EXPECT_TRUE(f.in_actors(kept));
}

TEST(ApplyLoadedSave, RecreatesASpawnedActorWithValuesStateCodeSleepAndTimerAndNoEvents) {
  LoadFixture f;
  const ObjId spawned = f.w.add_actor("Counter", "Spawned0");
  f.w.set(spawned, "Count", Value::of_int(7));
  f.vm().db.objects.at(spawned).state = f.state("Busy");
  f.vm().resume_points[spawned] = script::ResumePoint{*f.state("Busy"), 4};
  f.vm().latent_waits.insert_or_assign(spawned, script::LatentWait{script::LatentWait::Sleep{0.25f}});
  f.w.world().timers[spawned] = Timer{2.0f, 1.5f, true};
  SaveGame save = f.snapshot();
  // This is a copy, not a reference, so the push_back below cannot invalidate it. Apart from its
  // name and a class that the kit does not define, the ghost equals a good record.
  SavedActor ghost = f.saved(save, "Spawned0");
  ghost.name = "Ghost0";
  ghost.class_name = "Ghost";
  save.actors.push_back(ghost);

  // The fresh level: the spawned actor is not in it.
  std::erase(f.w.world().actors, spawned);
  f.vm().resume_points.clear();
  f.vm().latent_waits.clear();
  f.w.world().timers.clear();
  f.w.clear_events();
  apply_loaded_save(f.vm(), save);

  const std::optional<ObjId> again = f.actor_named("Spawned0");
  ASSERT_TRUE(again);
  EXPECT_NE(*again, spawned);
  EXPECT_EQ(f.vm().db.objects.at(*again).class_entry, f.w.cls("Counter"));
  EXPECT_EQ(f.w.get(*again, "Count").as_int(), 7);
  EXPECT_EQ(f.vm().db.objects.at(*again).state, f.state("Busy"));
  // The saved state code is a state name and a statement number, and it comes back as a resume
  // point: Busy at statement 4. The new actor needs its own entry, since the maps were emptied
  // before the load.
  ASSERT_TRUE(f.vm().resume_points.contains(*again));
  EXPECT_EQ(f.vm().resume_points.at(*again).entry, *f.state("Busy"));
  EXPECT_EQ(f.vm().resume_points.at(*again).statement, 4u);
  ASSERT_TRUE(f.vm().latent_waits.contains(*again));
  EXPECT_EQ(std::get<script::LatentWait::Sleep>(f.vm().latent_waits.at(*again).wait).seconds, 0.25f);
  EXPECT_EQ(f.w.world().timers.at(*again), (Timer{2.0f, 1.5f, true}));
  // Recreating an actor from a save is silent: no event reaches scripts.
  EXPECT_TRUE(f.w.event_lines().empty());
  EXPECT_EQ(f.vm().script_log.back(), "load: no class Ghost for Ghost0");
  EXPECT_FALSE(f.actor_named("Ghost0"));
}

// The snapshot is taken before the level gets its waits and timers, so the save has none and the
// load must remove them. A state name unknown to the class leaves the actor in no state, not in
// the level's Busy.
TEST(ApplyLoadedSave, StateAndWaitsFollowTheSaveNotTheLevel) {
  LoadFixture f;
  const ObjId a = f.w.add_actor("Counter", "A0");
  const ObjId b = f.w.add_actor("Counter", "B0");
  SaveGame save = f.snapshot();
  f.saved(save, "A0").state = "Nowhere";                       // not a state of the class
  f.saved(save, "A0").state_code = SavedStateCode{"Nowhere", 1};
  f.saved(save, "B0").state = "Resting";

  // The level put both in Busy with code suspended, a wait and a timer.
  for (const ObjId actor : {a, b}) {
    f.vm().db.objects.at(actor).state = f.state("Busy");
    f.vm().resume_points[actor] = script::ResumePoint{*f.state("Busy"), 9};
    f.vm().latent_waits.insert_or_assign(actor, script::LatentWait{script::LatentWait::Other{"anim"}});
    f.w.world().timers[actor] = Timer{1, 1, false};
  }
  apply_loaded_save(f.vm(), save);

  EXPECT_EQ(f.vm().db.objects.at(a).state, std::nullopt);
  EXPECT_EQ(f.vm().db.objects.at(b).state, f.state("Resting"));
  for (const ObjId actor : {a, b}) {
    EXPECT_FALSE(f.vm().resume_points.contains(actor));
    EXPECT_FALSE(f.vm().latent_waits.contains(actor));
    EXPECT_FALSE(f.w.world().timers.contains(actor));
  }
}

// References to saved objects are positions in the save's list. An entry whose class is missing
// must keep its place: if the two Missing ones were dropped, the action would move from 2 to 0 and
// saved(2) would point past the end.
TEST(ApplyLoadedSave, SavedObjectsKeepTheirNumberingPastMissingClasses) {
  LoadFixture f;
  const ObjId holder = f.w.add_actor("Counter", "Holder0");
  SaveGame save = f.snapshot();
  const std::size_t step = f.slot_of(std::string(kSavedObjectClassName), "Step");
  SavedObject action{std::string(kSavedObjectClassName), {}};
  // Fills the slots before Step with default values, so that the 5 sits at the index the loader
  // reads for Step.
  action.values.resize(step + 1);
  action.values[step] = sv(std::int32_t{5});
  save.objects = {SavedObject{"Missing", {}}, SavedObject{"Missing", {}}, action};
  SavedActor& saved = f.saved(save, "Holder0");
  saved.values[f.slot_of("Counter", "Items")] = sv(SavedArray{
      {sv(SavedObjectRef::saved(2)), sv(SavedObjectRef::saved(0)), sv(SavedObjectRef::actor("Holder0"))}});

  apply_loaded_save(f.vm(), save);

  const auto& log = f.vm().script_log;
  // Only the last two lines count, because taking the snapshot has already logged a line of its
  // own.
  EXPECT_EQ(Lines(log.end() - 2, log.end()), (Lines{"load: no class Missing for saved object 0",
                                                    "load: no class Missing for saved object 1"}));
  const Value items = f.w.get(holder, "Items");
  ASSERT_EQ(items.as_array().size(), 3u);
  const std::optional<ObjId> made = items.as_array()[0].as_object();
  ASSERT_TRUE(made);
  EXPECT_EQ(f.vm().db.objects.at(*made).class_entry, f.w.cls(std::string(kSavedObjectClassName)));
  // A saved object carries no name of its own, so the new one is named after its class.
  EXPECT_EQ(f.vm().db.name_text_or_bad(f.vm().db.objects.at(*made).name), kSavedObjectClassName);
  EXPECT_EQ(f.w.get(*made, "Step").as_int(), 5);
  EXPECT_EQ(items.as_array()[1].as_object(), std::nullopt);  // its class is missing
  EXPECT_EQ(items.as_array()[2].as_object(), holder);
}

TEST(ApplyLoadedSave, AValueThatCannotBeRestoredKeepsTheLevelsValue) {
  LoadFixture f;
  const ObjId holder = f.w.add_actor("Counter", "Holder0");
  SaveGame save = f.snapshot();
  SavedActor& saved = f.saved(save, "Holder0");
  // One unsaveable element spoils the whole array, even though its first element could be
  // resolved. The level's list of one entry therefore stays, and neither a two-entry nor a
  // shortened list replaces it.
  saved.values[f.slot_of("Counter", "Items")] =
      sv(SavedArray{{sv(SavedObjectRef::actor("Holder0")), sv(SavedObjectRef::unsaveable())}});
  saved.values[f.slot_of("Counter", "Count")] = sv(std::int32_t{3});
  saved.values.resize(f.slot_of("Counter", "Items") + 1);  // shorter: the rest keep theirs
  saved.values.resize(saved.values.size() + 5);            // ...longer: the extra is ignored

  f.w.set(holder, "Items", Value::of_array({Value::none_object()}));
  f.w.set(holder, "Tag", Value::of_name(f.vm().db.intern_name("LevelTag")));
  apply_loaded_save(f.vm(), save);

  EXPECT_EQ(f.w.get(holder, "Items").as_array().size(), 1u);
  // Values are restored one by one, so the failed Items does not hold back Count.
  EXPECT_EQ(f.w.get(holder, "Count").as_int(), 3);
}

// Names need not be unique, so the first saved Twin goes to the first one in the level and the
// second to the second. A reference holds just the name and cannot tell them apart, so it resolves
// to the later actor.
TEST(ApplyLoadedSave, ActorsOfOneNameArePairedInOrder) {
  LoadFixture f;
  const ObjId first = f.w.add_actor("Counter", "Twin");
  const ObjId second = f.w.add_actor("Counter", "Twin");
  const ObjId pointer = f.w.add_actor("Counter", "Pointer0");
  f.w.set(first, "Count", Value::of_int(1));
  f.w.set(second, "Count", Value::of_int(2));
  SaveGame save = f.snapshot();
  f.saved(save, "Pointer0").values[f.slot_of("Counter", "Items")] =
      sv(SavedArray{{sv(SavedObjectRef::actor("Twin"))}});
  // Resets both counts after the snapshot, so the 1 and the 2 checked below can only come from the
  // save.
  f.w.set(first, "Count", Value::of_int(0));
  f.w.set(second, "Count", Value::of_int(0));

  apply_loaded_save(f.vm(), save);
  EXPECT_EQ(f.w.get(first, "Count").as_int(), 1);
  EXPECT_EQ(f.w.get(second, "Count").as_int(), 2);
  EXPECT_EQ(f.w.get(pointer, "Items").as_array()[0].as_object(), second);  // the later one

  // A save with one of them: the level's second one is unknown to it.
  std::erase_if(save.actors, [n = 0](const SavedActor& a) mutable {
    return a.name == "Twin" && n++ == 1;
  });
  apply_loaded_save(f.vm(), save);
  EXPECT_TRUE(f.in_actors(first));
  EXPECT_FALSE(f.in_actors(second));
  // The same saved reference now means the first Twin, as the removed one is no longer there to
  // take the name.
  EXPECT_EQ(f.w.get(pointer, "Items").as_array()[0].as_object(), first);
}

// A level that already has a player keeps it and gets no input event, whatever name the save
// holds. Without one, the saved name is looked up among the actors, and InitInputSystem is sent
// only if the actor found has no input object yet.
TEST(ApplyLoadedSave, ThePlayerIsReboundOnlyWhenTheLevelHasNone) {
  const struct {
    const char* name;
    bool level_has_player;
    bool has_input;
    std::string player_name;
    bool bound;
    Lines events;
  } cases[] = {
      {"level's own player kept", true, false, "PC0", true, {}},
      {"re-bound with input set up", false, false, "PC0", true, {"PC0.InitInputSystem()"}},
      {"input already there", false, true, "PC0", true, {}},
      {"unknown name", false, false, "Nobody", false, {}},
      {"no player saved", false, false, "", false, {}},
  };
  for (const auto& c : cases) {
    LoadFixture f;
    const ObjId pc = f.w.add_actor("PlayerController", "PC0");
    // The LevelInfo serves as the input object because the load asks only whether the slot is
    // filled.
    if (c.has_input) f.w.set(pc, "PlayerInput", Value::of_object(f.level_info));
    SaveGame save = f.snapshot();
    save.player_name = c.player_name;
    // Set after the snapshot, as the level's own player is what this case is about.
    if (c.level_has_player) f.w.world().player_controller = pc;
    f.w.clear_events();
    apply_loaded_save(f.vm(), save);
    EXPECT_EQ(f.w.world().player_controller == pc, c.bound) << c.name;
    EXPECT_EQ(f.w.event_lines(), c.events) << c.name;
  }
}

// The clock is taken from the save, but the spawn counter ends as the larger of the two, so it
// never goes back. The last row shows that the comparison uses all 64 bits: cut to 32 bits, 2^32 +
// 1 would be 1 and the saved 9 would win.
TEST(ApplyLoadedSave, ClockAndSpawnCounter) {
  const struct {
    std::uint64_t level;
    std::uint32_t saved;
    std::uint64_t after;
  } cases[] = {{5, 9, 9}, {12, 9, 12}, {(std::uint64_t{1} << 32) + 1, 9, (std::uint64_t{1} << 32) + 1}};
  for (const auto& c : cases) {
    LoadFixture f;
    SaveGame save = f.snapshot();
    save.clock = 42.5f;
    save.spawn_counter = c.saved;
    f.w.world().spawn_counter = c.level;
    apply_loaded_save(f.vm(), save);
    EXPECT_EQ(f.w.world().clock, 42.5f);
    EXPECT_EQ(f.w.world().spawn_counter, c.after) << c.level;
  }
}

TEST(ApplyLoadedSave, RebuildsTouchesAndBoneAttachments) {
  LoadFixture f;
  const ObjId base = f.w.add_actor("Counter", "Base0");
  const ObjId rider = f.w.add_actor("Counter", "Rider0");
  const ObjId loose = f.w.add_actor("Counter", "Loose0");
  f.w.set(rider, "Base", Value::of_object(base));
  f.w.set(rider, "AttachmentBone", Value::of_name(f.vm().db.intern_name("Hand_R")));
  f.w.set(loose, "AttachmentBone", Value::of_name(f.vm().db.intern_name("Head")));  // no base
  // On its own bone, and two on each other's: entries that would chase
  // their own bone are skipped (the second of the pair closes the loop).
  const ObjId selfish = f.w.add_actor("Counter", "Selfish0");
  const ObjId first = f.w.add_actor("Counter", "First0");
  const ObjId second = f.w.add_actor("Counter", "Second0");
  // Selfish0 would follow itself. First0 on Second0 is accepted while Second0 has no entry yet,
  // and Second0 on First0 would then complete a circle.
  for (const auto& [actor, on] : {std::pair{selfish, selfish}, std::pair{first, second}, std::pair{second, first}}) {
    f.w.set(actor, "Base", Value::of_object(on));
    f.w.set(actor, "AttachmentBone", Value::of_name(f.vm().db.intern_name("Head")));
  }
  SaveGame save = f.snapshot();
  // The level loses the rider's base after the snapshot and gains an attachment for Loose0, so the
  // result has to be worked out from the restored properties and not from what the level had.
  f.w.set(rider, "Base", Value::none_object());
  f.w.world().anim.bone_attachments[loose] = BoneAttachment{base, f.vm().db.intern_name("x")};
  testing::place_cylinder(f.w, base, {0, 0, 0}, 10, 10);
  testing::place_cylinder(f.w, loose, {5, 0, 0}, 10, 10);
  move_actor_and_touch(f.vm(), base);
  // Makes sure that there is a touch to clear, or the emptiness check after the load would pass
  // for nothing.
  ASSERT_FALSE(f.w.world().touch.touching.empty());

  apply_loaded_save(f.vm(), save);
  EXPECT_TRUE(f.w.world().touch.touching.empty());
  const auto& bones = f.w.world().anim.bone_attachments;
  // Of the five actors with a bone only First0 and Rider0 get an entry: Loose0 has no base, and
  // Selfish0 and Second0 would form loops.
  ASSERT_EQ(bones.size(), 2u);
  EXPECT_EQ(bones.at(first).base, second);
  EXPECT_EQ(bones.at(rider).base, base);
  // Names match in any letter case, so the lower-cased bone is the same name.
  EXPECT_EQ(bones.at(rider).bone, f.vm().db.intern_name("hand_r"));
}

// The counts are the LevelInfo and PC0, once in the level and once in the save.
TEST(ApplyLoadedSave, DebugLineNamesThePlayer) {
  LoadFixture f;
  const ObjId pc = f.w.add_actor("PlayerController", "PC0");
  f.w.world().player_controller = pc;
  SaveGame save = f.snapshot();
  testing::ScopedEnv debug("QV7_SAVE_DEBUG", "");
  ::testing::internal::CaptureStderr();
  apply_loaded_save(f.vm(), save);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "load: player Some(\"PC0\") alive true, 2 actors, 2 saved\n");

  // Both must go: with the name still in the save, the load would bind PC0 again and the line
  // would name it.
  f.w.world().player_controller.reset();
  save.player_name.clear();
  ::testing::internal::CaptureStderr();
  apply_loaded_save(f.vm(), save);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "load: player None alive false, 2 actors, 2 saved\n");
}

TEST(HandlePostLoadGame, AppliesTheSlotAndSendsPostLoadGame) {
  LoadFixture f;
  const ObjId counter = f.w.add_actor("Counter", "Counter0");
  f.w.set(counter, "Count", Value::of_int(4));
  ASSERT_TRUE(write_save_game(f.vm(), 3));
  // Changes the count after the write, so that a 4 seen later can only have come from slot 3.
  f.w.set(counter, "Count", Value::of_int(0));
  const ObjId dead = f.w.add_actor("Counter", "Dead0");
  // Marked destroyed but still listed, this actor must get no PostLoadGame.
  f.vm().db.objects.at(dead).destroyed = true;
  f.w.clear_events();

  // Nothing was written to slot 7. A failed read logs one line and leaves the level, the loaded
  // flag and the scripts untouched, so the load of slot 3 starts from an unchanged level.
  handle_post_load_game(f.vm(), 7);
  EXPECT_EQ(f.vm().script_log.back(), "load: slot 7 cannot be read");
  EXPECT_FALSE(f.w.world().loaded_from_save);
  EXPECT_EQ(f.w.get(counter, "Count").as_int(), 0);
  EXPECT_TRUE(f.w.event_lines().empty());

  handle_post_load_game(f.vm(), 3);
  EXPECT_TRUE(f.w.world().loaded_from_save);
  EXPECT_EQ(f.w.get(counter, "Count").as_int(), 4);
  // The event goes out once the values are in place, to the live actors in list order.
  EXPECT_EQ(f.w.event_lines(),
            (Lines{"LevelInfo0.PostLoadGame(Bool(true))", "Counter0.PostLoadGame(Bool(true))"}));
}

}  // namespace
}  // namespace qv7::world
