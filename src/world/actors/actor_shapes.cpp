#include "world/actors/actor_shapes.h"

#include <vector>

#include "core/mat4.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/collision_name_ids.h"
#include "world/actors/slot_reader.h"
#include "world/level/tick_classes.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::ValueTag;

namespace {

bool shape_height_is_number(const Value& v) {
  return v.is(ValueTag::Byte) || v.is(ValueTag::Int) || v.is(ValueTag::Float);
}

Vec3 matrix_row(const core::Mat3& m, std::size_t row) { return {m[row][0], m[row][1], m[row][2]}; }

struct ShapeSlots {
  CollisionNameIds ids;
  ShapeSlotIds more;
};

// Whether the actor's class is, or descends from, the class a memo answers
// for; false for an object without a class.
bool class_answer(script::Vm& vm, const script::ScriptObject& object,
                  bool (*memo)(script::Vm&, script::EntryIndex)) {
  return object.class_entry && memo(vm, *object.class_entry);
}

// Appends the shape of one actor, unless it takes no part in actor traces.
// Runs no script code, so one fetch of the actor's values serves every read.
void append_actor_shape(script::Vm& vm, ObjId actor, const ShapeSlots& slots,
                        std::vector<ActorShape>& shapes) {
  const script::ScriptObject& object = vm.db.objects.at(actor);
  const SlotReader read(object);
  const CollisionNameIds& ids = slots.ids;
  // Pure reads, so the flag that rules out most actors is read first.
  if (!script::arg_bool(read[ids.collide_actors])) return;
  const bool blocks_actors = script::arg_bool(read[ids.block_actors]);
  const bool blocks_players = script::arg_bool(read[ids.block_players]);
  if (!blocks_actors && !blocks_players) return;
  if (script::arg_object(read[ids.static_mesh])) return;

  const float radius = script::arg_float(read[ids.collision_radius]);
  const Value& height_value = read[ids.collision_height];
  if (!shape_height_is_number(height_value)) return;
  const float height = script::arg_float(height_value);
  if (!(radius > 0.0f && height > 0.0f)) return;

  ActorShape& shape = shapes.emplace_back();
  shape.actor = actor;
  shape.blocks_actors = blocks_actors;
  shape.blocks_players = blocks_players;
  shape.is_pawn = class_answer(vm, object, is_pawn_class_cached);
  shape.location = read.vector(ids.location);
  shape.owner = script::arg_object(read[ids.owner]);

  if (script::arg_byte(read[slots.more.collide_type]) == kCollideTypeBox) {
    const script::Rotator r = script::arg_rotator(read[slots.more.rotation]);
    const core::Mat3 axes = core::rotator_to_matrix3(r.pitch, r.yaw, r.roll);
    const float width = script::arg_float(read[slots.more.width]);
    shape.kind = kShapeBox;
    shape.axes = {matrix_row(axes, 0), matrix_row(axes, 1), matrix_row(axes, 2)};
    shape.half_extent = {radius, width > 0.0f ? width : radius, height};
  } else {
    const bool capped = radius > kDigableRadiusCap && class_answer(vm, object, is_digable_class_cached);
    const float r = capped ? kDigableRadiusCap : radius;
    shape.kind = kShapeCylinder;
    shape.half_extent = {r, r, height};
  }
}

}  // namespace

void rebuild_actor_shapes(script::Vm& vm) {
  const ShapeSlots slots{collision_name_ids(vm), shape_slot_ids(vm)};
  // Nothing below calls script code, so the list is refilled in place (its
  // storage kept from tick to tick) and the actor list is walked as it is.
  World& world = world_of(vm);
  std::vector<ActorShape>& shapes = world.collision.actor_shapes;
  shapes.clear();
  for (const ObjId actor : world.actors) {
    if (vm.db.objects.at(actor).destroyed) continue;
    append_actor_shape(vm, actor, slots, shapes);
  }
}

Vec3 rotator_value_direction(const Value& rotation) {
  const script::Rotator r = script::arg_rotator(rotation);
  return matrix_row(core::rotator_to_matrix3(r.pitch, r.yaw, 0), 0);
}

}  // namespace qv7::world
