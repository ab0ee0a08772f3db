/*
 * Keeps a pawn's PhysicsVolume property in step with its location and tells the scripts when it
 * changes. The first update that gets past the per-pawn cache turns the live volume actors into
 * world-space plane sets, and later updates test locations against that list for as long as the
 * World holds it, without reading the actors again. The class records spare repeated name lookups
 * during the actor walks. Events run script code, so the World and the pawn's volume are read
 * again after them.
 */
#include "world/physics/physics_volumes.h"

#include <bit>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "script/object_table.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/pawn_queries.h"
#include "world/actors/spawn.h"
#include "world/collision/brush_geometry.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// Triangles whose normal is shorter than this (squared) give no plane.
constexpr float kDegenerateNormalSquared = 1e-6f;
// Two planes closer than this in direction and in distance are one.
constexpr float kSamePlaneCosine = 0.9999f;
constexpr float kSamePlaneDistance = 0.5f;

// Compares bit patterns, not values: an unchanged NaN coordinate equals itself, so a pawn with
// such a location still finds its cache record, while 0 and -0 differ and merely cost one more
// search.
bool same_bits(core::Vec3 a, core::Vec3 b) {
  return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
         std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
         std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
}

bool triangle_is_finite(const Triangle& t) {
  return core::vec_is_finite(t[0]) && core::vec_is_finite(t[1]) && core::vec_is_finite(t[2]);
}

// Works out both answers for a class and stores them under its entry. A class name that cannot be
// found counts as no match, and that answer is kept too.
[[gnu::noinline]] const VolumeClassRecord& new_volume_class_record(script::Vm& vm, World& world,
                                                                   script::EntryIndex cls) {
  const auto is_below = [&](script::NameText name) {
    const std::optional<script::EntryIndex> ancestor = vm.db.find_class_by_name(name);
    return ancestor && script::entry_is_a(vm.db, *ancestor, cls);
  };
  const VolumeClassRecord record{.physics_volume = is_below("PhysicsVolume"),
                                 .default_volume = is_below("DefaultPhysicsVolume")};
  return world.volume_class_cache[cls] = record;
}

// Inline: the default volume's search asks it of every actor.
[[gnu::always_inline]] inline const VolumeClassRecord& volume_class_record(script::Vm& vm, World& world,
                                                                           script::EntryIndex cls) {
  if (const VolumeClassRecord* found = world.volume_class_cache.find(cls)) return *found;
  return new_volume_class_record(vm, world, cls);
}

// A live actor whose class is a volume class of the kind `member` picks.
[[gnu::always_inline]] inline bool live_actor_of_volume_kind(script::Vm& vm, World& world, ObjId actor,
                                                             bool VolumeClassRecord::*member) {
  const script::ScriptObject& object = vm.db.objects.at(actor);
  if (object.destroyed || !object.class_entry) return false;
  return volume_class_record(vm, world, *object.class_entry).*member;
}

// The planes of a convex volume, each facing away from the centroid, with
// near-duplicates left out.
std::vector<VolumePlane> volume_planes(std::span<const Triangle> triangles, core::Vec3 centroid) {
  std::vector<VolumePlane> planes;
  for (const Triangle& t : triangles) {
    // The cross product is twice as long as the triangle's area, so the squared limit of 1e-6
    // drops triangles with an area below 0.0005. Their direction would be mostly rounding error.
    core::Vec3 n = core::vec_cross(t[1] - t[0], t[2] - t[0]);
    const float length_squared = core::vec_dot(n, n);
    if (length_squared < kDegenerateNormalSquared) continue;
    n = n * (1.0f / std::sqrt(length_squared));
    float d = core::vec_dot(n, t[0]);
    // The triangles' winding is not relied on. A top face at z 10 wound to give normal (0,0,-1)
    // has d = -10; a centroid at z 5 gives -5 > -10, so the plane is turned to (0,0,1) with d =
    // 10. Both must flip together to describe the same plane.
    if (core::vec_dot(n, centroid) > d) {
      n = -n;
      d = -d;
    }
    bool repeated = false;
    for (const VolumePlane& p : planes) {
      // The cosine limit allows about 0.8 degrees between normals. The two triangles of a square
      // face give one plane, so a large box of 12 triangles ends up with 6.
      if (core::vec_dot(p.normal, n) > kSamePlaneCosine && std::fabs(p.distance - d) < kSamePlaneDistance) {
        repeated = true;
        break;
      }
    }
    if (!repeated) planes.push_back({n, d});
  }
  return planes;
}

