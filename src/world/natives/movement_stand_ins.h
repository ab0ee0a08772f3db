#pragma once
// Stand-ins for the movement primitives the actor state natives hand over
// to (far move, sweep, sliding move), until the physics code provides them.
// Each places the actor at its target without any collision test; none of
// them refreshes touching (the natives do that after them).

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Moves the actor to `destination` unless `test_only`; true.
bool stand_in_far_move_actor(script::Vm& vm, script::ObjId actor, core::Vec3 destination,
                             bool test_only, bool keep_base);
// Moves the actor by `delta`; true (nothing stopped it).
bool stand_in_sweep_actor(script::Vm& vm, script::ObjId actor, core::Vec3 delta);
void stand_in_move_smooth(script::Vm& vm, script::ObjId actor, core::Vec3 delta);

}  // namespace qv7::world
