/*
 * Builds the static scene from a map: first the BSP surfaces of its level, then the static meshes
 * of its actors, noting player starts and the sky zone on the way. Geometry with the same texture,
 * lightmap page, pan and sky flag is merged into one batch. Two members carry state between steps:
 * material_texture_key leaves a pan that the next get_or_create_batch takes, and current_sky_
 * marks the batches being made. Items that cannot be resolved or loaded are skipped, so a scene
 * always results.
 */
#include "render/scene_build.h"

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "core/mat4.h"
#include "core/text.h"
#include "render/camera.h"
#include "render/lighting.h"

namespace qv7::render {
namespace {

using package::ObjRef;
using package::SharedPackage;

constexpr uint8_t kColorChannelMax = 255;

// Pan values compare by their bit patterns.
using BatchKey = std::tuple<std::optional<std::pair<std::string, uint64_t>>, std::optional<uint32_t>,
                            std::optional<std::pair<uint32_t, uint32_t>>, bool>;

// Floats as map keys would break the ordering on NaN. Bits give a strict order, at the price that
// 0.0 and -0.0 make separate batches.
std::optional<std::pair<uint32_t, uint32_t>> pan_bits(const std::optional<PanMotion>& pan) {
  if (!pan) return std::nullopt;
  return std::make_pair(std::bit_cast<uint32_t>(pan->first), std::bit_cast<uint32_t>(pan->second));
}

// Positive references count exports from 1: with 10 exports, 1 gives index 0, 10 gives 9, and 11,
// zero or a negative one gives none.
std::optional<size_t> export_of(ObjRef ref, const package::Package& package) {
  if (ref <= 0 || static_cast<size_t>(ref) > package.exports.size()) return std::nullopt;
  return static_cast<size_t>(ref) - 1;
}

struct Vec4 {
  float x, y, z, w;
};

// Matrices are indexed by column first, so the offset goes into m[3].
core::Mat4 translation(float x, float y, float z) {
  core::Mat4 m = core::kMat4Identity;
  m[3] = {x, y, z, 1};
  return m;
}

// Takes pitch, yaw and roll as integers, which kTwoPi * kRotatorUnit turns into radians. Each m[c]
// is the image of one axis: a quarter turn of yaw alone sends x to (0, 1, 0).
core::Mat4 rotation(const std::array<int32_t, 3>& rotator) {
  const float p = static_cast<float>(rotator[0]) * kTwoPi * kRotatorUnit;
  const float y = static_cast<float>(rotator[1]) * kTwoPi * kRotatorUnit;
  const float r = static_cast<float>(rotator[2]) * kTwoPi * kRotatorUnit;
  const float sp = std::sin(p), cp = std::cos(p);
  const float sy = std::sin(y), cy = std::cos(y);
  const float sr = std::sin(r), cr = std::cos(r);
  core::Mat4 m = core::kMat4Identity;
  m[0] = {cp * cy, cp * sy, sp, 0};
  m[1] = {sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, -sr * cp, 0};
  m[2] = {-(cr * sp * cy + sr * sy), cy * sr - cr * sp * sy, cr * cp, 0};
  return m;
}

// The upper 3x3 of transpose(inverse(M)), applied to a direction.
core::Vec3 transform_normal(const core::Mat4& inverse, const core::Vec3& n) {
  // transpose(inv)[c][r] = inv[r][c]
  return {inverse[0][0] * n.x + inverse[0][1] * n.y + inverse[0][2] * n.z,
          inverse[1][0] * n.x + inverse[1][1] * n.y + inverse[1][2] * n.z,
          inverse[2][0] * n.x + inverse[2][1] * n.y + inverse[2][2] * n.z};
}

// Used for one build: it holds references to its inputs and gives its scene away at the end.
class SceneBuilder {
 public:
  SceneBuilder(SceneAssets& assets, const SharedPackage& map, const ActorFilter& filter,
               const LightSet* lights, const StaticMeshPlacements& placements)
      : assets_(assets), map_(map), filter_(filter), lights_(lights), placements_(placements) {}

  Scene build() {
    bsp_pass();
    // The last BSP node may have left this set, which would put the meshes into sky batches.
    current_sky_ = false;
    actor_pass();
    return std::move(scene_);
  }

