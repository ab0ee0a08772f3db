#pragma once
// The play view's static scene: the map's static scene with the running
// world's lights and static-mesh placements, then its terrain layers and
// water grids appended as batches of their own.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "package/package.h"
#include "render/scene.h"
#include "render/scene_build.h"
#include "render/world_inputs.h"

namespace qv7::render {

// Water grids of more vertices than this (1024 x 1024) are left out, as are
// those below 2 x 2: every vertex list then fits comfortably in memory.
inline constexpr uint64_t kMaxFluidVertices = uint64_t{1} << 20;

// The scene's key of a texture named by package and export: the key itself,
// once the scene holds its image. The package is loaded by name and the
// texture decoded on first use; a failure gives none and is not counted as
// a missing texture.
std::optional<TextureKey> named_texture_key(SceneAssets& assets, Scene& scene,
                                            const TextureKey& reference);

// Per terrain vertex, its light halved: lit from the normal's side only,
// with the set's mean ambient; (0.5, 0.5, 0.5) without lights. A normal of
// no usable length lights as (0, 0, 1).
std::vector<core::Vec3> terrain_vertex_light(const LightSet* lights,
                                             std::span<const core::Vec3> positions,
                                             std::span<const core::Vec3> normals);

// `filter` picks the static-mesh actors that stay static (the rest are
// live). Always gives a scene; every failure skips the item in hand.
Scene build_scene_for_play(SceneAssets& assets, const package::SharedPackage& map,
                           const ActorFilter& filter, const StaticWorldInputs& inputs);

}  // namespace qv7::render
