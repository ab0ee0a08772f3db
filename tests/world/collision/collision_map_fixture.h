#pragma once
// A kit world over a collision map package: the kit's classes with the
// collision properties, the map written by the test, and the map's exports
// reachable as script objects.

#include <gtest/gtest.h>

#include <string>

#include "core/env.h"
#include "package/set.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/world_kit/collision_map.h"
#include "support/world_kit/world_kit.h"

namespace qv7::world {

using testing::CollisionMapWriter;
using testing::ObjRef;

class CollisionMapWorld {
 public:
  // Builds the kit with the collision classes and the map as written so far.
  explicit CollisionMapWorld(CollisionMapWriter& map) : world_(build_kit(map)), map_name_(map.package_name()) {}

  testing::KitWorld& kit() { return world_; }
  script::Vm& vm() { return world_.vm(); }
  package::SharedPackage package() {
    auto loaded = package::package_set_load(world_.packages(), map_name_);
    if (!loaded.ok()) ADD_FAILURE() << loaded.error().text();
    return *loaded;
  }
  // The script object of one of the map's exports (not made live).
  script::ObjId object(ObjRef ref) {
    return vm().db.object_for_export(*package(), static_cast<std::size_t>(ref - 1));
  }

 private:
  static testing::KitWorld build_kit(CollisionMapWriter& map) {
    testing::WorldKit kit;
    testing::add_collision_classes(kit);
    kit.add_file(map.file_path(), map.build());
    return kit.build();
  }

  testing::KitWorld world_;
  std::string map_name_;
};

// Runs `body` with stderr captured and returns what it wrote.
template <class Body>
std::string captured_stderr(Body&& body) {
  ::testing::internal::CaptureStderr();
  body();
  return ::testing::internal::GetCapturedStderr();
}

// Sets a switch (or clears it, with nullopt) for the guard's life, with the
// cached switch reads forgotten on the way in and out.
class SwitchScope {
 public:
  SwitchScope(std::string name, std::optional<std::string> value) : env_(std::move(name), std::move(value)) {
    core::reset_env_cache();
  }
  ~SwitchScope() { core::reset_env_cache(); }
  SwitchScope(const SwitchScope&) = delete;
  SwitchScope& operator=(const SwitchScope&) = delete;

 private:
  testing::ScopedEnv env_;
};

}  // namespace qv7::world
