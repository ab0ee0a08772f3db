// The answers the runtime keeps for fixed names (an event's handler per
// state or class, a property's slot per class) and for class ancestry,
// against every way the objects they are asked about can change: each step
// changes the level, and then every probe object's kept answers must be the
// ones a search afresh gives.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "support/world_kit/world_kit.h"
#include "world/actors/spawn.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::EntryIndex;
using script::ObjId;
using script::Value;
using testing::KitWorld;
using T = testing::PropertyType;

// Base (with Health and a Ping), Derived (its own Ping and Armour), Plain
// (no Ping); Base's states Busy (its own Ping), Quiet (a Ping that does
// nothing) and Idle (none).
KitWorld memo_world() {
  testing::WorldKit kit;
  const testing::ObjRef base = kit.add_class({.name = "Base"});
  kit.add_property(base, testing::kit_field("Health", T::Int));
  kit.add_event(base, "Ping");
  const testing::ObjRef derived = kit.add_class({.name = "Derived", .super = base});
  kit.add_property(derived, testing::kit_field("Armour", T::Int));
  kit.add_event(derived, "Ping");
  kit.add_class({.name = "Plain"});
  const testing::ObjRef busy = kit.add_state(base, {.name = "Busy"});
  kit.add_function(busy, {.name = "Ping", .flags = testing::func_flag::kNative});
  const testing::ObjRef quiet = kit.add_state(base, {.name = "Quiet"});
  kit.add_function(quiet, {.name = "Ping"});
  kit.add_state(base, {.name = "Idle"});
  return kit.build();
}

struct MemoLevel {
  KitWorld w = memo_world();
  std::vector<ObjId> probes;
  ObjId base = add("Base", "B0");
  ObjId derived = add("Derived", "D0");
  ObjId plain = add("Plain", "P0");

  script::Vm& vm() { return w.vm(); }
  ObjId add(const char* cls, const char* name) {
    const ObjId actor = w.add_actor(cls, name);
    w.set(actor, "Health", Value::of_int(static_cast<std::int32_t>(probes.size()) + 1));
    probes.push_back(actor);
    return actor;
  }
  void go(ObjId actor, const char* state) {
    ASSERT_TRUE(script::goto_state(vm(), actor, vm().db.intern_name(state), script::kNoneName).ok());
  }
  EntryIndex state(const char* name) {
    return *script::find_state(vm(), w.cls("Base"), vm().db.intern_name(name));
  }
};

// The handler a search afresh finds: the object's function of that name,
// unless it does nothing.
std::optional<EntryIndex> handler_afresh(script::Vm& vm, ObjId object, const char* event) {
  const std::optional<EntryIndex> found =
      script::find_object_function(vm, object, std::nullopt, vm.db.intern_name(event));
  if (!found || script::is_empty_function(vm, *found)) return std::nullopt;
  return found;
}

bool walks_to(const script::ClassDb& db, EntryIndex ancestor, EntryIndex entry) {
  for (std::optional<EntryIndex> cursor = entry; cursor; cursor = db.entry(*cursor).super_entry) {
    if (*cursor == ancestor) return true;
  }
  return false;
}

// Every probe's kept answers against the answers afresh; `when` names the
// step in failures.
void check_probes(MemoLevel& l, const std::string& when) {
  script::Vm& vm = l.vm();
  for (const ObjId probe : l.probes) {
    const std::string what = when + ", " + script::object_name(vm.db, probe);
    EXPECT_EQ(script::event_handler(vm, probe, "Ping"), handler_afresh(vm, probe, "Ping")) << what;
    // Text that is not fixed is looked up afresh on every call.
    EXPECT_EQ(script::debug_text(property_ref(vm, probe, "Health")),
              script::debug_text(property_ref(vm, probe, std::string("Health"))))
        << what;
    EXPECT_EQ(script::debug_text(property_ref(vm, probe, "Armour")),
              script::debug_text(property_ref(vm, probe, std::string("Armour"))))
        << what;
    const std::optional<EntryIndex> cls = vm.db.objects.at(probe).class_entry;
    if (!cls) continue;
    for (const char* ancestor : {"Actor", "Base", "Derived", "Plain"}) {
      const EntryIndex a = l.w.cls(ancestor);
      EXPECT_EQ(script::entry_is_a(vm.db, a, *cls), walks_to(vm.db, a, *cls)) << what << " " << ancestor;
    }
  }
}

TEST(LookupMemos, KeptAnswersFollowEveryChange) {
  const struct {
    const char* what;
    std::function<void(MemoLevel&)> change;
  } steps[] = {
      {"nothing yet", [](MemoLevel&) {}},
      {"into a state with its own handler", [](MemoLevel& l) { l.go(l.base, "Busy"); }},
      {"into a state whose handler does nothing", [](MemoLevel& l) { l.go(l.base, "Quiet"); }},
      {"into a state without one", [](MemoLevel& l) { l.go(l.base, "Idle"); }},
      {"a subclass into a state", [](MemoLevel& l) { l.go(l.derived, "Busy"); }},
      {"out of every state",
       [](MemoLevel& l) {
         l.go(l.base, "None");
         l.go(l.derived, "None");
       }},
      // A save load writes the state it restores straight into the record.
      {"a state restored in place", [](MemoLevel& l) { l.vm().db.objects.at(l.plain).state = l.state("Quiet"); }},
      {"spawned",
       [](MemoLevel& l) {
         std::vector<Value> args{Value::of_object(l.vm().db.entry(l.w.cls("Derived")).class_object)};
         const script::NativeResult made = spawn_actor(l.vm(), std::nullopt, args);
         ASSERT_TRUE(made.ok());
         l.probes.push_back(*script::arg_object(*made));
       }},
      {"destroyed", [](MemoLevel& l) { ASSERT_TRUE(destroy_actor(l.vm(), l.derived)); }},
      // The record comes to stand for another class, as when a level load
      // makes a map object live again.
      {"class changed in place", [](MemoLevel& l) { l.vm().db.objects.at(l.base).class_entry = l.w.cls("Derived"); }},
      {"class changed back, in a state", [](MemoLevel& l) {
         l.vm().db.objects.at(l.base).class_entry = l.w.cls("Base");
         l.go(l.base, "Busy");
       }},
      // Travel puts a new World in the same runtime, whose answers stay.
      {"a new World",
       [](MemoLevel& l) {
         l.w.attach_fresh_world();
         l.probes.clear();
         l.base = l.add("Base", "B1");
         l.derived = l.add("Derived", "D1");
         l.go(l.derived, "Quiet");
       }},
      // An intrinsic class made up now gets an entry after all the answers.
      {"a class made up later",
       [](MemoLevel& l) {
         const std::optional<EntryIndex> made = l.vm().db.resolve_class("StaticMesh");
         ASSERT_TRUE(made.has_value());
         l.probes.push_back(script::new_object(l.vm().db, *made, l.vm().db.intern_name("Mesh0")));
       }},
  };
  MemoLevel l;
  for (int round = 0; round < 2; ++round) check_probes(l, "before any step");
  for (const auto& s : steps) {
    s.change(l);
    // The second round answers from what the first kept.
    for (int round = 0; round < 2; ++round) check_probes(l, std::string(s.what) + ", round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace qv7::world
