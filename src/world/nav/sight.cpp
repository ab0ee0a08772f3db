#include "world/nav/sight.h"

namespace qv7::world {

void see_player_pass(script::Vm&) {}

}  // namespace qv7::world
