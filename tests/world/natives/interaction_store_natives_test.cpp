/*
 * Checks natives by calling their C++ functions directly with a script object and a vector of
 * argument values. A test builds its own small world, sets up properties or files, calls the
 * native and compares the answer in its shown text form, often reading the property or file back
 * to see what changed. The store keeps its state in two parallel arrays on the script object, so
 * one slot index serves both. Where a test detaches the world it does so near its end, because the
 * store natives and initialize then answer an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/native_registry.h"
#include "script/vm.h"
#include "support/temp_dir.h"
#include "support/world_kit/natives_kit.h"
#include "world/level/level_natives.h"
#include "world/lib/world_access.h"
#include "world/natives/interaction_natives.h"
#include "world/natives/persistent_store.h"
#include "world/natives/save_slot_natives.h"
#include "world/save/save_slots.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::show_result;
using T = testing::PropertyType;
using Strings = std::vector<std::string>;

// A kit with an Interaction that records Initialized and a PersistentStore
// with its two arrays of texts.
KitWorld store_kit() {
  testing::ActorKit parts = testing::natives_kit_parts();
  testing::WorldKit& kit = parts.kit;
  const testing::ObjRef interaction = kit.add_class({.name = "Interaction"});
  kit.add_event(interaction, "Initialized");
  const testing::ObjRef store = kit.add_class({.name = "PersistentStore"});
  for (const char* name : {"Keys", "Values"}) {
    // The declared element type does not bind w.set: a later test puts an Int into Keys and an Int
    // in place of the whole Values array.
    kit.add_property(store, {.name = name, .type = T::Array, .inner = {testing::kit_field(name, T::Str)}});
  }
  return testing::build_natives_world(parts);
}

Value str_array(const Strings& texts) {
  std::vector<Value> elements;
  for (const std::string& text : texts) elements.push_back(Value::of_str(text));
  return Value::of_array(std::move(elements));
}

// Wrong types come back as marked texts, so they fail a comparison visibly instead of passing for
// an empty text: an Int 4 in the array reads as "<Int(4)>".
Strings texts_of(KitWorld& w, ObjId store, std::string_view property) {
  const Value value = w.get(store, property);
  if (!value.is(script::ValueTag::Array)) return {"<not an array>"};
  Strings texts;
  for (const Value& element : value.as_array()) {
    texts.push_back(element.is(script::ValueTag::Str) ? element.as_str() : "<" + testing::show_value(w.vm(), element) + ">");
  }
  return texts;
}

// Passes exactly one argument; a call without arguments has to go to the native directly. A self
// of nullopt is a call with no object.
std::string call(KitWorld& w, script::NativeFn fn, std::optional<ObjId> self, std::string key) {
  return testing::call_shown(w.vm(), fn, self, {Value::of_str(std::move(key))});
}

TEST(InteractionNatives, InitializeSendsInitializedOnceAndProjectionsAnswerZero) {
  KitWorld w = store_kit();
  const ObjId console = w.add_actor("Interaction", "Console0");
  std::vector<Value> none;
  EXPECT_EQ(show_result(w.vm(), native_interaction_initialize(w.vm(), console, none)), "Empty");
  EXPECT_EQ(w.event_lines(), Strings{"Console0.Initialized()"});
  // A failing event is the object's own business.
  w.clear_events();
  // The lines of the first call were cleared, so the one line expected below must come from this
  // failing call: the event is still sent and its error does not reach the caller.
  w.on("Interaction.Initialized", {.error = "broken"});
  EXPECT_EQ(show_result(w.vm(), native_interaction_initialize(w.vm(), console, none)), "Empty");
  EXPECT_EQ(w.event_lines(), Strings{"Console0.Initialized()"});

  // Both names are one native, and it answers zeros whatever it is given.
  register_level_natives(w.vm());
  const auto& natives = w.vm().plain_natives;
  EXPECT_EQ(natives.at("interaction.worldtoscreen"), &native_interaction_project);
  EXPECT_EQ(natives.at("interaction.screentoworld"), &native_interaction_project);
  // The arguments are non-zero so that an echo of the input could not pass for the zeros expected.
  std::vector<Value> args{Value::vector(5, 6, 7), Value::of_int(3)};
  EXPECT_EQ(show_result(w.vm(), native_interaction_project(w.vm(), console, args)),
            "Struct(Float(0.0), Float(0.0), Float(0.0))");
  // Projection needs neither a world nor an object, unlike initialize, which answers an error once
  // the world is detached.
  w.detach_world();
  EXPECT_EQ(show_result(w.vm(), native_interaction_project(w.vm(), std::nullopt, args)),
            "Struct(Float(0.0), Float(0.0), Float(0.0))");
}

TEST(PersistentStore, KeysAreFoundInAnyCaseAndInsertedInByteOrder) {
  KitWorld w = store_kit();
  const ObjId store = w.add_actor("PersistentStore", "Store0");
  w.set(store, "Keys", str_array({"APPLE", "MANGO"}));
  w.set(store, "Values", str_array({"a", "m"}));

  // Between the two keys: index 1, both arrays shifted.
  EXPECT_EQ(call(w, native_store_create_slot, store, "Kiwi"), "Int(1)");
  // The key is stored upper-cased and its value starts as an empty text, so "m" moves to index 2
  // along with "MANGO".
  EXPECT_EQ(texts_of(w, store, "Keys"), (Strings{"APPLE", "KIWI", "MANGO"}));
  EXPECT_EQ(texts_of(w, store, "Values"), (Strings{"a", "", "m"}));
  EXPECT_EQ(call(w, native_store_find_slot, store, "kiwi"), "Int(1)");
  // An existing key in another case answers its index and touches nothing.
  w.set(store, "Values", str_array({"a", "k", "m"}));
  EXPECT_EQ(call(w, native_store_create_slot, store, "mAnGo"), "Int(2)");
  EXPECT_EQ(texts_of(w, store, "Values"), (Strings{"a", "k", "m"}));
  // A prefix sorts first; bytes above 0x7f sort after ASCII, and the key is
  // upper-cased with the Unicode rules ("ß" becomes "SS", "é" "É").
  EXPECT_EQ(call(w, native_store_create_slot, store, "app"), "Int(0)");
  EXPECT_EQ(call(w, native_store_create_slot, store, "straße"), "Int(4)");
  // "É" starts with the byte 0xC3 in UTF-8, above the 0x53 of "S", so this key lands after
  // "STRASSE" at 5.
  EXPECT_EQ(call(w, native_store_create_slot, store, "été"), "Int(5)");
  EXPECT_EQ(texts_of(w, store, "Keys"),
            (Strings{"APP", "APPLE", "KIWI", "MANGO", "STRASSE", "ÉTÉ"}));
  // The expanded spelling finds the key created from "straße": both upper-case to the same bytes
  // and share one slot.
  EXPECT_EQ(call(w, native_store_find_slot, store, "STRASSE"), "Int(4)");
  EXPECT_EQ(call(w, native_store_find_slot, store, "ÉtÉ"), "Int(5)");
  // A miss is -1, not the place where the key would go, which for "PEAR" would be 4.
  EXPECT_EQ(call(w, native_store_find_slot, store, "pear"), "Int(-1)");
}

TEST(PersistentStore, OddArraysAndMissingPieces) {
  KitWorld w = store_kit();
  const ObjId store = w.add_actor("PersistentStore", "Store0");

  // A short Values is padded to the old length of Keys before the insert.
  w.set(store, "Keys", str_array({"A", "C", "E"}));
  w.set(store, "Values", str_array({"a"}));
  EXPECT_EQ(call(w, native_store_create_slot, store, "d"), "Int(2)");
  EXPECT_EQ(texts_of(w, store, "Keys"), (Strings{"A", "C", "D", "E"}));
  // Values grows from {"a"} to {"a", "", ""} to match the three old keys, then gets one more empty
  // text at index 2 for "D".
  EXPECT_EQ(texts_of(w, store, "Values"), (Strings{"a", "", "", ""}));
  // A long one is cut to it.
  w.set(store, "Keys", str_array({"A"}));
  w.set(store, "Values", str_array({"a", "x", "y"}));
  EXPECT_EQ(call(w, native_store_create_slot, store, "b"), "Int(1)");
  // Without the cut the new empty text would go in before "x" and "y", leaving four values for two
  // keys.
  EXPECT_EQ(texts_of(w, store, "Values"), (Strings{"a", ""}));

  // Search runs from the last element: of two equal keys the later answers.
  // A key that is not a Str reads as the empty text.
  w.set(store, "Keys", Value::of_array({Value::of_str("X"), Value::of_int(4), Value::of_str("X")}));
  EXPECT_EQ(call(w, native_store_find_slot, store, "x"), "Int(2)");
  // The Int at index 1 matches the empty key, but the search does not rewrite it: Keys still shows
  // "<Int(4)>" below.
  EXPECT_EQ(call(w, native_store_find_slot, store, ""), "Int(1)");

  // Keys or Values not an Array: -1 and nothing changes; no object: -1.
  w.set(store, "Values", Value::of_int(3));
  // Keys is a proper array here, so an insert that touched it before checking Values would leave a
  // fourth key behind.
  EXPECT_EQ(call(w, native_store_create_slot, store, "Z"), "Int(-1)");
  EXPECT_EQ(texts_of(w, store, "Keys"), (Strings{"X", "<Int(4)>", "X"}));
  const ObjId bare = w.add_actor("Thing", "Thing0");
  EXPECT_EQ(call(w, native_store_find_slot, bare, "X"), "Int(-1)");
  EXPECT_EQ(call(w, native_store_create_slot, bare, "X"), "Int(-1)");
  EXPECT_EQ(call(w, native_store_find_slot, std::nullopt, "X"), "Int(-1)");
  EXPECT_EQ(call(w, native_store_create_slot, std::nullopt, "X"), "Int(-1)");
  std::vector<Value> none;
  // With an empty text as the only key, a missing argument that reads as an empty text shows up as
  // index 0 instead of -1.
  w.set(store, "Keys", str_array({""}));
  EXPECT_EQ(show_result(w.vm(), native_store_find_slot(w.vm(), store, none)), "Int(0)");

  w.detach_world();
  // A missing world is an error, not -1, so it can be told from a key that is not found.
  EXPECT_EQ(call(w, native_store_find_slot, store, "X"), "error: no world loaded");
  EXPECT_EQ(call(w, native_store_create_slot, store, "X"), "error: no world loaded");
  EXPECT_EQ(show_result(w.vm(), native_interaction_initialize(w.vm(), store, none)), "error: no world loaded");
}

TEST(SaveSlotNatives, AnswerFromTheSlotFiles) {
  // Declared before the world so that it is destroyed after it: the package root set below points
  // into this directory.
  testing::TempDir dir;
  KitWorld w = testing::natives_kit();
  w.packages().root = dir.path();
  dir.write("Save/Save-1.usa", "save");
  dir.write("Save/Save2.usa", "");
  const auto exists = [&](Value slot) {
    std::vector<Value> args{std::move(slot)};
    return show_result(w.vm(), native_save_game_exists(w.vm(), std::nullopt, args));
  };
  const auto remove = [&](Value slot) {
    std::vector<Value> args{std::move(slot)};
    return show_result(w.vm(), native_delete_save_game(w.vm(), std::nullopt, args));
  };
  EXPECT_EQ(exists(Value::of_int(-1)), "Bool(true)");
  // -1.9 becomes -1 and finds Save-1.usa; rounding down would give -2, which has no file.
  EXPECT_EQ(exists(Value::of_float(-1.9f)), "Bool(true)");  // truncated toward zero
  EXPECT_EQ(exists(Value::of_int(2)), "Bool(false)");       // an empty file is no save
  EXPECT_EQ(exists(Value::of_int(3)), "Bool(false)");
  EXPECT_EQ(remove(Value::of_int(2)), "Bool(true)");  // but it is removed
  // The answer tells whether a file was removed, so deleting the same slot again is false.
  EXPECT_EQ(remove(Value::of_int(2)), "Bool(false)");
  EXPECT_EQ(remove(Value::of_int(-1)), "Bool(true)");
  // Looks at the disk itself, since the exists native would also answer false for a file that was
  // merely emptied.
  EXPECT_FALSE(std::filesystem::exists(save_slot_path(dir.path(), -1)));
  // No argument is slot 0.
  dir.write("Save/Save0.usa", "save");
  std::vector<Value> none;
  EXPECT_EQ(show_result(w.vm(), native_save_game_exists(w.vm(), std::nullopt, none)), "Bool(true)");
  EXPECT_EQ(show_result(w.vm(), native_delete_save_game(w.vm(), std::nullopt, none)), "Bool(true)");
}

TEST(LevelNatives, InteractionSlotAndStoreNativesAreRegistered) {
  KitWorld w = testing::natives_kit();
  register_level_natives(w.vm());
  const auto& natives = w.vm().plain_natives;
  const struct {
    const char* key;
    script::NativeFn fn;
  } rows[] = {
      {"interaction.initialize", &native_interaction_initialize},
      {"actor.savegameexists", &native_save_game_exists},
      {"object.zrdeletesavegame", &native_delete_save_game},
      {"persistentstore.findslot", &native_store_find_slot},
      {"persistentstore.createslot", &native_store_create_slot},
  };
  for (const auto& row : rows) {
    // Stops the test with the key's name before the lookup below can fail on a missing entry.
    ASSERT_TRUE(natives.contains(row.key)) << row.key;
    EXPECT_EQ(natives.at(row.key), row.fn) << row.key;
  }
  EXPECT_TRUE(natives.contains("interactionmaster.travel"));
  EXPECT_TRUE(natives.contains("interaction.consolecommand"));
}

}  // namespace
}  // namespace qv7::world
