/*
 * Describes SceneVertex to the vertex input stage, with offsets 0, 12, 20 and 28 taken from the
 * struct; locations 0 to 3 must match the vertex shader's inputs.
 */
#include "render/scene_vertex.h"

#include <cstddef>

namespace qv7::render {

VertexLayout scene_vertex_layout() {
  return VertexLayout{
      .stride = sizeof(SceneVertex),
      .attributes = {{VertexFormat::kFloat32x3, offsetof(SceneVertex, position), 0},
                     {VertexFormat::kFloat32x2, offsetof(SceneVertex, uv), 1},
                     {VertexFormat::kFloat32x2, offsetof(SceneVertex, light_uv), 2},
                     {VertexFormat::kFloat32x3, offsetof(SceneVertex, color), 3}},
  };
}

}  // namespace qv7::render
