#pragma once
// The map-package actors that are still in the World and static there: the
// play view's static scene places a static mesh from an actor export only
// for these. An actor that stopped being static is drawn live instead.

#include <string_view>

#include "render/scene_build.h"

namespace qv7::script {
class Vm;
}

namespace qv7::view {

// Membership of the export indexes of the World's actors that come from the
// map package (`map_name` as the package set holds it) and whose bStatic is
// true. Nothing else is looked at. Stops with "no world loaded" when no
// level is loaded.
render::ActorFilter static_mesh_actor_filter(script::Vm& vm, std::string_view map_name);

}  // namespace qv7::view
