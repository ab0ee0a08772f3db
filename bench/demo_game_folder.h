#pragma once
// The demo game, generated once per benchmark program into a temporary
// folder that is removed when the program ends.

#include <cstdlib>
#include <filesystem>

#include "support/demo_game.h"
#include "temp_folder.h"

namespace qv7::bench {

inline const std::filesystem::path& demo_game_folder() {
  static const TempFolder temp;
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = temp.root / "demo-game";
    if (!qv7::testing::write_demo_game(path)) std::abort();
    return path;
  }();
  return folder;
}

}  // namespace qv7::bench
