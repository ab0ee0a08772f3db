/*
 * Checks how a Vm is built from a class database and how its native registries, random generator,
 * script log and host slot behave. The VmNew tests mostly fill a ClassDb by hand and give it to
 * vm_new, which derives the index map and the operator lookups from the entries. The later tests
 * mostly start from make_test_vm and change the context through the register functions, then look
 * into its maps and caches directly. Registry keys are held in lower case, so those direct looks
 * use the lower-case spelling.
 */
#include "script/vm.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "package/bytecode.h"
#include "script/core_natives.h"
#include "script/native_registry.h"
#include "script/vm_access.h"
#include "support/scoped_env.h"
#include "test_vm.h"

namespace qv7::script {
namespace {

using test_vm::add_test_entry;
using test_vm::call_native;
using test_vm::empty_test_db;
using test_vm::find_native;
using test_vm::make_test_vm;

// The two answers differ so that a test can tell from the value, or from the function's address,
// which registration is in force.
NativeResult answer_one(Vm&, std::optional<ObjId>, std::span<Value>) { return Value::of_int(1); }
NativeResult answer_two(Vm&, std::optional<ObjId>, std::span<Value>) { return Value::of_int(2); }
IteratorResult no_rows(Vm&, std::optional<ObjId>, std::span<Value>) { return IteratorRows{}; }

// Runs a handler taken straight from a registry map, with no self and no arguments. The handler
// has to succeed, since value() is taken without looking for an error.
Value call(Vm& vm, NativeFn fn) {
  std::vector<Value> args;
  return fn(vm, std::nullopt, args).value();
}

// Passing 0 for the flags gives an entry that has an index but is not native. The fields are set
// on the entry in place, so this has to come before the database is moved into vm_new.
EntryIndex add_native_function(ClassDb& db, std::string_view name, std::uint16_t native_index,
                               std::uint32_t flags = kFunctionFlagNative) {
  const EntryIndex e = add_test_entry(db, name, EntryKind::Function);
  db.entry(e).native_index = native_index;
  db.entry(e).function_flags = flags;
  return e;
}

TEST(VmNew, NativeIndexMapKeepsTheFirstNativeDeclaration) {
  ClassDb db = empty_test_db();
  add_test_entry(db, "Object", EntryKind::Class);
  const EntryIndex first = add_native_function(db, "Add_IntInt", 146);
  add_native_function(db, "Add_IntInt", 146);  // redeclared: ignored
  add_native_function(db, "Zero", 0);          // called by name only
  add_native_function(db, "Plain", 200, 0);    // not native
  const EntryIndex other = add_native_function(db, "Sub_IntInt", 147);
  ClassDbEntry state_entry;  // only Function entries count
  state_entry.name = db.intern_name("Waiting");
  state_entry.kind = EntryKind::State;
  // With the native flag and a non-zero index set, only the kind can keep this entry out; if it
  // got in, the map would hold three indexes rather than two.
  state_entry.function_flags = kFunctionFlagNative;
  state_entry.native_index = 300;
  state_entry.script = std::make_shared<const std::vector<package::Token>>();
  db.push_entry(std::move(state_entry));

  // The entry indexes taken above still name the same entries once the database has moved into the
  // context.
  const Vm vm = vm_new(std::move(db));
  EXPECT_EQ(vm.native_index_map.size(), 2u);
  EXPECT_EQ(vm.native_index_map.at(146), first);
  EXPECT_EQ(vm.native_index_map.at(147), other);
}

// The decoys differ from the wanted function only in case or kind: a search that ignores case has
// to pass over the class before it and stop before the second function after it. No OrOr function
// is declared, so that lookup stays empty.
TEST(VmNew, FindsActorAndTheShortCircuitOperators) {
  ClassDb db = empty_test_db();
  add_test_entry(db, "andand_boolbool",
                 EntryKind::Class);  // not a function: skipped
  const EntryIndex object = add_test_entry(db, "Object", EntryKind::Class);
  const EntryIndex and_and = add_test_entry(db, "AndAnd_BoolBool", EntryKind::Function, object);
  add_test_entry(db, "ANDAND_BOOLBOOL", EntryKind::Function, object);
  const EntryIndex actor = add_test_entry(db, "Actor", EntryKind::Class, object);
  const Vm vm = vm_new(std::move(db));
  EXPECT_EQ(vm.actor_class, actor);
  EXPECT_EQ(vm.and_and_function, and_and);
  EXPECT_EQ(vm.or_or_function, std::nullopt);
}

TEST(VmNew, EmptyDatabaseLeavesLookupsNone) {
  const Vm vm = vm_new(empty_test_db());
  EXPECT_EQ(vm.actor_class, std::nullopt);
  EXPECT_EQ(vm.and_and_function, std::nullopt);
  EXPECT_TRUE(vm.native_index_map.empty());
  // A fixed start state lets random draws repeat from one new context to the next.
  EXPECT_EQ(vm.rng_state, 0x12345678u);
  EXPECT_EQ(vm.call_depth, 0u);
  EXPECT_TRUE(vm.script_log.empty());
  EXPECT_TRUE(vm.host.empty());
  EXPECT_FALSE(vm.profiling() || vm.trace_states || vm.count_missing_natives);
}

TEST(VmNew, FindFunctionEntryComparesBadNamesAsPlaceholder) {
  ClassDb db = empty_test_db();
  const EntryIndex bad = add_test_entry(db, "x", EntryKind::Function);
  // Puts a name index far past this small name table on the entry, so its text reads as the
  // placeholder and the name it was added under no longer finds it.
  db.entry(bad).name = Name{9999};
  EXPECT_EQ(find_function_entry_by_name(db, "<BAD NAME>"), bad);
  EXPECT_EQ(find_function_entry_by_name(db, "x"), std::nullopt);
}

// An unset switch and one that is not valid text both give no filter, while an empty one gives an
// empty filter, which is not the same as none.
TEST(VmNew, TraceFilterIsTheLowerCasedSwitch) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> filter;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"", ""},
      {"Actor.Tick", "actor.tick"}, {"actor.tick", "actor.tick"},
      {"\xff", std::nullopt},  // not valid text
  };
  for (const Case& c : cases) {
    // Has to be in place before vm_new runs; a nullopt value stands for an unset variable.
    qv7::testing::ScopedEnv env(std::string(kTraceCallsSwitch), c.value);
    EXPECT_EQ(vm_new(empty_test_db()).trace_filter(), c.filter) << c.value.value_or("<unset>");
  }
}

