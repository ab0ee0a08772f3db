#pragma once
// The world kit grown with the actor class tree the touching, base, shape
// and pawn code asks about, the properties they read, and the events they
// send, every one of them recorded:
//
//   Actor ─┬ Pawn ─┬ HopletPawn, Embrixcast, VadariDoderid
//          ├ Controller ─ PlayerController
//          ├ Brush ─┬ Volume ─ PhysicsVolume ─ DefaultPhysicsVolume
//          │        └ Mover
//          └ Thing, LevelInfo, GameInfo, Emitter, StaticMeshActor,
//            HopletDigableObject, InterpolationManager
//
//   KitWorld w = actor_kit().build();
//   ObjId a = w.add_actor("Thing", "A");
//   place_cylinder(w, a, {0, 0, 0}, 6, 10);       // colliding, blocking non-zero extents
//   world::move_actor_and_touch(w.vm(), a);
//
// Every class keeps Actor's slots, as real actor classes do. Events:
// Actor.Touch, UnTouch, Attach, Detach, Bump, GainedChild,
// PhysicsVolumeChange (one Object argument), BaseChange, CanDoPickupActor
// (answers Bool), the start-up events Spawned, PreBeginPlay, BeginPlay,
// PostBeginPlay, AddAnimNotifys and SetInitialState;
// PhysicsVolume.PawnEnteredVolume and PawnLeavingVolume and
// Controller.NotifyPhysicsVolumeChange (one Object argument);
// Controller.NotifyBump (one Object argument, answers Bool);
// Pawn.Mount (a Vector and an Object, answers Bool), with the pawn's
// MaxMountHeight, MaxStepHeight and bUseStaticMeshSizeForMount and Actor's
// bIsMountable. Brush and
// DrawScale3D are on Actor, so a brush of a map package added with
// WorldKit::add_file gives a volume its shape.

#include <initializer_list>
#include <string_view>

#include "core/vec3.h"
#include "script/value_readers.h"
#include "support/world_kit/world_kit.h"

namespace qv7::testing {

struct ActorKit {
  WorldKit kit;
  ObjRef pawn = 0;
  ObjRef controller = 0;
  ObjRef player_controller = 0;
  ObjRef level_info = 0;
};

// The kit with its classes, properties and events declared; a test may add
// more before building.
ActorKit actor_kit_parts();
// The same, built.
KitWorld actor_kit();

// A vector struct value.
using script::vector_value;

// Location, CollisionRadius, CollisionHeight, bCollideActors true and
// bBlockNonZeroExtentTraces as given.
void place_cylinder(KitWorld& w, script::ObjId actor, core::Vec3 location, float radius,
                    float height, bool blocks_non_zero_extent = true);

// The names of the objects in an actor's Touching array, in order; "?" for
// an element that names nothing, "<not an array>" for another value.
// Makes `controller` and `pawn` name each other and puts the pawn at
// `location` with a 25 × 44 cylinder (its sizes only: it does not collide).
void pair_controller_and_pawn(KitWorld& w, script::ObjId controller, script::ObjId pawn, core::Vec3 location);

std::vector<std::string> touching_names(KitWorld& w, script::ObjId actor);

}  // namespace qv7::testing