 private:
  std::optional<TextureKey> material_texture_key(const SharedPackage& package, ObjRef material) {
    // Set even when the texture then fails, so each call must be followed by get_or_create_batch
    // or a reset; otherwise the pan would pass to an unrelated batch.
    pending_pan_ = assets_.texture_panner(package, material);
    auto texture = assets_.resolve_material_texture(package, material);
    if (!texture || !texture->first) return std::nullopt;
    TextureKey key = assets::lowercase_key(texture->first->name, texture->second);
    if (scene_.textures.contains(key)) return key;
    SharedTextureImage image = assets_.texture_rgba(texture->first, texture->second);
    if (!image) {
      // The failing key is not stored, so its next use tries again and counts again. A material
      // that resolves to no texture at all is not counted.
      ++scene_.stats.missing_textures;
      return std::nullopt;
    }
    scene_.textures.emplace(key, std::move(image));
    return key;
  }

  // Returns an index, not a reference, because adding a batch may move the others in memory.
  size_t get_or_create_batch(const std::optional<TextureKey>& texture,
                             std::optional<uint32_t> lightmap) {
    // Takes the pan and clears it, so a following section without a material starts with none.
    const std::optional<PanMotion> pan = std::exchange(pending_pan_, std::nullopt);
    std::optional<std::pair<std::string, uint64_t>> texture_part;
    if (texture) texture_part.emplace(texture->package, texture->export_);
    BatchKey key{std::move(texture_part), lightmap, pan_bits(pan), current_sky_};
    // The current size is the index the new batch will get, so the batch must be appended before
    // anything else is.
    auto [it, inserted] = batch_index_.try_emplace(std::move(key), scene_.batches.size());
    if (inserted) {
      SceneBatch batch;
      batch.lightmap = lightmap;
      batch.texture = texture;
      batch.pan = pan;
      batch.sky = current_sky_;
      scene_.batches.push_back(std::move(batch));
    }
    return it->second;
  }

  std::optional<std::string> own_class(size_t export_index) {
    auto chain = package::class_of_export(assets_.packages(), *map_, export_index);
    if (!chain || chain->empty()) return std::nullopt;
    return chain->front();
  }

  bool zone_is_sky(ObjRef actor) {
    const auto index = export_of(actor, *map_);
    if (!index) return false;
    const auto name = own_class(*index);
    return name && actor_class_is(*name, "SkyZoneInfo");
  }

