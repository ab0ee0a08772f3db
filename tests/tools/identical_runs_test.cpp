// Two runs of one level give the same results, byte for byte: qv7-run runs
// every map of the demo game as a program of its own, twice, then inside
// the test's process under two chosen sets of hash keys, then once more
// with the tick profile on. Their reports (durations masked, the profile's
// timing tables left out) and the save slots each run writes must match.
// The runs compare with each other, not with a golden file, so the test
// holds as the demo game grows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/keyed_hash.h"
#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/script_package.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;
using P = PropertyType;

constexpr std::uint32_t kRunTicks = 600;
// The game's tick on which the player asks for a save.
constexpr std::int32_t kSaveTick = 300;
constexpr std::int32_t kQueuedSlot = 7;   // written by the tick's save queue
constexpr std::int32_t kConsoleSlot = 8;  // written by the console command run after it

// Two sets of hash keys for runs inside the test's process.
constexpr core::HashKeys kSomeHashKeys{0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL};
constexpr core::HashKeys kOtherHashKeys{0xa4093822299f31d0ULL, 0x082efa98ec4e6c89ULL};

constexpr std::string_view kSavePackage = "StressSave";
constexpr std::string_view kSaveGameClass = "SaveAtTickGame";

// SaveAtTickGame, the demo's game with one thing more: on its kSaveTick-th
// Tick it queues the player's save of kQueuedSlot, with the console command
// "SAVEGAME <kConsoleSlot>" to run once that is written.
ByteVec save_at_tick_package() {
  ScriptPackageWriter w;
  const ObjRef demo_game = w.import_class(kDemoGamePackage, "DemoGameInfo");
  const ObjRef controller = w.import_class(kDemoEnginePackage, "Controller");
  const ObjRef player_controller = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef queued = demo::member_import(w, player_controller, "BoolProperty", "bQueuedToSaveGame");
  const ObjRef slot = demo::member_import(w, player_controller, "IntProperty", "iSaveSlotID");
  const ObjRef command =
      demo::member_import(w, player_controller, "StrProperty", "AdditionalSaveGameCommand");
  const ObjRef super_post_login = demo::member_import(w, demo_game, "Function", "PostLogin");

  const ObjRef game = w.add_class({.name = std::string(kSaveGameClass), .super = demo_game,
                                   .class_flags = demo::kClassFlags});
  const ObjRef ticks = w.add_property(game, {.name = "Ticks", .type = P::Int});
  const ObjRef player = w.add_property(game, {.name = "Player", .type = P::Object, .ref = controller});

  // PostLogin(NewPlayer): Player = NewPlayer; Super.PostLogin(NewPlayer);
  const ObjRef post_login =
      w.add_function(game, {.name = "PostLogin", .params = {param("NewPlayer", P::Object, controller)}});
  {
    const ObjRef new_player = post_login + 1;
    BytecodeAssembler a = w.assembler();
    a.let().instance(player).local(new_player);
    a.final_call(super_post_login).params({[=](BytecodeAssembler& b) { b.local(new_player); }});
    a.return_nothing();
    w.set_script(post_login, a.finish());
  }

  // Tick: Ticks++; on kSaveTick, the player's save request.
  const ObjRef tick = w.add_function(game, {.name = "Tick", .params = {param("DeltaTime", P::Float)}});
  {
    BytecodeAssembler a = w.assembler();
    const auto player_member = [&](BytecodeAssembler& b, ObjRef member, std::uint8_t size) {
      b.context([=](BytecodeAssembler& c) { c.instance(player); }, demo::kVariableSize, size,
                [=](BytecodeAssembler& c) { c.instance(member); });
    };
    const BytecodeAssembler::Label done = a.label();
    a.let().instance(ticks).native(demo::kAddIntInt).params(
        {[=](BytecodeAssembler& b) { b.instance(ticks); }, [](BytecodeAssembler& b) { b.int_one(); }});
    a.jump_if_not(done).native(demo::kEqualEqualIntInt).params(
        {[=](BytecodeAssembler& b) { b.instance(ticks); },
         [](BytecodeAssembler& b) { b.int_const(kSaveTick); }});
    a.let();
    player_member(a, slot, 4);
    a.int_const(kQueuedSlot);
    a.let();
    player_member(a, command, 0);
    a.string_const("SAVEGAME " + std::to_string(kConsoleSlot));
    a.let_bool();
    player_member(a, queued, 4);
    a.bool_true();
    a.bind(done).return_nothing();
    w.set_script(tick, a.finish());
  }
  return w.build().bytes;
}

// The demo game with SaveAtTickGame as its game; the maps by name.
class SavingDemoGame {
 public:
  SavingDemoGame() {
    std::string error;
    EXPECT_TRUE(write_demo_game(root(), &error)) << error;
    const fs::path package = root() / "System" / (std::string(kSavePackage) + ".u");
    EXPECT_TRUE(write_file_bytes(package, save_at_tick_package()));
    const fs::path ini = root() / "System" / "Default.ini";
    std::string text = read_text(ini);
    const std::string demo_game = "DefaultGame=DemoGame.DemoGameInfo";
    const std::size_t at = text.find(demo_game);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) {
      text.replace(at, demo_game.size(),
                   "DefaultGame=" + std::string(kSavePackage) + "." + std::string(kSaveGameClass));
    }
    EXPECT_TRUE(write_file_bytes(ini, std::string_view(text)));
  }

  fs::path root() const { return dir_.path() / "game"; }
  fs::path streams() const { return dir_.path() / "streams"; }

  std::vector<std::string> maps() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root() / "Maps")) {
      if (entry.path().extension() == ".unr") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempDir dir_;
};

