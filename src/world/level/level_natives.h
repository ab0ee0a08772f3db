#pragma once
// The natives a level load registers, every family in its fixed order; each
// family is its owner's routine, so a later family's name replaces an
// earlier one's.

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Registers, in order: the world natives (which also switch the runtime to
// counting missing natives instead of failing on them), the sound natives,
// the particle natives, the movie natives, the animation natives, the
// controller natives, the canvas natives, the Interaction natives, the GUI
// natives and the persistent-store natives.
void register_level_natives(script::Vm& vm);

}  // namespace qv7::world
