// The demo game's water: the FluidSurfaceInfo class and the basin actor.

#include "support/demo_game_water.h"

#include <vector>

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {

// The sizes and the spacing get no default here, just the two tiling factors do; an actor placed
// without its own tiling shows the texture once each way.
void add_engine_water(ScriptPackageWriter& w, ObjRef info) {
  using P = PropertyType;
  const ObjRef fluid = w.add_class({.name = "FluidSurfaceInfo", .super = info, .class_flags = kClassFlags});
  w.add_property(fluid, {.name = "FluidXSize", .type = P::Int});
  w.add_property(fluid, {.name = "FluidYSize", .type = P::Int});
  w.add_property(fluid, {.name = "FluidGridSpacing", .type = P::Float});
  w.add_property(fluid, {.name = "UTiles", .type = P::Float});
  w.add_property(fluid, {.name = "VTiles", .type = P::Float});
  w.set_defaults(fluid, {float_tag(w, "UTiles", 1.0f), float_tag(w, "VTiles", 1.0f)});
}

// The actor sets all five grid properties itself, so the class defaults never show in it. With 7 x
// 5 vertices 32 apart, the surface spans 6 x 32 = 192 by 4 x 32 = 128 units, so around y = -230 it
// reaches from -294 to -166.
void add_map_water(ScriptPackageWriter& w, const MapAddFn& add_actor) {
  const ObjRef water = w.import_object(kDemoTexturePackage, kDemoEnginePackage, "Texture", kWaterTexture);
  add_actor(w.import_class(kDemoEnginePackage, "FluidSurfaceInfo"), "FluidSurfaceInfo0",
            {vector_at(w, "Location", kBasinLocation),
             object_array_tag(w, "Skins", {water}),
             int_tag(w, "FluidXSize", kBasinXSize), int_tag(w, "FluidYSize", kBasinYSize),
             float_tag(w, "FluidGridSpacing", kBasinSpacing), float_tag(w, "UTiles", kBasinUTiles),
             float_tag(w, "VTiles", kBasinVTiles)});
}

}  // namespace qv7::testing::demo
