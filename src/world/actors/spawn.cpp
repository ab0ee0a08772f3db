#include "world/actors/spawn.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/result.h"
#include "script/object_table.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/touching.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/particles/emitter_spawn.h"
#include "world/physics/teleport.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// Spawn names are the class name and this plus the World's spawn count.
constexpr std::uint64_t kSpawnNameBase = 1000;
// Classes whose spawns are logged: any name with kCombatManager in it, and
// any name beginning with kLoggedSpawnPrefix.
constexpr std::string_view kCombatManager = "CombatManager";
constexpr std::string_view kLoggedSpawnPrefix = "RirizavIdaz";

enum SpawnArg : std::size_t { kClassArg, kOwnerArg, kTagArg, kLocationArg, kRotationArg };

// Argument `index` when the list reaches it.
const Value* spawn_arg(std::span<Value> args, std::size_t index) {
  return index < args.size() ? &args[index] : nullptr;
}

// The class to spawn: the class of the object that argument 0 names, or the
// class that a class object stands for; accepted only when it is an Actor
// class.
std::optional<script::EntryIndex> spawn_class(script::Vm& vm, std::span<Value> args,
                                              script::EntryIndex actor_class) {
  const Value* arg = spawn_arg(args, kClassArg);
  const std::optional<ObjId> object = arg ? script::arg_object(*arg) : std::nullopt;
  // A value from a damaged package can name an id past the object table.
  if (!object || object->index >= vm.db.objects.size()) return std::nullopt;
  const std::optional<script::EntryIndex> cls = script::class_of_object(vm.db.objects, *object);
  if (!cls || !script::entry_is_a(vm.db, actor_class, *cls)) return std::nullopt;
  return cls;
}

// The spawner's value of `property` (Empty without a spawner), or a copy of
// the argument when the list reaches it and it is not Empty.
Value placement_value(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args,
                      std::size_t index, script::NameText property) {
  if (const Value* arg = spawn_arg(args, index); arg && !arg->is(script::ValueTag::Empty)) {
    return clone_value(*arg);
  }
  return self ? get_property(vm, *self, property) : Value();
}

// A spawned actor stays game-relevant by its class default only when the
// level's game has a base mutator.
bool game_has_base_mutator(script::Vm& vm, std::optional<ObjId> level_info) {
  if (!level_info) return false;
  const std::optional<ObjId> game = script::arg_object(property_ref(vm, *level_info, "Game"));
  return game && script::arg_object(property_ref(vm, *game, "BaseMutator")).has_value();
}

// An actor that collides with the world is moved to a free spot near where
// it was put; when there is none it stays there all the same.
void place_spawned_actor(script::Vm& vm, ObjId actor, core::Vec3 at) {
  (void)far_move_actor(vm, actor, at, false, false);
}

void send_start_up_events(script::Vm& vm, ObjId actor) {
  call_event(vm, actor, "Spawned");
  call_event(vm, actor, "PreBeginPlay");
  call_event(vm, actor, "BeginPlay");
  call_event(vm, actor, "PostBeginPlay");
  // Animation notifies need a live actor with a mesh; the other events go
  // even to an actor an earlier one destroyed.
  if (!vm.db.objects.at(actor).destroyed && script::arg_object(property_ref(vm, actor, "Mesh"))) {
    call_event(vm, actor, "AddAnimNotifys");
  }
  call_event(vm, actor, "SetInitialState");
}

bool room_for_spawned_actor(script::Vm& vm, const World& world) {
  const std::size_t actors = world.actors.size();
  if (actors < kMaxLevelActors) return true;
  if (!script::vm_script_log_full(vm)) {
    script::push_script_log(vm, fmt::format("Spawn refused: {} actors (limit {})", actors, kMaxLevelActors));
  }
  return false;
}

}  // namespace

bool class_name_mentions_combat_manager(std::string_view text) {
  return text.find(kCombatManager) != std::string_view::npos;
}

bool class_name_is_watched(std::string_view class_name) {
  return class_name_mentions_combat_manager(class_name) || class_name.starts_with(kLoggedSpawnPrefix);
}

script::NativeResult spawn_actor(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY(World * world, checked_world(vm));
  const std::optional<script::EntryIndex> cls = spawn_class(vm, args, world->actor_class);
  if (!cls || !room_for_spawned_actor(vm, *world) || !script::room_for_script_object(vm, "Spawn")) {
    return Value::none_object();
  }
  // The actor joins the level for good: made past the memory budget, it
  // would hold the count past it.
  if (!script::script_memory_fits(script::copy_charge(vm.db.entry(*cls).defaults))) {
    return core::Err{script::script_memory_limit_error("Actor.Spawn")};
  }

  const std::uint64_t count = world->spawn_counter;
  world->spawn_counter = count + 1;
  const script::Name class_name_id = vm.db.entry(*cls).name;
  const std::string class_name(vm.db.name_text_or_bad(class_name_id));
  const script::Name name = vm.db.intern_name(fmt::format("{}{}", class_name, count + kSpawnNameBase));
  const std::optional<ObjId> level_info = world->level_info;
  const ObjId actor = script::new_object_named(vm.db, *cls, name, level_info);

  set_property(vm, actor, "Location", placement_value(vm, self, args, kLocationArg, "Location"));
  set_property(vm, actor, "Rotation", placement_value(vm, self, args, kRotationArg, "Rotation"));
  const Value* owner_arg = spawn_arg(args, kOwnerArg);
  const bool owner_given = owner_arg && owner_arg->is(script::ValueTag::Object);
  const std::optional<ObjId> owner = owner_given ? owner_arg->as_object() : std::nullopt;
  set_property(vm, actor, "Owner", Value::of_object(owner));
  const Value* tag_arg = spawn_arg(args, kTagArg);
  const script::Name tag = tag_arg ? script::arg_name(*tag_arg) : script::kNoneName;
  set_property(vm, actor, "Tag", Value::of_name(tag.is_none() ? class_name_id : tag));
  set_property(vm, actor, "Level", Value::of_object(level_info));
  set_property(vm, actor, "Instigator", self ? get_property(vm, *self, "Instigator") : Value());

  if (script::arg_bool(property_ref(vm, actor, "bCollideWorld"))) {
    place_spawned_actor(vm, actor, script::arg_vector(property_ref(vm, actor, "Location")));
  }
  if (!game_has_base_mutator(vm, level_info)) set_property(vm, actor, "bGameRelevant", Value::of_bool(true));
  world_of(vm).actors.push_back(actor);

  if (class_name_is_watched(class_name)) {
    script::push_script_log_uncapped(
        vm, fmt::format("spawned {} as {} by {}", class_name, vm.db.name_text_or_bad(name),
                        self ? script::object_name(vm.db, *self) : std::string()));
  }
  const std::optional<script::EntryIndex> emitter = vm.db.find_class_by_name("Emitter");
  if (emitter && script::entry_is_a(vm.db, *emitter, *cls)) spawn_emitter_instance(vm, actor);
  if (owner) call_event(vm, *owner, "GainedChild", {Value::of_object(actor)});
  send_start_up_events(vm, actor);
  move_actor_and_touch(vm, actor);
  return Value::of_object(actor);
}

}  // namespace qv7::world
