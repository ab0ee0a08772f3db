#pragma once
// The drawable geometry of one static or skeletal mesh: a mesh-to-actor
// transform and one section per material, each with its own vertices in
// the static scene's vertex format, its triangle list, its texture and its
// blend kind. Built on the CPU from the decoded mesh; uploaded by
// `upload_mesh` (render/dynamic.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/mat4.h"
#include "core/vec3.h"
#include "package/package.h"
#include "render/scene_build.h"
#include "render/scene_vertex.h"
#include "render/texture_record.h"

namespace qv7::render {

// Blend kinds of a mesh section, as its material gives them.
inline constexpr uint8_t kBlendOpaque = 0;
inline constexpr uint8_t kBlendMasked = 1;  // texels below half alpha are cut out
inline constexpr uint8_t kBlendAlpha = 2;
inline constexpr uint8_t kBlendAdditive = 3;

struct MeshSection {
  std::vector<SceneVertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle
  // Skeletal meshes: per vertex, the mesh point that gives it its position.
  // Empty for static meshes.
  std::vector<uint32_t> point_indices;
  std::optional<TextureKey> texture{};  // none: untextured
  uint8_t blend = kBlendOpaque;       // opaque when untextured
};

struct MeshGeometry {
  // Mesh space to the actor's space, column by column; the identity for
  // static meshes.
  core::Mat4 transform = core::kMat4Identity;
  std::vector<MeshSection> sections;
};

// A material that replaces a section's own: a reference relative to its
// package; 0 leaves the section as the mesh has it.
struct SkinOverride {
  package::SharedPackage package{};
  package::ObjRef ref = 0;
};
// Indexed by section number.
using SkinList = std::vector<SkinOverride>;

struct SectionTexture {
  TextureKey key{};  // the texture's package lower-cased, its export index
  uint8_t blend = kBlendOpaque;
};

// Follows a material down to its texture and decodes it, in alpha mode when
// the material does not draw opaque; the decoded image stays in the loader's
// cache. None when nothing resolves or the texture does not decode.
std::optional<SectionTexture> resolve_section_texture(SceneAssets& assets,
                                                      const package::SharedPackage& package,
                                                      package::ObjRef material);

// None when the export is neither a static nor a skeletal mesh (a vertex
// mesh included). Posed points, in mesh space one per mesh point, replace a
// skeletal mesh's own; a point past their end sits at the origin.
std::optional<MeshGeometry> build_mesh_geometry(
    SceneAssets& assets, const package::SharedPackage& package, uint32_t export_index,
    const SkinList& skins, std::optional<std::span<const core::Vec3>> posed_points);
std::optional<MeshGeometry> build_mesh_geometry_plain(SceneAssets& assets,
                                                      const package::SharedPackage& package,
                                                      uint32_t export_index,
                                                      const SkinList& skins);

// A skeletal section's vertices moved to the posed points; a vertex whose
// point is past the list keeps its place. None for a section that has no
// point for every vertex (a static mesh's).
std::optional<std::vector<SceneVertex>> posed_section_vertices(
    const MeshSection& section, std::span<const core::Vec3> posed_points);

}  // namespace qv7::render
