/*
 * Formats the scene's counters as one line of text for debugging; the doubled braces in the format
 * string print as single ones.
 */
#include "render/scene.h"

#include <fmt/core.h>

namespace qv7::render {

std::string scene_stats_debug(const SceneStats& stats) {
  return fmt::format(
      "SceneStats {{ bsp_triangles: {}, static_meshes: {}, mesh_triangles: {}, "
      "missing_textures: {}, terrain_triangles: {} }}",
      stats.bsp_triangles, stats.static_meshes, stats.mesh_triangles, stats.missing_textures,
      stats.terrain_triangles);
}

}  // namespace qv7::render
