/*
 * Keeps the links from actors to the bases that carry them. set_actor_base changes one link: it
 * walks up from the new base to refuse a loop, then sends events, writes the Base property and
 * updates the World's base set and bone attachments. That set only lets based_actors answer early;
 * the Base properties decide, and collect_based_actors reads them actor by actor. Script events
 * run in the middle of a change, so scripts can see the order of its steps.
 */
#include "world/actors/bases.h"

#include <fmt/format.h>

#include <string>

#include "core/debug_text.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/slot_reader.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::Vm;

namespace {

std::optional<ObjId> base_of(Vm& vm, ObjId actor) {
  return script::arg_object(property_ref(vm, actor, "Base"));
}

bool is_world_geometry(Vm& vm, ObjId actor) {
  return script::arg_bool(property_ref(vm, actor, "bWorldGeometry"));
}

void clear_attachment_bone(Vm& vm, ObjId actor) {
  set_property(vm, actor, "AttachmentBone", Value::of_name(script::kNoneName));
}

// Some("name") or None, as the base change line writes a base.
std::string base_debug_text(Vm& vm, std::optional<ObjId> base) {
  if (!base) return "None";
  return fmt::format("Some({})", core::quoted(script::object_name(vm.db, *base)));
}

// Walks up from the new base looking for the actor itself. With A on B and B on C, putting C on A
// visits A, B and then C, which is the actor, so the answer is true. An actor put on itself is
// caught at the first link. The link limit ends the walk even on a chain that already circles
// elsewhere.
bool closes_base_loop(Vm& vm, ObjId actor, std::optional<ObjId> base) {
  std::optional<ObjId> link = base;
  for (std::size_t i = 0; i < kBaseLoopLinks && link; ++i) {
    if (*link == actor) return true;
    link = base_of(vm, *link);
  }
  return false;
}

void log_base_change(Vm& vm, ObjId actor, std::optional<ObjId> old_base,
                     std::optional<ObjId> new_base) {
  const Value& tag = property_ref(vm, actor, "AttachTag");
  // An actor without a real name in AttachTag gets no line, and this test comes before any text is
  // built.
  if (!tag.is(script::ValueTag::Name) || tag.as_name() == script::kNoneName) return;
  push_script_log_uncapped(
      vm, fmt::format("base: {} (state {}) {} -> {}", script::object_name(vm.db, actor),
                      script::state_name(vm.db, actor), base_debug_text(vm, old_base),
                      base_debug_text(vm, new_base)));
}

}  // namespace

void set_actor_base(Vm& vm, ObjId actor, std::optional<ObjId> base, bool notify) {
  if (closes_base_loop(vm, actor, base)) return;
  const std::optional<ObjId> old_base = base_of(vm, actor);

  if (!(base && old_base && *base == *old_base)) {
    if (!base && !old_base) {
      clear_attachment_bone(vm, actor);
      return;
    }
    log_base_change(vm, actor, old_base, base);
    // Detach runs while Base still names the old base; Attach below runs once Base names the new
    // one.
    if (old_base && !is_world_geometry(vm, *old_base)) {
      (void)call_event(vm, *old_base, "Detach", {Value::of_object(actor)});
    }
    set_property(vm, actor, "Base", Value::of_object(base));
    World& world = world_of(vm);
    // The old base stays in the set, since it may still carry other actors; a stale entry merely
    // costs based_actors a scan that finds no riders.
    if (base) world.base_targets.insert(*base);
    auto& bones = world.anim.bone_attachments;
    if (const auto entry = bones.find(actor);
        entry != bones.end() && !(base && entry->second.base == *base)) {
      bones.erase(entry);
    }
    if (base && !is_world_geometry(vm, *base)) {
      (void)call_event(vm, *base, "Attach", {Value::of_object(actor)});
    }
    if (notify) (void)call_event(vm, actor, "BaseChange");
  }

  // The bone name: none without a base, and none on world geometry, which
  // holds no bones.
  if (!base || is_world_geometry(vm, *base)) clear_attachment_bone(vm, actor);
}

std::vector<ObjId> collect_based_actors(Vm& vm, std::span<const ObjId> actors, ObjId base,
                                        PropertySlot base_slot) {
  std::vector<ObjId> riders;
  for (const ObjId actor : actors) {
    if (actor == base) continue;
    if (script::arg_object(SlotReader(vm.db.objects.at(actor))[base_slot]) == base) riders.push_back(actor);
  }
  return riders;
}

std::vector<ObjId> based_actors(Vm& vm, ObjId base) {
  const PropertySlot base_slot = actor_property_slot(vm, "Base");
  World& world = world_of(vm);
  if (!world.base_targets_built) {
    for (const ObjId actor : world.actors) {
      if (const auto target = script::arg_object(property_slot_ref(vm, actor, base_slot))) {
        world.base_targets.insert(*target);
      }
    }
    world.base_targets_built = true;
  }
  if (!world.base_targets.contains(base)) return {};
  return collect_based_actors(vm, world.actors, base, base_slot);
}

// With A on B and B on C, asking about A and C compares B, then C, and answers true. A chain that
// ends early answers false.
bool base_change_check(Vm& vm, ObjId actor, ObjId other) {
  std::optional<ObjId> link = base_of(vm, actor);
  for (std::size_t i = 0; i < kBaseCheckLinks; ++i) {
    if (!link) return false;
    if (*link == other) return true;
    link = base_of(vm, *link);
  }
  return false;
}

}  // namespace qv7::world
