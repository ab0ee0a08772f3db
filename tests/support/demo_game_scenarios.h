#pragma once
// The demo game's share for the runner's scenarios (demo_game_scenarios.cpp):
// the menus' localisation files in the edition's language and a complete
// German translation of them, for the language check.

#include <string>

namespace qv7::testing::demo {

// System/QvMenu.int and System/SaveTips.int: the menu texts, and the save
// tips with their count and lines.
std::string qv_menu_int();
std::string save_tips_int();
// Their German translations: every key, in letters the fonts draw.
std::string qv_menu_ger();
std::string save_tips_ger();

}  // namespace qv7::testing::demo
