#pragma once
// What the running world tells the play view's static scene beyond the map
// package: the water grids as they now stand, the live placement of static
// actors that draw as a static mesh, the terrain's texture layers and the
// lights. The viewer builds the record; the renderer only reads it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/vec3.h"
#include "render/light_set.h"
#include "render/texture_record.h"

namespace qv7::render {

// One water grid: x_size by y_size vertices, grid_spacing apart, centred on
// `location` and turned about the vertical axis by `yaw` (rotator units);
// the texture repeats u_tiles by v_tiles times across the whole surface.
struct FluidSurface {
  TextureKey texture{};
  uint64_t x_size = 0;
  uint64_t y_size = 0;
  float u_tiles = 1.0f;
  float v_tiles = 1.0f;
  core::Vec3 location{};
  int32_t yaw = 0;
  float grid_spacing = 0.0f;
};

// The mesh, scales and pivot of a static actor as the running world has
// them; its location and rotation still come from the level file.
struct StaticMeshPlacement {
  TextureKey mesh{};  // a package name and an export index, like a texture's key
  float draw_scale = 1.0f;
  core::Vec3 draw_scale_3d{1.0f, 1.0f, 1.0f};
  core::Vec3 pre_pivot{};
};
// Keyed by the actor's export index in the map package.
using StaticMeshPlacements = std::map<uint64_t, StaticMeshPlacement>;

// One texture layer of a terrain. The texture coordinates of a point are
// x * ux + y * uy + z * uz + uo, where ux, uy, uz and uo are the first two
// numbers of the matrix's rows 0 to 3 (the matrix is stored row by row).
struct TerrainLayerInput {
  TextureKey texture{};
  std::optional<TextureKey> alpha_map{};
  std::array<float, 16> matrix{};
};
// Keyed by the TerrainInfo actor's export index in the map package; the
// layers in layer order.
using TerrainLayers = std::map<uint64_t, std::vector<TerrainLayerInput>>;

struct StaticWorldInputs {
  std::vector<FluidSurface> fluid_surfaces;
  TerrainLayers terrain_layers;
  StaticMeshPlacements static_mesh_placements;
  std::optional<LightSet> lights;  // absent when the view is drawn unlit
};

}  // namespace qv7::render
