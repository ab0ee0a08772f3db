#pragma once
// Static lighting: the light model shared by lightmaps and vertex colours,
// and the baking of the level's lightmap pages from their shadow bitmaps and
// the lights of the running world.

#include <cstdint>
#include <vector>

#include "assets/bsp_model.h"
#include "core/vec3.h"
#include "render/light_set.h"
#include "render/texture_record.h"

namespace qv7::render {

inline constexpr int32_t kLightmapPageSide = 512;

// What one light adds at a point of a surface facing along `normal`. Suns
// light by the angle alone; point lights also fade as 1 - (dist / radius)^2.
// Nothing is clamped.
core::Vec3 light_contribution(const SceneLight& light, const core::Vec3& point,
                              const core::Vec3& normal);

// `start` plus the contribution of every light, in key order.
core::Vec3 light_at_point(const LightSet& lights, const core::Vec3& start, const core::Vec3& point,
                          const core::Vec3& normal);

// One 512 x 512 image per lightmap page, light stored halved (a byte of 255
// is light 2.0). Indices out of range are skipped, never reported. Prints
// statistics to the error stream under "QV7_LIGHT_DEBUG", and the lightmaps
// near the point of "QV7_LIGHT_AT" (x,y,z) with it.
std::vector<SharedTextureImage> compute_lighting(const assets::BspModel& model,
                                                 const LightSet& lights);

}  // namespace qv7::render
