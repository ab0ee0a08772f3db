/*
 * Checks the slot helpers against real files: building a slot's path, reading, copying, testing
 * for and deleting a slot, and picking a slot number out of a URL. Tests that touch the disk build
 * a fixture that roots the world's packages in a temporary folder, so the functions that take the
 * vm and the paths the test builds itself meet at the same files. Slots are filled with serialised
 * saves that differ only in their map name, and the name read back tells whose bytes a file holds.
 */
#include "world/save/save_slots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "support/temp_dir.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/world.h"
#include "world/save/save_format.h"

namespace qv7::world {
namespace {

namespace fs = std::filesystem;
using testing::KitWorld;
using testing::TempDir;
using testing::WorldKit;

// A kit world whose game folder is a fresh temporary folder.
struct SlotFixture {
  TempDir dir;
  KitWorld w = WorldKit().build();
  // The slot functions find the game folder through the package root, so this has to be set before
  // any of them is called.
  SlotFixture() { w.packages().root = dir.path(); }

  fs::path slot(std::int32_t n) const { return save_slot_path(dir.path(), n); }
  // The temporary folder takes paths relative to itself, so the full slot path is cut back to one
  // such as Save/Save12.usa.
  void write_slot(std::int32_t n, std::string_view bytes) const {
    dir.write(fs::relative(slot(n), dir.path()), bytes);
  }
};

std::string save_bytes(std::string map_name) {
  SaveGame save;
  save.map_name = std::move(map_name);
  const auto bytes = serialise_save_game(save);
  return std::string(bytes->begin(), bytes->end());
}

TEST(SaveSlots, PathsNameTheSlotInSignedDecimal) {
  const fs::path game = "/games/g";
  EXPECT_EQ(save_slot_path(game, 0), game / "Save" / "Save0.usa");
  EXPECT_EQ(save_slot_path(game, -5), game / "Save" / "Save-5.usa");
  EXPECT_EQ(save_slot_path(game, 12), game / "Save" / "Save12.usa");
}

TEST(SaveSlots, ReadsTheSlotFileOrNothing) {
  SlotFixture f;
  f.write_slot(12, save_bytes("Twelve"));
  // The file exists but holds only these eight bytes, so it gives the same empty result as a
  // missing one.
  f.write_slot(4, "QV7SAVE2");
  const std::optional<SaveGame> read = read_save_game(f.w.vm(), 12);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->map_name, "Twelve");
  EXPECT_FALSE(read_save_game(f.w.vm(), 4));  // unreadable
  EXPECT_FALSE(read_save_game(f.w.vm(), 5));  // missing
}

TEST(SaveSlots, FindLoadOption) {
  // The key must match whole, in either case, with blanks around it dropped, the no-break space
  // included. The value must be one signed 32-bit integer: 2147483648 is one too large. An
  // unusable value does not end the search, so "load=abc?load=5" gives 5. A '#' ends the option
  // before it and can itself start one.
  const struct {
    const char* url;
    std::optional<std::int32_t> slot;
  } cases[] = {
      {"Map?load=3", 3},
      {"Map?Name=X?LOAD = 7#portal", 7},
      {"Map#load=4", 4},
      {"Map?load=abc", std::nullopt},
      {"Map?load", std::nullopt},
      {"Map?load=abc?load=5", 5},
      {"Map?load=-2", -2},
      {"Map?load=+6", 6},
      {"Map?load=2147483648", std::nullopt},
      {"Map?load=1.5", std::nullopt},
      {"Map?reload=1", std::nullopt},
      {"Map?\u00a0load\u00a0=8", 8},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_load_option(c.url), c.slot) << c.url;
}

TEST(SaveSlots, CopyReplacesTheDestination) {
  SlotFixture f;
  f.write_slot(1, save_bytes("One"));
  f.write_slot(2, save_bytes("Two"));
  EXPECT_TRUE(copy_save_slot(f.w.vm(), 1, 2));
  EXPECT_EQ(read_save_game(f.w.vm(), 2)->map_name, "One");
  EXPECT_TRUE(copy_save_slot(f.w.vm(), 1, 7));
  EXPECT_EQ(read_save_game(f.w.vm(), 7)->map_name, "One");
  // The exact set of names also shows that the copies left no temporary file.
  EXPECT_EQ(testing::file_names(f.dir.path() / "Save"),
            (std::set<std::string>{"Save1.usa", "Save2.usa", "Save7.usa"}));
}

// A slot copied onto itself is refused, not counted as done, and a missing source is refused with
// the destination still whole.
TEST(SaveSlots, RefusedCopiesTouchNothing) {
  SlotFixture f;
  f.write_slot(2, save_bytes("Two"));
  EXPECT_FALSE(copy_save_slot(f.w.vm(), 2, 2));
  EXPECT_FALSE(copy_save_slot(f.w.vm(), 9, 2));  // no such slot
  EXPECT_EQ(read_save_game(f.w.vm(), 2)->map_name, "Two");

  // No Save folder: a copy does not make one.
  SlotFixture bare;
  EXPECT_FALSE(copy_save_slot(bare.w.vm(), 1, 2));
  EXPECT_FALSE(fs::exists(bare.dir.path() / "Save"));
}

TEST(SaveSlots, FailedCopyKeepsTheOldDestinationAndLeavesNoTemporaryFile) {
  SlotFixture f;
  f.write_slot(1, save_bytes("One"));
  // A destination the rename cannot replace: a folder with a file in it.
  const fs::path blocked = f.slot(5);
  // The folder takes slot 5's own file name, so the copy can read slot 1 and fails only when the
  // result is put in place.
  fs::create_directories(blocked);
  f.dir.write(fs::relative(blocked / "keep", f.dir.path()), "kept");

  EXPECT_FALSE(copy_save_slot(f.w.vm(), 1, 5));
  EXPECT_EQ(f.dir.read(fs::relative(blocked / "keep", f.dir.path())), "kept");
  // The listing includes folders, so Save5.usa here is the blocking folder.
  EXPECT_EQ(testing::file_names(f.dir.path() / "Save"), (std::set<std::string>{"Save1.usa", "Save5.usa"}));
  // The script only learns false; the run's error log names the file and
  // the system's reason.
  ASSERT_EQ(f.w.world().error_log.size(), 1u);
  EXPECT_EQ(f.w.world().error_log[0], fmt::format("save: slot 5 not written: {}: Is a directory", blocked.string()));
}

TEST(SaveSlots, ExistsAndDelete) {
  SlotFixture f;
  f.write_slot(1, save_bytes("One"));
  f.write_slot(0, "");
  EXPECT_TRUE(save_slot_exists(f.w.vm(), 1));
  EXPECT_FALSE(save_slot_exists(f.w.vm(), 0));  // empty counts as missing
  EXPECT_FALSE(save_slot_exists(f.w.vm(), 3));

  EXPECT_TRUE(delete_save_slot(f.w.vm(), 0));  // but can be removed
  EXPECT_FALSE(fs::exists(f.slot(0)));
  EXPECT_TRUE(delete_save_slot(f.w.vm(), 1));
  EXPECT_FALSE(save_slot_exists(f.w.vm(), 1));
  // Deleting reports whether a file was removed, so a second call on the same slot gives false.
  EXPECT_FALSE(delete_save_slot(f.w.vm(), 1));
}

}  // namespace
}  // namespace qv7::world
