/*
 * Carries an actor's riders along after the actor itself has moved or turned. The caller passes
 * the pivot and both rotations, so the base's own properties are not read here. For a rider, the
 * swing about the pivot is added to the base's delta, its Rotation is written next, and only then
 * is it moved, either by a direct Location write or by move_smooth.
 */
#include "world/physics/based_movement.h"

#include <vector>

#include "core/numeric.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/bases.h"
#include "world/actors/touching.h"
#include "world/collision/actor_readings.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/rotator_units.h"
#include "world/physics/movement_primitives.h"

namespace qv7::world {

using script::Rotator;
using script::Value;
using script::Vm;

namespace {

core::Vec3 row_vector(const core::Mat3& m, std::size_t i) { return {m[i][0], m[i][1], m[i][2]}; }


}  // namespace

// The subtraction may wrap; keeping its low 16 bits as signed gives the short way round. From 500
// to 65000 is 64500, which becomes -1036.
std::int32_t rotator_member_delta(std::int32_t from, std::int32_t to) {
  return static_cast<std::int16_t>(core::wrapping_sub(to, from));
}

core::Mat3 rotator_rows(const Rotator& r) { return core::rotator_to_matrix3(r.pitch, r.yaw, r.roll); }

void move_attached_actors(Vm& vm, ObjId base, Vec3 pivot, Vec3 delta, const Rotator& old_rotation,
                          const Rotator& new_rotation) {
  // Listed before anything moves, so changes to the set of riders during the loop do not disturb
  // the iteration.
  const std::vector<ObjId> riders = based_actors(vm, base);
  if (riders.empty()) return;
  const core::Mat3 a = rotator_rows(old_rotation);
  const core::Mat3 b = rotator_rows(new_rotation);
  const bool changed = old_rotation != new_rotation;
  const Rotator turn{rotator_member_delta(old_rotation.pitch, new_rotation.pitch),
                     rotator_member_delta(old_rotation.yaw, new_rotation.yaw),
                     rotator_member_delta(old_rotation.roll, new_rotation.roll)};
  const std::optional<script::EntryIndex> pawn_class = vm.db.find_class_by_name("Pawn");

  for (const ObjId rider : riders) {
    // An earlier rider's events may have destroyed this one.
    if (vm.db.objects.at(rider).destroyed) continue;
    // A fresh copy for this rider: move_smooth overwrites its argument with the slide left over.
    Vec3 move = delta;
    if (changed) {
      // The dot products with the old axes give the offset in the base's own frame, and the new
      // axes turn it back to world space. An offset of 100 along the old X axis ends as 100 along
      // the new one, and swung - rel is the extra travel.
      const Vec3 rel = actor_vector(vm, rider, "Location") - pivot;
      const Vec3 local{core::vec_dot(row_vector(a, 0), rel), core::vec_dot(row_vector(a, 1), rel),
                       core::vec_dot(row_vector(a, 2), rel)};
      const Vec3 swung =
          row_vector(b, 0) * local.x + row_vector(b, 1) * local.y + row_vector(b, 2) * local.z;
      move = move + (swung - rel);

      const bool is_pawn = object_is_a(vm, rider, pawn_class);
      Rotator r = get_int_vector_property(vm, rider, "Rotation");
      r.pitch = core::wrapping_add(r.pitch, turn.pitch);
      r.yaw = core::wrapping_add(r.yaw, turn.yaw);
      // A pawn stays upright on a rolling base; its own rotation code owns
      // the roll.
      if (!is_pawn) r.roll = core::wrapping_add(r.roll, turn.roll);
      set_property(vm, rider, "Rotation", script::rotator_value(r));
      if (is_pawn) {
        if (const std::optional<ObjId> controller = actor_object(vm, rider, "Controller")) {
          Rotator c = get_int_vector_property(vm, *controller, "Rotation");
          c.pitch = core::wrapping_add(c.pitch, turn.pitch);
          c.yaw = core::wrapping_add(c.yaw, turn.yaw);
          set_property(vm, *controller, "Rotation", script::rotator_value(c));
        }
      }
    }
    // A hard-attached rider is placed without a sweep, so no wall can hold it back from its base.
    if (actor_truth(vm, rider, "bHardAttach")) {
      set_actor_location(vm, rider, actor_vector(vm, rider, "Location") + move);
      move_actor_and_touch(vm, rider);
    } else {
      (void)move_smooth(vm, rider, move);
    }
  }
}

}  // namespace qv7::world
