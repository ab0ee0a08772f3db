// libFuzzer target: a small level loaded next to the level kit's packages,
// with a game that starts up, and then ticked a few times, with one of two
// things damaged:
// - the map package, run as the level: level load reads the Level's actor
//   list, tags, attach tags and level records in ways the collision build
//   does not;
// - one of the kit's script packages: level load asks the class database
//   about classes loaded on demand (spawns, volumes, touch boxes, the game's
//   own classes) while answers about the first ones are kept, and runs the
//   damaged scripts.
// Any input must load what it can and end without a fault, a loop or a huge
// allocation.
//
// The input's first byte picks what the rest replaces: 0 the map, n the
// kit's script package n - 1 (counted among its script packages, wrapping
// round). With QV7_FUZZ_SEEDS=<dir> set, writes a small kit map, a
// generated level, each script package whole and Core with an operator's
// name damaged there as seeds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "support/world_kit/collision_map.h"
#include "support/world_kit/level_kit.h"
#include "support/world_kit/world_kit.h"
#include "world/level/level_load.h"
#include "world/level/tick_world.h"

using namespace qv7;

namespace {

constexpr std::string_view kFuzzMap = "FuzzRoom";
constexpr std::size_t kGeneratedActors = 24;
constexpr int kTicks = 4;
constexpr float kTickSeconds = 1.0f / 30.0f;
constexpr std::uint8_t kMapInput = 0;

const std::vector<testing::DemoFile>& library_files() {
  static const std::vector<testing::DemoFile> files = testing::level_kit_parts().parts.kit.files();
  return files;
}

// The indices in library_files() of the script packages.
const std::vector<std::size_t>& script_packages() {
  static const std::vector<std::size_t> found = [] {
    std::vector<std::size_t> indices;
    const std::vector<testing::DemoFile>& files = library_files();
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].path.extension() == ".u") indices.push_back(i);
    }
    return indices;
  }();
  return found;
}

testing::ByteVec small_map() {
  testing::CollisionMapWriter map{std::string(kFuzzMap)};
  map.actor("LevelInfo", "LevelInfo0", {});
  map.actor("Thing", "Lift", {map.name_tag("Tag", "Lift"), map.str_tag("Label", "")});
  map.actor("Thing", "Rider", {map.name_tag("AttachTag", "Lift"), map.float_tag("LifeSpan", 0.5f)});
  map.actor("SmartStart", "Start", {map.str_tag("PreviousLevelName", "Entry")});
  return map.build();
}

const testing::ByteVec& kept_small_map() {
  static const testing::ByteVec map = small_map();
  return map;
}

testing::ByteVec seed_of(std::uint8_t selector, const testing::ByteVec& bytes) {
  testing::ByteVec seed{selector};
  seed.insert(seed.end(), bytes.begin(), bytes.end());
  return seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return 0;
  fuzzing::write_seed(*seeds, "level_small.unr", seed_of(kMapInput, small_map()));
  fuzzing::write_seed(*seeds, "level_generated.unr",
                      seed_of(kMapInput, testing::generated_level_map(kFuzzMap, kGeneratedActors)));
  const std::vector<std::size_t>& packages = script_packages();
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const testing::DemoFile& package = library_files()[packages[i]];
    const auto selector = static_cast<std::uint8_t>(i + 1);
    fuzzing::write_seed(*seeds, "scripts_" + std::to_string(i) + ".u", seed_of(selector, package.bytes));
    // Core with one byte of its integer "+" damaged: the operator has no
    // native, and the level's counting loops never end.
    if (package.path.filename() == "Core.u") {
      fuzzing::write_seed(*seeds, "scripts_core_unnamed_add.u",
                          seed_of(selector, testing::with_damaged_name(package.bytes, "Add_IntInt", 8)));
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const testing::ByteVec rest(data + 1, data + size);
  std::vector<testing::DemoFile> files = library_files();
  const std::string map_path = std::string("Maps/") + std::string(kFuzzMap) + ".unr";
  const std::vector<std::size_t>& packages = script_packages();
  if (data[0] == kMapInput || packages.empty()) {
    files.push_back({map_path, rest});
  } else {
    files[packages[(data[0] - 1u) % packages.size()]].bytes = rest;
    files.push_back({map_path, kept_small_map()});
  }
  testing::MemoryVm built = testing::memory_vm(files);
  auto map = package::package_set_load(*built.packages, kFuzzMap);
  if (!map.ok()) return 0;
  const core::GameConfig config = testing::level_config(
      {"DefaultGame=Engine.GameInfo", "WorldInfo=Engine.KitWorldInfo", "[URL]", "LocalMap=FuzzRoom.unr"});
  if (!world::load_world(*built.vm, *map, config).ok()) return 0;
  for (int i = 0; i < kTicks; ++i) world::tick_world(*built.vm, kTickSeconds);
  return 0;
}
