#pragma once
// Plausible records of every mesh, animation and BSP model layout, with every
// list filled, for round trips, mutation tests, fuzz seeds and benchmarks.
// The sizes scale with the counts given.

#include <cstddef>

#include "assets/bsp_model.h"
#include "assets/mesh_animation.h"
#include "assets/skeletal_mesh.h"
#include "assets/static_mesh.h"
#include "assets/vertex_mesh.h"

namespace qv7::testing {

assets::MeshAnimationData sample_mesh_animation(std::size_t bones = 3, std::size_t keys = 4);
assets::VertMeshData sample_vert_mesh();
assets::SkeletalMeshData sample_skeletal_mesh(std::size_t points = 6);
// A strip of quads: `vertices` vertices, two triangles per quad.
assets::StaticMeshData sample_static_mesh(std::size_t vertices = 6);
assets::StaticMeshInstanceData sample_static_mesh_instance(std::size_t vertices = 6);
// `nodes` nodes, one surface and a three-vertex section per four nodes, one
// lightmap and page per sixteen.
assets::BspModel sample_bsp_model(std::size_t nodes = 6);

}  // namespace qv7::testing
