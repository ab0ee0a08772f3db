#pragma once
// The demo game's share for the runner's cast scenario
// (demo_game_cast.cpp): practice dummies to cast at, the spells, the wand
// on the player's pawn that casts them with the fire button, the spell
// cursor that picks the dummy in front of the view, the spell gesture, and
// the player's camera.
//
// How a cast goes: the pawn carries a DemoWand (its Weapon, spawned on its
// first tick) and the controller a DemoCamera (its Camera). While the fire
// button is held the pawn charges (bJustCast); when it is let go the wand
// spawns its CurrentSpellClass at the pawn and launches it at the cursor's
// current target. A DemoBolt flies straight at its target; touching it, it
// hurts it (the dummy goes from "Idle" to "Hurt" and back after two
// seconds), leaves two DemoSpark puffs and is gone.

#include <array>
#include <cstdint>
#include <string_view>

#include "support/script_package.h"
#include "support/demo_game_nav.h"

namespace qv7::testing::demo {

// Two dummies on the open floor south-east of the room's middle, in a row
// along x; the second starts dormant (nothing can hurt it) until its
// Trigger wakes it.
inline constexpr std::array<float, 3> kDummyLocation = {160.0f, -120.0f, 40.0f};
inline constexpr std::array<float, 3> kDormantDummyLocation = {160.0f, 120.0f, 40.0f};
inline constexpr float kDummyRadius = 24.0f;
inline constexpr float kDummyHeight = 40.0f;
// Where the spell cursor and the spell gesture stand (they draw nothing).
inline constexpr std::array<float, 3> kSpellCursorLocation = {0.0f, -40.0f, 40.0f};

// The spells' flight speeds.
inline constexpr float kSpellSpeed = 600.0f;
inline constexpr float kSpellMaxSpeed = 900.0f;

// Core: the float comparison and Normal the cursor's choice needs.
void add_core_cast(ScriptPackageWriter& w, ObjRef object, ObjRef vector);

struct EngineCastRefs {
  ObjRef actor = 0;              // Engine.Actor
  ObjRef pawn = 0;               // Engine.Pawn
  ObjRef player_controller = 0;  // Engine.PlayerController
};
// Actor's bProjTarget; Pawn's Weapon and bJustCast; PlayerController's
// ViewTarget, which it returns.
ObjRef add_engine_cast(ScriptPackageWriter& w, const EngineCastRefs& refs);

struct GameCastRefs {
  ObjRef object = 0;  // Core.Object
  ObjRef vector = 0;  // Core's Vector
  ObjRef pawn = 0;    // DemoPawn
};
// baseSpell, DemoBolt, DemoDummy, DemoWand, SpellCursor, SpellGesture with
// its DemoGestureEmitter, DemoCamera, and DemoPawn's Tick that carries the
// wand and casts; for the dragon map EmbrixcastFireSpell, DemoDragon,
// EmbrixcastFirePowerup and DemoBrazier.
void add_game_cast(ScriptPackageWriter& w, const GameCastRefs& refs);

// The dragon map (Maps/DemoDragon.unr): the hall's shape, empty, where the
// player walks with a dragon as its view target. The dragon sleeps for half
// a second, then stays in "StateActive"; touching the fire powerup it takes
// the player over (the controller's Pawn becomes the dragon) and gets its
// FlameAmmo; while the player holds the fire button it breathes fire spells
// straight ahead (bDoFlameShoot), one every kFlameInterval seconds while
// its ammo lasts. The two braziers burn when a fire spell touches them.
inline constexpr std::string_view kDemoDragonPackage = "DemoDragon";
inline constexpr std::array<float, 3> kDragonLocation = {-200.0f, 0.0f, 40.0f};
inline constexpr std::array<float, 3> kPowerupLocation = {-200.0f, 200.0f, 20.0f};
inline constexpr std::array<float, 3> kBrazierLocation = {200.0f, -150.0f, 30.0f};
inline constexpr std::array<float, 3> kSecondBrazierLocation = {200.0f, 150.0f, 30.0f};
inline constexpr std::int32_t kFlameAmmo = 30;
inline constexpr float kFlameInterval = 0.25f;

// The map's dummies, the spell cursor and the spell gesture with its
// emitter (a plain object of the level).
void add_map_cast(ScriptPackageWriter& w, const MapAddFn& add_actor, const MapAddFn& add_object);
// The dragon map's dragon, powerup and braziers.
void add_map_dragon(ScriptPackageWriter& w, const MapAddFn& add_actor);

}  // namespace qv7::testing::demo
