#pragma once
// Making a map's objects live for a level: every export of the map package
// becomes a live script object (actors included, which the script runtime
// leaves to the world), and the Level export gives the level's actors, its
// BSP model and its level info. The level load calls this before it builds
// the World and the collision world.

#include <optional>
#include <vector>

#include "package/package.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct LevelObjects {
  // The Level's actor list, in its order: the references that name an
  // export whose object is of class Actor or below.
  std::vector<script::ObjId> actors;
  // The Level's BSP model reference; none without a Level export.
  std::optional<package::ObjRef> model;
  // The first actor of the list of class LevelInfo or below.
  std::optional<script::ObjId> level_info;
  bool level_found = false;
};

// Every export in export order except classes and deleted objects is loaded
// from its tags and set live (class defaults with its own tags, no state,
// not destroyed, its intrinsic properties written); an export that does not
// decode or load is left as it was. A later Level export replaces an
// earlier one's actors and model.
LevelObjects instantiate_map_objects(script::Vm& vm, const package::SharedPackage& map);

}  // namespace qv7::world
