/*
 * Gives the player's captured items back in a new level. Items become targets first, either the
 * existing pawn or newly spawned actors, and their values are set only once all targets are known.
 * The targets then get TravelPreAccept, the game gets AcceptInventory for the pawn, and the
 * targets get TravelPostAccept. Without a travel state there are no targets, but the game's event
 * is still sent.
 */
#include "world/level/travel_inventory.h"

#include <utility>

#include "script/objects.h"
#include "script/value.h"
#include "script/vm.h"
#include "world/actors/spawn.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::Vm;

namespace {

// Falls back to the first captured player when no name matches, so a player whose name has changed
// still gets items. The pointer leads into `travel` and is valid only as long as that is.
const TravelPlayer* travelling_player(Vm& vm, ObjId controller, const TravelState& travel) {
  if (travel.players.empty()) return nullptr;
  const std::string name = player_travel_name(vm, controller);
  for (const TravelPlayer& player : travel.players) {
    if (player.name == name) return &player;
  }
  return &travel.players.front();
}

// The pawn for an item of a pawn class, else a new actor of the item's
// class owned by the pawn.
std::optional<ObjId> item_target(Vm& vm, const TravelItem& item, ObjId pawn,
                                 std::optional<script::EntryIndex> pawn_class) {
  // The entry was recorded before the travel, so it is checked against the table's size before it
  // is used as an index.
  if (item.class_entry >= vm.db.entry_count()) return std::nullopt;
  if (pawn_class && script::entry_is_a(vm.db, *pawn_class, item.class_entry)) return pawn;
  std::vector<Value> args = {Value::of_object(vm.db.entry(item.class_entry).class_object),
                             Value::of_object(pawn)};
  const script::NativeResult made = spawn_actor(vm, pawn, args);
  if (!made.ok() || !made->is(script::ValueTag::Object)) return std::nullopt;
  return made->as_object();
}

// An ActorName names the target of the first restored item of that name.
std::optional<Value> restored_value(const TravelValue& captured, std::span<const RestoredItem> restored) {
  if (const Value* value = std::get_if<Value>(&captured.payload)) return clone_value(*value);
  const std::string& name = std::get<TravelActorName>(captured.payload).name;
  for (const RestoredItem& item : restored) {
    if (item.name == name) return Value::of_object(item.target);
  }
  // The name belongs to no restored item, so the caller leaves the property as it is on the
  // target.
  return std::nullopt;
}

std::vector<RestoredItem> restore_items(Vm& vm, ObjId controller, ObjId pawn, const TravelState& travel) {
  std::vector<RestoredItem> restored;
  const TravelPlayer* player = travelling_player(vm, controller, travel);
  if (!player) return restored;
  const std::optional<script::EntryIndex> pawn_class = vm.db.find_class_by_name("Pawn");
  // Runs parallel to `restored`: both grow together, so index i means the same item in each even
  // when an earlier one got no target.
  std::vector<const TravelItem*> kept;
  for (const TravelItem& item : player->items) {
    if (const std::optional<ObjId> target = item_target(vm, item, pawn, pawn_class)) {
      restored.push_back({item.name, *target});
      kept.push_back(&item);
    }
  }
  // A second pass, because an item may refer to one that comes later: if item 0 names item 1, that
  // target must exist before the name can be resolved.
  for (std::size_t i = 0; i < restored.size(); ++i) {
    for (const auto& [property, captured] : kept[i]->values) {
      if (std::optional<Value> value = restored_value(captured, restored)) {
        set_property(vm, restored[i].target, property, std::move(*value));
      }
    }
  }
  return restored;
}

// For targets pawn, A, B the event goes to B, then A, then the pawn.
void call_last_first(Vm& vm, const std::vector<ObjId>& targets, script::NameText event) {
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) (void)call_event(vm, *it, event);
}

}  // namespace

std::vector<ObjId> collect_inventory_ids(std::span<const RestoredItem> items) {
  std::vector<ObjId> ids;
  ids.reserve(items.size());
  for (const RestoredItem& item : items) ids.push_back(item.target);
  return ids;
}

void restore_travel_inventory(Vm& vm, const InventoryReceivers& receivers, const TravelState* travel) {
  const std::vector<RestoredItem> restored =
      travel ? restore_items(vm, receivers.controller, receivers.pawn, *travel) : std::vector<RestoredItem>{};
  const std::vector<ObjId> targets = collect_inventory_ids(restored);
  call_last_first(vm, targets, "TravelPreAccept");
  (void)call_event(vm, receivers.game, "AcceptInventory", {Value::of_object(receivers.pawn)});
  call_last_first(vm, targets, "TravelPostAccept");
}

}  // namespace qv7::world