TEST(Registry, CoreNativesAreExactlyTheTable) {
  const PlainNativeMap map = object_natives();
  const std::span<const NativeEntry> table = core_native_table();
  ASSERT_EQ(table.size(), 144u);
  // Equal sizes, with a hit for every entry below, mean that the map has no extra key and that no
  // two table names become one when lower-cased.
  EXPECT_EQ(map.size(), table.size());
  for (const NativeEntry& e : table) {
    auto it = map.find(core::ascii_lower(e.name));
    ASSERT_NE(it, map.end()) << e.name;
    EXPECT_EQ(it->second, e.fn) << e.name;
  }
  Vm vm = make_test_vm();
  // The sum also shows that no built-in shares a key with a core native, since a shared key would
  // replace an entry and leave fewer than 151.
  EXPECT_EQ(vm.plain_natives.size(), 144u + 7u);  // and the seven built-ins
  EXPECT_TRUE(vm.iterator_natives.empty());
  EXPECT_TRUE(vm.override_natives.empty());
}

TEST(Registry, KeysIgnoreAsciiCaseOnly) {
  Vm vm = make_test_vm();
  register_native(vm, "Actor.Spawn", answer_one);
  for (const char* spelling : {"Actor.Spawn", "actor.spawn", "ACTOR.SPAWN", "aCtOr.sPaWn"}) {
    EXPECT_EQ(find_native(vm, spelling), &answer_one) << spelling;
  }
  EXPECT_TRUE(vm.plain_natives.contains("actor.spawn"));
  // Bytes beyond ASCII are kept as they are.
  register_native(vm, "Actor.\xC3\x89t\xC3\xA9", answer_two);
  // Lowering by Unicode rules would turn the bytes C3 89 into C3 A9, and this key would not be
  // found.
  EXPECT_TRUE(vm.plain_natives.contains("actor.\xC3\x89t\xC3\xA9"));
}

