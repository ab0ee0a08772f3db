#pragma once
// The vertex record of static level geometry, also used by mesh sections.

#include <cstdint>

#include "render/gpu_layer.h"

namespace qv7::render {

// 40 bytes; light is stored at half strength in `color`.
struct SceneVertex {
  float position[3];
  float uv[2];
  float light_uv[2];
  float color[3];
};
static_assert(sizeof(SceneVertex) == 40);

VertexLayout scene_vertex_layout();

}  // namespace qv7::render
