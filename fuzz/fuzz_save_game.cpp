// Slot files: any bytes must parse to a save or to nothing without a fault,
// and a save that parses must serialise to bytes that parse back to the
// same save (compared as bytes, so NaN floats count as equal to themselves).
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a few saves there as the seed
// corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "world/save/save_format.h"

using namespace qv7;

namespace {

world::SavedValue saved(world::SavedValue::Payload payload) { return {std::move(payload)}; }

std::vector<world::SaveGame> seed_saves() {
  world::SaveGame empty;
  world::SaveGame full;
  full.map_name = "Map";
  full.clock = 2.5f;
  full.spawn_counter = 9;
  full.player_name = "Player0";
  full.world_info_values = {saved(std::monostate{}), saved(std::uint8_t{3})};
  world::SavedActor actor;
  actor.name = "Player0";
  actor.class_name = "Pawn";
  actor.values = {
      saved(true),
      saved(std::int32_t{-4}),
      saved(0.5f),
      saved(world::SavedName{"Idle"}),
      saved(std::string("text")),
      saved(world::SavedStruct{{saved(1.0f), saved(2.0f), saved(3.0f)}}),
      saved(world::SavedArray{{saved(world::SavedObjectRef::package("Map", 4)),
                               saved(world::SavedObjectRef::saved(0)),
                               saved(world::SavedObjectRef::unsaveable())}}),
      saved(world::SavedDelegate{world::SavedObjectRef::actor("Player0"), "OnHit"}),
  };
  actor.state = "Walking";
  actor.state_code = world::SavedStateCode{"Walking", 3};
  actor.sleep = 1.0f;
  actor.timer = world::Timer{2.0f, 1.0f, true};
  actor.anim = world::SavedAnim{"Run", 3.0f, 1.0f, true};
  full.actors.push_back(actor);
  full.objects.push_back(world::SavedObject{"Action", {saved(std::int32_t{1})}});
  return {empty, full};
}

void write_save_seeds() {
  const std::optional<std::filesystem::path> dir = fuzzing::seed_folder();
  if (!dir) return;
  int index = 0;
  for (const world::SaveGame& save : seed_saves()) {
    const std::optional<std::vector<std::uint8_t>> bytes = world::serialise_save_game(save);
    if (!bytes) std::abort();
    fuzzing::write_seed(*dir, "save" + std::to_string(index++), *bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_save_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<world::SaveGame> save = world::parse_save_game({data, size});
  if (!save) return 0;
  // Whatever parsed nests within the limit, so it can be written again.
  const std::optional<std::vector<std::uint8_t>> bytes = world::serialise_save_game(*save);
  if (!bytes) std::abort();
  const std::optional<world::SaveGame> again = world::parse_save_game(*bytes);
  if (!again || world::serialise_save_game(*again) != bytes) std::abort();
  return 0;
}
