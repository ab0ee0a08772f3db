// The world's per-tick work on script objects: one latent step for each of
// 1,000 objects sleeping in state code (the countdown alone, and a Sleep(0)
// loop that wakes and runs state code on every step), and raising an event
// that the object does not handle.
//
// Counter: latent steps (or events) per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "package/set.h"
#include "script/class_db.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/vm.h"
#include "support/bytecode_assembler.h"
#include "support/game_folder.h"
#include "support/script_package.h"
#include "support/state_library.h"

namespace qv7::script {
namespace {

using testing::BytecodeAssembler;

constexpr int kObjects = 1000;
constexpr float kStep = 1.0f / 60.0f;
// Long enough that no benchmark run wakes the sleepers.
constexpr float kLongSleep = 1.0e9f;

// Sleeper: state Dozing loops on Sleep(kLongSleep); state Napping loops on
// Sleep(0), so it runs one Sleep statement per step.
testing::BuiltPackage sleeper_package() {
  testing::ScriptPackageWriter w;
  const package::ObjRef cls =
      w.add_class({.name = "Sleeper", .super = w.import_class("Engine", "Actor")});
  auto looping_sleep = [&](float seconds) {
    BytecodeAssembler a = w.assembler();
    const BytecodeAssembler::Label begin = a.label();
    a.bind(begin);
    a.virtual_call("Sleep").params({[&](BytecodeAssembler& s) { s.float_const(seconds); }});
    a.jump(begin);
    a.label_table({{w.name("Begin"), begin}}, w.none());
    return a.finish();
  };
  w.add_state(cls, {.name = "Dozing", .script = looping_sleep(kLongSleep)});
  w.add_state(cls, {.name = "Napping", .script = looping_sleep(0.0f)});
  return w.build();
}

struct SleeperGame : bench::TempFolder {
  SleeperGame() {
    const testing::GameFolderBuilder game(root);
    testing::write_state_library(game);
    game.package("System/Sleeper.u", sleeper_package().bytes);
  }
};

// A runtime with kObjects Sleepers in `state_name`, each past its first step.
struct Sleepers {
  std::optional<package::PackageSet> set;
  std::unique_ptr<Vm> vm;
  std::vector<ObjId> objects;

  bool open(std::string_view state_name) {
    static const SleeperGame game;
    auto opened = package::package_set_open(game.root, std::nullopt);
    if (!opened.ok()) return false;
    set.emplace(std::move(*opened));
    ClassDb db(*set);
    index_all_exports(db);
    vm = std::make_unique<Vm>(vm_new(std::move(db)));
    const std::optional<EntryIndex> cls = vm->db.find_class_by_name("Sleeper");
    if (!cls) return false;
    const Name state = vm->db.intern_name(state_name);
    for (int i = 0; i < kObjects; ++i) {
      const ObjId o = new_object(vm->db, *cls, vm->db.intern_name("Sleeper" + std::to_string(i)));
      if (!goto_state(*vm, o, state, kNoneName).ok()) return false;
      if (!tick_state_code(*vm, o, kStep).ok()) return false;
      objects.push_back(o);
    }
    return vm->latent_waits.size() == objects.size();
  }
};

void tick_all(benchmark::State& state, std::string_view state_name) {
  Sleepers s;
  if (!s.open(state_name)) {
    state.SkipWithError("cannot set up the sleepers");
    return;
  }
  for (auto _ : state) {
    for (ObjId o : s.objects) {
      SResult<void> r = tick_state_code(*s.vm, o, kStep);
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["steps_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
}

void BM_TickSleepingObjects(benchmark::State& state) { tick_all(state, "Dozing"); }
BENCHMARK(BM_TickSleepingObjects)->Unit(benchmark::kMicrosecond);

void BM_TickWakingObjects(benchmark::State& state) { tick_all(state, "Napping"); }
BENCHMARK(BM_TickWakingObjects)->Unit(benchmark::kMicrosecond);

void BM_DispatchUnhandledEvent(benchmark::State& state) {
  Sleepers s;
  if (!s.open("Dozing")) {
    state.SkipWithError("cannot set up the sleepers");
    return;
  }
  const ObjId o = s.objects.front();
  for (auto _ : state) {
    NativeResult r = dispatch_event(*s.vm, o, "Bump", {});
    benchmark::DoNotOptimize(r);
  }
  state.counters["events_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchUnhandledEvent);

}  // namespace
}  // namespace qv7::script
