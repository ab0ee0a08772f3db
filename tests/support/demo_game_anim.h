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

struct DemoFigure {
  assets::SkeletalMeshData mesh;
  assets::MeshAnimationData animation;
};
// The figure's records, their bone and sequence names interned in `w`.
DemoFigure demo_figure(AnimPackageWriter& w);

ByteVec anim_package();

// AnimSequence, AnimFrame, AnimRate and bAlignBottom on Actor.
void add_engine_anim(ScriptPackageWriter& w, ObjRef actor);
// DemoCharacter, a pawn wearing the figure, with FootstepCount and Footstep.
void add_game_anim(ScriptPackageWriter& w);
// The character in the map.
void add_map_anim(ScriptPackageWriter& w, const MapAddFn& actor);

}  // namespace qv7::testing::demo
