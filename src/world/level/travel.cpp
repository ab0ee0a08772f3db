/*
 * Replaces the running level by the one a URL names. travel_to loads the map package first, lets
 * the old level's scripts save and captures the player's items while the old World is still
 * attached, then detaches that World, stops its actors and loads the new level with the captured
 * state. Items are held by name and copied value, with references to actors turned into names,
 * because the old actors do not live on in the new level. The old World is kept until its
 * configuration, world info and written save slots have been passed on.
 */
#include "world/level/travel.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/text.h"
#include "package/load_warnings.h"
#include "package/set.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/level/level_load.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/travel_state.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/save_flow.h"
#include "world/save/save_slots.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// Both spellings have the same length, which travel_map_name relies on when it removes either by
// the size of this one.
inline constexpr std::string_view kMapExtensionLower = ".unr";
inline constexpr std::string_view kMapExtensionUpper = ".UNR";

// Read afresh at every step that asks: an event handler of an earlier step
// may have changed it.
bool next_items(script::Vm& vm) {
  const std::optional<ObjId> level_info = world_of(vm).level_info;
  return level_info && script::arg_bool(property_ref(vm, *level_info, "bNextItems"));
}

std::string name_text(script::Vm& vm, ObjId object) {
  return std::string(vm.db.name_text_or_bad(vm.db.objects.at(object).name));
}

// An actor reference becomes the actor's name; a reference to any other
// object cannot travel and gives nothing.
std::optional<TravelValue> travel_value_of(script::Vm& vm, const Value& value) {
  // Plain values and null references are copied as they are; only a reference to an object needs
  // the class check below.
  if (!value.is(script::ValueTag::Object) || !value.as_object()) return TravelValue{clone_value(value)};
  const ObjId object = *value.as_object();
  const std::optional<script::EntryIndex> class_entry = vm.db.objects.at(object).class_entry;
  if (!class_entry || !script::entry_is_a(vm.db, world_of(vm).actor_class, *class_entry)) {
    return std::nullopt;
  }
  return TravelValue{TravelActorName{name_text(vm, object)}};
}

TravelItem travel_item_of(script::Vm& vm, ObjId object, script::EntryIndex class_entry) {
  TravelItem item;
  item.name = name_text(vm, object);
  item.class_entry = class_entry;
  for (const script::PropertyRecord& property : collect_travel_properties(vm.db, class_entry)) {
    const std::vector<Value>* values = vm.db.objects.at(object).live_values();
    // A property whose slot lies beyond the object's live values has nothing to capture and is
    // skipped.
    if (!values || property.slot >= values->size()) continue;
    std::optional<TravelValue> value = travel_value_of(vm, (*values)[property.slot]);
    if (!value) continue;
    // Filed under the property's name, not its slot, since the value is later set by name on
    // another object.
    item.values.emplace_back(std::string(vm.db.name_text_or_bad(property.name)), std::move(*value));
  }
  return item;
}

// The travelling objects of the chain that starts at the pawn and follows
// each object's Inventory.
std::vector<TravelItem> capture_inventory(script::Vm& vm, ObjId pawn) {
  std::vector<TravelItem> items;
  std::optional<ObjId> current = pawn;
  // The limit ends a chain that loops back on itself. It counts each object visited, travelling or
  // not.
  for (std::size_t visited = 0; current && visited < kMaxTravelChain; ++visited) {
    const std::optional<script::EntryIndex> class_entry = vm.db.objects.at(*current).class_entry;
    // An object without bTravel is left out itself, but the chain is still followed through its
    // Inventory to those behind it.
    if (class_entry && script::arg_bool(property_ref(vm, *current, "bTravel"))) {
      items.push_back(travel_item_of(vm, *current, *class_entry));
    }
    current = script::arg_object(property_ref(vm, *current, "Inventory"));
  }
  return items;
}

void file_player_items(script::Vm& vm, TravelState& travel) {
  const std::optional<ObjId> controller = world_of(vm).player_controller;
  if (!controller) return;
  const std::optional<ObjId> pawn = script::arg_object(property_ref(vm, *controller, "Pawn"));
  if (!pawn) return;
  std::vector<TravelItem> items = capture_inventory(vm, *pawn);
  std::string name = player_travel_name(vm, *controller);
  // Drops what an earlier travel filed under this name, so the player has one entry, the fresh
  // one. Entries of other names stay.
  std::erase_if(travel.players, [&](const TravelPlayer& p) { return p.name == name; });
  travel.players.push_back(TravelPlayer{std::move(name), std::move(items)});
}