  // Uses the first export of class Level only. Any step that fails before the nodes leaves the
  // scene without BSP geometry, and the actors are still placed.
  void bsp_pass() {
    std::optional<size_t> level;
    for (size_t i = 0; i < map_->exports.size(); ++i) {
      if (core::ascii_iequals(package::export_class_name(*map_, i), "Level")) {
        level = i;
        break;
      }
    }
    if (!level) return;
    const auto model_ref = assets_.level_model(map_, *level);
    if (!model_ref) return;
    const auto resolved = package::resolve_package_ref(assets_.packages(), map_, *model_ref);
    if (!resolved) return;
    const SharedPackage& model_package = resolved->first;
    const auto model = assets_.bsp_model(model_package, resolved->second);
    if (!model) return;
    // Must come before the nodes: a surface counts as lit only if its page exists here, so without
    // lights none is.
    if (lights_) scene_.lightmaps = compute_lighting(*model, *lights_);

    std::vector<bool> sky_zones;
    sky_zones.reserve(model->zones.size());
    // Worked out once per zone, since the class lookup would otherwise be repeated for every node.
    for (const assets::BspZone& zone : model->zones) sky_zones.push_back(zone_is_sky(zone.actor));

    for (const assets::BspNode& node : model->nodes) {
      if (node.vertex_count < 3 || node.section < 0) continue;
      // Zone 0 on the second side counts as no zone, and the first side's zone is used. A zone
      // past the list is not sky.
      const uint8_t zone = node.zone1 != 0 ? node.zone1 : node.zone0;
      current_sky_ = zone < sky_zones.size() && sky_zones[zone];
      if (static_cast<size_t>(node.section) >= model->sections.size()) continue;
      const assets::BspSection& section = model->sections[static_cast<size_t>(node.section)];
      // A negative surface index becomes huge in the cast, fails the bound and leaves only the
      // section's flags.
      const uint32_t surface_flags =
          static_cast<uint32_t>(node.surface) < model->surfaces.size()
              ? model->surfaces[static_cast<uint32_t>(node.surface)].flags
              : 0;
      const uint32_t flags = surface_flags | section.poly_flags;
      if (flags & kHiddenPolyFlags) continue;
      // Resolved against the model's package, which need not be the map.
      const std::optional<TextureKey> key = material_texture_key(model_package, section.material);
      const uint64_t first = static_cast<uint64_t>(static_cast<int64_t>(node.first_vertex));
      if (node.first_vertex < 0 || first + node.vertex_count > section.vertices.size()) {
        // No batch is made for this node, so its pan must not reach the next one.
        pending_pan_.reset();
        continue;
      }
      const bool lit = static_cast<uint32_t>(section.page) < scene_.lightmaps.size() &&
                       !(flags & kUnlitPolyFlag);
      SceneBatch& batch = scene_.batches[get_or_create_batch(
          key, lit ? std::optional<uint32_t>(static_cast<uint32_t>(section.page)) : std::nullopt)];
      // Nodes share batches, so indices start after the vertices already there.
      const uint32_t base = static_cast<uint32_t>(batch.vertices.size());
      for (uint64_t v = first; v < first + node.vertex_count; ++v) {
        const assets::BspSectionVertex& source = section.vertices[v];
        batch.vertices.push_back({{source.position.x, source.position.y, source.position.z},
                                  {source.uv.u, source.uv.v},
                                  {source.light_uv.u, source.light_uv.v},
                                  {kUnlitVertexColor, kUnlitVertexColor, kUnlitVertexColor}});
      }
      // A fan around the first corner: base 20 with 5 corners gives (20, 21, 22), (20, 22, 23) and
      // (20, 23, 24), three triangles.
      for (uint32_t j = 1; j + 1 < node.vertex_count; ++j) {
        batch.indices.insert(batch.indices.end(), {base, base + j, base + j + 1});
      }
      scene_.stats.bsp_triangles += node.vertex_count - 2u;
    }
  }

  // Searches the whole class chain, unlike own_class, which takes only its first entry.
  bool has_actor_class(size_t export_index) {
    auto chain = package::class_of_export(assets_.packages(), *map_, export_index);
    if (!chain) return false;
    for (const std::string& name : *chain) {
      if (core::ascii_iequals(name, "Actor")) return true;
    }
    return false;
  }

  void actor_pass() {
    const LevelActorContext context{map_, placements_};
    for (size_t i = 0; i < map_->exports.size(); ++i) {
      if (!has_actor_class(i)) continue;
      ActorOutcome outcome = collect_level_actors(assets_.packages(), i, context);
      auto* actor = std::get_if<LevelActor>(&outcome);
      if (!actor) continue;
      const StaticMeshPlacement* placement = nullptr;
      if (!actor->static_mesh) {
        // Without a mesh, a negative draw scale marks the sky zone's actor; if there are several,
        // the last one wins.
        if (actor->draw_scale < 0) {
          scene_.sky_zone = actor->location;
          continue;
        }
        if (actor->is_player_start) {
          scene_.player_starts.push_back({actor->location, actor->rotation});
          continue;
        }
        // An actor without a mesh of its own is still drawn when a placement names one. Sky zones
        // and player starts have left the loop by now, so a placement does not affect them.
        auto found = placements_.find(i);
        if (found == placements_.end()) continue;
        placement = &found->second;
      } else if (auto found = placements_.find(i); found != placements_.end()) {
        placement = &found->second;
      }
      // An empty filter keeps every mesh. The sky zone and player starts were recorded above,
      // whatever the filter says.
      if (filter_ && !filter_(i)) continue;
      place_static_mesh(*actor, placement);
    }
  }

