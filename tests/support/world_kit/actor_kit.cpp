/*
 * Declares a small actor class tree on top of WorldKit and offers helpers that set up and inspect
 * actors in the built world. actor_kit_parts fills in the classes, properties and events and
 * returns them unbuilt, so that callers can extend them; actor_kit builds them at once. The
 * helpers work on the resulting KitWorld and reach properties by name, so the names declared here
 * and used there must agree.
 */
#include "support/world_kit/actor_kit.h"

#include "script/objects.h"

namespace qv7::testing {

using script::ObjId;
using script::Value;
using T = PropertyType;

// Declaration order matters where a reference is needed: a superclass must be added before the
// class that names it, and a class before its own properties and events. The references kept in
// ActorKit are those that later additions need, as in the AI kit.
ActorKit actor_kit_parts() {
  ActorKit parts;
  WorldKit& kit = parts.kit;
  const ObjRef actor = kit.actor;
  for (const char* flag :
       {"bCollideActors", "bBlockActors", "bBlockPlayers", "bBlockNonZeroExtentTraces",
        "bWorldGeometry", "bOnGround", "bCanBePickedUp", "bIsMainPlayer"}) {
    kit.add_property(actor, kit_field(flag, T::Bool));
  }
  kit.add_property(actor, kit_field("StaticMesh", T::Object, kit.object));
  kit.add_property(actor, kit_field("CollideType", T::Byte));
  kit.add_property(actor, kit_field("CollisionWidth", T::Float));
  // An array property carries its element type as an inner property, here an object reference
  // typed as Actor.
  kit.add_property(actor, {.name = "Touching",
                           .type = T::Array,
                           .inner = {kit_field("Touching", T::Object, actor)}});
  kit.add_property(actor, kit_field("Base", T::Object, actor));
  kit.add_property(actor, kit_field("AttachTag", T::Name));
  kit.add_property(actor, kit_field("AttachmentBone", T::Name));
  // Typed as Actor, because the Controller class is not declared until further down. The Pawn
  // property of Controller is typed as loosely.
  kit.add_property(actor, kit_field("Controller", T::Object, actor));
  kit.add_property(actor, kit_field("aHolding", T::Object, actor));
  // Spawning and the physics volumes.
  kit.add_property(actor, kit_field("Level", T::Object, actor));
  kit.add_property(actor, kit_field("Instigator", T::Object, actor));
  kit.add_property(actor, kit_field("bGameRelevant", T::Bool));
  kit.add_property(actor, kit_field("PhysicsVolume", T::Object, actor));
  kit.add_property(actor, kit_field("Brush", T::Object, kit.object));
  kit.add_property(actor, kit_field("DrawScale3D", T::Struct, kit.vector));

  kit.add_property(actor, kit_field("bJustTeleported", T::Bool));
  // These five share one signature: the other actor is the only argument and nothing is returned.
  for (const char* event : {"Touch", "UnTouch", "Attach", "Detach", "Bump"}) {
    kit.add_event(actor, event, {param("Other", T::Object, actor)});
  }
  kit.add_event(actor, "BaseChange");
  // The empty list means no parameters; the last argument declares the Bool answer.
  kit.add_event(actor, "CanDoPickupActor", {}, ret(T::Bool));
  for (const char* event :
       {"Spawned", "PreBeginPlay", "BeginPlay", "PostBeginPlay", "AddAnimNotifys", "SetInitialState"}) {
    kit.add_event(actor, event);
  }
  kit.add_event(actor, "GainedChild", {param("Other", T::Object, actor)});
  kit.add_event(actor, "PhysicsVolumeChange", {param("NewVolume", T::Object, actor)});

  // A class added without a super lands directly below Actor, so Pawn and Controller are siblings
  // and share only Actor's properties.
  parts.pawn = kit.add_class({.name = "Pawn"});
  // Wall mounting: the pawn's reach and the script's answer to a climb.
  kit.add_property(actor, kit_field("bIsMountable", T::Bool));
  // The reach limits belong to Pawn alone, while bIsMountable is on Actor, so scenery can carry it
  // too.
  kit.add_property(parts.pawn, kit_field("MaxMountHeight", T::Float));
  kit.add_property(parts.pawn, kit_field("MaxStepHeight", T::Float));
  kit.add_property(parts.pawn, kit_field("bUseStaticMeshSizeForMount", T::Bool));
  kit.add_event(parts.pawn, "Mount", {param("Delta", T::Struct, kit.vector), param("Ledge", T::Object, actor)},
                ret(T::Bool));
  for (const char* name : {"HopletPawn", "Embrixcast", "VadariDoderid"}) {
    kit.add_class({.name = name, .super = parts.pawn});
  }
  parts.controller = kit.add_class({.name = "Controller"});
  kit.add_property(parts.controller, kit_field("Pawn", T::Object, actor));
  // Controller has its own versions of the bump and volume events, separate from Actor's Bump and
  // PhysicsVolumeChange. NotifyBump also returns a Bool.
  kit.add_event(parts.controller, "NotifyBump", {param("Other", T::Object, actor)}, ret(T::Bool));
  kit.add_event(parts.controller, "NotifyPhysicsVolumeChange", {param("NewVolume", T::Object, actor)});
  parts.player_controller = kit.add_class({.name = "PlayerController", .super = parts.controller});
  // The chain Brush, Volume, PhysicsVolume is built link by link, since each needs the reference
  // of the one above. Priority and the two pawn events start at PhysicsVolume, so a plain Volume
  // has neither.
  const ObjRef brush = kit.add_class({.name = "Brush"});
  const ObjRef volume = kit.add_class({.name = "Volume", .super = brush});
  const ObjRef physics_volume = kit.add_class({.name = "PhysicsVolume", .super = volume});
  kit.add_property(physics_volume, kit_field("Priority", T::Int));
  for (const char* event : {"PawnEnteredVolume", "PawnLeavingVolume"}) {
    kit.add_event(physics_volume, event, {param("Other", T::Object, actor)});
  }
  kit.add_class({.name = "DefaultPhysicsVolume", .super = physics_volume});
  const ObjRef emitter = kit.add_class({.name = "Emitter"});
  kit.add_property(emitter, {.name = "Emitters",
                             .type = T::Array,
                             .inner = {kit_field("Emitters", T::Object, kit.object)}});
  const ObjRef game = kit.add_class({.name = "GameInfo"});
  kit.add_property(game, kit_field("BaseMutator", T::Object, actor));
  // Mover branches off Brush beside Volume, so it has none of the volume events.
  kit.add_class({.name = "Mover", .super = brush});
  for (const char* name : {"Thing", "StaticMeshActor", "HopletDigableObject", "InterpolationManager"}) {
    kit.add_class({.name = name});
  }
  parts.level_info = kit.add_class({.name = "LevelInfo"});
  kit.add_property(parts.level_info, kit_field("Game", T::Object, actor));
  return parts;
}

// The class references are dropped with the parts. A test that needs them, or wants to add
// declarations, should start from actor_kit_parts and build it itself.
KitWorld actor_kit() { return actor_kit_parts().kit.build(); }

// Values are written straight into the properties, without a move or a touch pass, so the Touching
// lists stay as they were until the test runs one. The other blocking flags, such as bBlockActors
// and bBlockPlayers, also keep their values.
void place_cylinder(KitWorld& w, ObjId actor, core::Vec3 location, float radius, float height,
                    bool blocks_non_zero_extent) {
  w.set(actor, "Location", vector_value(location));
  w.set(actor, "CollisionRadius", Value::of_float(radius));
  w.set(actor, "CollisionHeight", Value::of_float(height));
  w.set(actor, "bCollideActors", Value::of_bool(true));
  w.set(actor, "bBlockNonZeroExtentTraces", Value::of_bool(blocks_non_zero_extent));
}

// Both links are set because either side may be the starting point: the controller finds its pawn,
// and the pawn its controller. The controller's own location is not changed.
void pair_controller_and_pawn(KitWorld& w, ObjId controller, ObjId pawn, core::Vec3 location) {
  w.set(pawn, "Location", vector_value(location));
  w.set(pawn, "CollisionRadius", Value::of_float(25.0f));
  w.set(pawn, "CollisionHeight", Value::of_float(44.0f));
  w.set(controller, "Pawn", Value::of_object(pawn));
  w.set(pawn, "Controller", Value::of_object(controller));
}

std::vector<std::string> touching_names(KitWorld& w, ObjId actor) {
  const Value touching = w.get(actor, "Touching");
  // A value that is no array gets a marker of its own, so it cannot pass for an actor that touches
  // nothing, which gives an empty list.
  if (!touching.is(script::ValueTag::Array)) return {"<not an array>"};
  std::vector<std::string> names;
  for (const Value& element : touching.as_array()) {
    const auto named = element.is(script::ValueTag::Object) ? element.as_object() : std::nullopt;
    // An element without an object still takes a place, so count and order match the array: A,
    // none, B gives "A", "?", "B".
    names.push_back(named ? script::object_name(w.vm().db, *named) : "?");
  }
  return names;
}

}  // namespace qv7::testing
