/*
 * Reshapes a level that has just loaded until it matches a SaveGame. Level actors are paired with
 * saved records by name, unpaired ones are taken out, and missing actors and objects are created.
 * Values are converted only after that, because saved references are looked up in the name map
 * these steps fill. States, waits, timers and animation follow, then the player, the clock and
 * last the tables derived from restored values. saved_objects runs parallel to save.actors
 * throughout, with an empty entry where a record has no object.
 */
#include "world/save/save_loader.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/env.h"
#include "core/keyed_hash.h"
#include "core/text.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/touching.h"
#include "world/anim/attachments.h"
#include "world/anim/saved_anim.h"
#include "world/collision/mover_model.h"
#include "world/lib/interaction.h"
#include "world/lib/placement.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/model_placement.h"
#include "world/physics/teleport.h"
#include "world/save/saved_values.h"

namespace qv7::world {
namespace {

using script::EntryIndex;
using script::ObjId;
using script::Value;

inline constexpr std::string_view kLoadDebugSwitch = "QV7_SAVE_DEBUG";

// The level's actors against the save's: which object each saved actor
// stands for, and the names references resolve through.
struct LoadPairing {
  std::unordered_map<ObjId, std::string, script::IdHash> actor_names;
  std::vector<std::optional<ObjId>> saved_objects;  // per saved actor, save order
  LoadNameMap names;
};

// An id is kept when the set first accepts it, so [A, B, A] gives [A, B]. Pairing depends on this:
// an actor listed twice could otherwise be handed to two saved records.
std::vector<ObjId> distinct_in_order(const std::vector<ObjId>& actors) {
  std::vector<ObjId> distinct;
  std::unordered_set<ObjId, script::IdHash> seen;
  for (const ObjId actor : actors) {
    if (seen.insert(actor).second) distinct.push_back(actor);
  }
  return distinct;
}

// Each saved actor takes the first level actor of its name not taken yet.
LoadPairing pair_saved_actors(script::Vm& vm, const SaveGame& save,
                              const std::vector<ObjId>& level_actors) {
  LoadPairing pairing;
  object_name_map(vm, level_actors, pairing.actor_names);
  core::KeyedTextMap<std::vector<ObjId>> by_name;
  for (const ObjId actor : level_actors) by_name[pairing.actor_names.at(actor)].push_back(actor);
  core::KeyedTextMap<std::size_t> taken;
  pairing.saved_objects.reserve(save.actors.size());
  for (const SavedActor& saved : save.actors) {
    std::optional<ObjId> object;
    if (auto same = by_name.find(saved.name); same != by_name.end()) {
      // Counts the level actors of this name already used. With two level actors named Door and
      // three saved ones, the records get index 0, index 1 and nothing; the third is left for the
      // creation step.
      std::size_t& next = taken[saved.name];
      if (next < same->second.size()) object = same->second[next++];
    }
    pairing.saved_objects.push_back(object);
  }
  return pairing;
}

// Takes an actor out of the level without its Destroyed event: only the
// actors it touched hear of it.
void remove_level_actor(script::Vm& vm, ObjId actor) {
  remove_actor_touching(vm, actor);
  // The record stays in the object table with this flag set, so an id still held elsewhere can be
  // looked up.
  vm.db.objects.at(actor).destroyed = true;
  vm.latent_waits.erase(actor);
  vm.resume_points.erase(actor);
  World& world = world_of(vm);
  std::erase(world.actors, actor);
  world.timers.erase(actor);
}

// Slots are matched by position alone. With 5 saved values and 3 live slots the last 2 values are
// ignored; with 3 saved and 5 live, the last 2 slots keep what the level gave them.
void apply_saved_values(script::Vm& vm, const LoadNameMap& names, ObjId object,
                        const SavedValueList& saved) {
  for (std::size_t i = 0; i < saved.size(); ++i) {
    // Conversions intern names and may load packages, never run script; the
    // value list is fetched afresh for every slot all the same.
    const std::vector<Value>* values = vm.db.objects.at(object).live_values();
    if (!values || i >= values->size()) return;
    std::optional<Value> value = saved_value_to_value(vm, names, saved[i]);
    // No value means a reference could not be resolved, and the slot keeps its present content. A
    // saved None does come back as a value and overwrites the slot.
    if (value) (*vm.db.objects.at(object).live_values())[i] = std::move(*value);
  }
}

void restore_actor_run_state(script::Vm& vm, ObjId object, EntryIndex class_entry,
                             const SavedActor& saved) {
  if (vm.db.objects.at(object).is_live()) {
    // Stays empty when the save has no state, which clears the one the level gave the actor.
    std::optional<EntryIndex> state;
    if (saved.state) state = script::find_state(vm, class_entry, vm.db.intern_name(*saved.state));
    vm.db.objects.at(object).state = state;
  }
  // These go first; otherwise an actor saved without a wait or resume point would carry on with
  // the level's own state code.
  vm.latent_waits.erase(object);
  vm.resume_points.erase(object);
  if (saved.state_code) {
    if (const std::optional<EntryIndex> entry =
            script::find_state(vm, class_entry, vm.db.intern_name(saved.state_code->entry))) {
      vm.resume_points.insert_or_assign(object, script::ResumePoint{*entry, saved.state_code->statement});
    }
  }
  // Sleep is the one latent wait a save holds, so an actor saved during another kind has no wait
  // after loading.
  if (saved.sleep) {
    vm.latent_waits.insert_or_assign(object, script::LatentWait{script::LatentWait::Sleep{*saved.sleep}});
  }
  World& world = world_of(vm);
  if (saved.timer) {
    world.timers[object] = *saved.timer;
  } else {
    world.timers.erase(object);
  }
  if (saved.anim) restore_anim_state(vm, object, *saved.anim);
}

void write_load_debug_line(script::Vm& vm, std::size_t saved_count) {
  const World& world = world_of(vm);
  std::string player = "None";
  bool alive = false;
  if (world.player_controller) {
    const ObjId pc = *world.player_controller;
    player = fmt::format("Some(\"{}\")", vm.db.name_text_or_bad(vm.db.objects.at(pc).name));
    alive = !vm.db.objects.at(pc).destroyed &&
            std::find(world.actors.begin(), world.actors.end(), pc) != world.actors.end();
  }
  std::fputs(fmt::format("load: player {} alive {}, {} actors, {} saved\n", player, alive,
                         world.actors.size(), saved_count)
                 .c_str(),
             stderr);
}

// Acts only when the World has no controller; one already set is kept. A name missing from the map
// leaves the player unset.
void rebind_player(script::Vm& vm, const LoadNameMap& names, const std::string& player_name) {
  if (world_of(vm).player_controller || names.empty()) return;
  const auto found = names.find(player_name);
  if (found == names.end()) return;
  const ObjId controller = found->second;
  world_of(vm).player_controller = controller;
  init_interaction_master(vm, controller);
  // Values are restored by now, so a PlayerInput brought back by the save is kept, and the event
  // is sent only when the property holds no object.
  if (!script::arg_object(property_ref(vm, controller, "PlayerInput"))) {
    (void)call_event(vm, controller, "InitInputSystem");
  }
  init_camera_target(vm, controller);
}

// Rebuilds the table from the AttachmentBone and Base properties, so it must run after the values
// are restored. The loop test sees only entries made so far: with A based on B and B on A, A is
// entered and B is then left out.
void refill_bone_attachments(script::Vm& vm, const std::vector<ObjId>& actors) {
  world_of(vm).anim.bone_attachments.clear();
  for (const ObjId actor : actors) {
    const Value& bone = property_ref(vm, actor, "AttachmentBone");
    if (!bone.is(script::ValueTag::Name) || bone.as_name() == script::Name{}) continue;
    const std::optional<ObjId> base = script::arg_object(property_ref(vm, actor, "Base"));
    if (!base) continue;
    // A save file may name an actor as its own base or close a loop: such
    // an actor would chase its own bone for ever.
    if (attachment_closes_loop(world_of(vm).anim.bone_attachments, *base, actor)) continue;
    const script::Name lowered =
        vm.db.intern_name(core::ascii_lower(vm.db.name_text_or_bad(bone.as_name())));
    world_of(vm).anim.bone_attachments[actor] = BoneAttachment{*base, lowered};
  }
}

void replace_mesh_models(script::Vm& vm) {
  const std::size_t count = world_of(vm).collision.mesh_models.size();
  for (std::size_t i = 0; i < count; ++i) {
    place_owned_mesh_model(vm, world_of(vm).collision.mesh_models[i].owner);
  }
}

// Touches, attachments and collision placements were made for the level's
// own actor positions; they are rebuilt for the restored ones.
void refresh_placed_tables(script::Vm& vm) {
  // A copy, so the loops below do not walk the World's own list while their calls work on it.
  const std::vector<ObjId> actors = world_of(vm).actors;
  world_of(vm).touch = TouchState{};
  refill_bone_attachments(vm, actors);
  replace_mesh_models(vm);
  for (const ObjId actor : actors) {
    if (!vm.db.objects.at(actor).destroyed) drop_to_floor(vm, actor);
  }
  ensure_player_input(vm);
}

}  // namespace

void apply_loaded_save(script::Vm& vm, const SaveGame& save) {
  world_of(vm).base_targets_built = false;

  const std::vector<ObjId> level_actors = distinct_in_order(world_of(vm).actors);
  LoadPairing pairing = pair_saved_actors(vm, save, level_actors);

  // Removals go in actor order so the UnTouch events they cause reproduce.
  std::unordered_set<ObjId, script::IdHash> paired;
  for (const std::optional<ObjId>& object : pairing.saved_objects) {
    if (object) paired.insert(*object);
  }
  // Kept even when the save has no record of it, since new objects are created with it below. When
  // there is none, the comparison matches no actor.
  const std::optional<ObjId> level_info = world_of(vm).level_info;
  for (const ObjId actor : level_actors) {
    if (paired.contains(actor) || actor == level_info) continue;
    remove_level_actor(vm, actor);
    // Keeps the removed actor out of the name map filled next, so no saved reference can resolve
    // to it.
    pairing.actor_names.erase(actor);
  }
  for (const ObjId actor : level_actors) {
    if (auto name = pairing.actor_names.find(actor); name != pairing.actor_names.end()) {
      pairing.names[name->second] = actor;
    }
  }

  for (std::size_t i = 0; i < save.actors.size(); ++i) {
    if (pairing.saved_objects[i]) continue;
    const SavedActor& saved = save.actors[i];
    const std::optional<EntryIndex> class_entry = vm.db.find_class_by_name(saved.class_name);
    // The record keeps its empty entry and later steps skip it. A reference to its name becomes
    // None unless another actor has that name.
    if (!class_entry) {
      script::push_script_log_uncapped(
          vm, fmt::format("load: no class {} for {}", saved.class_name, saved.name));
      continue;
    }
    const ObjId object = script::new_object_named(vm.db, *class_entry,
                                                  vm.db.intern_name(saved.name), level_info);
    world_of(vm).actors.push_back(object);
    pairing.saved_objects[i] = object;
    // Replaces an earlier entry of the same name: if a third Door is created beside two level
    // ones, references to Door lead to the new one.
    pairing.names[saved.name] = object;
  }

  std::vector<std::pair<ObjId, const SavedObject*>> created;
  for (std::size_t k = 0; k < save.objects.size(); ++k) {
    const SavedObject& saved = save.objects[k];
    const std::optional<EntryIndex> class_entry = vm.db.find_class_by_name(saved.class_name);
    // Skipping does not shift the ordinals: if object 1 of 3 has no class, the map gets #0 and #2,
    // and references to #1 become None.
    if (!class_entry) {
      script::push_script_log_uncapped(
          vm, fmt::format("load: no class {} for saved object {}", saved.class_name, k));
      continue;
    }
    const ObjId object = script::new_object_named(vm.db, *class_entry,
                                                  vm.db.intern_name(saved.class_name), level_info);
    pairing.names[saved_object_key(static_cast<std::uint32_t>(k))] = object;
    created.emplace_back(object, &saved);
  }

  // References may point forward, such as from object 0 to object 1 or to an actor, so this waits
  // until the creation steps are done.
  for (const auto& [object, saved] : created) apply_saved_values(vm, pairing.names, object, saved->values);
  for (std::size_t i = 0; i < save.actors.size(); ++i) {
    if (pairing.saved_objects[i]) {
      apply_saved_values(vm, pairing.names, *pairing.saved_objects[i], save.actors[i].values);
    }
  }
  if (const std::optional<ObjId> world_info = world_of(vm).world_info) {
    apply_saved_values(vm, pairing.names, *world_info, save.world_info_values);
  }

  for (std::size_t i = 0; i < save.actors.size(); ++i) {
    const std::optional<ObjId> object = pairing.saved_objects[i];
    if (!object) continue;
    const std::optional<EntryIndex> class_entry = vm.db.objects.at(*object).class_entry;
    if (class_entry) restore_actor_run_state(vm, *object, *class_entry, save.actors[i]);
  }

  // Printed before rebind_player, so it shows the controller as the removals left it, not one
  // taken from the save.
  if (core::env_present(kLoadDebugSwitch)) write_load_debug_line(vm, save.actors.size());

  rebind_player(vm, pairing.names, save.player_name);

  World& world = world_of(vm);
  world.clock = save.clock;
  // The counter does not go back: a level at 120 with a save at 95 stays at 120, while a save at
  // 300 raises it to 300.
  world.spawn_counter = std::max<std::uint64_t>(world.spawn_counter, save.spawn_counter);

  refresh_placed_tables(vm);
}

}  // namespace qv7::world
