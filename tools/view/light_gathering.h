#pragma once
// The level's lights and ambient light as the running world has them: every
// actor of the map package with a nonzero LightType and a positive
// brightness is a light, keyed by its export index; every ZoneInfo of the
// map package gives its AmbientVector, and the zones that are not sky zones
// and have some ambient light give the mean.

#include <string_view>

#include "render/light_set.h"

namespace qv7::script {
class Vm;
}

namespace qv7::view {

// A light's colour from its hue and saturation bytes and its brightness
// (LightBrightness / 255): the hue's sector of the colour wheel, washed
// toward white by the saturation, times the brightness.
core::Vec3 light_color(uint8_t hue, uint8_t saturation, float brightness);

// `map_name` as the package set holds it. Reads the world and changes
// nothing; stops with "no world loaded" when no level is loaded.
render::LightSet collect_lights(script::Vm& vm, std::string_view map_name);

}  // namespace qv7::view
