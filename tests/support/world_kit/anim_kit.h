#pragma once
// The world kit grown for animation. Actor gains AnimSequence, AnimFrame,
// AnimRate, Controller, DrawScale3D, Base, AttachmentBone,
// RelativeLocation, RelativeRotation, Velocity and Acceleration, the
// natives PlayAnim and FinishAnim (for state code) and the recorded events
// AnimEnd (Int Channel), Footstep and PickupGrab; Controller has a Pawn and
// inherits Actor's AnimEnd while AIController has its own; TreasureChest is
// an actor class whose name holds "chest"; Pawn has what its locomotion
// animations read (bPhysicsAnimUpdate, bTearOff, bIsCrouched, bIsWalking,
// BlendChangeTime, MovementBlendStartTime, the strafe biases, GroundSpeed,
// WalkingPct, BaseMovementRate, MovementAnims[4], TurnLeftAnim,
// TurnRightAnim, ConstantAcceleration) and records ChangeAnimation,
// PlayJump, PlayFalling and PlayLandingAnimation (Float ImpactVel). The
// package Animations/Sticks.ukx holds:
//
//   StickAnim   bones Root, Spine, Tail; sequences (one key per track
//               unless said) 0 Idle (1 frame, root at z -21), 1 Walk (30
//               frames at 30 per second, root keys z 0 and 2 at times 0 and
//               0.5, the spine turned 30 degrees about z), 2 Wave (10 frames
//               at 10, root at x 10), 3 Slow (10 frames at 0.5, root at x 20),
//               4 PickupItem (20 frames at 20, root at x 30, spine at z 40)
//   PlainAnim   bones Root, Spine; sequences Walk (10 frames at 10, root at
//               x 7) and Frozen (5 frames at 0 per second, root at x 8)
//   Stick       scale 2; bones Root, Spine 10 above it, Head 5 above that;
//               points at z -4, 10, 15 and 0 (Root, Spine, Head, Root);
//               default animation StickAnim: lowest z in Idle -50
//   Plain       Stick's bones and points with PlainAnim: lowest z -8
//   Bare        Stick's bones, no points, StickAnim
//   Odd         Stick's bones and points; its "animation" is the mesh Stick
//   Lost        Stick's bones and points; its animation Husk does not decode
//   Loose       Stick's bones and points, no animation
//   Pin         one bone, Root at (1, 2, 3), one point, no animation
//   Husk        a MeshAnimation export without native data
//
//   KitWorld w = anim_kit();
//   ObjId walker = add_stick_actor(w, "Actor", "Walker");
//   world::play_anim(w.vm(), walker, w.vm().db.intern_name("Walk"), 1, 0, 0, true);

#include <cstddef>
#include <string_view>

#include "script/ids.h"
#include "support/world_kit/world_kit.h"

namespace qv7::testing {

struct AnimKit {
  WorldKit kit;
  ObjRef controller = 0;
  ObjRef ai_controller = 0;
};

AnimKit anim_kit_parts();
KitWorld anim_kit();

inline constexpr std::string_view kSticksPackage = "Sticks";
// For kits of other kinds: the sticks package alone, and what a pawn's
// locomotion animations read (bPhysicsAnimUpdate, bTearOff,
// BlendChangeTime, MovementBlendStartTime, the strafe biases,
// BaseMovementRate, MovementAnims[4], TurnLeftAnim, TurnRightAnim,
// ConstantAcceleration) with the four events they raise, recorded.
void add_sticks_package(WorldKit& kit);
void add_locomotion_properties(WorldKit& kit, ObjRef pawn);

// StickAnim's sequences.
namespace stick_seq {
inline constexpr std::size_t kIdle = 0;
inline constexpr std::size_t kWalk = 1;
inline constexpr std::size_t kWave = 2;
inline constexpr std::size_t kSlow = 3;
inline constexpr std::size_t kPickup = 4;
}  // namespace stick_seq

// The object of the sticks package's export of that name.
script::ObjId sticks_object(KitWorld& w, std::string_view name);
// A new actor of the class whose Mesh is that mesh of the sticks package.
script::ObjId add_stick_actor(KitWorld& w, std::string_view class_name, std::string_view name,
                              std::string_view mesh = "Stick");

}  // namespace qv7::testing
