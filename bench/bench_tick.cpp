// Headless ticks of a generated level of about 1,000 actors, as the tick
// meets them in a real level: mostly static furniture (StaticMeshActor with
// bStatic), then actors with a script Tick, actors whose auto state sleeps
// in a loop, actors with a looping timer, and a few throttle-class actors
// far from the player's pawn. Built in memory with the world kit; the level
// load's own benchmark times loading such a level.
//
//   BM_TickGeneratedLevel/0   one tick, QV7_TICK_PROFILE unset
//   BM_TickGeneratedLevel/1   one tick, QV7_TICK_PROFILE set
//   BM_TickDemoLevel/0, /1    the same on the demo game's level after load_world
//
// No target: the figures show what a tick costs and, with the profile on,
// what its phases cost.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/env.h"
#include "package/set.h"
#include "script/state.h"
#include "support/demo_game.h"
#include "support/world_kit/demo_level.h"
#include "support/world_kit/world_kit.h"
#include "world/level/level_load.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using T = testing::PropertyType;

constexpr int kStatics = 800;
constexpr int kTickers = 100;
constexpr int kSleepers = 50;
constexpr int kTimed = 40;
constexpr int kFarStudents = 10;
constexpr std::uint16_t kPreIncrementInt = 163;  // Core's AddAdd_PreInt
constexpr float kTickFrame = 1.0f / 60.0f;

testing::WorldKit generated_level_kit() {
  testing::WorldKit kit;
  kit.add_property(kit.actor, testing::kit_field("bTicked", T::Bool));
  kit.add_property(kit.actor, testing::kit_field("LifeSpan", T::Float));
  const testing::ObjRef pawn = kit.add_class({.name = "Pawn"});
  kit.add_property(pawn, testing::kit_field("Controller", T::Object, kit.actor));
  const testing::ObjRef controller = kit.add_class({.name = "Controller"});
  kit.add_property(controller, testing::kit_field("Pawn", T::Object, pawn));
  kit.add_class({.name = "PlayerController", .super = controller});
  kit.add_class({.name = "StaticMeshActor"});
  kit.add_class({.name = "QVGenericStudent"});
  kit.add_class({.name = "Timed"});
  const testing::ObjRef level_info = kit.add_class({.name = "LevelInfo"});
  kit.add_property(level_info, testing::kit_field("TimeSeconds", T::Float));

  // Ticker: Tick adds one to Count.
  const testing::ObjRef ticker = kit.add_class({.name = "Ticker"});
  const testing::ObjRef count = kit.add_property(ticker, testing::kit_field("Count", T::Int));
  const testing::ObjRef tick =
      kit.add_function(ticker, {.name = "Tick", .params = {testing::param("DeltaTime", T::Float)}});
  {
    testing::BytecodeAssembler a = kit.assembler();
    a.native(kPreIncrementInt).params({[=](auto& b) { b.instance(count); }});
    a.return_nothing();
    kit.engine.set_script(tick, a.finish());
  }

  // Sleeper: its auto state sleeps a quarter second, for ever.
  const testing::ObjRef sleeper = kit.add_class({.name = "Sleeper"});
  const testing::ObjRef dozing = kit.add_state(sleeper, {.name = "Dozing", .auto_state = true});
  {
    testing::BytecodeAssembler a = kit.assembler();
    const auto begin = a.label();
    a.bind(begin).line_number(1);
    a.virtual_call("Sleep").params({[](auto& b) { b.float_const(0.25f); }});
    a.goto_label().name_const("Begin");
    a.stop();
    a.label_table({{kit.engine.name("Begin"), begin}}, kit.engine.none());
    kit.engine.set_script(dozing, a.finish());
  }
  return kit;
}

struct GeneratedLevel {
  testing::KitWorld w = generated_level_kit().build();

  GeneratedLevel() {
    script::Vm& vm = w.vm();
    const ObjId pc = w.add_actor("PlayerController", "Player");
    const ObjId hero = w.add_actor("Pawn", "Hero");
    w.world().player_controller = pc;
    w.world().level_info = w.add_actor("LevelInfo", "LevelInfo0");
    w.set(pc, "Pawn", Value::of_object(hero));
    w.set(hero, "Controller", Value::of_object(pc));
    for (int i = 0; i < kStatics; ++i) {
      const ObjId a = w.add_actor("StaticMeshActor", "Furniture");
      w.set(a, "bStatic", Value::of_bool(true));
    }
    for (int i = 0; i < kTickers; ++i) w.add_actor("Ticker", "Ticker");
    for (int i = 0; i < kSleepers; ++i) {
      const ObjId a = w.add_actor("Sleeper", "Sleeper");
      (void)script::goto_state(vm, a, vm.db.intern_name("Dozing"), script::kNoneName);
    }
    for (int i = 0; i < kTimed; ++i) {
      w.world().timers[w.add_actor("Timed", "Timed")] = Timer{0.5f, 0.5f, true};
    }
    for (int i = 0; i < kFarStudents; ++i) {
      const ObjId a = w.add_actor("QVGenericStudent", "Student");
      w.set(a, "Location", Value::vector(2000.0f + 10.0f * i, 0.0f, 0.0f));
    }
  }
};

// The tick reads its switches once per run: the change is made known by
// forgetting the cached reads.
void set_profile_switch(bool on) {
  if (on) {
    ::setenv("QV7_TICK_PROFILE", "1", 1);
  } else {
    ::unsetenv("QV7_TICK_PROFILE");
  }
  core::reset_env_cache();
}

// Ticks the runtime's World for the whole benchmark; with the profile on,
// also reports each phase's share of the ticks in per cent. The "actors: "
// phases divide the "actors" phase, so they are left out of the whole.
void time_ticks(benchmark::State& state, script::Vm& vm) {
  for (auto _ : state) tick_world(vm, kTickFrame);
  state.SetItemsProcessed(state.iterations());
  const World& world = world_of(vm);
  state.counters["actor count"] = static_cast<double>(world.actors.size());
  double total = 0;
  for (const auto& [phase, time] : world.tick_profile) {
    if (!phase.starts_with("actors: ")) total += static_cast<double>(time.count());
  }
  for (const auto& [phase, time] : world.tick_profile) {
    state.counters[phase] = 100.0 * static_cast<double>(time.count()) / total;
  }
  set_profile_switch(false);
}

void BM_TickGeneratedLevel(benchmark::State& state) {
  set_profile_switch(state.range(0) != 0);
  GeneratedLevel level;
  time_ticks(state, level.w.vm());
}
BENCHMARK(BM_TickGeneratedLevel)->Arg(0)->Arg(1);

void BM_TickDemoLevel(benchmark::State& state) {
  set_profile_switch(state.range(0) != 0);
  const std::vector<testing::DemoFile> files = testing::demo_game_files();
  testing::MemoryVm built = testing::memory_vm(files);
  const script::SResult<void> loaded = testing::load_demo_level(built, files);
  if (!loaded.ok()) {
    state.SkipWithError(loaded.error().text().c_str());
    return;
  }
  time_ticks(state, *built.vm);
}
BENCHMARK(BM_TickDemoLevel)->Arg(0)->Arg(1);

}  // namespace
}  // namespace qv7::world
