#pragma once
// The logged-in player and the running level: the start spot, the
// controller that owns the player's input, the camera's target, the view
// the game's script computes, and the name travel files the inventory under.
// All of them need an attached World.

#include <optional>
#include <string>
#include <string_view>

#include "core/camera.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The switch that picks the start spot by the level the player came from;
// "none" (any letter case) keeps the level's own placement.
inline constexpr std::string_view kFromSwitch = "QV7_FROM";

// Copies the PreviousLevelName of one of the level's SmartStart actors to
// the pawn: the first one (in actor order) that names a level, or with
// QV7_FROM set the first whose name equals the switch ignoring ASCII case
// (none at all when nothing matches). The switch is read on every call.
void find_start_spot(script::Vm& vm, script::ObjId pawn);

// Keeps World::player_controller on the PlayerController that possesses the
// player's pawn, and gives a newly adopted controller its input system
// (InitInputSystem) when it has none.
void ensure_player_input(script::Vm& vm);

// Hands the pawn to the player controller's camera (InitTarget) unless the
// camera's CurrentSet says it is set up already.
void init_camera_target(script::Vm& vm, script::ObjId player_controller);

// The player's view this frame, as the game's PlayerCalcView computes it
// from the controller's Location and Rotation. An answer whose location is
// (0, 0, 0) or not finite is unusable: then bViewUpdated is written and the
// script asked once more. None without a player controller, on a script
// error, or when the second answer is unusable too. The field of view is
// the controller's FovAngle when strictly between 1 and 179, else 90.
std::optional<core::Camera> player_calc_view(script::Vm& vm);

// The player's pawn: the player controller's Pawn when it names an object;
// none without a player controller.
std::optional<script::ObjId> player_pawn(script::Vm& vm);

// The PlayerName of the controller's PlayerReplicationInfo; the empty text
// when there is none.
std::string player_travel_name(script::Vm& vm, script::ObjId player_controller);

}  // namespace qv7::world
