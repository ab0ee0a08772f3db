// The whole-folder check's package cache: the script packages that class
// chains pull in stay loaded for the run, the checked packages do not.

#include <gtest/gtest.h>

#include <sstream>

#include "package/check.h"
#include "package/set.h"
#include "support/script_package.h"
#include "support/temp_game_folder.h"

namespace qv7::package {
namespace {

using testing::ObjRef;
using testing::ScriptPackageWriter;

testing::ByteVec map_using(std::string_view class_name) {
  ScriptPackageWriter w;
  w.add_object(w.import_class("Things", class_name), 0, "It", {});
  return w.build().bytes;
}

TEST(CheckPackage, KeepsWhatClassChainsLoadedAndDropsCheckedPackages) {
  testing::TempGameFolder game;
  ScriptPackageWriter things;
  const ObjRef object = things.import_class("Core", "Object");
  things.add_class({.name = "Lamp", .super = object});
  things.add_class({.name = "Door", .super = object});
  game->package("System/Things.u", things.build().bytes);
  game->package("Maps/A.unr", map_using("Lamp"));
  game->package("Maps/B.unr", map_using("Door"));

  auto set = open_game(game.root());
  ASSERT_TRUE(set.ok()) << set.error().text();
  const auto no_decoder = [](std::string_view, const Package&, Reader&) {
    return NativeOutcome{NativeOutcomeKind::NoDecoder, {}};
  };
  std::ostringstream progress;
  const CheckReport report = check_package(*set, std::nullopt, no_decoder, true, progress);
  EXPECT_EQ(progress.str(), "  A\n  B\n  Things\n");
  EXPECT_EQ(report.packages_read, 3u);
  EXPECT_EQ(report.exports, report.exact);
  EXPECT_EQ(report.classes.count("Object (Lamp)"), 1u);
  EXPECT_EQ(report.classes.count("Object (Door)"), 1u);

  // Things was loaded by A's chains, kept for B's, and stays after its own
  // check; the maps were dropped.
  ASSERT_EQ(set->package_cache.size(), 1u);
  EXPECT_TRUE(set->package_cache.contains("things"));
}

}  // namespace
}  // namespace qv7::package
