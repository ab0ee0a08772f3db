// Save games in memory: serialising and parsing a save of 5,000 actors
// with 150 value slots each, a mix of the kinds levels hold.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "world/save/save_format.h"

namespace qv7::world {
namespace {

// Times serialise_save_game and parse_save_game on the same generated save, so the two figures can
// be compared. large_save fills it through slot_value, whose result depends only on the actor and
// slot numbers, so each run handles identical content. The save is built before the timed loops
// start.
constexpr int kSavedActors = 5000;
constexpr int kSlots = 150;

// The kind follows slot % 6, so an actor's 150 slots hold 25 of each. Slot 8 is a bool and true (8
// % 4 == 0); slot 14 is false.
SavedValue slot_value(int actor, int slot) {
  switch (slot % 6) {
    case 0: return {std::int32_t{actor * slot}};
    case 1: return {static_cast<float>(slot) * 0.5f};
    case 2: return {slot % 4 == 0};
    case 3: return {SavedName{"Name" + std::to_string(slot)}};
    case 4: return {SavedStruct{{SavedValue{1.0f}, SavedValue{2.0f}, SavedValue{3.0f}}}};
    // Refers to the next actor, wrapping at the end: actor 4999 names Actor0, so no reference
    // leaves the save.
    default: return {SavedObjectRef::actor("Actor" + std::to_string((actor + 1) % kSavedActors))};
  }
}

SaveGame large_save() {
  SaveGame save;
  save.map_name = "Bench";
  save.clock = 123.5f;
  save.spawn_counter = kSavedActors;
  save.player_name = "Actor0";
  save.actors.reserve(kSavedActors);
  for (int a = 0; a < kSavedActors; ++a) {
    SavedActor actor;
    actor.name = "Actor" + std::to_string(a);
    actor.class_name = "BenchActor";
    actor.values.reserve(kSlots);
    for (int s = 0; s < kSlots; ++s) actor.values.push_back(slot_value(a, s));
    actor.state = "Idle";
    // One actor in three has a timer, so saves with and without one are both exercised.
    if (a % 3 == 0) actor.timer = Timer{1.0f, 0.5f, true};
    save.actors.push_back(std::move(actor));
  }
  return save;
}

void BM_SerialiseSave(benchmark::State& state) {
  const SaveGame save = large_save();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = serialise_save_game(save);
    bytes = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerialiseSave)->Unit(benchmark::kMillisecond);

void BM_ParseSave(benchmark::State& state) {
  // Serialised once ahead of the loop, so only parsing is timed.
  const std::vector<std::uint8_t> bytes = *serialise_save_game(large_save());
  for (auto _ : state) {
    auto save = parse_save_game(bytes);
    benchmark::DoNotOptimize(save);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::world
