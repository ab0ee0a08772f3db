/*
 * Runs console commands against a level whose settings file lies in a temporary folder, and checks
 * the reply, the file and the live objects. The rows of the main table share one world and run in
 * order, so what an early row writes a later one can read. Other tests cover class defaults
 * applied from the settings, the order in which packages are searched for a class, commands with
 * no world attached, and the config readers with their fallbacks.
 */
#include "world/settings/console_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/game_config.h"
#include "core/ini.h"
#include "script/script_text.h"
#include "script/value_debug.h"
#include "support/demo_game.h"
#include "support/store_package.h"
#include "support/temp_dir.h"
#include "world/input/input_kit.h"
#include "world/lib/service_routines.h"
#include "world/lib/world_access.h"
#include "world/save/console_executor.h"
#include "world/settings/classdefaults_section.h"
#include "world/settings/world_config.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// A level whose settings file lives in a temporary folder, with a player
// controller holding a PlayerInput object.
struct ConsoleWorld {
  testing::TempDir dir;
  testing::KitWorld w;
  ObjId pc;
  ObjId input;

  explicit ConsoleWorld(InputKit kit = {}) : w(kit.kit.build()) {
    core::GameConfig& config = w.world().config;
    config.system_dir = dir.path();
    // The defaults exist only in memory. No settings file is on disk until a command writes one.
    config.defaults = core::parse_ini(
        "[ALAudio.ALAudioSubsystem]\nVolume=0.8\n[Engine.Engine]\nLanguage=int\n");
    pc = w.add_actor("PlayerController", "PC0");
    input = w.add_object("PlayerInput", "PlayerInput0");
    // The controller has to hold the input object and be the world's player controller, so that
    // the level has a live PlayerInput in its usual place.
    w.set(pc, "PlayerInput", Value::of_object(input));
    w.world().player_controller = pc;
  }
  // Three outcomes are kept apart: a script error fails the test, an empty optional means the
  // command gave no reply, and a string, even an empty one, is its reply. The line must hold at
  // least one word, as the first is taken unchecked.
  std::optional<std::string> run(std::string_view line) {
    const std::vector<std::string> words = split_words(line);
    const script::SResult<std::optional<std::string>> reply =
        console_command(w.vm(), words[0], std::span(words).subspan(1));
    EXPECT_TRUE(reply.ok()) << line;
    return reply.ok() ? *reply : std::nullopt;
  }
  std::string settings_file() const {
    const auto bytes = core::read_file_bytes(dir.path() / core::kSettingsFileName, core::kMaxIniFileBytes);
    return bytes.ok() ? std::string(bytes.value().begin(), bytes.value().end()) : "<none>";
  }
  // The result is a view into saved_ini, which is why the parsed file is a member and mutable. The
  // next call replaces it, so a view must be used before then.
  std::optional<std::string_view> saved(std::string_view section, std::string_view key) const {
    saved_ini = core::parse_ini(settings_file());
    return core::ini_get(saved_ini, section, key);
  }
  std::string default_text(std::string_view property) {
    return value_to_text(w.vm(), "PlayerInput", property).value_or("<none>");
  }
  mutable core::Ini saved_ini;
};

