// libFuzzer target: a damaged map package loaded as the running level next
// to the level kit's packages, with a game that starts up, and then ticked a
// few times. Level load reads the Level's actor list, tags, attach tags and
// level records in ways the collision build does not; any input must load
// what it can and end without a fault, a loop or a huge allocation.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a small kit map and a generated
// level there as seeds.

#include <cstddef>
#include <cstdint>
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

const std::vector<testing::DemoFile>& library_files() {
  static const std::vector<testing::DemoFile> files = testing::level_kit_parts().parts.kit.files();
  return files;
}

testing::ByteVec small_map() {
  testing::CollisionMapWriter map{std::string(kFuzzMap)};
  map.actor("LevelInfo", "LevelInfo0", {});
  map.actor("Thing", "Lift", {map.name_tag("Tag", "Lift"), map.str_tag("Label", "")});
  map.actor("Thing", "Rider", {map.name_tag("AttachTag", "Lift"), map.float_tag("LifeSpan", 0.5f)});
  map.actor("SmartStart", "Start", {map.str_tag("PreviousLevelName", "Entry")});
  return map.build();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return 0;
  fuzzing::write_seed(*seeds, "level_small.unr", small_map());
  fuzzing::write_seed(*seeds, "level_generated.unr", testing::generated_level_map(kFuzzMap, kGeneratedActors));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<testing::DemoFile> files = library_files();
  files.push_back({std::string("Maps/") + std::string(kFuzzMap) + ".unr", testing::ByteVec(data, data + size)});
  testing::MemoryVm built = testing::memory_vm(files);
  auto map = package::package_set_load(*built.packages, kFuzzMap);
  if (!map.ok()) return 0;
  const core::GameConfig config = testing::level_config(
      {"DefaultGame=Engine.GameInfo", "WorldInfo=Engine.KitWorldInfo", "[URL]", "LocalMap=FuzzRoom.unr"});
  if (!world::load_world(*built.vm, *map, config).ok()) return 0;
  for (int i = 0; i < kTicks; ++i) world::tick_world(*built.vm, kTickSeconds);
  return 0;
}
