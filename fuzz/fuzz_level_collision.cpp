// libFuzzer target: a damaged map package next to the kit's Core and Engine
// (with the collision classes). Its objects are made live for a level and
// its collision world is built; any input must give what it can and end
// without a fault, a loop or a huge allocation.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a generated map and the demo game's
// map and asset packages there as seeds.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_seeds.h"
#include "support/world_kit/collision_map.h"
#include "support/world_kit/world_kit.h"
#include "world/collision/level_collision.h"
#include "world/lib/level_objects.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

using namespace qv7;

namespace {

const std::vector<testing::DemoFile>& library_files() {
  static const std::vector<testing::DemoFile> files = [] {
    testing::WorldKit kit;
    testing::add_collision_classes(kit);
    return kit.files();
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return 0;
  fuzzing::write_seed(*seeds, "collision_map.unr", testing::generated_collision_map({}));
  fuzzing::write_demo_package_seeds(*seeds, fuzzing::DemoPackages::Assets);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<testing::DemoFile> files = library_files();
  files.push_back({"Maps/CollisionMap.unr", testing::ByteVec(data, data + size)});
  testing::MemoryVm built = testing::memory_vm(files);
  auto map = package::package_set_load(*built.packages, testing::kCollisionMapPackage);
  if (!map.ok()) return 0;
  world::attach_world(*built.vm, std::make_unique<world::World>());
  const world::LevelObjects objects = world::instantiate_map_objects(*built.vm, *map);
  const world::CollisionWorld collision =
      world::build_level_collision(*built.vm, *map, objects.model, objects.actors);
  (void)collision;
  return 0;
}
