#include "world/nav/controller_moves.h"

namespace qv7::world {

void tick_controller_move(script::Vm&, script::ObjId, float) {}

void tick_controller_rotation(script::Vm&, script::ObjId) {}

}  // namespace qv7::world