void log_travel(script::Vm& vm, std::string_view url, const TravelState& travel) {
  std::string text = fmt::format("travel to {}: restart {} items {}, {} players\n", url, false,
                                 next_items(vm), travel.players.size());
  for (const TravelPlayer& player : travel.players) {
    for (const TravelItem& item : player.items) {
      text += fmt::format("  {}: {} {} ({} values)\n", player.name,
                          vm.db.name_text_or_bad(vm.db.entry(item.class_entry).name), item.name,
                          item.values.size());
    }
  }
  std::fputs(text.c_str(), stderr);
}

// The old level's actors stop running: no waits, no suspended code, and
// flagged destroyed. Their objects stay in the table.
void tear_down(script::Vm& vm, const World& old) {
  // Works from the World passed in, because it is already detached and world_of would not find it.
  for (const ObjId actor : old.actors) {
    vm.latent_waits.erase(actor);
    vm.resume_points.erase(actor);
    vm.db.objects.at(actor).destroyed = true;
  }
}

}  // namespace

std::optional<std::string> take_pending_travel(script::Vm& vm) {
  // Moving the value out would leave the optional engaged with an emptied string; the exchange is
  // what clears the request.
  return std::exchange(world_of(vm).pending_travel, std::nullopt);
}

// " Hall.unr ?a=1#Door" gives "Hall": the cut comes first, then the trim, so that the extension
// stands at the end when it is tested. "Hall.Unr" keeps its ending.
std::string travel_map_name(std::string_view url) {
  const std::size_t cut = url.find_first_of("?#");
  std::string_view name = core::trim_white(url.substr(0, cut));
  if (name.ends_with(kMapExtensionLower) || name.ends_with(kMapExtensionUpper)) {
    name.remove_suffix(kMapExtensionLower.size());
  }
  return std::string(name);
}

// "Hall?a=1#Door" gives "?a=1", with the question mark kept. The search for "#" starts at the
// question mark, so in "Hall#Door?a=1" the earlier "#" does not matter and the result is the same.
std::string_view travel_url_options(std::string_view url) {
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return {};
  const std::size_t hash = url.find('#', question);
  return url.substr(question, hash == std::string_view::npos ? std::string_view::npos : hash - question);
}

script::SResult<package::SharedPackage> travel_to(script::Vm& vm, std::string_view url) {
  const std::string map_name = travel_map_name(url);
  // The failure is the travel's, and every caller reports it.
  auto map = package::load_named_package(vm.db.packages(), map_name);
  if (!map) {
    return core::Err{script::ScriptError::runtime(fmt::format("travel to {}: {}", map_name, map.error()))};
  }

  if (next_items(vm)) {
    // A copy, since the handlers may change the World's list; an actor that an earlier handler
    // destroyed is passed over by the check in the loop.
    const std::vector<ObjId> actors = world_of(vm).actors;
    for (const ObjId actor : actors) {
      if (!vm.db.objects.at(actor).destroyed) (void)call_event(vm, actor, "SavePersistentData");
    }
  }
  // Begins with the state the old level itself arrived with, so it still holds entries when
  // bNextItems is off and nothing new is filed.
  TravelState travel = clone_travel_state(world_of(vm).travel_state);
  if (next_items(vm)) file_player_items(vm, travel);
  log_travel(vm, url, travel);
  // Comes after the capture, so what this event changes on the items no longer reaches the new
  // level.
  if (next_items(vm)) {
    if (const std::optional<ObjId> game = world_of(vm).game) {
      if (const std::optional<ObjId> store =
              script::arg_object(property_ref(vm, *game, "PersistentStore"))) {
        (void)call_event(vm, *store, "TravelExporting");
      }
    }
  }

  // From here until load_level has attached the new World, nothing may call world_of. The steps
  // between use `old` directly.
  std::unique_ptr<World> old = detach_world(vm);
  tear_down(vm, *old);
  // These three are set ahead of load_level so that they are in place while the new level starts.
  set_travel_options(travel_url_options(url));
  set_travel_portal(url);
  set_carried_world_info(old->world_info);
  core::GameConfig config = std::move(old->config);

  script::SResult<void> loaded = load_level(vm, *map, std::move(config), std::move(travel));
  if (!loaded) return core::Err{std::move(loaded).error()};
  // Slots are counted for the run, not the level.
  world_of(vm).save_slots_written.merge(old->save_slots_written);
  // Applied last, to the finished level. It reads `url` once more, so the caller's text must stay
  // valid through the whole call.
  if (const std::optional<std::int32_t> slot = find_load_option(url)) handle_post_load_game(vm, *slot);
  old.reset();
  return std::move(*map);
}

}  // namespace qv7::world