// One run's streams and the two slots it saved; the Save folder is emptied
// for the next run.
struct LevelRunResult {
  ToolOutcome outcome;
  std::string queued_slot;
  std::string console_slot;
};

std::vector<std::string> level_args(const SavingDemoGame& game, const std::string& map) {
  return {"level", game.root().string(), map, std::to_string(kRunTicks)};
}

// The run's outcome with the slots it saved.
LevelRunResult with_saves(const SavingDemoGame& game, ToolOutcome outcome) {
  LevelRunResult result{std::move(outcome), {}, {}};
  const fs::path saves = game.root() / "Save";
  result.queued_slot = read_text(saves / ("Save" + std::to_string(kQueuedSlot) + ".usa"));
  result.console_slot = read_text(saves / ("Save" + std::to_string(kConsoleSlot) + ".usa"));
  fs::remove_all(saves);
  return result;
}

LevelRunResult run_level_once(const SavingDemoGame& game, const std::string& map) {
  return with_saves(game, run_program(QV7_RUN_PROGRAM, level_args(game, map), game.streams()));
}

// The same inside this process, with the hash keys fixed.
LevelRunResult run_level_under_keys(const SavingDemoGame& game, const std::string& map,
                                    core::HashKeys keys) {
  const core::ScopedHashKeysForTest fixed(keys);
  return with_saves(game, run_runner(level_args(game, map)));
}

void expect_same_run(const LevelRunResult& run, const LevelRunResult& first) {
  EXPECT_EQ(masked_durations(run.outcome.out), masked_durations(first.outcome.out));
  EXPECT_EQ(run.outcome.err, first.outcome.err);
  EXPECT_TRUE(run.queued_slot == first.queued_slot) << "the queued save differs";
  EXPECT_TRUE(run.console_slot == first.console_slot) << "the console save differs";
}

// The report without the tick profile's tables: their rows are timings.
std::string without_tick_profile(const std::string& report) {
  std::istringstream in(report);
  std::string out, line;
  bool in_table = false;
  while (std::getline(in, line)) {
    if (line.starts_with("time per phase and class") || line == "time per tick phase:") {
      in_table = true;
      continue;
    }
    if (in_table && line.starts_with("  ")) continue;
    in_table = false;
    out += line + "\n";
  }
  return out;
}

TEST(IdenticalRuns, EveryDemoMapRunsTheSameTwiceUnderOtherHashKeysAndWithTheTickProfile) {
  const SavingDemoGame game;
  ScopedEnv no_profile("QV7_PROFILE", std::nullopt);
  ScopedEnv no_tick_dt("QV7_TICK_DT", std::nullopt);
  // Every distinct log line in the report, not only the first few.
  ScopedEnv all_log_lines("QV7_LOG_LINES", "1000000");
  const std::vector<std::string> maps = game.maps();
  ASSERT_FALSE(maps.empty());
  for (const std::string& map : maps) {
    SCOPED_TRACE(map);
    LevelRunResult first, second, under_some_keys, under_other_keys, profiled;
    {
      ScopedEnv off("QV7_TICK_PROFILE", std::nullopt);
      first = run_level_once(game, map);
      second = run_level_once(game, map);
      under_some_keys = run_level_under_keys(game, map, kSomeHashKeys);
      under_other_keys = run_level_under_keys(game, map, kOtherHashKeys);
    }
    {
      ScopedEnv on("QV7_TICK_PROFILE", "");
      profiled = run_level_once(game, map);
    }
    ASSERT_EQ(first.outcome.code, 0) << first.outcome.err;
    // Each run saved: the request through the save queue, then the console.
    EXPECT_NE(first.outcome.out.find("engine: saved game to slot " + std::to_string(kConsoleSlot)),
              std::string::npos)
        << first.outcome.out;
    EXPECT_FALSE(first.queued_slot.empty());
    EXPECT_FALSE(first.console_slot.empty());

    const std::string report = masked_durations(first.outcome.out);
    expect_same_run(second, first);

    // The two processes drew different hash keys, so the maps keyed by
    // outside text iterated in different orders; but a small map's orders
    // agree now and then. Chosen keys differ on every run of the test.
    expect_same_run(under_some_keys, first);
    expect_same_run(under_other_keys, first);

    // Profiling changes nothing the world does; only its tables are added.
    const std::string profiled_report = masked_durations(profiled.outcome.out);
    EXPECT_NE(profiled_report.find("time per tick phase:\n"), std::string::npos);
    EXPECT_EQ(without_tick_profile(profiled_report), report);
    EXPECT_EQ(profiled.outcome.err, first.outcome.err);
    EXPECT_TRUE(profiled.queued_slot == first.queued_slot) << "profiling changed the queued save";
    EXPECT_TRUE(profiled.console_slot == first.console_slot) << "profiling changed the console save";
  }
}

}  // namespace
}  // namespace qv7::testing