TEST(ConsoleCommand, ReadsAndWritesTheSettingsFile) {
  ConsoleWorld c;
  // This binding is there to be cleared: the row "set input F1" gives no command, and "keybinding
  // F1" then answers with an empty text.
  set_key_binding(c.w.world().input, "F1", "Jump");
  // Numbers are clamped before they are stored: gamma 9 becomes 4, gamma 0 becomes 0.1 and
  // contrast -2 becomes 0, each written with six decimals. Words after the key are joined by
  // single blanks, so "1  2 3" is stored as "1 2 3". An unknown class or property gets an empty
  // reply, while a missing argument or a number that cannot be used gets none.
  const struct {
    const char* line;
    std::optional<std::string> reply;
    // The settings file entry the command writes; none: the file is unchanged.
    std::optional<std::pair<const char*, const char*>> key;
    const char* value;
  } cases[] = {
      {"get ini:AudioDevice Volume", "0.8", std::nullopt, ""},
      {"GET INI:engine.audiodevice Volume", "0.8", std::nullopt, ""},
      {"get ini:Engine.Engine Language", "int", std::nullopt, ""},
      {"get ini:client Missing", "", std::nullopt, ""},
      {"set ini:client Foo 1  2 3", "", {{"SDLDrv.SDLClient", "Foo"}}, "1 2 3"},
      {"set ini:RenderDevice Bar", "", {{"VeviDrv.VeviRenderDevice", "Bar"}}, ""},
      {"gamma 9", "", {{"SDLDrv.SDLClient", "Gamma"}}, "4.000000"},
      {"Gamma 0", "", {{"SDLDrv.SDLClient", "Gamma"}}, "0.100000"},
      {"contrast -2", "", {{"SDLDrv.SDLClient", "Contrast"}}, "0.000000"},
      {"brightness 0.25", "", {{"SDLDrv.SDLClient", "Brightness"}}, "0.250000"},
      {"gamma bright", std::nullopt, std::nullopt, ""},
      {"gamma nan", std::nullopt, std::nullopt, ""},
      {"gamma", std::nullopt, std::nullopt, ""},
      {"set input F1", "", {{"Engine.Input", "F1"}}, ""},
      {"set INPUT F2 Button bX | Jump", "", {{"Engine.Input", "F2"}}, "Button bX | Jump"},
      {"set input a=b Jump", "", std::nullopt, ""},
      {"set input", std::nullopt, std::nullopt, ""},
      {"set PlayerInput MouseSensitivity 5", "", {{"qv7.classdefaults", "PlayerInput.MouseSensitivity"}}, "5"},
      {"set Engine.PlayerInput bInvertMouse true", "", {{"qv7.classdefaults", "PlayerInput.bInvertMouse"}},
       "true"},
      {"set PlayerInput MouseSensitivity fast", "", std::nullopt, ""},
      {"set NoSuchClass Speed 1", "", std::nullopt, ""},
      {"set PlayerInput NoSuchProperty 1", "", std::nullopt, ""},
      {"get PlayerInput bInvertMouse", "True", std::nullopt, ""},
      {"get PlayerController PlayerInput", "", std::nullopt, ""},
      {"get NoSuchClass Speed", "", std::nullopt, ""},
      {"get PlayerInput", std::nullopt, std::nullopt, ""},
      {"keyname +65", "A", std::nullopt, ""},
      {"keyname 108", "", std::nullopt, ""},
      {"keyname -1", std::nullopt, std::nullopt, ""},
      {"keyname 4294967296", std::nullopt, std::nullopt, ""},
      {"keybinding f2", "Button bX | Jump", std::nullopt, ""},
      {"keybinding F1", "", std::nullopt, ""},
      {"keybinding", std::nullopt, std::nullopt, ""},
      {"flush now", "", std::nullopt, ""},
      {"SetVolumes", "", std::nullopt, ""},
      {"brighten 1", std::nullopt, std::nullopt, ""},
  };
  for (const auto& t : cases) {
    // Read anew for each row, because earlier rows have already changed the file.
    const std::string before = c.settings_file();
    EXPECT_EQ(c.run(t.line), t.reply) << t.line;
    if (t.key) {
      EXPECT_EQ(c.saved(t.key->first, t.key->second), t.value) << t.line;
    } else {
      EXPECT_EQ(c.settings_file(), before) << t.line;
    }
  }
  // The class default and the live object follow the settings.
  EXPECT_EQ(c.default_text("MouseSensitivity"), script::float_to_text(5.0f));
  // The live object existed before the commands ran, so setting a class default must reach
  // existing objects too. The refused value "fast" has left the 5 in place.
  EXPECT_EQ(script::debug_text(c.w.get(c.input, "MouseSensitivity")), "Float(5.0)");
  EXPECT_EQ(script::debug_text(c.w.get(c.input, "bInvertMouse")), "Bool(true)");
  // The refused key changed nothing in memory either, and said why.
  EXPECT_EQ(binding_for_key(c.w.world().input, "a=b"), "");
  // An ini line is split at an equals sign, so a key containing one could not be read back as the
  // same key.
  EXPECT_EQ(core::config_get(c.w.world().config, "Engine.Input", "a=b"), std::nullopt);
  // One line for the whole table: the rows with an unknown class, an unknown property or a bad
  // value log nothing here.
  ASSERT_EQ(c.w.world().error_log.size(), 1u);
  EXPECT_TRUE(c.w.world().error_log[0].starts_with("settings: not saving")) << c.w.world().error_log[0];
}

TEST(ConsoleCommand, ClassDefaultsComeBackAtTheNextLoad) {
  ConsoleWorld c;
  c.w.world().config.settings = core::parse_ini(
      "[qv7.classdefaults]\nPlayerInput.MouseSensitivity=7\nPlayerInput=1\n"
      "PlayerInput.NoSuchProperty=1\nPlayerInput.bInvertMouse=yes\n");
  // The entry without a property and the one with an unknown property are passed over, and the
  // entry after them still takes effect. The text "yes" counts as true.
  apply_classdefaults_section(c.w.vm());
  EXPECT_EQ(c.default_text("MouseSensitivity"), script::float_to_text(7.0f));
  EXPECT_EQ(c.default_text("bInvertMouse"), "True");
  EXPECT_EQ(script::debug_text(c.w.get(c.input, "MouseSensitivity")), "Float(7.0)");
}

