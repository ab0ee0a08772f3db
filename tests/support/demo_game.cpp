/*
 * Assembles the demo game as a list of paths and bytes in memory. The configuration and language
 * texts come partly from literals here and partly from helpers, and the binary packages come from
 * their own builders. One shared copy of the list is built on first use; writing the game to disk
 * and making a damaged Core package both read that copy and leave it unchanged.
 */
#include "support/demo_game.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/demo_game_canvas.h"
#include "support/demo_game_gui.h"
#include "support/demo_game_input.h"
#include "support/demo_game_anim.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_scenarios.h"
#include "support/file_bytes.h"
#include "support/store_package.h"

namespace qv7::testing {
namespace demo {

std::string default_ini() {
  return "[Engine.Engine]\r\n"
         "DefaultGame=DemoGame.DemoGameInfo\r\n"
         "Console=DemoGame.DemoConsole\r\n"
         "GUIController=DemoGame.DemoGUIController\r\n"
         "WorldInfo=DemoGame.DemoWorldInfo\r\n"
         "Language=int\r\n"
         "\r\n"
         "[URL]\r\n"
         "Protocol=demo\r\n"
         "Map=Demo.unr\r\n"
         "LocalMap=Demo.unr\r\n"
         "\r\n"
         "[Engine.GameInfo]\r\n"
         "Difficulty=2\r\n"
         "\r\n"
         "[DemoGame.DemoGameInfo]\r\n"
         "StartLocation=(X=-440,Y=-340,Z=90)\r\n"
         "\r\n"
         "[DemoGame.DemoCounter]\r\n"
         "Step=0.25\r\n"
         "Limits[1]=7\r\n"
         "History=4\r\n"
         "History=5\r\n"
         "\r\n" +
         demo::default_ini_input();
}

std::string user_ini() {
  return "[Engine.Input]\r\n"
         "W=MoveForward\r\n"
         "S=MoveBackward\r\n"
         "Escape=ShowMenu\r\n" +
         demo::user_ini_input_lines() +
         "\r\n"
         "[DemoGame.DemoCounter]\r\n"
         "Caption=My counter\r\n";
}

// The %s in the last entry is stored as it stands; nothing is filled in here.
std::string core_int() {
  return "[Language]\r\n"
         "Language=English\r\n"
         "LangId=9\r\n"
         "\r\n"
         "[General]\r\n"
         "Product=qv7 demo game\r\n"
         "Yes=Yes\r\n"
         "No=No\r\n"
         "\r\n"
         "[Errors]\r\n"
         "FileNotFound=Can't find file '%s'\r\n";
}

// The game package's texts; the demo asks for one more key, which is
// missing.
std::string game_int() {
  return "[DemoGameInfo]\r\n"
         "Welcome=Welcome to the demo room\r\n";
}

}  // namespace demo

std::vector<DemoFile> demo_game_files() {
  // Copies the characters one for one, with no terminating zero and no change of encoding or line
  // ends.
  auto text = [](const std::string& s) { return ByteVec(s.begin(), s.end()); };
  return {
      {"System/Core.u", demo::core_package()},
      {"System/Engine.u", demo::engine_package()},
      {"System/DemoGame.u", demo::game_package()},
      {"System/ZRGame.u", persistent_store_package(kDemoEnginePackage, kDemoFileVersion)},
      {"System/QGame.u", demo::qgame_package()},
      {"System/Default.ini", text(demo::default_ini())},
      {"System/User.ini", text(demo::user_ini())},
      {"System/Core.int", text(demo::core_int())},
      {"System/DemoGame.int", text(demo::game_int())},
      {"System/QNFFont.int", text(demo::qnffont_int())},
      {"System/QNFFont.rus", text(demo::qnffont_rus())},
      {"System/QvMenu.int", text(demo::qv_menu_int())},
      {"System/SaveTips.int", text(demo::save_tips_int())},
      {"System/QvMenu.ger", text(demo::qv_menu_ger())},
      {"System/SaveTips.ger", text(demo::save_tips_ger())},
      {"Textures/DemoTextures.utx", demo::texture_package()},
      {"Textures/DemoFonts.utx", demo::font_package()},
      {"StaticMeshes/DemoMeshes.usx", demo::mesh_package()},
      {"Sounds/DemoSounds.uax", demo::sound_package()},
      {"Animations/DemoFigures.ukx", demo::anim_package()},
      {"Maps/Demo.unr", demo::map_package()},
      {"Maps/Hall.unr", demo::hall_package()},
      {"Maps/DemoDragon.unr", demo::dragon_package()},
  };
}

const std::vector<DemoFile>& shared_demo_game_files() {
  // A local static is initialised once even when several threads arrive together, and the
  // reference stays valid until the program shuts down. Callers who need to alter a file must copy
  // it.
  static const std::vector<DemoFile> files = demo_game_files();
  return files;
}

// Takes the package by value, so the caller's bytes stay as they were. The result has the same
// length, with one byte of the first match overwritten; an empty result means failure.
ByteVec with_damaged_name(ByteVec package, std::string_view name, std::size_t offset) {
  constexpr std::uint8_t kDamagedByte = 0xFF;
  // An offset equal to the length would hit the closing zero, so it is refused too. An empty name
  // therefore always fails.
  if (offset >= name.size()) return {};
  // The table stores a name's bytes and then a zero.
  std::string stored(name);
  // With the zero included in the search, "Add" does not match the start of a longer name such as
  // "AddAll".
  stored.push_back('\0');
  const auto at = std::search(package.begin(), package.end(), stored.begin(), stored.end());
  if (at == package.end()) return {};
  at[static_cast<std::ptrdiff_t>(offset)] = kDamagedByte;
  return package;
}

ByteVec demo_core_with_damaged_name(std::string_view name, std::size_t offset) {
  const std::vector<DemoFile>& files = shared_demo_game_files();
  // The path must match the entry in demo_game_files exactly, so renaming it there makes this
  // return empty bytes.
  const auto core = std::find_if(files.begin(), files.end(),
                                 [](const DemoFile& f) { return f.path == "System/Core.u"; });
  if (core == files.end()) return {};
  return with_damaged_name(core->bytes, name, offset);
}

// Stops at the first failure and leaves the files already written in place. `error` may be null
// and is not touched on success.
bool write_demo_game(const std::filesystem::path& root, std::string* error) {
  for (const DemoFile& f : shared_demo_game_files()) {
    const std::filesystem::path path = root / f.path;
    if (!write_file_bytes(path, f.bytes)) {
      if (error) *error = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace qv7::testing
