/*
 * Declares on an unbuilt kit the classes and properties that a drawing test needs, and returns the
 * refs of the two new classes. Call it before the kit is built, because a world is made from the
 * declarations present at that moment.
 */
#include "support/world_kit/view_kit.h"

namespace qv7::testing {

ViewKitClasses add_view_classes(WorldKit& kit, std::uint16_t layer_slots) {
  using T = PropertyType;
  for (const char* name : {"DrawType", "LightType", "LightHue", "LightSaturation", "LightEffect"}) {
    kit.add_property(kit.actor, kit_field(name, T::Byte));
  }
  kit.add_property(kit.actor, kit_field("bSpecialHidden", T::Bool));
  kit.add_property(kit.actor, kit_field("StaticMesh", T::Object, kit.object));
  kit.add_property(kit.actor, kit_field("DrawScale3D", T::Struct, kit.vector));
  kit.add_property(kit.actor, kit_field("LightBrightness", T::Float));
  kit.add_property(kit.actor, kit_field("LightRadius", T::Float));
  ViewKitClasses made;
  // With no super given, this class and TerrainInfo derive from Actor and inherit the properties
  // added above.
  made.zone = kit.add_class({.name = "ZoneInfo"});
  kit.add_property(made.zone, kit_field("AmbientVector", T::Struct, kit.vector));
  made.terrain = kit.add_class({.name = "TerrainInfo"});
  kit.add_property(made.terrain, {.name = "Layers", .type = T::Struct, .array_dim = layer_slots, .ref = kit.vector});
  return made;
}

}  // namespace qv7::testing
