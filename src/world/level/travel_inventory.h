#pragma once
// Giving the player back the inventory that travelled with them from the
// previous level: items of a pawn class become the pawn itself, the others
// are spawned anew and get their travelling property values back.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "script/ids.h"
#include "world/lib/travel_state.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// A travelled item and the actor that now holds its values.
struct RestoredItem {
  std::string name;  // the item's name in the previous level
  script::ObjId target;
};

// The target of each record, in order.
std::vector<script::ObjId> collect_inventory_ids(std::span<const RestoredItem> items);

struct InventoryReceivers {
  script::ObjId game;
  script::ObjId controller;
  script::ObjId pawn;
};

// With a travel state, the items of the player filed under the
// controller's travel name (else of the first player) are restored onto
// their targets; then, with or without one, TravelPreAccept on every
// target (last first), AcceptInventory(pawn) on the game and
// TravelPostAccept on every target (last first). An item whose spawn gives
// no actor is dropped silently.
void restore_travel_inventory(script::Vm& vm, const InventoryReceivers& receivers, const TravelState* travel);

}  // namespace qv7::world
