#pragma once
// The level's light sources and ambient light as the running world has them,
// and the 512-unit grid that finds the lights near a point.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/vec3.h"

namespace qv7::render {

struct SceneLight {
  uint32_t directional = 0;  // 1: a sun, lighting along `direction`
  core::Vec3 direction{};    // unit vector the light travels along
  core::Vec3 location{};     // world position of a point light
  core::Vec3 color{};        // linear, brightness included; may exceed 1
  float radius = 0;          // reach of a point light, world units
};

struct LightGrid {
  std::vector<uint32_t> sun_lights;    // indices into grid_lights
  std::vector<SceneLight> grid_lights;  // in the light map's order
  // Cell (floor(x / 512), floor(y / 512)) to the point lights whose bounding
  // square touches it, in light order.
  std::map<std::pair<int32_t, int32_t>, std::vector<uint32_t>> cells;
  // Point lights whose square would span more than kMaxLightCells cells:
  // tested at every point instead, which gives the same sums (a point a
  // light reaches always lies in its square) without a grid of billions.
  std::vector<uint32_t> wide_lights;
};

inline constexpr int64_t kMaxLightCells = 1 << 16;

inline constexpr float kLightCellSize = 512.0f;

// Keys are export indices in the map package (an object reference v > 0 is
// key v - 1). The maps are ordered, so every sum over them has one order.
struct LightSet {
  std::map<uint64_t, SceneLight> actor_lights;
  std::map<uint64_t, core::Vec3> zone_ambients;
  core::Vec3 mean_ambient;  // for surfaces whose zone has no entry
  // Filled by the first `lights_near_point`; never rebuilt.
  mutable std::shared_ptr<const LightGrid> light_grid;
};

// Truncates toward zero after flooring; NaN gives 0, out of range saturates.
int32_t light_cell_of(float value);

LightGrid build_light_grid(const LightSet& lights);

// Ambient plus half of every sun plus the point lights of the point's cell,
// fading with the square of distance over their radius; summed in light
// order, not halved, with no surface normal.
core::Vec3 lights_near_point(const LightSet& lights, const core::Vec3& point);

}  // namespace qv7::render
