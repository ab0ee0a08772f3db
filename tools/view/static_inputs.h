#pragma once
// What the play view's static scene takes from the running world rather
// than from the map package: the water grids as they stand now, the live
// placements of static actors that draw as a static mesh (other than
// StaticMeshActors, which the scene places from the level file), the
// terrain's texture layers and the lights. Gathered once after the play
// command's ticks and handed to render::build_scene_for_play.
//
// Every pass walks a copy of the World's actor list in its order; anything
// that does not resolve (a package that does not load, a material without
// a texture, a property of the wrong kind) leaves its actor, layer or member
// out without a message.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "assets/loader.h"
#include "package/package.h"
#include "render/world_inputs.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::view {

// Objects of the map package: the object records a package whose name
// equals the map's name ASCII-lower-cased, byte for byte. Objects made at
// run time record none and never qualify.
bool object_from_map(const script::Vm& vm, script::ObjId object, std::string_view lowered_map);

// The loaded package the object came from and its export index there; none
// for an object made at run time or whose package does not load.
std::optional<std::pair<package::SharedPackage, uint64_t>> object_package(script::Vm& vm,
                                                                          script::ObjId object);

// The texture a texture or material object finally shows, as a key; none
// when it does not come from a package or leads to no texture.
std::optional<assets::AssetKey> resolve_object_asset(script::Vm& vm, assets::Loader& loader,
                                                     script::ObjId object);

// `map_name` is the map package's name as the package set holds it. With
// `lit` the record carries collect_lights' set; without, none. Stops with
// "no world loaded" when no level is loaded.
render::StaticWorldInputs build_static_batches(script::Vm& vm, assets::Loader& loader,
                                               std::string_view map_name, bool lit);

}  // namespace qv7::view
