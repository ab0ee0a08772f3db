/*
 * Moves actors by writing their Location property directly, with no collision test.
 */
#include "world/natives/movement_stand_ins.h"

#include "script/value.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

void stand_in_place(script::Vm& vm, script::ObjId actor, core::Vec3 at) {
  set_property(vm, actor, "Location", script::Value::vector(at.x, at.y, at.z));
}

}  // namespace

bool stand_in_far_move_actor(script::Vm& vm, script::ObjId actor, core::Vec3 destination,
                             bool test_only, bool) {
  // A test-only call answers true and leaves the actor alone; the unnamed last flag has no effect.
  if (!test_only) stand_in_place(vm, actor, destination);
  return true;
}

bool stand_in_sweep_actor(script::Vm& vm, script::ObjId actor, core::Vec3 delta) {
  // The delta is relative: from (10, 0, 0), a delta of (5, 0, 0) gives (15, 0, 0).
  stand_in_place(vm, actor, get_float_vector_property(vm, actor, "Location") + delta);
  return true;
}

void stand_in_move_smooth(script::Vm& vm, script::ObjId actor, core::Vec3 delta) {
  stand_in_place(vm, actor, get_float_vector_property(vm, actor, "Location") + delta);
}

}  // namespace qv7::world