std::optional<PhysicsVolumeShape> volume_shape(script::Vm& vm, ObjId actor) {
  const std::optional<std::vector<Triangle>> brush =
      brush_polygons(vm, actor, read_draw_scale3d(vm, actor), read_draw_scale(vm, actor));
  if (!brush || brush->empty()) return std::nullopt;
  std::vector<Triangle> placed = transform_triangles(*brush, read_rotation_rows(vm, actor), actor_vector(vm, actor, "Location"));
  // A corner that is not a number would spoil the box and the centroid that
  // orients every plane: such triangles take no part in the shape.
  std::erase_if(placed, [](const Triangle& t) { return !triangle_is_finite(t); });

  BoxBuilder box;
  core::Vec3 sum{0, 0, 0};
  for (const Triangle& t : placed) {
    for (const core::Vec3& p : t) {
      box.add(p);
      sum = sum + p;
    }
  }
  // A corner shared by several triangles counts once for each. That shifts the mean, but any
  // weighted mean of a convex volume's corners lies within it, which is all volume_planes needs to
  // tell inside from outside.
  const float corners = static_cast<float>(placed.size() * 3);
  // With no triangle left the zero sum is used as it is; scaling it by 1/0 would give NaN.
  const core::Vec3 centroid = placed.empty() ? sum : sum * (1.0f / corners);
  return PhysicsVolumeShape{.planes = volume_planes(placed, centroid),
                            .actor = actor,
                            .priority = script::arg_int(property_ref(vm, actor, "Priority")),
                            .bounds_min = box.min,
                            .bounds_max = box.max};
}

// The shapes keep the order of the actor list, by which containing_volume settles equal
// priorities.
std::vector<PhysicsVolumeShape> collect_volume_shapes(script::Vm& vm) {
  std::vector<PhysicsVolumeShape> shapes;
  if (!vm.db.find_class_by_name("PhysicsVolume")) return shapes;
  const std::vector<ObjId> actors = world_of(vm).actors;
  for (const ObjId actor : actors) {
    if (!live_actor_of_volume_kind(vm, world_of(vm), actor, &VolumeClassRecord::physics_volume)) continue;
    if (std::optional<PhysicsVolumeShape> shape = volume_shape(vm, actor)) shapes.push_back(std::move(*shape));
  }
  return shapes;
}

// The box is widened by the plane tolerance too, so that a point just
// outside an axis-aligned volume, whose faces all lie on its box, is judged
// by the planes as every other point is.
bool within_widened_box(const PhysicsVolumeShape& shape, core::Vec3 p) {
  // Beside a face at x 100, a point at x 100.4 passes and one at 100.6 does not. A NaN coordinate
  // fails its comparisons, so such a point is in no volume.
  constexpr float t = kVolumePlaneTolerance;
  return p.x >= shape.bounds_min.x - t && p.x <= shape.bounds_max.x + t && p.y >= shape.bounds_min.y - t &&
         p.y <= shape.bounds_max.y + t && p.z >= shape.bounds_min.z - t && p.z <= shape.bounds_max.z + t;
}

bool shape_contains(const PhysicsVolumeShape& shape, core::Vec3 p) {
  for (const VolumePlane& plane : shape.planes) {
    if (!(core::vec_dot(plane.normal, p) - plane.distance <= kVolumePlaneTolerance)) return false;
  }
  return true;
}

std::optional<ObjId> containing_volume(std::span<const PhysicsVolumeShape> shapes, core::Vec3 p) {
  std::optional<ObjId> selected;
  std::int32_t selected_priority = 0;
  for (const PhysicsVolumeShape& shape : shapes) {
    if (!within_widened_box(shape, p)) continue;
    // Lower priorities are dropped before the plane tests, while equal ones go on and replace the
    // earlier choice. If shapes of priority 0, 5, 5 and 2 all hold the point, the second 5 is
    // returned.
    if (selected && shape.priority < selected_priority) continue;
    if (!shape_contains(shape, p)) continue;
    selected = shape.actor;
    selected_priority = shape.priority;
  }
  return selected;
}

