// The demo game's script classes load into the class database with every
// default value and every level and texture object's property fitting the
// property it names.

#include <gtest/gtest.h>

#include <string>

#include "package/set.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"

namespace qv7::script {
namespace {

std::string notes(const ClassDb& db) {
  std::string all;
  for (const std::string& n : db.load_notes) all += n + "\n";
  return all;
}

TEST(DemoGameClasses, LoadWithEveryTagFittingItsProperty) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::write_demo_game(dir.path()));
  auto set = package::package_set_open(dir.path(), std::string_view("int"));
  ASSERT_TRUE(set.ok()) << set.error().text();
  ClassDb db(*set);
  index_all_exports(db);
  EXPECT_EQ(db.stats.classes_loaded, 108u);  // 1 in Core, 62 in Engine, 41 in DemoGame, 1 in ZRGame, 3 in QGame
  EXPECT_GT(db.stats.tags_applied, 15u);

  // Every object of the map and the texture and mesh packages.
  std::size_t objects = 0;
  for (std::string_view name : {"Demo", "DemoTextures", "DemoMeshes"}) {
    auto pkg = package::package_set_load(*set, name);
    ASSERT_TRUE(pkg.ok()) << name;
    for (std::size_t i = 0; i < (*pkg)->exports.size(); ++i) {
      if (load_object(db, *pkg, i)) ++objects;
    }
  }
  EXPECT_GT(objects, 30u);
  EXPECT_EQ(db.stats.tags_unknown, 0u) << notes(db);
  EXPECT_EQ(db.stats.tags_mismatched, 0u) << notes(db);
  EXPECT_EQ(db.stats.objects_unresolved, 0u) << notes(db);
}

}  // namespace
}  // namespace qv7::script
