/*
 * Turns actor properties of the running level into the renderer's light set. collect_lights walks
 * one copy of the actor list twice: first light_of reads each map actor and yields a light or
 * nothing, with light_color working out the tint; then the zones give their ambient light and its
 * mean. Both maps are keyed by export index, so a later entry with the same index replaces the
 * earlier one.
 */
#include "view/light_gathering.h"

#include <cmath>
#include <vector>

#include "core/mat4.h"
#include "core/text.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "view/static_inputs.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

constexpr float kByteScale = 255.0f;
constexpr float kHueSectors = 6.0f;
// A light's reach in world units per step of LightRadius.
constexpr float kRadiusUnit = 25.0f;
// LightEffect of a sun: lit along its rotation, everywhere.
constexpr uint8_t kSunLightEffect = 19;

std::optional<render::SceneLight> light_of(script::Vm& vm, script::ObjId actor) {
  using world::property_ref;
  if (script::arg_byte(property_ref(vm, actor, "LightType")) == 0) return std::nullopt;
  const float brightness = script::arg_float(property_ref(vm, actor, "LightBrightness")) / kByteScale;
  // Written as a negated comparison so that a NaN brightness is turned away along with zero and
  // negatives.
  if (!(brightness > 0.0f)) return std::nullopt;
  render::SceneLight light;
  light.color = light_color(script::arg_byte(property_ref(vm, actor, "LightHue")),
                            script::arg_byte(property_ref(vm, actor, "LightSaturation")), brightness);
  light.location = script::arg_vector(property_ref(vm, actor, "Location"));
  // The added 1 gives a LightRadius of 0 a reach of 25 units; 64 gives 65 * 25 = 1625.
  light.radius = (script::arg_float(property_ref(vm, actor, "LightRadius")) + 1.0f) * kRadiusUnit;
  if (script::arg_byte(property_ref(vm, actor, "LightEffect")) == kSunLightEffect) {
    const script::Value& rotation = property_ref(vm, actor, "Rotation");
    // Angles that can't be read stay 0, which points the light along +X. Roll is not read, as it
    // would not change the direction.
    int32_t pitch = 0, yaw = 0;
    if (rotation.is(script::ValueTag::Struct)) {
      if (rotation.member_count() > 0) pitch = script::arg_int(rotation.member(0));
      if (rotation.member_count() > 1) yaw = script::arg_int(rotation.member(1));
    }
    const float p = static_cast<float>(pitch) * core::kRadiansPerRotatorUnit;
    const float y = static_cast<float>(yaw) * core::kRadiansPerRotatorUnit;
    light.direction = {std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), std::sin(p)};
    light.directional = 1;
  }
  return light;
}

}  // namespace

core::Vec3 light_color(uint8_t hue, uint8_t saturation, float brightness) {
  // Scales the hue to 0..6; x climbs from 0 to 1 across even sectors and falls back across odd
  // ones.
  const float k = static_cast<float>(hue) / kByteScale * kHueSectors;
  const float x = 1.0f - std::fabs(std::fmod(k, 2.0f) - 1.0f);
  const int sector = k > 0.0f ? static_cast<int>(k) : 0;
  core::Vec3 base;
  switch (sector) {
    case 0: base = {1.0f, x, 0.0f}; break;
    case 1: base = {x, 1.0f, 0.0f}; break;
    case 2: base = {0.0f, 1.0f, x}; break;
    case 3: base = {0.0f, x, 1.0f}; break;
    case 4: base = {x, 0.0f, 1.0f}; break;
    // Hue 255 lands here with k = 6 and x = 0, the same pure red as hue 0.
    default: base = {1.0f, 0.0f, x}; break;
  }
  const float s = static_cast<float>(saturation) / kByteScale;
  // Saturation 0 keeps the pure hue and 255 gives white: at 51, s is 0.2 and red becomes (1, 0.2,
  // 0.2) before brightness.
  auto washed = [&](float channel) { return (channel * (1.0f - s) + s) * brightness; };
  return {washed(base.x), washed(base.y), washed(base.z)};
}

render::LightSet collect_lights(script::Vm& vm, std::string_view map_name) {
  render::LightSet set;
  const std::string lowered_map = core::ascii_lower(map_name);
  const std::vector<script::ObjId> actors = world::world_of(vm).actors;
  for (const script::ObjId actor : actors) {
    // The unchecked export_key read below relies on this test passing only objects that have one.
    if (!object_from_map(vm, actor, lowered_map)) continue;
    if (auto light = light_of(vm, actor)) {
      set.actor_lights.insert_or_assign(vm.db.objects.at(actor).export_key->export_index, *light);
    }
  }

  const std::optional<script::EntryIndex> zone = vm.db.find_class_by_name("ZoneInfo");
  if (!zone) return set;
  const std::optional<script::EntryIndex> sky = vm.db.find_class_by_name("SkyZoneInfo");
  core::Vec3 sum{};
  uint32_t counted = 0;
  for (const script::ObjId actor : actors) {
    if (!world::object_is_a(vm, actor, zone) || !object_from_map(vm, actor, lowered_map)) continue;
    const core::Vec3 ambient = script::arg_vector(world::property_ref(vm, actor, "AmbientVector"));
    set.zone_ambients.insert_or_assign(vm.db.objects.at(actor).export_key->export_index, ambient);
    // NaN compares unequal to 0, so a NaN component counts as light.
    const bool lit = ambient.x != 0.0f || ambient.y != 0.0f || ambient.z != 0.0f;
    // Dark and sky zones are recorded above but kept out of the mean: 0.2, 0.4 and a dark zone
    // average 0.3, not 0.2.
    if (!lit || (sky && world::object_is_a(vm, actor, sky))) continue;
    sum = sum + ambient;
    ++counted;
  }
  if (counted > 0) {
    const float n = static_cast<float>(counted);
    set.mean_ambient = {sum.x / n, sum.y / n, sum.z / n};
  }
  return set;
}

}  // namespace qv7::view
