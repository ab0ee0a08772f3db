#include "world/anim/saved_anim.h"

#include "world/lib/world_access.h"

namespace qv7::world {

std::optional<SavedAnim> saved_anim_state(script::Vm& vm, script::ObjId /*actor*/) {
  (void)world_of(vm);
  return std::nullopt;
}

void restore_anim_state(script::Vm& /*vm*/, script::ObjId /*actor*/, const SavedAnim& /*anim*/) {}

}  // namespace qv7::world