TEST(ConsoleCommand, ClassesAreLookedForInEngineFirst) {
  // ZRGame holds a PersistentStore in every case, and the flag adds a second class of that name to
  // Engine.
  const auto kit_with_store = [](bool engine_has_it) {
    InputKit kit;
    if (engine_has_it) kit.kit.add_class({.name = "PersistentStore"});
    kit.kit.add_file("System/ZRGame.u", testing::persistent_store_package(testing::kDemoEnginePackage,
                                                                          testing::kDemoFileVersion));
    return kit;
  };
  // A bare name is looked for in Engine first and then elsewhere. A name with a package is looked
  // for only there: QGame.PersistentStore finds nothing although ZRGame has a class of that name.
  const struct {
    bool engine_has_it;
    const char* name;
    std::optional<std::string> package;
  } cases[] = {
      {true, "PersistentStore", "Engine"},
      {false, "PersistentStore", "ZRGame"},
      {true, "ZRGame.PersistentStore", "ZRGame"},
      {false, "QGame.PersistentStore", std::nullopt},
      {false, "Nothing", std::nullopt},
  };
  for (const auto& t : cases) {
    ConsoleWorld c(kit_with_store(t.engine_has_it));
    const std::optional<script::EntryIndex> found = console_find_class(c.w.vm(), t.name);
    std::optional<std::string> package;
    if (found) package = c.w.vm().db.entry(*found).package->name;
    EXPECT_EQ(package, t.package) << t.name;
  }
}

TEST(ConsoleCommand, WorldCommandsNeedAWorld) {
  ConsoleWorld c;
  // Detached only after the fixture has filled in the world's config and controller, which it can
  // reach only while the world is attached.
  c.w.detach_world();
  const struct {
    const char* line;
    std::optional<std::string> reply;  // none: the call fails
  } cases[] = {
      {"get ini:client Gamma", ""}, {"flush", ""},        {"keyname 65", "A"},
      {"gamma 1", std::nullopt},    {"setvolumes", std::nullopt}, {"keybinding F1", std::nullopt},
      {"set input F1 Jump", std::nullopt}, {"set PlayerInput MouseSensitivity 2", std::nullopt},
  };
  for (const auto& t : cases) {
    // This entry point takes the whole line and returns plain text, so a command that needs the
    // world shows up as a script error and not as an empty optional.
    const script::SResult<std::string> reply = execute_console_command(c.w.vm(), t.line);
    ASSERT_EQ(reply.ok(), t.reply.has_value()) << t.line;
    if (reply.ok()) {
      EXPECT_EQ(*reply, *t.reply) << t.line;
    } else {
      EXPECT_EQ(reply.error(), script::ScriptError::runtime("no world loaded")) << t.line;
    }
  }
  // The commands that would have written a setting failed before any file was made.
  EXPECT_EQ(c.settings_file(), "<none>");
}

TEST(WorldConfig, Readers) {
  ConsoleWorld c;
  // The section is written as [S] and asked for as "s", so its name matches in either case. Blanks
  // around a value are dropped, which makes " yEs " a yes.
  c.w.world().config.user = core::parse_ini("[S]\nA= yEs \nB=2\nC=\nD=0.5\nE=abc\nF=On\n");
  const struct {
    const char* key;
    bool truth;
    float number;
  } cases[] = {
      {"A", true, -1.0f}, {"B", false, 2.0f},   {"C", false, -1.0f}, {"D", false, 0.5f},
      {"E", false, -1.0f}, {"F", true, -1.0f}, {"Missing", true, -1.0f},
  };
  for (const auto& t : cases) {
    // The fallback is true, yet "2", "abc" and the empty text give false: a key that is present is
    // judged by its text, and only a missing one takes the fallback.
    EXPECT_EQ(world_config_bool(c.w.vm(), "s", t.key, true), t.truth) << t.key;
    // The number reader differs: it also falls back when the key is present but its text is not a
    // number, as with "abc" or the empty text.
    EXPECT_EQ(world_config_float(c.w.vm(), "s", t.key, -1.0f), t.number) << t.key;
  }
  c.w.detach_world();
  // With no world attached, reading behaves as if the key were missing, while writing is an error
  // because there is nowhere to store the value.
  EXPECT_EQ(world_config_get(c.w.vm(), "S", "A"), std::nullopt);
  EXPECT_EQ(world_config_float(c.w.vm(), "S", "D", 3.0f), 3.0f);
  EXPECT_FALSE(world_config_set(c.w.vm(), "S", "A", "no").ok());
}

}  // namespace
}  // namespace qv7::world