  // A placement replaces the mesh, the scale and the pivot; location, rotation, skins and baked
  // colours still come from the actor.
  void place_static_mesh(const LevelActor& actor, const StaticMeshPlacement* placement) {
    SharedPackage mesh_package;
    size_t mesh_export = 0;
    float draw_scale = actor.draw_scale;
    std::array<float, 3> scale_3d = actor.draw_scale_3d;
    std::array<float, 3> pivot{};
    if (placement) {
      auto loaded = package::package_set_load(assets_.packages(), placement->mesh.package);
      if (!loaded) return;
      mesh_package = *loaded;
      mesh_export = placement->mesh.export_;
      draw_scale = placement->draw_scale;
      scale_3d = {placement->draw_scale_3d.x, placement->draw_scale_3d.y, placement->draw_scale_3d.z};
      pivot = {placement->pre_pivot.x, placement->pre_pivot.y, placement->pre_pivot.z};
    } else {
      auto resolved = package::resolve_package_ref(assets_.packages(), map_, *actor.static_mesh);
      if (!resolved) return;
      mesh_package = resolved->first;
      mesh_export = resolved->second;
    }
    const auto mesh = assets_.static_mesh(mesh_package, mesh_export);
    if (!mesh) return;
    const std::vector<ObjRef> materials = assets_.mesh_materials(mesh_package, mesh_export);

    std::shared_ptr<const assets::StaticMeshInstanceData> baked;
    if (actor.static_mesh_instance) {
      if (auto resolved =
              package::resolve_package_ref(assets_.packages(), map_, *actor.static_mesh_instance)) {
        baked = assets_.static_mesh_instance(resolved->first, resolved->second);
        // Baked colours are matched to vertices by index, so a list of another length is dropped
        // and the light is computed per vertex instead.
        if (baked && baked->colors.size() != mesh->vertices.size()) baked.reset();
      }
    }

    // Multiplied in the order location, rotation, scale, negated pivot. Without a placement the
    // pivot is zero and the last factor changes nothing.
    const core::Mat4 model = core::mat4_multiply(
        core::mat4_multiply(core::mat4_multiply(translation(actor.location[0], actor.location[1], actor.location[2]),
                        rotation(actor.rotation)),
                core::Mat4{{{draw_scale * scale_3d[0], 0, 0, 0},
                            {0, draw_scale * scale_3d[1], 0, 0},
                            {0, 0, draw_scale * scale_3d[2], 0},
                            {0, 0, 0, 1}}}),
        translation(-pivot[0], -pivot[1], -pivot[2]));
    const core::Mat4 inverse = core::mat4_inverse(model);

    for (size_t i = 0; i < mesh->sections.size(); ++i) {
      const assets::StaticMeshSection& section = mesh->sections[i];
      std::optional<TextureKey> key;
      // A nonzero skin replaces the mesh's material for its section. Skins are references within
      // the map, materials within the mesh's package, so each is resolved against its own.
      if (i < actor.skins.size() && actor.skins[i] != 0) {
        key = material_texture_key(map_, actor.skins[i]);
      } else if (i < materials.size()) {
        key = material_texture_key(mesh_package, materials[i]);
      }
      // Fetched afresh for each section, as adding a batch can invalidate an earlier reference.
      // This also takes the pending pan before the range check below can skip the section.
      SceneBatch& batch = scene_.batches[get_or_create_batch(key, std::nullopt)];
      const size_t first = section.first_index;
      const size_t count = size_t{3} * section.triangle_count;
      if (first + count > mesh->indices.size()) continue;
      const uint32_t base = static_cast<uint32_t>(batch.vertices.size());
      // Maps the mesh's vertex numbers to the batch's, so shared vertices are stored once per
      // section. With base 10, the indices 7, 8, 7 become 10, 11, 10 and two vertices are added.
      std::unordered_map<uint16_t, uint32_t> made;
      for (size_t n = first; n < first + count; ++n) {
        const uint16_t v = mesh->indices[n];
        auto [it, inserted] = made.try_emplace(v, base + static_cast<uint32_t>(made.size()));
        if (inserted) batch.vertices.push_back(mesh_vertex(*mesh, baked.get(), model, inverse, v));
        batch.indices.push_back(it->second);
      }
      scene_.stats.mesh_triangles += section.triangle_count;
    }
    // Counts every mesh that loaded, even if some of its sections were skipped.
    ++scene_.stats.static_meshes;
  }

