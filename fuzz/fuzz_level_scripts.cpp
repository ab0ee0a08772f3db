// libFuzzer target: one of the level kit's script packages damaged, then a
// small level loaded with it and ticked a few times. Level load asks the
// class database about classes loaded on demand (spawns, volumes, touch
// boxes, the game's own classes) while answers about the first ones are
// kept, and runs the damaged scripts; any input must load what it can and
// end without a fault, a loop or a huge allocation.
//
// The input's first byte picks the package (its index among the kit's
// script packages, wrapping round); the rest are that package's bytes. With
// QV7_FUZZ_SEEDS=<dir> set, writes each package whole as a seed.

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

constexpr std::string_view kFuzzMap = "ScriptRoom";
constexpr int kTicks = 3;
constexpr float kTickSeconds = 1.0f / 30.0f;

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

const testing::ByteVec& room_map() {
  static const testing::ByteVec map = [] {
    testing::CollisionMapWriter writer{std::string(kFuzzMap)};
    writer.actor("LevelInfo", "LevelInfo0", {});
    writer.actor("Thing", "Lift", {writer.name_tag("Tag", "Lift")});
    writer.actor("Thing", "Rider", {writer.name_tag("AttachTag", "Lift"), writer.float_tag("LifeSpan", 0.5f)});
    writer.actor("SmartStart", "Start", {});
    return writer.build();
  }();
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return 0;
  const std::vector<std::size_t>& packages = script_packages();
  for (std::size_t i = 0; i < packages.size(); ++i) {
    testing::ByteVec seed{static_cast<std::uint8_t>(i)};
    const testing::ByteVec& bytes = library_files()[packages[i]].bytes;
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    fuzzing::write_seed(*seeds, "scripts_" + std::to_string(i) + ".u", seed);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::size_t>& packages = script_packages();
  if (size == 0 || packages.empty()) return 0;
  std::vector<testing::DemoFile> files = library_files();
  files[packages[data[0] % packages.size()]].bytes = testing::ByteVec(data + 1, data + size);
  files.push_back({std::string("Maps/") + std::string(kFuzzMap) + ".unr", room_map()});
  testing::MemoryVm built = testing::memory_vm(files);
  auto map = package::package_set_load(*built.packages, kFuzzMap);
  if (!map.ok()) return 0;
  const core::GameConfig config = testing::level_config(
      {"DefaultGame=Engine.GameInfo", "WorldInfo=Engine.KitWorldInfo", "[URL]", "LocalMap=ScriptRoom.unr"});
  if (!world::load_world(*built.vm, *map, config).ok()) return 0;
  for (int i = 0; i < kTicks; ++i) world::tick_world(*built.vm, kTickSeconds);
  return 0;
}
