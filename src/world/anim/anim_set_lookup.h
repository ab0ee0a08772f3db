#pragma once
// The animation set an actor plays from: through its Mesh property, the
// skeletal mesh's default animation, to the shared AnimSet built once per
// animation object.
//
// Failures that a later call could overcome are not remembered (a package
// that does not load, an object that is not from a package, an actor whose
// Mesh gives no set); an animation export that does not decode as an
// animation is remembered as absent for the World's life.

#include "anim/anim_types.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The actor's set: its state's anim_data when present, else resolved from
// its Mesh and stored there (creating the state). Null when there is none.
// Stops with "no world loaded" without a World.
anim::SharedAnimSet actor_anim_data(script::Vm& vm, script::ObjId actor);

// The set of one animation object, built on first use and shared; null
// when there is none. Stops with "no world loaded" without a World.
anim::SharedAnimSet load_anim_set(script::Vm& vm, script::ObjId anim);

}  // namespace qv7::world
