#include "world/actors/actor_shapes.h"

#include <vector>

#include "core/mat4.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/collision_name_ids.h"
#include "world/lib/class_query.h"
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

// The shape of one actor, or none when it takes no part in actor traces.
std::optional<ActorShape> actor_shape_of(script::Vm& vm, ObjId actor, const CollisionNameIds& ids,
                                         const PropertySlot& collide_type_slot,
                                         const PropertySlot& width_slot,
                                         const PropertySlot& rotation_slot) {
  const bool blocks_actors = script::arg_bool(property_slot_ref(vm, actor, ids.block_actors));
  const bool blocks_players = script::arg_bool(property_slot_ref(vm, actor, ids.block_players));
  if (!script::arg_bool(property_slot_ref(vm, actor, ids.collide_actors))) return std::nullopt;
  if (!blocks_actors && !blocks_players) return std::nullopt;
  if (script::arg_object(property_slot_ref(vm, actor, ids.static_mesh))) return std::nullopt;

  const float radius = script::arg_float(property_slot_ref(vm, actor, ids.collision_radius));
  const Value& height_value = property_slot_ref(vm, actor, ids.collision_height);
  if (!shape_height_is_number(height_value)) return std::nullopt;
  const float height = script::arg_float(height_value);
  if (!(radius > 0.0f && height > 0.0f)) return std::nullopt;

  ActorShape shape;
  shape.actor = actor;
  shape.blocks_actors = blocks_actors;
  shape.blocks_players = blocks_players;
  shape.is_pawn = object_is_a(vm, actor, "Pawn");
  shape.location = read_vector_property(vm, actor, ids.location);
  shape.owner = script::arg_object(property_slot_ref(vm, actor, ids.owner));

  if (script::arg_byte(property_slot_ref(vm, actor, collide_type_slot)) == kCollideTypeBox) {
    const script::Rotator r = script::arg_rotator(property_slot_ref(vm, actor, rotation_slot));
    const core::Mat3 axes = core::rotator_to_matrix3(r.pitch, r.yaw, r.roll);
    const float width = script::arg_float(property_slot_ref(vm, actor, width_slot));
    shape.kind = kShapeBox;
    shape.axes = {matrix_row(axes, 0), matrix_row(axes, 1), matrix_row(axes, 2)};
    shape.half_extent = {radius, width > 0.0f ? width : radius, height};
  } else {
    const bool capped = radius > kDigableRadiusCap && object_is_a(vm, actor, "HopletDigableObject");
    const float r = capped ? kDigableRadiusCap : radius;
    shape.kind = kShapeCylinder;
    shape.half_extent = {r, r, height};
  }
  return shape;
}

}  // namespace

void rebuild_actor_shapes(script::Vm& vm) {
  const CollisionNameIds ids = collision_name_ids(vm);
  const PropertySlot collide_type = actor_property_slot(vm, "CollideType");
  const PropertySlot width = actor_property_slot(vm, "CollisionWidth");
  const PropertySlot rotation = actor_property_slot(vm, "Rotation");
  // Nothing below calls script code, but the list is walked as a copy all
  // the same so the pass never depends on that.
  const std::vector<ObjId> actors = world_of(vm).actors;
  std::vector<ActorShape> shapes;
  for (const ObjId actor : actors) {
    if (vm.db.objects.at(actor).destroyed) continue;
    if (auto shape = actor_shape_of(vm, actor, ids, collide_type, width, rotation)) {
      shapes.push_back(*shape);
    }
  }
  world_of(vm).collision.actor_shapes = std::move(shapes);
}

Vec3 rotator_value_direction(const Value& rotation) {
  const script::Rotator r = script::arg_rotator(rotation);
  return matrix_row(core::rotator_to_matrix3(r.pitch, r.yaw, 0), 0);
}

}  // namespace qv7::world
