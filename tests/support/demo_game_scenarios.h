#pragma once
// The demo game's share for the runner's scenarios (demo_game_scenarios.cpp):
// the menus' localisation files in the edition's language and a complete
// German translation of them, for the language check; a MountVolume at the
// foot of the walking course's platform and a player controller whose
// forward key walks its pawn, for the climb.

#include <array>
#include <string>

#include "support/demo_game_walk.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

// System/QvMenu.int and System/SaveTips.int: the menu texts, and the save
// tips with their count and lines.
std::string qv_menu_int();
std::string save_tips_int();
// Their German translations: every key, in letters the fonts draw.
std::string qv_menu_ger();
std::string save_tips_ger();

// The MountVolume: a touch volume (it collides with actors and blocks
// nothing) covering the floor south of the platform, from the platform's
// south wall (y = kWalkCourseY - kWalkCourseHalfWidth) back to y = 0, along
// the platform's length and twice its height; its actor stands on the floor
// at the box's middle.
inline constexpr std::array<float, 3> kMountVolumeLo = {kWalkPlatformX - kWalkPlatformHalfLength, 0.0f, 0.0f};
inline constexpr std::array<float, 3> kMountVolumeHi = {kWalkPlatformX + kWalkPlatformHalfLength,
                                                        kWalkCourseY - kWalkCourseHalfWidth,
                                                        2 * kWalkPlatformHeight};
inline constexpr std::array<float, 3> kMountVolumeLocation = {kWalkPlatformX, kMountVolumeHi[1] / 2, 0.0f};

struct EngineScenarioRefs {
  ObjRef actor = 0;   // Engine.Actor
  ObjRef vector = 0;  // Core's Vector
};
// Actor's native SetLocation(NewLocation), by which the climb scenario
// puts the pawn on its places.
void add_engine_scenarios(ScriptPackageWriter& w, const EngineScenarioRefs& refs);

struct GameScenarioRefs {
  ObjRef player_controller = 0;  // DemoPlayerController
};
// The class MountVolume (a Volume that collides with actors), and
// DemoPlayerController's MoveByInput, which PlayerTick calls: while the
// forward or the strafe axis is not zero the pawn accelerates along the
// controller's facing by the forward axis and a quarter turn to its right
// by the strafe axis; when both drop to zero the acceleration it gave is
// taken back (and only then, so other writers of the pawn's acceleration
// keep theirs).
void add_game_scenarios(ScriptPackageWriter& w, const GameScenarioRefs& refs);

}  // namespace qv7::testing::demo
