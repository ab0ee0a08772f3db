#pragma once
// The posed mesh an actor is drawn with, for placement.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The lowest vertex height of the mesh object as posed for drawing (its idle
// pose when it has an idle sequence, else its reference pose); 0 when the
// mesh cannot be posed or has no vertices. Posing meshes comes with the
// actor animation state; until then every mesh answers 0.
float warm_idle_pose_mesh(script::Vm& vm, script::ObjId mesh);

}  // namespace qv7::world
