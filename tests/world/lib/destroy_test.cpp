/*
 * Pins down what destroy_actor does to a level: its answer, the destroyed flag on the record, the
 * actors list, timers, latent waits, the collision owners and the Destroyed event. A refusal
 * returns false and must leave the level as it was, while an accepted call sends the event first
 * and only then takes the actor out. The object's values outlive the call and go when tick_world
 * next runs. The tests use small worlds from WorldKit and read the outcome from the World, the Vm
 * and the recorded event lines.
 */
#include "world/lib/destroy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "script/memory_budget.h"
#include "script/state.h"
#include "support/world_kit/world_kit.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::WorldKit;
using Lines = std::vector<std::string>;

KitWorld crate_world() {
  WorldKit kit;
  kit.add_class({.name = "Crate"});
  kit.add_event(kit.actor, "Destroyed");
  return kit.build();
}

bool listed(World& world, ObjId actor) {
  return std::find(world.actors.begin(), world.actors.end(), actor) != world.actors.end();
}

TEST(DestroyActor, RefusalsChangeNothingAndSendNothing) {
  // The Int row shows that a flag is judged by truthiness and not by its type: bNoDelete = 2
  // refuses just as true does.
  const struct {
    const char* property;
    Value value;
    bool destroyed;
  } cases[] = {
      {"bStatic", Value::of_bool(true), false},
      {"bNoDelete", Value::of_bool(true), false},
      {"bNoDelete", Value::of_int(2), false},
      // A Float is never truthy, whatever its value.
      {"bStatic", Value::of_float(1.0f), true},
      {"bNoDelete", Value::of_bool(false), true},
  };
  for (const auto& c : cases) {
    KitWorld w = crate_world();
    const ObjId crate = w.add_actor("Crate", "Crate0");
    w.set(crate, c.property, c.value);
    // The timer gives a refusal something to lose: it must still be there when the answer is false
    // and be gone when it is true.
    w.world().timers[crate] = Timer{1.0f, 1.0f, false};

    EXPECT_EQ(destroy_actor(w.vm(), crate), c.destroyed) << c.property;
    EXPECT_EQ(w.vm().db.objects.at(crate).destroyed, c.destroyed) << c.property;
    EXPECT_EQ(listed(w.world(), crate), !c.destroyed) << c.property;
    EXPECT_EQ(w.world().timers.contains(crate), !c.destroyed) << c.property;
    EXPECT_EQ(w.event_lines(), c.destroyed ? Lines{"Crate0.Destroyed()"} : Lines{}) << c.property;
  }
}

TEST(DestroyActor, TakesTheActorOutOfTheLevelAfterItsEvent) {
  KitWorld w = crate_world();
  script::Vm& vm = w.vm();
  const ObjId before = w.add_actor("Crate", "Crate0");
  const ObjId crate = w.add_actor("Crate", "Crate1");
  const ObjId after = w.add_actor("Crate", "Crate2");
  w.world().actors.push_back(crate);  // listed twice: every occurrence goes
  w.world().timers[crate] = Timer{0.5f, 0.25f, true};
  w.world().timers[after] = Timer{0.5f, 0.25f, true};
  vm.latent_waits.insert_or_assign(crate, script::LatentWait{script::LatentWait::Other{"move"}});
  vm.latent_waits.insert_or_assign(after, script::LatentWait{script::LatentWait::Sleep{1.0f}});

  // During Destroyed the actor is still fully part of the level.
  struct Seen {
    // Each default is the opposite of what is expected below, so a handler that never runs fails
    // all five checks.
    bool listed = false, flagged = true, timer = false, waiting = false, traced = true;
  } seen;
  w.on("Actor.Destroyed", {.run = [&](script::Vm& v, std::optional<ObjId> self, std::span<Value>) {
         World& world = world_of(v);
         // traced holds whether the actor is in disabled_owners. It is false here, and the same
         // lookup is true once destroy_actor has returned, so the owner is added after the event.
         seen = {listed(world, *self), v.db.objects.at(*self).destroyed,
                 world.timers.contains(*self), v.latent_waits.contains(*self),
                 world.collision.disabled_owners.contains(*self)};
         return script::NativeResult(Value());
       }});

  EXPECT_TRUE(destroy_actor(vm, crate));
  EXPECT_TRUE(seen.listed);
  EXPECT_FALSE(seen.flagged);
  EXPECT_TRUE(seen.timer);
  EXPECT_TRUE(seen.waiting);
  EXPECT_FALSE(seen.traced);

  EXPECT_TRUE(vm.db.objects.at(crate).destroyed);
  EXPECT_EQ(w.world().actors, (std::vector<ObjId>{before, after}));
  EXPECT_FALSE(w.world().timers.contains(crate));
  EXPECT_FALSE(vm.latent_waits.contains(crate));
  EXPECT_TRUE(w.world().collision.disabled_owners.contains(crate));
  EXPECT_TRUE(w.world().timers.contains(after));
  EXPECT_TRUE(vm.latent_waits.contains(after));
  EXPECT_TRUE(vm.db.objects.at(crate).is_live());  // the object and its values stay
}

