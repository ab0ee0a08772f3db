#pragma once
// The demo game's animated figure (demo_game_anim.cpp): the animation
// package with the skeletal mesh "DemoFigure" (thirteen bones with box
// limbs, the joint points shared between two bones, a hat the animation
// leaves alone) and its animation (Idle, Walk, TurnLeft, TurnRight and
// Wave); what Engine's Actor gains to play it; the game's DemoCharacter,
// whose Footstep counts its calls; and the map's character, standing
// beside the crates.

#include <array>
#include <cstddef>
#include <string_view>

#include "assets/mesh_animation.h"
#include "assets/skeletal_mesh.h"
#include "support/anim_package.h"
#include "support/demo_game_nav.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

inline constexpr std::string_view kFigureMesh = "DemoFigure";
inline constexpr std::string_view kFigureAnimation = "DemoFigureAnim";

// The figure's sequences, in the animation's order.
namespace figure_seq {
inline constexpr std::size_t kIdle = 0;
inline constexpr std::size_t kWalk = 1;  // 30 frames at 30 per second
inline constexpr std::size_t kTurnLeft = 2;
inline constexpr std::size_t kTurnRight = 3;
inline constexpr std::size_t kWave = 4;  // played once
}  // namespace figure_seq

// Its bones in mesh order; the animation drives all but the hat.
inline constexpr std::size_t kFigureBoneCount = 13;
inline constexpr std::size_t kFigureHead = 3;
inline constexpr std::size_t kFigureHat = 4;
inline constexpr std::size_t kFigureLeftShin = 10;
inline constexpr std::size_t kFigureRightShin = 12;
// The soles lie this far below the figure's origin (its pelvis).
inline constexpr float kFigureSoleDepth = 40.0f;

// The character: its collision cylinder is as high as the figure's soles
// lie deep, so, aligned to its bottom, it stands on the floor with its
// origin at its Location. Beside the crates, off the walking course, the
// lift, the pad, the patrol's route and the lines the traces use.
inline constexpr float kCharacterHeight = kFigureSoleDepth;
inline constexpr std::array<float, 3> kCharacterLocation = {330.0f, 140.0f, kCharacterHeight};
// It walks (physics mode 1) when something accelerates it, at most this
// fast; left alone it stays where it stands.
inline constexpr std::uint8_t kCharacterPhysics = 1;
inline constexpr float kCharacterGroundSpeed = 200.0f;
inline constexpr float kCharacterAccelRate = 800.0f;

struct DemoFigure {
  assets::SkeletalMeshData mesh;
  assets::MeshAnimationData animation;
};
// The figure's records, their bone and sequence names interned in `w`.
DemoFigure demo_figure(AnimPackageWriter& w);

ByteVec anim_package();

// What the character bone it holds its prop with is called.
inline constexpr std::string_view kFigureHand = "RightForearm";
// The prop hangs this far along the forearm, below the elbow.
inline constexpr std::array<float, 3> kHeldPropOffset = {0.0f, 0.0f, -12.0f};
// The character's cycle: Idle this long, Wave once (its tween, then 20
// frames at 20 per second), Walk in place this long; Footstep on Walk's
// frames 0 and 15.
inline constexpr float kCharacterIdleSeconds = 2.0f;
inline constexpr float kCharacterWalkSeconds = 3.0f;
inline constexpr float kCharacterTween = 0.2f;

struct EngineAnimRefs {
  ObjRef object = 0, vector = 0, rotator = 0, actor = 0, pawn = 0;
};
// AnimSequence, AnimFrame, AnimRate, bAlignBottom, RelativeLocation and
// RelativeRotation on Actor, with the thirty animation natives and the
// Coords their GetBoneCoords answers; on Pawn what its movement
// animations read and the four events they raise (doing nothing).
void add_engine_anim(ScriptPackageWriter& w, const EngineAnimRefs& refs);
// DemoCharacter, a pawn wearing the figure: its notifies (Footstep on
// Walk, counted in FootstepCount, puffing dust at its feet: a `dust_puff`
// actor), its held prop (DemoHeldProp, a small crate it hangs on its right
// forearm) and its cycle of Idle, Wave and Walk.
void add_game_anim(ScriptPackageWriter& w, ObjRef dust_puff);
// DemoWalker wears the figure too, its movement animations all Walk, and
// logs each event of them.
void add_walker_anim(ScriptPackageWriter& w, ObjRef walker);
// The character and its prop in the map.
void add_map_anim(ScriptPackageWriter& w, const MapAddFn& actor);

}  // namespace qv7::testing::demo