TEST(Registry, LaterRegistrationWinsInEachRegistrySeparately) {
  Vm vm = make_test_vm();
  register_native(vm, "Actor.Spawn", answer_one);
  register_override_native(vm, "Actor.Spawn", answer_two);
  // Replaces only the plain entry, under the same lower-cased key; the override map still holds
  // its single entry.
  register_native(vm, "ACTOR.SPAWN", answer_two);
  EXPECT_EQ(call(vm, vm.plain_natives.at("actor.spawn")).as_int(), 2);
  EXPECT_EQ(vm.override_natives.size(), 1u);
  register_override_native(vm, "actor.spawn", answer_one);
  EXPECT_EQ(call(vm, vm.override_natives.at("actor.spawn")).as_int(), 1);
  EXPECT_EQ(call(vm, vm.plain_natives.at("actor.spawn")).as_int(), 2);

  register_iterator_native(vm, "Actor.AllActors", no_rows);
  EXPECT_EQ(vm.iterator_natives.at("actor.allactors"), &no_rows);
  EXPECT_FALSE(vm.plain_natives.contains("actor.allactors"));
}

// Core natives sit in the same map as later registrations, so the same key replaces the handler
// without adding an entry: 5 and 6 now give 2 instead of 11.
TEST(Registry, AWorldNativeReplacesACoreNative) {
  Vm vm = make_test_vm();
  const std::size_t before = vm.plain_natives.size();
  register_native(vm, "Object.Add_IntInt", answer_two);
  EXPECT_EQ(vm.plain_natives.size(), before);
  EXPECT_EQ(call_native(vm, "object.add_intint", {Value::of_int(5), Value::of_int(6)}).as_int(), 2);
}

// A lookup cached before a registration could go on giving the old answer, so each kind of
// registration drops the cache that depends on it. Iterator natives touch neither cache.
TEST(Registry, RegistrationEmptiesItsOwnCache) {
  Vm vm = make_test_vm();
  // Refills both caches before each step, because the registration before it may have emptied one.
  const auto fill = [&] {
    vm.native_cache.assign(3, NativeLookup(nullptr));
    vm.override_cache.assign(3, NativeLookup(&answer_one));
  };
  fill();
  register_native(vm, "A.B", answer_one);
  EXPECT_TRUE(vm.native_cache.empty());
  EXPECT_EQ(vm.override_cache.size(), 3u);
  fill();
  register_override_native(vm, "A.B", answer_one);
  EXPECT_EQ(vm.native_cache.size(), 3u);
  EXPECT_TRUE(vm.override_cache.empty());
  fill();
  register_iterator_native(vm, "A.B", no_rows);
  EXPECT_EQ(vm.native_cache.size(), 3u);
  EXPECT_EQ(vm.override_cache.size(), 3u);
}

TEST(Registry, NativeMapInsertReturnsTheReplacedHandler) {
  PlainNativeMap map;
  EXPECT_EQ(native_map_insert(map, std::string("a.b"), NativeFn(answer_one)), std::nullopt);
  EXPECT_EQ(native_map_insert(map, std::string("a.b"), NativeFn(answer_two)), &answer_one);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("a.b"), &answer_two);
}

// Names are lower-cased on the way in, so the first two entries share a key and the later one
// wins: three entries leave two keys.
TEST(Registry, BuildNativeNameMapInsertsInListOrder) {
  const NativeEntry entries[] = {
      {"X.One", answer_one}, {"x.one", answer_two}, {"X.Two", answer_one}};
  PlainNativeMap map;
  build_native_name_map(entries, map);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("x.one"), &answer_two);
  EXPECT_EQ(map.at("x.two"), &answer_one);
}

// The second run uses a new context and has to give the same four numbers, so a change to the
// start state or to the generator's step shows up here.
TEST(RandomGenerator, FirstDrawsAreFixed) {
  for (int run = 0; run < 2; ++run) {
    Vm vm = make_test_vm();
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 4; ++i) draws.push_back(random_draw(vm_rng_state(vm)));
    EXPECT_EQ(draws, (std::vector<std::uint32_t>{13289, 23359, 19469, 24737}));
  }
}

