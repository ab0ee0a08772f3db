#include "world/input/input_bindings.h"

namespace qv7::world {

InputState parse_input_bindings(const core::GameConfig&) { return InputState{}; }

}  // namespace qv7::world
