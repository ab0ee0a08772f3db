#pragma once
// The world kit grown with what the tick reads and sends: the LevelInfo's
// time and level-switch properties, the controller classes, the static,
// shadow and throttle classes, and every per-tick event recorded.

#include "support/world_kit/world_kit.h"

namespace qv7::testing {

// The classes and properties the tick reads, with every event it sends
// recorded: Actor.Tick, Timer, LifeSpanExpired, Destroyed; the player's
// PlayerTick and OnEnginePreFirstTick; InteractionMaster.Process_Tick.
inline WorldKit tick_kit() {
  WorldKit kit;
  const ObjRef actor = kit.actor;
  kit.add_property(actor, kit_field("bTicked", PropertyType::Bool));
  kit.add_property(actor, kit_field("LifeSpan", PropertyType::Float));
  kit.add_property(actor, kit_field("Label", PropertyType::Str));
  kit.add_event(actor, "Tick", {param("DeltaTime", PropertyType::Float)});
  kit.add_event(actor, "Timer");
  kit.add_event(actor, "LifeSpanExpired");
  kit.add_event(actor, "Destroyed");

  const ObjRef level_info = kit.add_class({.name = "LevelInfo"});
  kit.add_property(level_info, kit_field("TimeDilation", PropertyType::Float));
  kit.add_property(level_info, kit_field("Pauser", PropertyType::Object, actor));
  kit.add_property(level_info, kit_field("TimeSeconds", PropertyType::Float));
  kit.add_property(level_info, kit_field("LevelAction", PropertyType::Byte));
  kit.add_property(level_info, kit_field("NextURL", PropertyType::Str));
  kit.add_property(level_info, kit_field("NextSwitchCountdown", PropertyType::Float));

  const ObjRef pawn = kit.add_class({.name = "Pawn"});
  kit.add_property(pawn, kit_field("Controller", PropertyType::Object, actor));
  const ObjRef controller = kit.add_class({.name = "Controller"});
  kit.add_property(controller, kit_field("Pawn", PropertyType::Object, pawn));
  const ObjRef player = kit.add_class({.name = "PlayerController", .super = controller});
  kit.add_property(player, kit_field("aForward", PropertyType::Float));
  kit.add_property(player, kit_field("aTurn", PropertyType::Float));
  kit.add_event(player, "PlayerTick", {param("DeltaTime", PropertyType::Float)});
  kit.add_event(player, "OnEnginePreFirstTick", {param("bLoadedFromSave", PropertyType::Bool)});

  const ObjRef master = kit.add_class({.name = "InteractionMaster", .super = kit.object});
  kit.add_event(master, "Process_Tick", {param("DeltaTime", PropertyType::Float)});

  for (const char* name : {"Thing", "StaticMeshActor", "ShadowProjector", "QVGenericStudent"}) {
    kit.add_class({.name = name});
  }
  const ObjRef light = kit.add_class({.name = "Light"});
  kit.add_class({.name = "SpotLight", .super = light});
  kit.add_class({.name = "SoftShadow", .super = kit.add_class({.name = "ShadowCaster"})});
  return kit;
}

inline KitWorld tick_world_kit() { return tick_kit().build(); }

}  // namespace qv7::testing