TEST(DestroyActor, DestroyedRunsOnceWhateverDestroysTheActorAgain) {
  KitWorld w = crate_world();
  const ObjId crate = w.add_actor("Crate", "Crate0");
  // The handler destroys its own actor, so destroy_actor is entered again while the first call is
  // still under way. The second call below covers the other case, an actor already gone: it
  // answers true without a second event.
  w.on("Actor.Destroyed", {.destroy_self = true});
  EXPECT_TRUE(destroy_actor(w.vm(), crate));
  EXPECT_TRUE(destroy_actor(w.vm(), crate));
  EXPECT_EQ(w.event_lines(), Lines{"Crate0.Destroyed()"});
  EXPECT_TRUE(w.world().destroying.empty());
  EXPECT_TRUE(w.world().actors.empty());
}

TEST(DestroyActor, AFailingDestroyedIsLoggedAndTheActorStillGoes) {
  KitWorld w = crate_world();
  const ObjId crate = w.add_actor("Crate", "Crate0");
  w.on("Actor.Destroyed", {.error = "no"});
  // A script error in the handler neither stops the removal nor changes the answer; it ends up in
  // error_log, prefixed with the object and event names.
  EXPECT_TRUE(destroy_actor(w.vm(), crate));
  EXPECT_EQ(w.world().error_log, Lines{"Crate0 Destroyed: no"});
  EXPECT_TRUE(w.vm().db.objects.at(crate).destroyed);
}

TEST(DestroyActor, AnObjectWithoutAClassIsDestroyed) {
  KitWorld w = crate_world();
  // With no class there is no flag property to refuse on and no handler to run, so the object goes
  // without an event.
  const ObjId bare = w.vm().db.objects.push(script::ScriptObject{});
  w.world().actors.push_back(bare);
  EXPECT_TRUE(destroy_actor(w.vm(), bare));
  EXPECT_TRUE(w.vm().db.objects.at(bare).destroyed);
  EXPECT_TRUE(w.world().actors.empty());
  EXPECT_TRUE(w.events().empty());
}

// Code still running on the actor reads its values as they were; once the
// next tick begins, no script runs on it and its values are released,
// charge and all, while a stale reference still names a valid record.
TEST(DestroyActor, TheValuesGoWhenTheNextTickBegins) {
  constexpr float kTick = 0.05f;
  WorldKit kit;
  const testing::ObjRef crate_class = kit.add_class({.name = "Crate"});
  kit.add_property(crate_class, testing::kit_field("Cargo", testing::PropertyType::Str));
  KitWorld w = kit.build();
  const ObjId crate = w.add_actor("Crate", "Crate0");
  const ObjId other = w.add_actor("Crate", "Crate1");
  const std::string cargo(100000, 'c');
  w.set(crate, "Cargo", Value::of_str(cargo));
  w.set(other, "Cargo", Value::of_str("kept"));
  const std::int64_t with_cargo = script::script_memory_used();

  ASSERT_TRUE(destroy_actor(w.vm(), crate));
  EXPECT_EQ(w.get(crate, "Cargo").as_str(), cargo);
  tick_world(w.vm(), kTick);
  const script::ScriptObject& record = w.vm().db.objects.at(crate);
  EXPECT_TRUE(record.destroyed);
  ASSERT_TRUE(record.is_live());
  EXPECT_TRUE(record.live_values()->empty());
  EXPECT_TRUE(w.get(crate, "Cargo").is(script::ValueTag::Empty));
  // The drop must exceed the text alone: were with_cargo 150000, usage would have to end below
  // 50000. A cargo this large keeps small allocations made by the tick from hiding the release.
  EXPECT_LT(script::script_memory_used(), with_cargo - static_cast<std::int64_t>(cargo.size()));
  EXPECT_EQ(w.get(other, "Cargo").as_str(), "kept");
  EXPECT_TRUE(w.world().destroyed_unreleased.empty());
  // Released once only.
  tick_world(w.vm(), kTick);
  EXPECT_EQ(w.get(other, "Cargo").as_str(), "kept");
}

}  // namespace
}  // namespace qv7::world
