#include "world/physics/physics_dispatch.h"

#include "script/value_readers.h"
#include "world/lib/property_access.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/phys_falling.h"
#include "world/physics/phys_walking.h"

namespace qv7::world {

std::uint8_t physics_mode(script::Vm& vm, script::ObjId actor) {
  return script::arg_byte(property_ref(vm, actor, "Physics"));
}

void dispatch_physics(script::Vm& vm, script::ObjId actor, float seconds) {
  switch (physics_mode(vm, actor)) {
    case kPhysWalking: phys_walking(vm, actor, seconds); break;
    case kPhysFalling:
      // A pawn leaving the ground drops the visual lag its last step left.
      clear_step_offset(vm, actor);
      phys_falling(vm, actor, seconds);
      break;
    default: break;
  }
}

}  // namespace qv7::world
