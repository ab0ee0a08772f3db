#include "world/anim/bone_positions.h"

namespace qv7::world {

std::optional<std::vector<core::Vec3>> actor_bone_positions(script::Vm&, script::ObjId) { return std::nullopt; }

}  // namespace qv7::world
