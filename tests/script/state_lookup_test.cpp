/*
 * Adds functions and states to a small class tree by hand and checks which entry each search picks
 * for a name: a function along a class chain, a function for an object, a state, an automatic
 * state, an event handler or a code label. The fixture's helpers write straight into the class
 * database, and the tests then move objects by setting their class and state fields, so no handler
 * or state code runs. Because some answers are remembered, the order of adding entries and asking
 * for them matters. The label test uses the Walk package instead.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "script/object_table.h"
#include "script/state.h"
#include "script/vm.h"
#include "state_fixture.h"
#include "test_vm.h"

namespace qv7::script::test {
namespace {

using script::test_vm::add_test_entry;
using script::test_vm::add_test_object;
using script::test_vm::kTestActorClass;
using script::test_vm::kTestObjectClass;
using script::test_vm::kTestPawnClass;

// Object, Actor and Pawn with functions and states added by hand.
class Lookups : public ::testing::Test {
 public:
  // Lookups made with "touch" and "first" below find "Touch" and "First", so names match whatever
  // their case.
  Name name(std::string_view text) { return vm.db.intern_name(text); }
  // The owner may be a class or a state, since both keep functions in the same kind of map. The
  // new function has no code and no flags, so it counts as empty until a test marks it native.
  EntryIndex function(EntryIndex owner, std::string_view fn_name) {
    const EntryIndex f = add_test_entry(vm.db, fn_name, EntryKind::Function);
    vm.db.entry(owner).functions.emplace(name(fn_name), f);
    return f;
  }
  // Here super is the state this one extends, not the owner's super class. The owner is the class
  // whose states map receives the entry.
  EntryIndex state(EntryIndex owner, std::string_view state_name,
                   std::optional<EntryIndex> super = std::nullopt, std::uint32_t flags = 0) {
    const EntryIndex s = add_test_entry(vm.db, state_name, EntryKind::State, super);
    vm.db.entry(s).state_flags = flags;
    vm.db.entry(owner).states.emplace(name(state_name), s);
    return s;
  }

  Vm vm = script::test_vm::make_test_vm();
};

TEST_F(Lookups, FunctionsAlongTheChainNearestFirstMissesCached) {
  const EntryIndex object_touch = function(kTestObjectClass, "Touch");
  EXPECT_EQ(find_function_in_chain(vm, kTestPawnClass, name("touch")), object_touch);
  // Both Bumps exist before the first lookup of that name, so the result shows the order of the
  // search: Pawn has none, Actor's is nearer than Object's.
  const EntryIndex actor_bump = function(kTestActorClass, "Bump");
  function(kTestObjectClass, "Bump");
  EXPECT_EQ(find_function_in_chain(vm, kTestPawnClass, name("Bump")), actor_bump);

  // This lookup has to come before the function is added, because it is the one that stores the
  // miss for Pawn.
  EXPECT_EQ(find_function_in_chain(vm, kTestPawnClass, name("Later")), std::nullopt);
  // Entries never change after loading, so a miss is remembered.
  function(kTestPawnClass, "Later");
  // Pawn itself now has Later, yet the remembered miss still answers.
  EXPECT_EQ(find_function_in_chain(vm, kTestPawnClass, name("Later")), std::nullopt);
}

TEST_F(Lookups, ObjectFunctionsTheStateFirstThenTheClass) {
  const EntryIndex class_touch = function(kTestActorClass, "Touch");
  const EntryIndex base = state(kTestActorClass, "Base");
  const EntryIndex base_touch = function(base, "Touch");
  const EntryIndex derived = state(kTestActorClass, "Derived", base);
  const EntryIndex other = state(kTestActorClass, "Other");
  const EntryIndex pawn_touch = function(kTestPawnClass, "Touch");

  const ObjId o = add_test_object(vm, kTestActorClass);
  EXPECT_EQ(find_object_function(vm, o, std::nullopt, name("Touch")), class_touch);
  // Derived has no Touch of its own; the search follows its super to Base and stops there before
  // reaching the class.
  vm.db.objects.at(o).state = derived;
  EXPECT_EQ(find_object_function(vm, o, std::nullopt, name("Touch")), base_touch);
  // A state without the function falls back to the class, not to a state.
  vm.db.objects.at(o).state = other;
  EXPECT_EQ(find_object_function(vm, o, std::nullopt, name("Touch")), class_touch);
  // A class given in place of the object's own.
  EXPECT_EQ(find_object_function(vm, o, kTestPawnClass, name("Touch")), pawn_touch);

  // An object that is not live has no state.
  ScriptObject package_object;
  // The record is filled in like that of a live object in Derived, and is then pushed directly.
  // The state must be ignored, so the answer is Actor's Touch and not Base's.
  package_object.class_entry = kTestActorClass;
  package_object.state = derived;
  const ObjId not_live = vm.db.objects.push(std::move(package_object));
  EXPECT_EQ(find_object_function(vm, not_live, std::nullopt, name("Touch")), class_touch);

  // A class object stands for its entry.
  ScriptObject class_object;
  // The record has no class_entry of its own; the entry in its values is where the search starts,
  // which gives Pawn's Touch.
  class_object.values = object_values::ClassEntry{kTestPawnClass};
  const ObjId cls = vm.db.objects.push(std::move(class_object));
  EXPECT_EQ(find_object_function(vm, cls, std::nullopt, name("Touch")), pawn_touch);

  // Without an object the given class is searched alone, and with neither there is nowhere to
  // start.
  EXPECT_EQ(find_object_function(vm, std::nullopt, kTestActorClass, name("Touch")), class_touch);
  EXPECT_EQ(find_object_function(vm, std::nullopt, std::nullopt, name("Touch")), std::nullopt);
}

TEST_F(Lookups, StatesAndAutoStatesThroughSuperClasses) {
  state(kTestActorClass, "Plain");
  // Plain is declared earlier but lacks the auto flag, so the answer is the first automatic state
  // and not simply the first state.
  const EntryIndex first = state(kTestActorClass, "First", std::nullopt, kStateFlagAuto);
  // Several more, so the map's order is unlikely to match declaration order.
  for (int i = 0; i < 20; ++i) {
    state(kTestActorClass, "More" + std::to_string(i), std::nullopt, kStateFlagAuto | 0x1);
  }
  EXPECT_EQ(find_auto_state(vm, kTestActorClass), first);
  // Pawn has no states yet, so the search goes on to Actor.
  EXPECT_EQ(find_auto_state(vm, kTestPawnClass), first);
  EXPECT_EQ(find_auto_state(vm, kTestObjectClass), std::nullopt);
  // Pawn was already asked above and answered First. The new state must win all the same, so this
  // search may not remember its answer the way function misses are.
  const EntryIndex own = state(kTestPawnClass, "Own", std::nullopt, kStateFlagAuto);
  EXPECT_EQ(find_auto_state(vm, kTestPawnClass), own);

  EXPECT_EQ(find_state(vm, kTestPawnClass, name("first")), first);
  // The search climbs to super classes only: a state of Actor is invisible from Object.
  EXPECT_EQ(find_state(vm, kTestObjectClass, name("First")), std::nullopt);
}

TEST_F(Lookups, EmptyFunctions) {
  const EntryIndex script = function(kTestActorClass, "NoCode");
  const EntryIndex native = function(kTestActorClass, "Native");
  // A native function has no script statements either, but its body lies elsewhere, so the flag
  // alone makes it non-empty.
  vm.db.entry(native).function_flags = kFunctionFlagNative;
  EXPECT_TRUE(is_empty_function(vm, script));
  EXPECT_FALSE(is_empty_function(vm, native));
}

// event_handler keeps its answers per state or class and fixed text; as the
// object moves between states and classes each answer must still be the one
// the search gives afresh: the state's function first (an empty one hides
// the class's, and runs nothing), else the class's non-empty one.
TEST_F(Lookups, EventHandlersKeptPerStateAndClassMatchTheSearch) {
  const auto runs = [&](EntryIndex f) {
    vm.db.entry(f).function_flags = kFunctionFlagNative;  // a body that does something
    return f;
  };
  const EntryIndex actor_touch = runs(function(kTestActorClass, "Touch"));
  const EntryIndex pawn_touch = runs(function(kTestPawnClass, "Touch"));
  const EntryIndex base = state(kTestActorClass, "Base");
  const EntryIndex base_touch = runs(function(base, "Touch"));
  const EntryIndex derived = state(kTestActorClass, "Derived", base);
  const EntryIndex quiet = state(kTestActorClass, "Quiet");
  function(quiet, "Touch");  // does nothing
  const EntryIndex other = state(kTestActorClass, "Other");

  const ObjId o = add_test_object(vm, kTestActorClass);
  ScriptObject class_object;
  class_object.values = object_values::ClassEntry{kTestPawnClass};
  const ObjId pawn_class_object = vm.db.objects.push(std::move(class_object));
  const ObjId classless = vm.db.objects.push(ScriptObject{});

  // The reference answer, without the memo. An empty function found in the state ends the search
  // with nothing; it does not go on to the class.
  const auto afresh = [&](ObjId object) -> std::optional<EntryIndex> {
    const std::optional<EntryIndex> f = find_object_function(vm, object, std::nullopt, name("Touch"));
    if (!f || is_empty_function(vm, *f)) return std::nullopt;
    return f;
  };
  // The cls and state columns are written only to o; the other two objects keep the records they
  // were pushed with.
  const struct {
    const char* what;
    ObjId object;
    std::optional<EntryIndex> cls;
    std::optional<EntryIndex> state;
    std::optional<EntryIndex> expected;
  } steps[] = {
      {"no state: the class's", o, kTestActorClass, std::nullopt, actor_touch},
      {"a state inheriting the handler", o, kTestActorClass, derived, base_touch},
      {"a state without one: the class's", o, kTestActorClass, other, actor_touch},
      {"an empty state handler hides the class's", o, kTestActorClass, quiet, std::nullopt},
      {"the same state, now of a subclass", o, kTestPawnClass, other, pawn_touch},
      {"the subclass without a state", o, kTestPawnClass, std::nullopt, pawn_touch},
      {"back in the empty state's class", o, kTestActorClass, quiet, std::nullopt},
      {"left again", o, kTestActorClass, std::nullopt, actor_touch},
      {"a class object stands for its entry", pawn_class_object, std::nullopt, std::nullopt, pawn_touch},
      {"no class at all", classless, std::nullopt, std::nullopt, std::nullopt},
  };
  for (int round = 0; round < 2; ++round) {  // the second round answers from the memo
    for (const auto& s : steps) {
      // Class and state are set directly, so nothing announces the move to the memo. Other shows
      // why both count: under Actor it gives actor_touch, under Pawn pawn_touch, and an answer
      // kept by state alone would be wrong for one of them.
      ScriptObject& record = vm.db.objects.at(s.object);
      if (s.object == o) {
        record.class_entry = s.cls;
        record.state = s.state;
      }
      EXPECT_EQ(event_handler(vm, s.object, "Touch"), s.expected) << s.what << ", round " << round;
      // The same text from a temporary string must lead to the same answer as the literal.
      EXPECT_EQ(event_handler(vm, s.object, std::string("Touch")), s.expected) << s.what;
      EXPECT_EQ(afresh(s.object), s.expected) << s.what;
    }
  }
}

TEST(StateLabels, FoundInTheStateOrUpTo31Parents) {
  StateRuntime rt;
  auto deep = [&](int depth) {
    const ClassDbEntry& walker = rt.vm().db.entry(rt.cls("Walker"));
    return walker.states.at(rt.name("Deep" + std::to_string(depth)));
  };
  // Deep32 is 31 steps above Deep1, 32 - 1, which is the furthest a label is still found.
  const auto found = find_label(rt.vm(), deep(32), rt.name("Deep"));
  ASSERT_TRUE(found.has_value());
  // The pair names the state that holds the label, Deep1, and not the state that was asked.
  EXPECT_EQ(found->first, deep(1));
  EXPECT_EQ(found->second, 0u);
  // One state further makes 32 steps, and the search gives up although the label exists.
  EXPECT_EQ(find_label(rt.vm(), deep(33), rt.name("Deep")), std::nullopt);
  EXPECT_EQ(find_label(rt.vm(), deep(2), rt.name("Begin")), std::nullopt);
}

}  // namespace
}  // namespace qv7::script::test
