#pragma once
// The demo game's level, loaded into a World before each test, with the
// lookups the demo's end-to-end tests share.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/vm.h"
#include "support/demo_game.h"
#include "support/world_kit/demo_level.h"
#include "support/world_kit/world_kit.h"
#include "world/level/tick_world.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

// The time of one frame of the demo's level runs: 60 a second.
inline constexpr float kDemoLevelFrame = 1.0f / 60.0f;

// The first live-listed actor of that name in the Vm's World, if any.
inline std::optional<script::ObjId> find_level_actor(script::Vm& vm, std::string_view wanted) {
  for (const script::ObjId id : world_of(vm).actors) {
    if (vm.db.name_text_or_bad(vm.db.objects.at(id).name) == wanted) return id;
  }
  return std::nullopt;
}

class DemoLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
    built_ = testing::memory_vm(files);
    const script::SResult<void> loaded = testing::load_demo_level(built_, files);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  }

  script::Vm& vm() { return *built_.vm; }
  World& world() { return world_of(vm()); }
  std::string name(std::optional<script::ObjId> id) {
    return id ? std::string(vm().db.name_text_or_bad(vm().db.objects.at(*id).name)) : "none";
  }
  // The first live-listed actor of that name, if any.
  std::optional<script::ObjId> find_actor(std::string_view wanted) { return find_level_actor(vm(), wanted); }
  // Ticks the world `count` frames.
  void run_frames(int count) {
    for (int i = 0; i < count; ++i) tick_world(vm(), kDemoLevelFrame);
  }

  testing::MemoryVm built_;
};

}  // namespace qv7::world
