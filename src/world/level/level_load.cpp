/*
 * Builds a World from a map package, attaches it, then drives the game's script through its
 * start-up events. load_level holds the sequence, and the helpers above it are its steps. They
 * pass results on through the attached World: start_game leaves the entry options there for login,
 * and login leaves the player controller there for the steps after it. Most things that cannot be
 * found, such as a class, a setting or the game, shorten the load without failing it.
 */
#include "world/level/level_load.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "core/env.h"
#include "core/text.h"
#include "script/objects.h"
#include "script/value.h"
#include "script/vm.h"
#include "world/actors/bases.h"
#include "world/actors/spawn.h"
#include "world/collision/level_collision.h"
#include "world/config/class_defaults.h"
#include "world/input/input_bindings.h"
#include "world/lib/class_path.h"
#include "world/lib/interaction.h"
#include "world/level/level_natives.h"
#include "world/lib/level_objects.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/level/travel_inventory.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/physics_volumes.h"
#include "world/physics/teleport.h"
#include "world/settings/classdefaults_section.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::Vm;

namespace {

// Empties the three travel carries when the load ends, however it ends: a
// carry the load never reached must not leak into the next fresh load.
struct TravelCarryDrain {
  // The deleted copy constructor suppresses the implicit default one, so it is declared here.
  // Copying is barred because a copy's destructor would empty the carries in the middle of a load.
  TravelCarryDrain() = default;
  TravelCarryDrain(const TravelCarryDrain&) = delete;
  TravelCarryDrain& operator=(const TravelCarryDrain&) = delete;
  ~TravelCarryDrain() {
    (void)take_travel_options();
    (void)take_travel_portal();
    (void)take_carried_world_info();
  }
};

// Answers an owned string, so the DefaultGame path stays valid after load_level has moved the
// config into the World.
std::optional<std::string> load_engine_setting(const core::GameConfig& config, std::string_view key) {
  const std::optional<std::string_view> text = core::config_get(config, "Engine.Engine", key);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The object an Object value names; none for every other value.
std::optional<ObjId> named_object(const Value& value) {
  return value.is(script::ValueTag::Object) ? value.as_object() : std::nullopt;
}

// Spawns an actor of the class object with the spawner; none when the
// spawn answers anything but an object.
script::SResult<std::optional<ObjId>> spawn_for_load(Vm& vm, std::optional<ObjId> spawner, ObjId class_object) {
  std::vector<Value> args = {Value::of_object(class_object)};
  // A spawn error leaves the function here and ends the load; a spawn that merely yields no object
  // becomes an empty optional, and the load goes on.
  QV7_TRY(Value made, spawn_actor(vm, spawner, args));
  return named_object(made);
}

// The world-info object: the one a travel carried over, else a new object
// of the configured class.
std::optional<ObjId> make_world_info(Vm& vm) {
  // A carried object wins without a look at the config. With no carried object, a missing setting
  // or an unknown class leaves the level without a world info, which is not an error.
  if (std::optional<ObjId> carried = take_carried_world_info()) return carried;
  const std::optional<std::string> path = load_engine_setting(world_of(vm).config, "WorldInfo");
  if (!path) return std::nullopt;
  const std::optional<script::EntryIndex> cls = class_entry_by_path(vm, *path);
  if (!cls) return std::nullopt;
  return script::new_object(vm.db, *cls, vm.db.intern_name("WorldInfo"));
}

// The game and, unless it has one, its persistent store. Answers the game.
script::SResult<std::optional<ObjId>> start_game(Vm& vm, const std::optional<std::string>& game_path,
                                                 bool travelled) {
  // Having no game is a success: load_level still runs the begin-play passes and the attach tags,
  // and stops before the login.
  if (!game_path) return std::optional<ObjId>();
  const std::optional<ObjId> game_class = load_class_by_path(vm, *game_path);
  if (!game_class) return std::optional<ObjId>();
  const std::optional<ObjId> level_info = world_of(vm).level_info;
  QV7_TRY(const std::optional<ObjId> game, spawn_for_load(vm, level_info, *game_class));
  world_of(vm).game = game;
  // A game without a level info is answered as it is, with no InitGame, entry options or store;
  // load_level still logs the player in through it.
  if (!game || !level_info) return game;

  set_property(vm, *level_info, "Game", Value::of_object(game));
  // Taking the options empties their carry, so this string is the one source for both uses:
  // InitGame gets a copy, and entry_options then keeps the text for the Login event.
  std::string options = take_travel_options();
  (void)call_event(vm, *game, "InitGame", {Value::of_str(options), Value::of_str("")});
  world_of(vm).entry_options = std::move(options);

  // Read only after InitGame, so a store which that event has set up is kept and no second one is
  // spawned.
  if (named_object(property_ref(vm, *game, "PersistentStore"))) return game;
  const std::optional<ObjId> store_class = load_class_by_path(vm, kPersistentStoreClass);
  if (!store_class) return game;
  QV7_TRY(const std::optional<ObjId> store, spawn_for_load(vm, level_info, *store_class));
  if (!store) return game;
  set_property(vm, *game, "PersistentStore", Value::of_object(store));
  // Reached only for a store spawned just above; one the game already had does not get this event
  // here.
  if (travelled && world_of(vm).world_info) (void)call_event(vm, *store, "TravelPostAccept");
  return game;
}

void set_level_startup(Vm& vm, std::optional<ObjId> level_info, bool startup) {
  if (level_info) set_property(vm, *level_info, "bStartup", Value::of_bool(startup));
}

void call_on_each(Vm& vm, const std::vector<ObjId>& actors, script::NameText event) {
  for (const ObjId actor : actors) (void)call_event(vm, actor, event);
}

// A Tag gives an actor without a Label its Label.
void label_from_tag(Vm& vm, ObjId actor) {
  const Value& tag = property_ref(vm, actor, "Tag");
  if (!tag.is(script::ValueTag::Name) || tag.as_name() == script::kNoneName) return;
  const Value& label = property_ref(vm, actor, "Label");
  // An empty Label counts as none. With the Tag Door, an empty Label becomes "Door", while a Label
  // "Gate" stays.
  if (label.is(script::ValueTag::Str) && !label.as_str().empty()) return;
  std::string text(vm.db.name_text_or_bad(tag.as_name()));
  set_property(vm, actor, "Label", Value::of_str(std::move(text)));
}

void give_default_physics_volume(Vm& vm, const std::vector<ObjId>& actors) {
  const std::optional<ObjId> volume = default_physics_volume(vm);
  if (!volume) return;
  for (const ObjId actor : actors) {
    const std::optional<ObjId> current = named_object(property_ref(vm, actor, "PhysicsVolume"));
    // A volume is kept only if it is one of the level's own actors; an actor with no volume, or
    // with one from outside the list, gets the default.
    if (current && std::find(actors.begin(), actors.end(), *current) != actors.end()) continue;
    set_property(vm, actor, "PhysicsVolume", Value::of_object(volume));
  }
}

// The begin-play passes over the level's own actors; each pass is done for
// every actor before the next starts. Actors spawned meanwhile are not
// visited.
void begin_play(Vm& vm, const std::vector<ObjId>& actors, std::optional<ObjId> level_info) {
  // Labels and physics volumes are settled before the first event, so script code in the passes
  // can rely on them.
  for (const ObjId actor : actors) label_from_tag(vm, actor);
  give_default_physics_volume(vm, actors);
  call_on_each(vm, actors, "FilterForCurrentGameState");
  // bStartup is true from PreBeginPlay through SetInitialState; FilterForCurrentGameState still
  // runs before it is set.
  set_level_startup(vm, level_info, true);
  call_on_each(vm, actors, "PreBeginPlay");
  call_on_each(vm, actors, "BeginPlay");
  for (const ObjId actor : actors) {
    (void)call_event(vm, actor, "PostBeginPlay");
    // The Mesh is read after the actor's own PostBeginPlay, so a mesh assigned by that event
    // counts too.
    if (named_object(property_ref(vm, actor, "Mesh"))) (void)call_event(vm, actor, "AddAnimNotifys");
  }
  call_on_each(vm, actors, "SetInitialState");
  set_level_startup(vm, level_info, false);
  // The drop comes before RestorePersistentData, so whatever that event sets is not changed by it.
  for (const ObjId actor : actors) drop_to_floor(vm, actor);
  call_on_each(vm, actors, "RestorePersistentData");
  call_on_each(vm, actors, "PostPersistentDataRestored");
}

// Whether the other actor answers to the attach tag: by its Tag, else by
// its object name.
bool answers_attach_tag(Vm& vm, ObjId other, script::Name attach_tag) {
  const Value& tag = property_ref(vm, other, "Tag");
  if (tag.is(script::ValueTag::Name) && tag.as_name() == attach_tag) return true;
  return vm.db.objects.at(other).name == attach_tag;
}

void attach_tags(Vm& vm, const std::vector<ObjId>& actors) {
  for (const ObjId actor : actors) {
    const Value& attach = property_ref(vm, actor, "AttachTag");
    if (!attach.is(script::ValueTag::Name) || attach.as_name() == script::kNoneName) continue;
    const script::Name attach_tag = attach.as_name();
    // The first match in list order wins, whether by Tag or by name. If B and C both carry the Tag
    // Lift and B comes first, an actor with the AttachTag Lift is based on B. An earlier match by
    // object name likewise beats a later one by Tag.
    for (const ObjId other : actors) {
      if (other == actor || !answers_attach_tag(vm, other, attach_tag)) continue;
      set_actor_base(vm, actor, other, false);
      break;
    }
  }
}

// The game logs the player in; answers the player controller.
std::optional<ObjId> login(Vm& vm, ObjId game) {
  const std::string portal = take_travel_portal();
  const std::string options = world_of(vm).entry_options;
  const std::optional<ObjId> controller = named_object(
      call_event(vm, game, "Login", {Value::of_str(portal), Value::of_str(options), Value::of_str("")}));
  if (!controller) return std::nullopt;
  // Recorded before the input and PostLogin events, so code they reach finds the controller in the
  // World.
  world_of(vm).player_controller = controller;
  init_interaction_master(vm, *controller);
  (void)call_event(vm, *controller, "InitInputSystem");
  (void)call_event(vm, game, "PostLogin", {Value::of_object(controller)});
  return controller;
}

// "Maps/Entry.unr.unr" and "Entry" both name the map "entry".
std::string local_map_stem(std::string_view local_map) {
  constexpr std::string_view kMapExtension = ".unr";
  while (local_map.ends_with(kMapExtension)) local_map.remove_suffix(kMapExtension.size());
  return core::ascii_lower(local_map);
}

// The environment switch wins whatever the map is. Otherwise the frontend menu opens only when the
// loaded map is the configured LocalMap, compared without regard to ASCII case.
std::optional<std::string> start_menu_class(const World& world) {
  if (std::optional<std::string> menu = core::env_text(kMenuSwitch)) return menu;
  const std::optional<std::string_view> local_map = core::config_get(world.config, "URL", "LocalMap");
  if (!local_map || !world.map_package) return std::nullopt;
  if (local_map_stem(*local_map) != core::ascii_lower(world.map_package->name)) return std::nullopt;
  return std::string(kFrontendMenuClass);
}

}  // namespace

script::SResult<void> load_level(Vm& vm, package::SharedPackage map, core::GameConfig config,
                                 std::optional<TravelState> travel) {
  // Declared first, so that every return below, the missing Actor class included, runs its
  // destructor.
  const TravelCarryDrain drain;
  // Must be read before the config is moved into the World further down.
  const std::optional<std::string> game_path = load_engine_setting(config, "DefaultGame");
  const std::optional<script::EntryIndex> actor_class = vm.db.find_class_by_name("Actor");
  if (!actor_class) return core::Err{script::ScriptError::runtime("no Actor class")};

  // The level's set-up and then its ticks draw on one bucket of work.
  vm.work.hold_full();
  register_level_natives(vm);
  const std::uint64_t defaults_read = apply_config_defaults(vm, config);
  if (core::env_present(kConfigDebugSwitch)) {
    fmt::print(stderr, "config: {} class default values read from the ini files\n", defaults_read);
  }

  LevelObjects level = instantiate_map_objects(vm, map);
  auto fresh = std::make_unique<World>();
  fresh->map_package = map;
  // The World gets a copy. level.actors itself never changes afterwards, which is what keeps the
  // game, the store and later spawns out of the begin-play and attach passes.
  fresh->actors = level.actors;
  fresh->input = parse_input_bindings(config);
  fresh->config = std::move(config);
  fresh->level_info = level.level_info;
  fresh->actor_class = *actor_class;
  // A clone, because the caller's state is still needed below to tell a travel from a fresh load
  // and to restore the inventory.
  if (travel) fresh->travel_state = clone_travel_state(*travel);
  attach_world(vm, std::move(fresh));

  CollisionWorld collision = build_level_collision(vm, map, level.model, level.actors);
  world_of(vm).collision = std::move(collision);
  apply_classdefaults_section(vm);

  const std::optional<ObjId> world_info = make_world_info(vm);
  // Must be set before start_game, which tests it before sending the store its TravelPostAccept.
  world_of(vm).world_info = world_info;
  if (world_info && level.level_info) {
    set_property(vm, *level.level_info, "WorldInfo", Value::of_object(world_info));
  }

  QV7_TRY(const std::optional<ObjId> game, start_game(vm, game_path, travel.has_value()));
  begin_play(vm, level.actors, level.level_info);
  attach_tags(vm, level.actors);
  if (!game) return {};

  (void)login(vm, *game);
  ensure_player_input(vm);
  // Taken from the World, not from login's answer, so the steps below use the controller that is
  // current after PostLogin and the input set-up.
  const std::optional<ObjId> controller = world_of(vm).player_controller;
  if (!controller) return {};

  if (const std::optional<ObjId> pawn = named_object(property_ref(vm, *controller, "Pawn"))) {
    // Only a fresh load looks for a start spot here.
    if (!travel) find_start_spot(vm, *pawn);
    (void)call_event(vm, *controller, "TravelPreAccept");
    (void)call_event(vm, *pawn, "TravelPreAccept");
    // Runs between the two accept events, for a fresh load as well, which passes a null state.
    // TravelPostAccept follows even when the controller has no pawn.
    restore_travel_inventory(vm, {.game = *game, .controller = *controller, .pawn = *pawn},
                             travel ? &*travel : nullptr);
  }
  (void)call_event(vm, *controller, "TravelPostAccept");
  init_camera_target(vm, *controller);

  // The menu comes last, once player and camera are set up; the result of opening it does not
  // affect the load's own.
  if (const std::optional<std::string> menu = start_menu_class(world_of(vm))) (void)open_menu(vm, *menu);
  return {};
}

script::SResult<void> load_world(Vm& vm, package::SharedPackage map, core::GameConfig config) {
  return load_level(vm, std::move(map), std::move(config), std::nullopt);
}

}  // namespace qv7::world
