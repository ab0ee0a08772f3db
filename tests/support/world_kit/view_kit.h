#pragma once
// What the play view reads from a world, for the kit: the Actor's drawing
// and lighting properties (DrawType, the light bytes LightType, LightHue,
// LightSaturation and LightEffect, bSpecialHidden, StaticMesh, DrawScale3D,
// LightBrightness, LightRadius), ZoneInfo with its AmbientVector, and
// TerrainInfo with `layer_slots` Layers slots.

#include <cstdint>

#include "support/world_kit/world_kit.h"

namespace qv7::testing {

struct ViewKitClasses {
  ObjRef zone = 0;
  ObjRef terrain = 0;
};

ViewKitClasses add_view_classes(WorldKit& kit, std::uint16_t layer_slots);

}  // namespace qv7::testing
