/*
 * Bakes a BSP model's lightmap pages from the current lights. An ambient colour is first settled
 * for each surface; then the lightmaps of a page are written into one float buffer, which is
 * turned into an 8-bit RGBA image before the next page reuses it. A lightmap's bitmaps each name a
 * light and tell which texels it reaches, while light_contribution works out how much arrives
 * there. The same formula serves light_at_point, which uses no bitmaps. Two environment switches
 * print diagnostics to stderr and leave the images unchanged.
 */
#include "render/lighting.h"

#include <fmt/core.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/env.h"
#include "core/switch_text.h"
#include "core/float_text.h"
#include "core/number_parse.h"
#include "core/text.h"
#include "core/vec3_text.h"

namespace qv7::render {
namespace {

using assets::BspModel;
using assets::LightmapBitmap;
using assets::ModelLightmap;
using core::Vec3;

// Closer than this, the direction to the light is too short to normalise reliably, so
// light_contribution takes the surface as fully facing the light.
constexpr float kNearLightDistance = 0.001f;
constexpr Vec3 kUpNormal{0.0f, 0.0f, 1.0f};
constexpr size_t kPageTexels = size_t{kLightmapPageSide} * kLightmapPageSide;
// QV7_LIGHT_AT lists lightmaps within this reach of the point.
constexpr float kNearLightmapXy = 8.0f;
constexpr float kNearLightmapZ = 120.0f;

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 scaled(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

void add_to(Vec3& sum, const Vec3& v) {
  sum.x += v.x;
  sum.y += v.y;
  sum.z += v.z;
}

// Reference 5 gives key 4. Zero and negative references name no export of the map and must be
// turned away before the cast, which would make huge keys of them.
std::optional<uint64_t> light_key(int32_t ref) {
  if (ref <= 0) return std::nullopt;
  return static_cast<uint64_t>(ref) - 1;
}

// The pointer refers into the light map itself, so it holds only while that entry stays in
// `lights`. An unknown light gives null, which callers must test.
const SceneLight* find_light(const LightSet& lights, int32_t ref) {
  const auto key = light_key(ref);
  if (!key) return nullptr;
  auto found = lights.actor_lights.find(*key);
  return found == lights.actor_lights.end() ? nullptr : &found->second;
}

// The surface must already have passed surface_in_range, since it is used as an index unchecked;
// only the normal's own index is tested here.
std::optional<Vec3> surface_normal(const BspModel& model, int32_t surface) {
  const int32_t index = model.surfaces[static_cast<size_t>(surface)].normal;
  if (index < 0 || static_cast<size_t>(index) >= model.vectors.size()) return std::nullopt;
  return model.vectors[static_cast<size_t>(index)];
}

bool surface_in_range(const BspModel& model, int32_t surface) {
  return surface >= 0 && static_cast<size_t>(surface) < model.surfaces.size();
}

// The first node of each surface whose zone has an ambient entry decides
// the surface's ambient.
std::unordered_map<int32_t, Vec3> surface_ambients(const BspModel& model, const LightSet& lights) {
  std::unordered_map<int32_t, Vec3> table;
  for (const assets::BspNode& node : model.nodes) {
    if (node.surface < 0 || table.contains(node.surface)) continue;
    // Zone 0 on the first side means the other side decides: zone1 = 0 with zone0 = 3 looks up
    // zone 3, but zone1 = 2 wins over any zone0.
    const uint8_t zone = node.zone1 != 0 ? node.zone1 : node.zone0;
    if (zone >= model.zones.size()) continue;
    const auto key = light_key(model.zones[zone].actor);
    if (!key) continue;
    auto found = lights.zone_ambients.find(*key);
    if (found != lights.zone_ambients.end()) table.emplace(node.surface, found->second);
  }
  return table;
}

uint8_t light_byte(float value) {
  // Halving leaves room for colours above 1: 1.0 becomes 127 after truncation, and 2.0 is the
  // first value to reach 255.
  const float scaled_value = value * 0.5f * 255.0f;
  // Written as a negated test so that NaN also ends up as 0; casting NaN or an out-of-range float
  // to a byte would be undefined.
  if (!(scaled_value > 0.0f)) return 0;
  if (scaled_value >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled_value);
}

// Texels are overwritten, not added to, so where two lightmaps of a page overlap the later one in
// the page's list wins. The ambient is included in each texel's colour.
void bake_lightmap(const BspModel& model, const ModelLightmap& lm, const LightSet& lights,
                   const Vec3& ambient, std::vector<float>& page) {
  const Vec3 normal = surface_normal(model, lm.surface).value_or(kUpNormal);
  // Lights are looked up once here instead of once per texel. Bitmaps whose light is not in the
  // set drop out, and with none left the whole lightmap is plain ambient.
  std::vector<std::pair<const SceneLight*, const LightmapBitmap*>> pairs;
  for (const LightmapBitmap& bitmap : lm.bitmaps) {
    if (const SceneLight* light = find_light(lights, bitmap.light)) pairs.emplace_back(light, &bitmap);
  }
  // Only texels that land on the page can be written: the loops cover just
  // those, so hostile sizes cost nothing.
  const int64_t l_begin = std::max<int64_t>(0, -int64_t{lm.offset.x});
  const int64_t l_end = std::min<int64_t>(lm.size.x, int64_t{kLightmapPageSide} - lm.offset.x);
  const int64_t k_begin = std::max<int64_t>(0, -int64_t{lm.offset.y});
  const int64_t k_end = std::min<int64_t>(lm.size.y, int64_t{kLightmapPageSide} - lm.offset.y);
  for (int64_t k = k_begin; k < k_end; ++k) {
    for (int64_t l = l_begin; l < l_end; ++l) {
      Vec3 color = ambient;
      if (!pairs.empty()) {
        // Light is sampled at the middle of the texel: texel (0, 0) lies half a step along both
        // axes from the base corner.
        const float fl = static_cast<float>(l) + 0.5f;
        const float fk = static_cast<float>(k) + 0.5f;
        const Vec3 centre{lm.base.x + fl * lm.axis_x.x + fk * lm.axis_y.x,
                          lm.base.y + fl * lm.axis_x.y + fk * lm.axis_y.y,
                          lm.base.z + fl * lm.axis_x.z + fk * lm.axis_y.z};
        for (const auto& [light, bitmap] : pairs) {
          // The bitmap is indexed within the lightmap, not the page, so it takes l and k without
          // the offset.
          if (bitmap->reaches(static_cast<int32_t>(l), static_cast<int32_t>(k))) {
            add_to(color, light_contribution(*light, centre, normal));
          }
        }
      }
      // The loop bounds above keep both the row and the column within the page, so this index
      // needs no further check.
      const size_t texel = static_cast<size_t>((lm.offset.y + k) * kLightmapPageSide + lm.offset.x + l);
      page[texel * 3] = color.x;
      page[texel * 3 + 1] = color.y;
      page[texel * 3 + 2] = color.z;
    }
  }
}

SharedTextureImage page_image(const std::vector<float>& page) {
  auto image = std::make_shared<TextureImage>();
  image->width = kLightmapPageSide;
  image->height = kLightmapPageSide;
  image->rgba.resize(kPageTexels * 4);
  for (size_t texel = 0; texel < kPageTexels; ++texel) {
    image->rgba[texel * 4] = light_byte(page[texel * 3]);
    image->rgba[texel * 4 + 1] = light_byte(page[texel * 3 + 1]);
    image->rgba[texel * 4 + 2] = light_byte(page[texel * 3 + 2]);
    image->rgba[texel * 4 + 3] = 255;
  }
  return image;
}

// ---------------------------------------------------------------- diagnostics

int64_t set_bits(const std::vector<uint8_t>& bytes) {
  int64_t count = 0;
  for (uint8_t byte : bytes) count += std::popcount(byte);
  return count;
}

// Multiplying as unsigned makes an oversized product wrap instead of overflowing a signed type.
// The result can then be negative, which print_statistics clamps to 0 before summing.
int32_t texel_count(const ModelLightmap& lm) {
  return static_cast<int32_t>(static_cast<uint32_t>(lm.size.x) * static_cast<uint32_t>(lm.size.y));
}

std::string pair_text(uint32_t x, uint32_t y) {
  return fmt::format("[{}, {}]", static_cast<int32_t>(x), static_cast<int32_t>(y));
}

std::string normal_text(const std::optional<Vec3>& normal) {
  if (!normal) return "None";
  return fmt::format("Some(Vec3 {{ x: {}, y: {}, z: {} }})", core::float_debug(normal->x),
                     core::float_debug(normal->y), core::float_debug(normal->z));
}

bool is_sun(const SceneLight* light) { return light && light->directional == 1; }

// Matches are counted per bitmap and lights per distinct key: three bitmaps naming two known
// lights print as 3 matched to 2 lights.
void print_statistics(const BspModel& model, const LightSet& lights) {
  size_t suns = 0;
  for (const auto& [key, light] : lights.actor_lights) suns += light.directional == 1 ? 1 : 0;
  size_t matched = 0;
  size_t unmatched = 0;
  std::set<uint64_t> matched_keys;
  size_t sun_bitmaps = 0;
  int64_t sun_bits = 0;
  int64_t sun_texels = 0;
  for (const ModelLightmap& lm : model.lightmaps) {
    for (const LightmapBitmap& bitmap : lm.bitmaps) {
      const SceneLight* light = find_light(lights, bitmap.light);
      if (!light) {
        ++unmatched;
        continue;
      }
      ++matched;
      matched_keys.insert(*light_key(bitmap.light));
      if (is_sun(light)) {
        ++sun_bitmaps;
        sun_bits += set_bits(bitmap.bits);
        sun_texels += std::max(0, texel_count(lm));
      }
    }
  }
  fmt::print(stderr, "lighting: {} lights ({} suns), ambient {}; bitmaps: {} matched to {} lights, {} unmatched\n",
             lights.actor_lights.size(), suns, core::vec3_debug(lights.mean_ambient), matched,
             matched_keys.size(), unmatched);
  fmt::print(stderr, "  sun bitmaps {}: {} of {} texels lit\n", sun_bitmaps, sun_bits, sun_texels);
}

std::optional<Vec3> light_at_point_switch() {
  const auto text = core::env_text("QV7_LIGHT_AT");
  if (!text) return std::nullopt;
  const std::vector<float> numbers = core::parse_f32_list_trimmed(*text, ',');
  // Fewer than three numbers name no point: the listing is left out.
  if (numbers.size() < 3) return std::nullopt;
  return Vec3{numbers[0], numbers[1], numbers[2]};
}

bool near_lightmap(const ModelLightmap& lm, const Vec3& point) {
  const float sx = static_cast<float>(lm.size.x);
  const float sy = static_cast<float>(lm.size.y);
  // The corner diagonally opposite the base. The axes may run in negative directions, so the tests
  // below order the two corners with min and max.
  const Vec3 far{lm.base.x + sx * lm.axis_x.x + sy * lm.axis_y.x,
                 lm.base.y + sx * lm.axis_x.y + sy * lm.axis_y.y,
                 lm.base.z + sx * lm.axis_x.z + sy * lm.axis_y.z};
  const bool in_x = point.x >= std::min(lm.base.x, far.x) - kNearLightmapXy &&
                    point.x <= std::max(lm.base.x, far.x) + kNearLightmapXy;
  const bool in_y = point.y >= std::min(lm.base.y, far.y) - kNearLightmapXy &&
                    point.y <= std::max(lm.base.y, far.y) + kNearLightmapXy;
  // Height is measured from the lower of the two corners alone, so on a tall wall a point far
  // above its foot is not listed.
  return in_x && in_y && std::fabs(point.z - std::min(lm.base.z, far.z)) <= kNearLightmapZ;
}

void print_lightmaps_near(const BspModel& model, const LightSet& lights, const Vec3& point) {
  for (size_t j = 0; j < model.lightmaps.size(); ++j) {
    const ModelLightmap& lm = model.lightmaps[j];
    // The surface test has to come before the indexing below and before surface_normal, which
    // relies on it.
    if (!near_lightmap(lm, point) || !surface_in_range(model, lm.surface)) continue;
    const assets::BspSurface& surface = model.surfaces[static_cast<size_t>(lm.surface)];
    fmt::print(stderr, "  lightmap {} surf {} flags {:#x} normal {} base {} size {} bitmaps:\n", j,
               lm.surface, surface.flags, normal_text(surface_normal(model, lm.surface)),
               core::vec3_debug(lm.base),
               pair_text(static_cast<uint32_t>(lm.size.x), static_cast<uint32_t>(lm.size.y)));
    for (const LightmapBitmap& bitmap : lm.bitmaps) {
      const auto key = light_key(bitmap.light);
      fmt::print(stderr, "    light {} sun {} bits {}/{} size {} min {} max {}\n",
                 key ? fmt::format("Some({})", *key) : std::string("None"),
                 is_sun(find_light(lights, bitmap.light)), set_bits(bitmap.bits), texel_count(lm),
                 pair_text(bitmap.size.x, bitmap.size.y), pair_text(bitmap.min.x, bitmap.min.y),
                 pair_text(bitmap.max.x, bitmap.max.y));
    }
  }
}

}  // namespace

Vec3 light_contribution(const SceneLight& light, const Vec3& point, const Vec3& normal) {
  if (light.directional == 1) {
    // The direction points away from the sun, hence the minus: light going straight down (0, 0,
    // -1) on a floor with normal (0, 0, 1) gives 1. Surfaces turned away get 0. Location and
    // radius play no part.
    const float lambert = std::max(0.0f, -dot(light.direction, normal));
    return scaled(light.color, lambert);
  }
  const Vec3 d{light.location.x - point.x, light.location.y - point.y, light.location.z - point.z};
  const float dist = std::sqrt(dot(d, d));
  if (!(dist < light.radius)) return {};
  const float lambert =
      dist > kNearLightDistance ? std::max(0.0f, dot(scaled(d, 1.0f / dist), normal)) : 1.0f;
  // Brightness falls with the square of the distance over the radius: halfway out, a surface
  // facing the light gets 0.75 of its colour, and at the radius nothing.
  const float t = dist / light.radius;
  return scaled(light.color, (1.0f - t * t) * lambert);
}

// `start` is the light already present, such as ambient. Every light is then added by distance and
// angle alone, so nothing between it and the point casts a shadow.
Vec3 light_at_point(const LightSet& lights, const Vec3& start, const Vec3& point,
                    const Vec3& normal) {
  Vec3 sum = start;
  for (const auto& [key, light] : lights.actor_lights) add_to(sum, light_contribution(light, point, normal));
  return sum;
}

// Gives one image per page in the model's page order, so a page index also picks its image. A page
// without usable lightmaps still yields an opaque black image to keep that match.
std::vector<SharedTextureImage> compute_lighting(const BspModel& model, const LightSet& lights) {
  const std::unordered_map<int32_t, Vec3> ambients = surface_ambients(model, lights);

  if (core::env_present("QV7_LIGHT_DEBUG")) {
    print_statistics(model, lights);
    if (const auto point = light_at_point_switch()) print_lightmaps_near(model, lights, *point);
  }

  std::vector<SharedTextureImage> images;
  images.reserve(model.pages.size());
  std::vector<float> page(kPageTexels * 3);
  for (const assets::LightmapPage& lightmap_page : model.pages) {
    // Without this, texels that no lightmap of the page covers would show the previous page's
    // colours.
    std::fill(page.begin(), page.end(), 0.0f);
    for (int32_t index : lightmap_page.lightmaps) {
      if (index < 0 || static_cast<size_t>(index) >= model.lightmaps.size()) continue;
      const ModelLightmap& lm = model.lightmaps[static_cast<size_t>(index)];
      if (!surface_in_range(model, lm.surface)) continue;
      auto ambient = ambients.find(lm.surface);
      bake_lightmap(model, lm, lights, ambient != ambients.end() ? ambient->second : lights.mean_ambient,
                    page);
    }
    images.push_back(page_image(page));
  }
  return images;
}

}  // namespace qv7::render
