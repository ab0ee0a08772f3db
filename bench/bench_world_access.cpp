// The world's access layer on its hot paths: a memoised property lookup, a
// vector property read by name and by a slot found once, an event call to
// a name the actor does not define and to a native, and the class defaults
// from the ini files over a few thousand generated classes.
//
// Counter: operations (or default walks) per second.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "core/ini.h"
#include "support/world_kit/world_kit.h"
#include "world/config/class_defaults.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using T = testing::PropertyType;

// Generated classes for the defaults walk: a tree ten levels deep, every
// class with two configurable properties and one static array, every third
// class with a section of its own.
constexpr int kGeneratedClasses = 3000;
constexpr int kTreeFanOut = 10;

struct AccessWorld {
  testing::KitWorld world;
  script::ObjId actor;

  AccessWorld() : world(build()), actor(world.add_actor("Actor", "Actor0")) {
    world.set(actor, "Location", script::Value::vector(1, 2, 3));
  }
  static testing::KitWorld build() {
    testing::WorldKit kit;
    kit.add_event(kit.actor, "Ping");
    return kit.build();
  }
};

AccessWorld& access_world() {
  static AccessWorld world;
  return world;
}

void set_rate(benchmark::State& state) {
  state.counters["ops_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FindPropertyHit(benchmark::State& state) {
  AccessWorld& w = access_world();
  script::Vm& vm = w.world.vm();
  for (auto _ : state) benchmark::DoNotOptimize(find_property(vm, w.actor, "Location"));
  set_rate(state);
}
BENCHMARK(BM_FindPropertyHit);

void BM_GetVectorProperty(benchmark::State& state) {
  AccessWorld& w = access_world();
  script::Vm& vm = w.world.vm();
  for (auto _ : state) benchmark::DoNotOptimize(get_property(vm, w.actor, "Location"));
  set_rate(state);
}
BENCHMARK(BM_GetVectorProperty);

void BM_ReadVectorPropertyBySlot(benchmark::State& state) {
  AccessWorld& w = access_world();
  script::Vm& vm = w.world.vm();
  const PropertySlot slot = actor_property_slot(vm, "Location");
  for (auto _ : state) benchmark::DoNotOptimize(read_vector_property(vm, w.actor, slot));
  set_rate(state);
}
BENCHMARK(BM_ReadVectorPropertyBySlot);

void BM_CallEventMissing(benchmark::State& state) {
  AccessWorld& w = access_world();
  script::Vm& vm = w.world.vm();
  for (auto _ : state) benchmark::DoNotOptimize(call_event(vm, w.actor, "NoSuchEvent"));
  set_rate(state);
}
BENCHMARK(BM_CallEventMissing);

void BM_CallEventRecordedNative(benchmark::State& state) {
  AccessWorld& w = access_world();
  script::Vm& vm = w.world.vm();
  constexpr std::size_t kLogLimit = 1 << 16;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call_event(vm, w.actor, "Ping", {script::Value::of_int(1)}));
    if (w.world.events().size() >= kLogLimit) w.world.clear_events();
  }
  set_rate(state);
}
BENCHMARK(BM_CallEventRecordedNative);

struct DefaultsWorld {
  testing::KitWorld world;
  DefaultsWorld() : world(build()) {}
  static testing::KitWorld build() {
    testing::WorldKit kit;
    std::vector<testing::ObjRef> classes;
    std::string ini;
    for (int i = 0; i < kGeneratedClasses; ++i) {
      const std::string name = "Generated" + std::to_string(i);
      const testing::ObjRef super =
          i == 0 ? kit.actor : classes[static_cast<std::size_t>((i - 1) / kTreeFanOut)];
      const testing::ObjRef cls = kit.add_class({.name = name, .super = super, .config = "System"});
      classes.push_back(cls);
      const std::string own = "Own" + std::to_string(i);
      kit.add_property(
          cls, {.name = own + "Speed", .type = T::Int, .flags = testing::prop_flag::kConfig});
      kit.add_property(cls, {.name = own + "Aim",
                             .type = T::Struct,
                             .flags = testing::prop_flag::kConfig,
                             .ref = kit.vector});
      kit.add_property(cls, {.name = own + "Tags",
                             .type = T::Name,
                             .flags = testing::prop_flag::kConfig,
                             .array_dim = 3});
      if (i % 3 == 0) {
        ini += "[Engine." + name + "]\n" + own + "Speed=" + std::to_string(i) + "\n" + own +
               "Aim=(X=1,Y=2)\n" + own + "Tags[1]=Tag" + std::to_string(i) + "\n";
      }
    }
    core::GameConfig config;
    config.defaults = core::parse_ini(ini);
    return kit.build(std::move(config));
  }
};

void BM_ApplyConfigDefaults(benchmark::State& state) {
  static DefaultsWorld w;
  script::Vm& vm = w.world.vm();
  std::uint64_t stored = 0;
  for (auto _ : state) stored = apply_config_defaults(vm, w.world.world().config);
  state.counters["values"] = static_cast<double>(stored);
  state.counters["classes"] = static_cast<double>(kGeneratedClasses);
  set_rate(state);
}
BENCHMARK(BM_ApplyConfigDefaults)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::world
