#pragma once
// What the demo game gives the play view: Engine's Actor hides itself from
// special views through bSpecialHidden, and PlayerController carries the
// screen flash (FlashScale (1, 1, 1) and FlashFog (0, 0, 0) by default, so
// a plain controller's frame is not tinted). PlayerController's
// PlayerCalcView sees from the controller itself (its Location along its
// Rotation) until its ViewTarget is its own pawn: then from the pawn's
// eyes, kEyeHeight above the pawn's origin, along the controller's
// Rotation (which the mouse turns), so the view walks with the pawn. The
// front-end menu's Start makes it so (look_through_pawn). The game adds
// DemoDecoration, a static actor that draws as a static mesh by its class
// defaults alone; the map "Demo" places one in view of the game camera,
// where only the play view's placements draw it (the shot needs a
// StaticMesh tag on the export).

#include <array>
#include <cstdint>

#include "support/demo_game_nav.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

// Actor.DrawType values: a mesh, and a static mesh.
inline constexpr std::uint8_t kDrawTypeMesh = 2;
inline constexpr std::uint8_t kDrawTypeStaticMesh = 8;

inline constexpr std::array<float, 3> kDecorationLocation = {300.0f, -150.0f, 0.0f};
inline constexpr float kDecorationScale = 0.75f;

// The eyes above a pawn's origin (the middle of the player's 44-unit half
// height): near the top of its figure.
inline constexpr float kEyeHeight = 36.0f;

struct EngineViewRefs {
  ObjRef actor = 0;
  ObjRef player_controller = 0;
  ObjRef vector = 0;
  ObjRef location = 0;     // Actor.Location
  ObjRef rotation = 0;     // Actor.Rotation
  ObjRef pawn = 0;         // Controller.Pawn
  ObjRef view_target = 0;  // PlayerController.ViewTarget
  ObjRef calc_view = 0;    // PlayerController.PlayerCalcView
};

void add_engine_view(ScriptPackageWriter& w, const EngineViewRefs& refs);
void add_game_view(ScriptPackageWriter& w, ObjRef actor);
void add_map_view(ScriptPackageWriter& w, const MapAddFn& add_actor);

// Statements that give the player the pawn's eyes, for a package other
// than Engine: the player controller that `controller` names takes its pawn
// as its ViewTarget, and the pawn, whose figure the eyes are inside, leaves
// the picture (bSpecialHidden; bHidden would hide it from the others'
// sight too).
void look_through_pawn(ScriptPackageWriter& w, BytecodeAssembler& a, const BytecodeAssembler::Expr& controller);

}  // namespace qv7::testing::demo