void send_volume_change(script::Vm& vm, ObjId pawn, std::optional<ObjId> old_volume, ObjId target) {
  if (old_volume && !vm.db.objects.at(*old_volume).destroyed) {
    call_event(vm, *old_volume, "PawnLeavingVolume", {Value::of_object(pawn)});
  }
  // Written between the events, so that PawnLeavingVolume handlers still find the old volume on
  // the pawn and the later handlers find the new one.
  set_property(vm, pawn, "PhysicsVolume", Value::of_object(target));
  if (is_player_pawn(vm, pawn)) {
    script::push_script_log_uncapped(
        vm, fmt::format("physics volume: the player entered {}", script::object_name(vm.db, target)));
  }
  call_event(vm, target, "PawnEnteredVolume", {Value::of_object(pawn)});
  call_event(vm, pawn, "PhysicsVolumeChange", {Value::of_object(target)});
  // Read only now, because the handlers above may have changed the pawn's controller.
  if (const std::optional<ObjId> controller = script::arg_object(property_ref(vm, pawn, "Controller"))) {
    call_event(vm, *controller, "NotifyPhysicsVolumeChange", {Value::of_object(target)});
  }
}

std::optional<ObjId> current_volume(script::Vm& vm, ObjId pawn) {
  return script::arg_object(property_ref(vm, pawn, "PhysicsVolume"));
}

}  // namespace

std::vector<Triangle> transform_triangles(std::span<const Triangle> triangles, const core::Mat3& rotation,
                                          core::Vec3 translation) {
  std::vector<Triangle> placed;
  placed.reserve(triangles.size());
  for (const Triangle& t : triangles) {
    placed.push_back({place_point(translation, rotation, t[0]), place_point(translation, rotation, t[1]),
                      place_point(translation, rotation, t[2])});
  }
  return placed;
}

void update_physics_volume(script::Vm& vm, ObjId pawn) {
  const core::Vec3 location = script::arg_vector(property_ref(vm, pawn, "Location"));
  const std::optional<ObjId> current = current_volume(vm, pawn);
  {
    World& world = world_of(vm);
    const PawnVolumeRecord* cached = world.pawn_volume_cache.find(pawn);
    // The volume is compared as well, so a script that writes PhysicsVolume itself brings on a new
    // search even if the pawn stands still.
    if (cached != nullptr && same_bits(cached->location, location) && cached->volume == current) return;
    if (!world.volumes) world.volumes = collect_volume_shapes(vm);
  }

  std::optional<ObjId> target = containing_volume(*world_of(vm).volumes, location);
  if (!target) target = default_physics_volume(vm);
  // Falling back to the current volume makes target equal to it, so no event is sent.
  if (!target) target = current;
  if (target && target != current) send_volume_change(vm, pawn, current, *target);
  // Pairs the location tested above with the volume as the events left it. If a handler moved the
  // pawn, the stored location no longer matches and the next update searches again; a volume set
  // by a handler stands while neither it nor the location changes.
  world_of(vm).pawn_volume_cache[pawn] = PawnVolumeRecord{location, current_volume(vm, pawn)};
}

std::optional<ObjId> default_physics_volume(script::Vm& vm) {
  const std::optional<script::EntryIndex> cls = vm.db.find_class_by_name("DefaultPhysicsVolume");
  if (!cls) return std::nullopt;
  // Nothing in the walk runs script code.
  World& world = world_of(vm);
  for (const ObjId actor : world.actors) {
    if (live_actor_of_volume_kind(vm, world, actor, &VolumeClassRecord::default_volume)) return actor;
  }
  std::vector<Value> args = {Value::of_object(vm.db.entry(*cls).class_object)};
  // A failed spawn gives none, and update_physics_volume then leaves the pawn in its current
  // volume.
  const script::NativeResult spawned = spawn_actor(vm, std::nullopt, args);
  return spawned.ok() ? script::arg_object(*spawned) : std::nullopt;
}

}  // namespace qv7::world
