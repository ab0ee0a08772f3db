/*
 * Runs console lines through execute_console_command and checks what they leave behind: slot files
 * in a temporary Save folder, and the pending travel, exit mark, error log and settings held by
 * the World. The fixture supplies the folder, the World and one existing save to load or copy. The
 * broad table of lines builds a new fixture for each row, so no line sees another's effects. The
 * slot limit and missing-world tests run their rows on one shared fixture, so the order of rows
 * matters there.
 */
#include "world/save/console_executor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/game_config.h"
#include "core/text.h"
#include "support/temp_dir.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/world.h"
#include "world/save/save_format.h"
#include "world/save/save_slots.h"

namespace qv7::world {
namespace {

namespace fs = std::filesystem;
using testing::KitWorld;
using testing::TempDir;
using testing::WorldKit;

// Marks are dropped in any number and mix, but only in front: "=?=?3" gives 3 while "3=" fails,
// because the whole remainder must be a number. 2147483648 is one past the largest int32 and gives
// no slot instead of wrapping.
TEST(ParseSlotNumber, SkipsLeadingMarksThenReadsAStrictInt) {
  const struct {
    std::optional<std::string_view> word;
    std::optional<std::int32_t> slot;
  } cases[] = {
      {std::nullopt, std::nullopt}, {"3", 3},        {"=3", 3},
      {"?3", 3},                    {"=?=?3", 3},    {"-1", -1},
      {"+7", 7},                    {"x3", std::nullopt}, {"3x", std::nullopt},
      {"=", std::nullopt},          {"", std::nullopt},   {"-", std::nullopt},
      {"2147483648", std::nullopt}, {"3=", std::nullopt}, {" 3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_slot_number(c.word), c.slot) << c.word.value_or("<none>");
  }
}

// A level over a temporary game folder whose slot 2 holds a save of the
// map "Other".
struct ConsoleFixture {
  // Declared before the World, so it is destroyed after it: the World's paths point into this
  // folder.
  TempDir dir;
  KitWorld w = WorldKit().build();
  ConsoleFixture() {
    w.packages().root = dir.path();
    w.world().config.system_dir = dir.path();  // where the settings console saves
    SaveGame other;
    other.map_name = "Other";
    const std::vector<std::uint8_t> bytes = *serialise_save_game(other);
    // Built from the iterator range so that zero bytes in the save are kept.
    dir.write("Save/Save2.usa", std::string(bytes.begin(), bytes.end()));
  }
  // The slot files in the Save folder, by name.
  std::vector<std::string> slots() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path() / "Save")) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order. The sort is by character, not by number, so expected
    // lists put Save-1.usa and Save100.usa before Save2.usa.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(ConsoleExecutor, Lines) {
  using Files = std::vector<std::string>;
  // Rows with this list leave the folder's names unchanged; copying slot 2 onto itself would look
  // the same.
  const Files base = {"Save2.usa"};
  const struct {
    const char* line;
    Files files;
    // The map comes from the save, not from the line: slot 2 holds "Other", so "open Map?load=2"
    // travels to "Other?load=2".
    std::optional<std::string> travel;
  } cases[] = {
      {"savegame 3", {"Save2.usa", "Save3.usa"}, std::nullopt},
      {"SaveGame =3", {"Save2.usa", "Save3.usa"}, std::nullopt},
      {"SAVEGAME ?3", {"Save2.usa", "Save3.usa"}, std::nullopt},
      {"  SAVEGAME\t3  extra", {"Save2.usa", "Save3.usa"}, std::nullopt},
      {"SAVEGAME\u00a04", {"Save2.usa", "Save4.usa"}, std::nullopt},
      {"SAVEGAME -1", {"Save-1.usa", "Save2.usa"}, std::nullopt},
      {"SAVEGAME", base, std::nullopt},
      {"SAVEGAME x3", base, std::nullopt},
      {"SAVEGAME 3x", base, std::nullopt},
      {"COPYSAVEDGAME 2", base, std::nullopt},
      {"COPYSAVEDGAME 2 2", base, std::nullopt},
      {"copysavedgame 2 =5", {"Save2.usa", "Save5.usa"}, std::nullopt},
      {"open Map?load=2", base, "Other?load=2"},
      {"OPEN Map ?load=2", base, "Other?load=2"},
      {"OPEN Map?load=9", base, std::nullopt},  // no such slot
      {"OPEN Map", base, std::nullopt},
      {"OPEN", base, std::nullopt},
      {"quit now", base, std::nullopt},
      {"EXIT", base, std::nullopt},
      {" \t\u3000 ", base, std::nullopt},
      {"", base, std::nullopt},
      {"Gamma 1.5", base, std::nullopt},
  };
  for (const auto& c : cases) {
    ConsoleFixture f;
    const script::SResult<std::string> answer = execute_console_command(f.w.vm(), c.line);
    // Unknown words and malformed slots also succeed with an empty answer, so only the side
    // effects below tell the rows apart.
    ASSERT_TRUE(answer.ok()) << c.line;
    EXPECT_EQ(*answer, "") << c.line;
    EXPECT_EQ(f.slots(), c.files) << c.line;
    EXPECT_EQ(f.w.world().pending_travel, c.travel) << c.line;
    // EXIT and QUIT only mark the World: a live run ends there.
    const std::string word = core::ascii_upper(std::string_view(c.line).substr(0, 4));
    EXPECT_EQ(f.w.world().exit_requested, word == "QUIT" || word == "EXIT") << c.line;
    // Only the settings console's own word reaches the settings.
    const bool gamma = std::string_view(c.line) == "Gamma 1.5";
    // The value is stored with six decimals, 1.5 as "1.500000"; for other lines the key must stay
    // absent.
    EXPECT_EQ(core::config_get(f.w.world().config, "SDLDrv.SDLClient", "Gamma"),
              gamma ? std::optional<std::string_view>("1.500000") : std::nullopt)
        << c.line;
  }
}

// With all but one of the run's slots taken, one more new slot is written;
// after it every new slot, by SAVEGAME or a copy, is refused with one line
// and no file, while slots written already can still be rewritten.
TEST(ConsoleExecutor, ARunWritesAtMostItsShareOfSlots) {
  ConsoleFixture f;
  script::Vm& vm = f.w.vm();
  // With the limit of 1000 this claims slots 100 to 1098, 999 in all. A claim writes no file, yet
  // it makes SAVEGAME 100 a permitted rewrite later.
  for (std::int32_t slot = 100; slot < 100 + static_cast<std::int32_t>(kMaxSaveSlotsPerRun) - 1; ++slot) {
    ASSERT_TRUE(claim_save_slot(vm, slot));
  }
  const struct {
    const char* line;
    std::vector<std::string> files;
    // The running total since the start, not the lines added by this step.
    std::size_t error_lines;
  } steps[] = {
      {"SAVEGAME 3", {"Save2.usa", "Save3.usa"}, 0},
      {"SAVEGAME 4", {"Save2.usa", "Save3.usa"}, 1},
      {"COPYSAVEDGAME 2 5", {"Save2.usa", "Save3.usa"}, 2},
      {"SAVEGAME 3", {"Save2.usa", "Save3.usa"}, 2},
      {"SAVEGAME 100", {"Save100.usa", "Save2.usa", "Save3.usa"}, 2},
      {"COPYSAVEDGAME 2 101", {"Save100.usa", "Save101.usa", "Save2.usa", "Save3.usa"}, 2},
  };
  for (const auto& step : steps) {
    // A refused slot is not a failed call: the refusal shows only in the error log.
    ASSERT_TRUE(execute_console_command(vm, step.line).ok()) << step.line;
    EXPECT_EQ(f.slots(), step.files) << step.line;
    EXPECT_EQ(f.w.world().error_log.size(), step.error_lines) << step.line;
  }
  EXPECT_EQ(f.w.world().error_log,
            (std::vector<std::string>{
                "Save4.usa not written: 1000 save slots written already in this run (limit 1000)",
                "Save5.usa not written: 1000 save slots written already in this run (limit 1000)",
            }));
}

TEST(ConsoleExecutor, OpenReplacesAPendingTravel) {
  ConsoleFixture f;
  f.w.world().pending_travel = "Elsewhere";
  ASSERT_TRUE(execute_console_command(f.w.vm(), "OPEN x?load=2").ok());
  EXPECT_EQ(f.w.world().pending_travel, "Other?load=2");
}

// A command fails only once it needs the World. A missing slot number or an absent save ends the
// command earlier, and a copy works without a World.
TEST(ConsoleExecutor, WorldCommandsWithoutAWorldFailTheCall) {
  ConsoleFixture f;
  f.w.detach_world();
  const script::ScriptError no_world = script::ScriptError::runtime("no world loaded");
  const struct {
    const char* line;
    bool fails;
  } cases[] = {
      {"SAVEGAME 3", true},
      {"OPEN Map?load=2", true},
      {"OPEN Map?load=9", false},
      {"SAVEGAME", false},
      {"COPYSAVEDGAME 2 6", false},
      {"QUIT", false},
  };
  for (const auto& c : cases) {
    const script::SResult<std::string> answer = execute_console_command(f.w.vm(), c.line);
    EXPECT_EQ(answer.ok(), !c.fails) << c.line;
    if (!answer.ok()) {
      EXPECT_EQ(answer.error(), no_world) << c.line;
    }
  }
  // The copy to slot 6 really wrote its file, while the failed SAVEGAME 3 left none.
  EXPECT_TRUE(fs::exists(f.dir.path() / "Save" / "Save6.usa"));
  EXPECT_FALSE(fs::exists(f.dir.path() / "Save" / "Save3.usa"));
}

}  // namespace
}  // namespace qv7::world
