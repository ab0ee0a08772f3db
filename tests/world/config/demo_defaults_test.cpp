/*
 * Runs apply_config_defaults on the shared demo game instead of a hand-made world. The virtual
 * machine and the configuration are both made from the same in-memory files, and a few resulting
 * class defaults are then compared as text.
 */
#include <gtest/gtest.h>

#include "support/demo_game.h"
#include "support/world_kit/memory_game.h"
#include "support/world_kit/world_kit.h"
#include "world/config/class_defaults.h"

namespace qv7::world {
namespace {

TEST(DemoClassDefaults, ComeFromTheDemosIniFiles) {
  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  testing::MemoryVm built = testing::memory_vm(files);
  // A reference into built, which therefore has to live until the last default is read.
  script::Vm& vm = *built.vm;
  const core::GameConfig config = testing::memory_game_config(files);
  EXPECT_EQ(apply_config_defaults(vm, config), 7u);

  // A missing class or property comes back as its own text, so a failed comparison shows which
  // lookup went wrong instead of dereferencing nothing.
  const auto default_of = [&](std::string_view cls, std::string_view property,
                              std::uint64_t element = 0) {
    const std::optional<script::EntryIndex> entry = vm.db.find_class_by_name(cls);
    if (!entry) return std::string("<no class>");
    const script::PropertyRecord* record =
        vm.db.entry_property(*entry, vm.db.intern_name(property));
    if (record == nullptr) return std::string("<no property>");
    return testing::show_value(vm, vm.db.entry(*entry).defaults.at(record->slot + element));
  };
  EXPECT_EQ(default_of("DemoCounter", "Step"), "Float(0.25)");
  EXPECT_EQ(default_of("DemoCounter", "Caption"), "Str(\"My counter\")");
  EXPECT_EQ(default_of("DemoCounter", "Limits", 0), "Int(0)");
  EXPECT_EQ(default_of("DemoCounter", "Limits", 1), "Int(7)");
  EXPECT_EQ(default_of("DemoCounter", "History"), "Array(Int(4), Int(5))");
  EXPECT_EQ(default_of("DemoGameInfo", "Difficulty"), "Int(2)");
  EXPECT_EQ(default_of("GameInfo", "Difficulty"), "Int(2)");
}

}  // namespace
}  // namespace qv7::world
