/*
 * Extends the actor kit with sight properties and SeePlayer receivers, and sets up controllers
 * paired with pawns. Declarations go through add_ai_parts and must come before the kit is built;
 * the add_ functions for actors then work on the built world. Player and watcher both rest on
 * pair_controller_and_pawn, so they share its cylinder size.
 */
#include "support/world_kit/ai_kit.h"

#include <string>

#include "world/lib/world.h"

namespace qv7::testing {

using T = PropertyType;
using script::ObjId;
using script::Value;

// Uses the pawn and controller references, so the kit passed in must already hold those classes,
// as one from actor_kit_parts does.
void add_ai_parts(ActorKit& parts) {
  WorldKit& kit = parts.kit;
  kit.add_property(parts.pawn, kit_field("Health", T::Int));
  kit.add_property(parts.pawn, kit_field("SightRadius", T::Float));
  kit.add_property(parts.pawn, kit_field("PeripheralVision", T::Float));
  kit.add_property(parts.pawn, kit_field("DesiredRotation", T::Struct, kit.rotator));
  kit.add_property(parts.controller, kit_field("Focus", T::Object, kit.actor));
  kit.add_property(parts.controller, kit_field("FocalPoint", T::Struct, kit.vector));

  const ObjRef sentry = kit.add_class({.name = "Sentry", .super = parts.controller});
  kit.add_event(sentry, "SeePlayer", {param("Seen", T::Object, kit.actor)});
  // The two states differ only in the ignore mask, so a test can tell its effect from that of the
  // probe mask.
  kit.add_state(sentry, {.name = "Watching", .probe_mask = kSeePlayerBit, .ignore_mask = kSeePlayerBit});
  kit.add_state(sentry, {.name = "Dozing", .probe_mask = kSeePlayerBit});

  const ObjRef lookout = kit.add_class({.name = "Lookout"});
  // Lookout is not below Controller and so does not inherit Pawn; it declares its own.
  kit.add_property(lookout, kit_field("Pawn", T::Object, kit.actor));
  kit.add_event(lookout, "SeePlayer", {param("Seen", T::Object, kit.actor)});
}

ActorKit ai_kit_parts() {
  ActorKit parts = actor_kit_parts();
  add_ai_parts(parts);
  return parts;
}

KitWorld ai_kit() { return ai_kit_parts().kit.build(); }

AiActors add_controlled_pawn(KitWorld& w, std::string_view cls, std::string_view name, core::Vec3 at) {
  const ObjId controller = w.add_actor(cls, name);
  // The controller name "Guard" gives a pawn named "GuardPawn".
  const ObjId pawn = w.add_actor("Pawn", std::string(name) + "Pawn");
  pair_controller_and_pawn(w, controller, pawn, at);
  return {controller, pawn};
}

AiActors add_player(KitWorld& w, core::Vec3 at) {
  const ObjId controller = w.add_actor("PlayerController", "Player");
  const ObjId pawn = w.add_actor("Pawn", "PlayerPawn");
  pair_controller_and_pawn(w, controller, pawn, at);
  w.set(pawn, "Health", Value::of_int(100));
  // Adding the actor alone does not make it the player; the world's own record must point to it.
  w.world().player_controller = controller;
  return {controller, pawn};
}

AiActors add_watcher(KitWorld& w, std::string_view name, core::Vec3 at) {
  const AiActors ai = add_controlled_pawn(w, "Sentry", name, at);
  // Only sight is set here. Health is not, unlike for the player's pawn.
  w.set(ai.pawn, "SightRadius", Value::of_float(1000.0f));
  w.set(ai.pawn, "PeripheralVision", Value::of_float(1.0f));
  return ai;
}

}  // namespace qv7::testing
