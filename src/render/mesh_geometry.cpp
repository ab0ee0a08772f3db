/*
 * Turns a decoded static or skeletal mesh into sections ready to draw, and moves skeletal vertices
 * to a new pose. build_mesh_geometry tries the export as a static mesh, then as a skeletal one.
 * Both paths renumber the mesh's indices so that a section stores a vertex it uses once, then
 * choose a texture: the skin if it resolves, otherwise the mesh's own. Skeletal sections also
 * remember the mesh point behind each vertex, which lets posed_section_vertices change positions
 * later while indices and textures stay as built.
 */
#include "render/mesh_geometry.h"

#include <unordered_map>

#include "anim/skeleton.h"
#include "assets/vertex_mesh.h"
#include "render/scene.h"

namespace qv7::render {
namespace {

// A mesh supplies only a position and one pair of texture coordinates. The second pair stays zero
// and the colour is the fixed unlit value in all three channels.
SceneVertex mesh_section_vertex(const core::Vec3& position, float u, float v) {
  return SceneVertex{{position.x, position.y, position.z},
                     {u, v},
                     {0.0f, 0.0f},
                     {kUnlitVertexColor, kUnlitVertexColor, kUnlitVertexColor}};
}

void apply_texture(MeshSection& section, const std::optional<SectionTexture>& texture) {
  // Leaves the section at its defaults, untextured and opaque.
  if (!texture) return;
  section.texture = texture->key;
  section.blend = texture->blend;
}

// A section's skin, when the list has a non-zero one for it and it resolves.
std::optional<SectionTexture> skin_texture(SceneAssets& assets, const SkinList& skins,
                                           size_t section) {
  // The size test must come first, since a skin list may be shorter than the mesh's sections or
  // empty.
  if (section >= skins.size() || skins[section].ref == 0 || !skins[section].package) {
    return std::nullopt;
  }
  // Resolved against the skin's own package, not the mesh's. A failure comes back empty, so the
  // caller falls back to the mesh's material.
  return resolve_section_texture(assets, skins[section].package, skins[section].ref);
}

MeshGeometry static_geometry(SceneAssets& assets, const package::SharedPackage& package,
                             uint32_t export_index, const assets::StaticMeshData& mesh,
                             const SkinList& skins) {
  const std::vector<package::ObjRef> materials = assets.mesh_materials(package, export_index);
  const assets::UvStream* uvs = mesh.uv_streams.empty() ? nullptr : &mesh.uv_streams.front();
  MeshGeometry geometry;
  // Sections keep their number K when an earlier one is skipped, so skins
  // and materials stay paired with the mesh's own sections.
  for (size_t k = 0; k < mesh.sections.size(); ++k) {
    const assets::StaticMeshSection& source = mesh.sections[k];
    const size_t first = source.first_index;
    // Formed in size_t so that the product is not cut to the width of the count's field. With
    // first 6 and two triangles the section reads indices 6 to 11; a list of only 11 entries drops
    // the whole section.
    const size_t count = size_t{3} * source.triangle_count;
    if (first + count > mesh.indices.size()) continue;
    MeshSection section;
    // From the mesh's vertex number to the section's. Indices 7, 9, 8, 7, 8, 4 store the vertices
    // 7, 9, 8, 4 and become 0, 1, 2, 0, 2, 3.
    std::unordered_map<uint16_t, uint32_t> made;
    for (size_t n = first; n < first + count; ++n) {
      const uint16_t v = mesh.indices[n];
      // The size is the number the next vertex will get, so it must be read before the push below.
      // For a vertex already seen the stored number is left alone.
      auto [it, inserted] = made.try_emplace(v, static_cast<uint32_t>(section.vertices.size()));
      if (inserted) {
        // A vertex past the list is still added, at the origin, because its number has already
        // been given out. Missing texture coordinates likewise become 0, 0.
        const core::Vec3 position = v < mesh.vertices.size() ? mesh.vertices[v].position : core::Vec3{};
        const bool has_uv = uvs != nullptr && v < uvs->uvs.size();
        section.vertices.push_back(mesh_section_vertex(position, has_uv ? uvs->uvs[v].u : 0.0f,
                                                       has_uv ? uvs->uvs[v].v : 0.0f));
      }
      section.indices.push_back(it->second);
    }
    std::optional<SectionTexture> texture = skin_texture(assets, skins, k);
    if (!texture && k < materials.size()) {
      texture = resolve_section_texture(assets, package, materials[k]);
    }
    apply_texture(section, texture);
    geometry.sections.push_back(std::move(section));
  }
  return geometry;
}

// Groups the faces by material number, one section each, and renumbers wedges within a section.
// The key is the wedge and not its point, because two wedges can share a point and differ in
// texture coordinates.
MeshGeometry skeletal_geometry(SceneAssets& assets, const package::SharedPackage& package,
                               const assets::SkeletalMeshData& mesh, const SkinList& skins,
                               std::optional<std::span<const core::Vec3>> posed) {
  std::vector<MeshSection> sections;
  // Per section, wedge index to vertex index.
  std::vector<std::unordered_map<uint16_t, uint32_t>> made;
  for (const assets::SkeletalFace& face : mesh.faces) {
    // Both lists grow together and fill any gap: a first face of material 2 makes sections 0, 1
    // and 2. Growing may move the sections, so the reference below is taken afterwards.
    while (sections.size() <= face.material) {
      sections.emplace_back();
      made.emplace_back();
    }
    MeshSection& section = sections[face.material];
    for (const uint16_t w : {face.wedge_a, face.wedge_b, face.wedge_c}) {
      auto [it, inserted] =
          made[face.material].try_emplace(w, static_cast<uint32_t>(section.vertices.size()));
      if (inserted) {
        const assets::MeshWedge wedge = w < mesh.wedges.size() ? mesh.wedges[w] : assets::MeshWedge{};
        const uint32_t p = wedge.vertex;
        core::Vec3 position;
        // Once posed points are given, the mesh's own points are not consulted, even for a point
        // past the posed list.
        if (posed) {
          if (p < posed->size()) position = (*posed)[p];
        } else if (p < mesh.points.size()) {
          position = mesh.points[p];
        }
        section.vertices.push_back(mesh_section_vertex(position, wedge.u, wedge.v));
        // Stored even when out of range, so that this list stays as long as the vertices;
        // posed_section_vertices refuses a section where the two differ.
        section.point_indices.push_back(p);
      }
      section.indices.push_back(it->second);
    }
  }

  MeshGeometry geometry;
  for (size_t i = 0; i < sections.size(); ++i) {
    MeshSection& section = sections[i];
    // Sections without faces are dropped only here, so a result's position can differ from its
    // number. With faces of materials 0 and 2, the second section returned still takes skin 2.
    if (section.indices.empty()) continue;
    std::optional<SectionTexture> texture = skin_texture(assets, skins, i);
    if (!texture) {
      // Past the material list the section's own number picks the texture;
      // an index past the texture list (-1 included) takes the last one.
      if (auto ref = assets::lod_texture_for_material(mesh.body, i)) {
        texture = resolve_section_texture(assets, package, *ref);
      }
    }
    apply_texture(section, texture);
    geometry.sections.push_back(std::move(section));
  }
  // The mesh's own scale, origin and rotation origin, as the animation
  // library places its points and bones.
  geometry.transform = anim::actor_local_to_world(mesh);
  return geometry;
}

}  // namespace

std::optional<SectionTexture> resolve_section_texture(SceneAssets& assets,
                                                      const package::SharedPackage& package,
                                                      package::ObjRef material) {
  const auto texture = assets.resolve_material_texture(package, material);
  if (!texture || !texture->first) return std::nullopt;
  // Asked of the material, not of the texture found, so two materials over one texture can blend
  // differently.
  const uint8_t blend = assets.material_blend_mode(package, material);
  const SharedTextureImage image = blend != kBlendOpaque
                                       ? assets.texture_rgba_alpha(texture->first, texture->second)
                                       : assets.texture_rgba(texture->first, texture->second);
  // The image itself is not returned; decoding it here ensures that a section never gets the key
  // of a texture that failed to decode.
  if (!image) return std::nullopt;
  return SectionTexture{assets::lowercase_key(texture->first->name, texture->second), blend};
}

std::optional<MeshGeometry> build_mesh_geometry(
    SceneAssets& assets, const package::SharedPackage& package, uint32_t export_index,
    const SkinList& skins, std::optional<std::span<const core::Vec3>> posed_points) {
  // Posed points are ignored for a static mesh.
  if (const auto mesh = assets.static_mesh(package, export_index)) {
    return static_geometry(assets, package, export_index, *mesh, skins);
  }
  if (const auto mesh = assets.skeletal_mesh(package, export_index)) {
    return skeletal_geometry(assets, package, *mesh, skins, posed_points);
  }
  return std::nullopt;
}

std::optional<std::vector<SceneVertex>> posed_section_vertices(
    const MeshSection& section, std::span<const core::Vec3> posed_points) {
  if (section.point_indices.size() != section.vertices.size()) return std::nullopt;
  // Works on a copy, so the section keeps the positions it was built with and can be posed again.
  // The order is unchanged, and the section's indices fit the result.
  std::vector<SceneVertex> posed = section.vertices;
  for (size_t i = 0; i < posed.size(); ++i) {
    const uint32_t point = section.point_indices[i];
    if (point >= posed_points.size()) continue;
    const core::Vec3& p = posed_points[point];
    posed[i].position[0] = p.x;
    posed[i].position[1] = p.y;
    posed[i].position[2] = p.z;
  }
  return posed;
}

std::optional<MeshGeometry> build_mesh_geometry_plain(SceneAssets& assets,
                                                      const package::SharedPackage& package,
                                                      uint32_t export_index,
                                                      const SkinList& skins) {
  return build_mesh_geometry(assets, package, export_index, skins, std::nullopt);
}

}  // namespace qv7::render
