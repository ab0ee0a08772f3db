/*
 * Sums the light at a point without testing each light in the level. Point lights are filed under
 * the grid cells their reach touches, while suns and very wide lights sit in lists that are tested
 * for every point. The first query builds the grid and keeps it in the LightSet, so actor_lights
 * must be complete by then; later changes to it do not reach the sums.
 */
#include "render/light_set.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"

namespace qv7::render {

int32_t light_cell_of(float value) {
  // Flooring first keeps cells equally wide around zero: -1 falls in cell -1, where truncation
  // alone would put it in cell 0 with +1.
  return core::float_to_int_saturating(std::floor(value / kLightCellSize));
}

LightGrid build_light_grid(const LightSet& lights) {
  LightGrid grid;
  grid.grid_lights.reserve(lights.actor_lights.size());
  for (const auto& [key, light] : lights.actor_lights) grid.grid_lights.push_back(light);
  for (uint32_t index = 0; index < grid.grid_lights.size(); ++index) {
    const SceneLight& light = grid.grid_lights[index];
    if (light.directional == 1) {
      grid.sun_lights.push_back(index);
      continue;
    }
    const float r = light.radius;
    const int32_t x0 = light_cell_of(light.location.x - r);
    const int32_t x1 = light_cell_of(light.location.x + r);
    const int32_t y0 = light_cell_of(light.location.y - r);
    const int32_t y1 = light_cell_of(light.location.y + r);
    // Both end cells count: a light at the origin with radius 1024 spans cells -2 to 2 on each
    // axis, 25 in total.
    if ((int64_t{x1} - x0 + 1) * (int64_t{y1} - y0 + 1) > kMaxLightCells) {
      grid.wide_lights.push_back(index);
      continue;
    }
    // 64-bit counters stop at the largest cell without wrapping around.
    for (int64_t cx = x0; cx <= x1; ++cx) {
      for (int64_t cy = y0; cy <= y1; ++cy) {
        grid.cells[{static_cast<int32_t>(cx), static_cast<int32_t>(cy)}].push_back(index);
      }
    }
  }
  return grid;
}

core::Vec3 lights_near_point(const LightSet& lights, const core::Vec3& point) {
  if (!lights.light_grid) lights.light_grid = std::make_shared<LightGrid>(build_light_grid(lights));
  const LightGrid& grid = *lights.light_grid;

  std::vector<uint32_t> indices = grid.sun_lights;
  indices.insert(indices.end(), grid.wide_lights.begin(), grid.wide_lights.end());
  auto cell = grid.cells.find({light_cell_of(point.x), light_cell_of(point.y)});
  if (cell != grid.cells.end()) indices.insert(indices.end(), cell->second.begin(), cell->second.end());
  // Float sums depend on order, so sorting the indices restores light order whichever lists they
  // came from.
  std::sort(indices.begin(), indices.end());

  core::Vec3 sum;
  for (uint32_t index : indices) {
    const SceneLight& light = grid.grid_lights[index];
    float scale = 0.0f;
    if (light.directional == 1) {
      scale = 0.5f;
    } else {
      const float dx = light.location.x - point.x;
      const float dy = light.location.y - point.y;
      const float dz = light.location.z - point.z;
      const float d = std::sqrt(dz * dz + (dx * dx + dy * dy));
      // A radius of 0 stops here, before the division.
      if (!(d < light.radius)) continue;
      const float t = d / light.radius;
      scale = 1.0f - t * t;
    }
    sum.x += scale * light.color.x;
    sum.y += scale * light.color.y;
    sum.z += scale * light.color.z;
  }
  return {lights.mean_ambient.x + sum.x, lights.mean_ambient.y + sum.y,
          lights.mean_ambient.z + sum.z};
}

}  // namespace qv7::render
