#pragma once
// Who stands on whom: changing an actor's Base with its events and the
// World's bookkeeping, listing an actor's riders, and walking base chains.
// Each needs an attached World.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "script/ids.h"
#include "world/lib/property_slot.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// set_actor_base compares the new base and this many links of its chain
// (itself included) with the actor; a longer loop goes unnoticed.
inline constexpr std::size_t kBaseLoopLinks = 64;
// base_change_check follows at most this many Base links.
inline constexpr std::size_t kBaseCheckLinks = 16;

// Makes `base` the actor's Base (none clears it). A base whose chain leads
// back to the actor is refused without any change. Otherwise, in order: the
// old base gets Detach and the new one Attach (world geometry gets neither),
// the new base joins the World's base set, a bone attachment survives only
// for the same base, `notify` sends BaseChange to the actor, and
// AttachmentBone is cleared when the actor ends up on nothing or on world
// geometry. Re-setting the current base sends nothing.
void set_actor_base(script::Vm& vm, script::ObjId actor, std::optional<script::ObjId> base,
                    bool notify);

// The actors whose Base is `base`, in the World's actor order. Answers at
// once for an actor that was never made a base (the World's base set, filled
// from the actors' Base properties on first use and by set_actor_base after).
std::vector<script::ObjId> based_actors(script::Vm& vm, script::ObjId base);

// The scan behind based_actors: every actor of the list but `base` itself
// whose Base, read through `base_slot`, names `base`.
std::vector<script::ObjId> collect_based_actors(script::Vm& vm,
                                                std::span<const script::ObjId> actors,
                                                script::ObjId base, PropertySlot base_slot);

// Whether `other` is among the first kBaseCheckLinks bases up the actor's
// chain.
bool base_change_check(script::Vm& vm, script::ObjId actor, script::ObjId other);

}  // namespace qv7::world