TEST(ScriptLog, StopsAtTheCap) {
  Vm vm = make_test_vm();
  // Leaves exactly one free place, which the warning takes. The two lines after it are dropped
  // without an error, so a full log keeps its oldest lines.
  for (std::size_t i = 0; i < Vm::kScriptLogCap - 1; ++i) push_script_log(vm, "x");
  call_native(vm, "Object.Warn", {Value::of_str("last")});
  call_native(vm, "Object.Log", {Value::of_str("dropped")});
  push_script_log(vm, "dropped");
  ASSERT_EQ(vm.script_log.size(), Vm::kScriptLogCap);
  EXPECT_EQ(vm.script_log.back(), "ScriptWarning: last");
}

TEST(VmAccess, ObjectIsLiveUntilDestroyed) {
  Vm vm = make_test_vm();
  const ObjId a = test_vm::add_test_object(vm, test_vm::kTestActorClass);
  const ObjId b = test_vm::add_test_object(vm, test_vm::kTestActorClass);
  vm.db.objects.at(b).destroyed = true;
  EXPECT_TRUE(vm_object_live(vm, a));
  EXPECT_FALSE(vm_object_live(vm, b));
  // The two objects have ids 0 and 1, so 2 is the first id past the end; it counts as not live
  // rather than failing.
  EXPECT_FALSE(vm_object_live(vm, ObjId{2}));  // beyond the table
  EXPECT_EQ(&vm_names(vm), &vm.db.names);
}

// Counts its own destruction through a pointer to the test's counter, which therefore has to
// outlive every context that holds one.
struct FakeWorld {
  explicit FakeWorld(int* released) : released(released) {}
  ~FakeWorld() { ++*released; }
  int* released;
};
struct OtherHost {};

TEST(HostSlot, StoresTakesAndReleasesItsObject) {
  int released = 0;
  {
    Vm vm = make_test_vm();
    vm.host.store(std::make_unique<FakeWorld>(&released));
    EXPECT_EQ(vm.host.get<FakeWorld>().released, &released);
    EXPECT_EQ(vm.host.find<OtherHost>(), nullptr);
    // Asking for the wrong type gives null and leaves the stored object where it is.
    EXPECT_EQ(vm.host.take<OtherHost>(), nullptr);
    EXPECT_FALSE(vm.host.empty());

    std::unique_ptr<FakeWorld> taken = vm.host.take<FakeWorld>();
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(vm.host.empty());
    vm.host.store(std::move(taken));  // level travel puts it back
    // Moving the context carries the host object along; taking it, storing it again and moving it
    // release nothing.
    Vm moved = std::move(vm);
    EXPECT_NE(moved.host.find<FakeWorld>(), nullptr);
    EXPECT_EQ(released, 0);
  }
  // Both contexts are gone by now, and a count of exactly 1 shows that the moved-from one did not
  // release the object a second time.
  EXPECT_EQ(released, 1);  // released with the context
}

// Unlike find and take, get ends the process, with the same message for an empty slot and for one
// holding another type. Each death check runs in a child process, so the context here can still be
// used afterwards.
TEST(HostSlotDeath, AskingForAbsentWorldStops) {
  Vm vm = make_test_vm();
  EXPECT_DEATH((void)vm.host.get<OtherHost>(), "no world loaded");
  vm.host.store(std::make_unique<OtherHost>());
  int released = 0;
  (void)released;
  EXPECT_DEATH((void)vm.host.get<FakeWorld>(), "no world loaded");
}

// A runtime error shows its message as given, recursion has a fixed text, and an unimplemented
// native puts a prefix before its name.
TEST(ScriptErrorText, DisplayForms) {
  EXPECT_EQ(ScriptError::runtime("Sleep without an object").text(), "Sleep without an object");
  EXPECT_EQ(ScriptError::recursion().text(), "infinite script recursion");
  EXPECT_EQ(ScriptError::unimplemented("Actor.Spawn").text(), "unimplemented: Actor.Spawn");
}

}  // namespace
}  // namespace qv7::script
