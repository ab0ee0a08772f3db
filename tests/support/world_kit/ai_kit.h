#pragma once
// The actor kit grown with what AI perception reads and sends:
//
//   KitWorld w = ai_kit();
//   AiActors player = add_player(w, {0, 0, 0});        // world's player controller, Health 100
//   AiActors guard = add_watcher(w, "Guard", {200, 0, 0});  // a Sentry and its pawn
//   w.world().frame_count = 5;
//   world::see_player_pass(w.vm());                   // "Guard.SeePlayer(PlayerPawn)"
//
// Pawn gains Health (Int), SightRadius and PeripheralVision (Float) and
// DesiredRotation; Controller gains Focus and FocalPoint.
// Sentry, below Controller, answers the recorded SeePlayer(Object); plain
// Controllers have no SeePlayer. Lookout, an Actor that is no controller,
// answers SeePlayer too. Sentry's states: Watching (bit 40 in both its
// probe and ignore masks) and Dozing (bit 40 in its probe mask only).

#include <cstdint>
#include <string_view>

#include "core/vec3.h"
#include "support/world_kit/actor_kit.h"

namespace qv7::testing {

// The probe-mask bit of SeePlayer.
inline constexpr std::uint64_t kSeePlayerBit = std::uint64_t{1} << 40;

ActorKit ai_kit_parts();
KitWorld ai_kit();
// Adds the AI kit's properties, classes and states to another actor kit.
void add_ai_parts(ActorKit& parts);

struct AiActors {
  script::ObjId controller{};
  script::ObjId pawn{};
};

// A controller of `cls` and a Pawn at `at` (radius 25, height 44) naming
// each other; the pawn is named `name` + "Pawn".
AiActors add_controlled_pawn(KitWorld& w, std::string_view cls, std::string_view name, core::Vec3 at);

// The World's player controller and its pawn "PlayerPawn" at `at`, with
// Health 100.
AiActors add_player(KitWorld& w, core::Vec3 at);

// A Sentry named `name` whose pawn at `at` faces +x and sees 1000 units
// all around (PeripheralVision 1).
AiActors add_watcher(KitWorld& w, std::string_view name, core::Vec3 at);

}  // namespace qv7::testing
