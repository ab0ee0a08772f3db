#pragma once
// What qv7-run's end-of-run reports read of the demo game beyond what the
// game's other parts give it: DemoPlayerController's menu class names, its
// cut-scene and input flags and its ShowMenu event (User.ini binds Escape
// to it; it logs the menu it stands for and, when no page is open, opens
// it: Escape brings the front-end menu back), and one item in DemoHUD's
// HudItems, a DemoHudItem made when the HUD begins play and sent to its
// state "Shown". The player's pawn holds its wand (its Weapon, which it
// takes as it begins play) on its left forearm.

#include <cstdint>
#include <string_view>

#include "support/script_package.h"

namespace qv7::testing::demo {

inline constexpr std::string_view kGameMenuClass = "QGame.QVPageFrontend";
inline constexpr std::string_view kGameMenuSaveClass = "QGame.QVPageExit";
inline constexpr std::string_view kHudItemState = "Shown";
// The item fades in on DoFadeIn (logging "<item> DoFadeIn"); GetCount
// answers kHudItemCount, shown (bDisplayCount) around the middle point
// (nCountMiddleX, nCountMiddleY).
inline constexpr std::string_view kHudItemFadeInLine = " DoFadeIn";
inline constexpr std::int32_t kHudItemCount = 3;
inline constexpr std::int32_t kHudItemCountX = 96;
inline constexpr std::int32_t kHudItemCountY = 40;

// DemoPawn.HoldWand hangs the pawn's Weapon on the bone (DemoPawn's
// PostBeginPlay calls it once the pawn has taken its wand).
inline constexpr std::string_view kWandBone = "LeftForearm";
void add_game_wand(ScriptPackageWriter& w, ObjRef pawn);

struct GameReportsRefs {
  ObjRef player_controller = 0;  // DemoPlayerController
  ObjRef hud = 0;                // DemoHUD
};
void add_game_reports(ScriptPackageWriter& w, const GameReportsRefs& refs);

}  // namespace qv7::testing::demo