  // Colours come from one of three sources: constant without lights, baked colours plus ambient,
  // or light computed at the world position. An index past the vertex list gives a vertex at the
  // mesh's origin.
  SceneVertex mesh_vertex(const assets::StaticMeshData& mesh,
                          const assets::StaticMeshInstanceData* baked, const core::Mat4& model,
                          const core::Mat4& inverse, uint16_t v) {
    const bool in_range = v < mesh.vertices.size();
    const core::Vec3 position = in_range ? mesh.vertices[v].position : core::Vec3{};
    const core::Vec3 world = core::mat4_transform_point(model, position);
    SceneVertex out{{world.x, world.y, world.z}, {0, 0}, {0, 0},
                    {kUnlitVertexColor, kUnlitVertexColor, kUnlitVertexColor}};
    if (!mesh.uv_streams.empty() && v < mesh.uv_streams[0].uvs.size()) {
      out.uv[0] = mesh.uv_streams[0].uvs[v].u;
      out.uv[1] = mesh.uv_streams[0].uvs[v].v;
    }
    if (!lights_) return out;
    const core::Vec3& ambient = lights_->mean_ambient;
    if (baked) {
      // Indices past the colour list (which covers exactly the mesh's
      // vertices) take the ambient alone.
      const assets::Color c = in_range ? baked->colors[v] : assets::Color{};
      // A channel of 255 with an ambient of 0.2 gives (1.0 + 0.2) * 0.5 = 0.6.
      out.color[0] = (static_cast<float>(c.r) / kColorChannelMax + ambient.x) * 0.5f;
      out.color[1] = (static_cast<float>(c.g) / kColorChannelMax + ambient.y) * 0.5f;
      out.color[2] = (static_cast<float>(c.b) / kColorChannelMax + ambient.z) * 0.5f;
      return out;
    }
    core::Vec3 n = transform_normal(inverse, in_range ? mesh.vertices[v].normal : core::Vec3{});
    const float reciprocal = 1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero length gives infinity and an overflowing one gives 0; both take the upward normal.
    if (std::isfinite(reciprocal) && reciprocal > 0.0f) {
      n = {n.x * reciprocal, n.y * reciprocal, n.z * reciprocal};
    } else {
      n = {0.0f, 0.0f, 1.0f};
    }
    const core::Vec3 front = light_at_point(*lights_, {}, world, n);
    const core::Vec3 back = light_at_point(*lights_, {}, world, {-n.x, -n.y, -n.z});
    // Lit from both sides, keeping the brighter one per channel: ambient 0.1, front 0.3 and back
    // 0.8 give 0.5 * 0.9 = 0.45.
    out.color[0] = 0.5f * std::max(ambient.x + front.x, ambient.x + back.x);
    out.color[1] = 0.5f * std::max(ambient.y + front.y, ambient.y + back.y);
    out.color[2] = 0.5f * std::max(ambient.z + front.z, ambient.z + back.z);
    return out;
  }

  SceneAssets& assets_;
  const SharedPackage& map_;
  const ActorFilter& filter_;
  const LightSet* lights_;
  const StaticMeshPlacements& placements_;
  Scene scene_;
  std::map<BatchKey, size_t> batch_index_;
  std::optional<PanMotion> pending_pan_;
  bool current_sky_ = false;
};

}  // namespace

Scene build_scene(SceneAssets& assets, const SharedPackage& map, const ActorFilter& filter,
                  const LightSet* lights, const StaticMeshPlacements& placements) {
  // The temporary builder lasts until build has returned, and so do the arguments it refers to.
  return SceneBuilder(assets, map, filter, lights, placements).build();
}

Scene build_scene_for_view(SceneAssets& assets, const SharedPackage& map) {
  static const StaticMeshPlacements kNoPlacements;
  // With no lights there are no lightmaps and every vertex gets kUnlitVertexColor; the empty
  // filter keeps all meshes.
  return build_scene(assets, map, ActorFilter{}, nullptr, kNoPlacements);
}

}  // namespace qv7::render
