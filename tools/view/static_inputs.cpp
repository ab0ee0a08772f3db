/*
 * Turns the live actors of the script VM into the inputs for the static world: lights, fluid
 * surfaces, static mesh placements and terrain layers. build_static_batches walks one copy of the
 * actor list in separate passes, and a helper per kind reads the actor's properties and gives none
 * when the actor should not or cannot be drawn. Placements and terrain layers are keyed by the
 * actor's export index in the map, which ties a live actor to its stored export. Textures go from
 * script object to package export to resolved material texture, and an asset that does not resolve
 * drops its item without an error.
 */
#include "view/static_inputs.h"

#include <algorithm>
#include <vector>

#include "assets/materials.h"
#include "core/numeric.h"
#include "core/text.h"
#include "package/set.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "view/light_gathering.h"
#include "world/lib/class_query.h"
#include "world/lib/draw_type.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

// A terrain's "Layers" array is read this far at most.
constexpr uint64_t kMaxTerrainLayers = 32;
// The layer struct's members: texture, alpha map, and the texture matrix
// (four rows of four numbers).
constexpr size_t kLayerTextureMember = 0;
constexpr size_t kLayerAlphaMember = 1;
constexpr size_t kLayerMatrixMember = 9;
constexpr size_t kMatrixRows = 4;
constexpr size_t kMatrixColumns = 4;

bool is_struct(const script::Value& v) { return v.is(script::ValueTag::Struct); }

// A Struct's member i, or none past its end (and for anything but a struct).
std::optional<script::Value> struct_member(const script::Value& v, size_t i) {
  if (!is_struct(v) || i >= v.member_count()) return std::nullopt;
  return v.member(i);
}

// Gives none for a hidden actor or one without a usable texture, since the texture is the one
// thing here that has no fallback.
std::optional<render::FluidSurface> fluid_surface_of(script::Vm& vm, assets::Loader& loader,
                                                     script::ObjId actor) {
  using world::property_ref;
  if (script::arg_bool(property_ref(vm, actor, "bHidden"))) return std::nullopt;
  std::optional<script::ObjId> skin;
  if (const script::Value& skins = property_ref(vm, actor, "Skins");
      skins.is(script::ValueTag::Array) && !skins.as_array().empty()) {
    // Only the first skin counts; later entries are not tried when it is empty or does not
    // resolve.
    skin = script::arg_object(skins.as_array().front());
  }
  if (!skin) return std::nullopt;
  std::optional<assets::AssetKey> texture = resolve_object_asset(vm, loader, *skin);
  if (!texture) return std::nullopt;
  render::FluidSurface surface;
  surface.texture = std::move(*texture);
  surface.location = script::arg_vector(property_ref(vm, actor, "Location"));
  // Member 1 of the rotation struct is the yaw. When the property is no struct, the surface keeps
  // its default.
  if (const auto yaw = struct_member(property_ref(vm, actor, "Rotation"), 1)) {
    surface.yaw = script::arg_int(*yaw);
  }
  auto grid_size = [&](std::string_view name) {
    // Clamped before the cast, because a negative size would become a huge unsigned one: -1 would
    // turn into 18446744073709551615.
    return static_cast<uint64_t>(std::max(0, script::arg_int(property_ref(vm, actor, name))));
  };
  surface.x_size = grid_size("FluidXSize");
  surface.y_size = grid_size("FluidYSize");
  surface.grid_spacing = script::arg_float(property_ref(vm, actor, "FluidGridSpacing"));
  auto tiles = [&](std::string_view name) {
    const float value = script::arg_float(property_ref(vm, actor, name));
    // Zero, negative and NaN values all fail the comparison and become one tile.
    return value > 0.0f ? value : 1.0f;
  };
  surface.u_tiles = tiles("UTiles");
  surface.v_tiles = tiles("VTiles");
  return surface;
}

// Accepts an actor only if it draws as a static mesh, is static, and neither hidden flag is set.
// It reads the current property values, so changes made by script show up in the placement.
std::optional<render::StaticMeshPlacement> placement_of(script::Vm& vm, script::ObjId actor) {
  using world::property_ref;
  if (core::low_byte(script::arg_int(property_ref(vm, actor, "DrawType"))) != world::kDrawTypeStaticMesh) {
    return std::nullopt;
  }
  if (!script::arg_bool(property_ref(vm, actor, "bStatic"))) return std::nullopt;
  if (script::arg_bool(property_ref(vm, actor, "bHidden"))) return std::nullopt;
  if (script::arg_bool(property_ref(vm, actor, "bSpecialHidden"))) return std::nullopt;
  const std::optional<script::ObjId> mesh = script::arg_object(property_ref(vm, actor, "StaticMesh"));
  if (!mesh) return std::nullopt;
  const auto mesh_package = object_package(vm, *mesh);
  if (!mesh_package) return std::nullopt;
  render::StaticMeshPlacement placement;
  placement.mesh = assets::lowercase_key(mesh_package->first->name, mesh_package->second);
  const float scale = script::arg_float(property_ref(vm, actor, "DrawScale"));
  // A scale of zero counts as not set and becomes 1, so the mesh does not collapse to a point.
  placement.draw_scale = scale == 0.0f ? 1.0f : scale;
  const script::Value& scale_3d = property_ref(vm, actor, "DrawScale3D");
  const core::Vec3 scales = script::arg_vector(scale_3d);
  // The default stays unless the property is a struct with at least one component other than zero.
  // (0,0,0) is therefore ignored, while (2,0,1) is taken as it stands.
  if (is_struct(scale_3d) && !(scales.x == 0.0f && scales.y == 0.0f && scales.z == 0.0f)) {
    placement.draw_scale_3d = scales;
  }
  placement.pre_pivot = script::arg_vector(property_ref(vm, actor, "PrePivot"));
  return placement;
}

// The texture is required and the rest is optional: a layer whose alpha map or matrix is absent is
// still returned.
std::optional<render::TerrainLayerInput> terrain_layer_of(script::Vm& vm, assets::Loader& loader,
                                                          const script::Value& layer) {
  const std::optional<script::Value> texture_member = struct_member(layer, kLayerTextureMember);
  if (!texture_member) return std::nullopt;
  const std::optional<script::ObjId> texture_object = script::arg_object(*texture_member);
  if (!texture_object) return std::nullopt;
  std::optional<assets::AssetKey> texture = resolve_object_asset(vm, loader, *texture_object);
  if (!texture) return std::nullopt;
  render::TerrainLayerInput out;
  out.texture = std::move(*texture);
  if (const auto alpha = struct_member(layer, kLayerAlphaMember)) {
    if (const std::optional<script::ObjId> alpha_object = script::arg_object(*alpha)) {
      out.alpha_map = resolve_object_asset(vm, loader, *alpha_object);
    }
  }
  if (const auto matrix = struct_member(layer, kLayerMatrixMember); matrix && is_struct(*matrix)) {
    for (size_t r = 0; r < kMatrixRows; ++r) {
      const std::optional<script::Value> row = struct_member(*matrix, r);
      // A missing row is skipped and a short one filled as far as it goes; the cells not reached
      // keep the defaults of TerrainLayerInput.
      if (!row || !is_struct(*row)) continue;
      for (size_t c = 0; c < kMatrixColumns && c < row->member_count(); ++c) {
        // The matrix is stored flat, row after row: row 2, column 3 lands at index 11.
        out.matrix[r * kMatrixColumns + c] = script::arg_float(row->member(c));
      }
    }
  }
  return out;
}

// The elements of the array lie in consecutive value slots, so element i is at layers_slot + i.
std::vector<render::TerrainLayerInput> terrain_layers_of(script::Vm& vm, assets::Loader& loader,
                                                         script::ObjId actor, uint64_t layers_slot) {
  std::vector<render::TerrainLayerInput> layers;
  for (uint64_t i = 0; i < kMaxTerrainLayers; ++i) {
    // Read afresh each time: resolving a layer may load packages, never
    // script code, but the record is cheap to find again.
    const std::vector<script::Value>* values = vm.db.objects.at(actor).live_values();
    if (!values || layers_slot + i >= values->size()) break;
    // A copy, so that the layer does not depend on the actor's value vector while packages are
    // being loaded.
    const script::Value layer = (*values)[layers_slot + i];
    // Layers that cannot be built leave no gap: if elements 0 and 2 work and 1 does not, the
    // result has two entries, and the second is element 2.
    if (auto built = terrain_layer_of(vm, loader, layer)) layers.push_back(std::move(*built));
  }
  return layers;
}

}  // namespace

// The caller must pass the map name already in lower case, as the comparison is exact. True also
// guarantees that export_key is set, which the callers rely on when they dereference it.
bool object_from_map(const script::Vm& vm, script::ObjId object, std::string_view lowered_map) {
  const auto& key = vm.db.objects.at(object).export_key;
  return key && key->package && key->package_name() == lowered_map;
}

// Gives the package an object was exported from and its zero-based export index. Objects without
// an export key, such as those with no package behind them, give none, as does a failing load.
std::optional<std::pair<package::SharedPackage, uint64_t>> object_package(script::Vm& vm,
                                                                          script::ObjId object) {
  const auto& key = vm.db.objects.at(object).export_key;
  if (!key || !key->package) return std::nullopt;
  const uint64_t export_index = key->export_index;
  auto loaded = package::package_set_load(vm.db.packages(), key->package_name());
  if (!loaded) return std::nullopt;
  return std::make_pair(std::move(loaded).value(), export_index);
}

std::optional<assets::AssetKey> resolve_object_asset(script::Vm& vm, assets::Loader& loader,
                                                     script::ObjId object) {
  const auto source = object_package(vm, object);
  if (!source) return std::nullopt;
  const auto texture = assets::resolve_material_texture(
      loader, source->first, static_cast<package::ObjRef>(source->second + 1));
  // The index becomes a one-based object reference here. The texture found may live in another
  // package than the object, so the key below is built from the result and not from `source`.
  if (!texture) return std::nullopt;
  return assets::lowercase_key(texture->first->name, texture->second);
}

render::StaticWorldInputs build_static_batches(script::Vm& vm, assets::Loader& loader,
                                               std::string_view map_name, bool lit) {
  render::StaticWorldInputs inputs;
  if (lit) inputs.lights = collect_lights(vm, map_name);
  const std::string lowered_map = core::ascii_lower(map_name);
  // A copy of the list, so the passes below all see the same actors in the same order.
  const std::vector<script::ObjId> actors = world::world_of(vm).actors;

  if (const std::optional<script::EntryIndex> fluid = vm.db.find_class_by_name("FluidSurfaceInfo")) {
    for (const script::ObjId actor : actors) {
      if (!world::object_is_a(vm, actor, fluid)) continue;
      // This pass has no map test, unlike the two below: its surfaces go into a plain list and
      // need no export index of the map.
      if (vm.db.objects.at(actor).destroyed) continue;
      if (auto surface = fluid_surface_of(vm, loader, actor)) {
        inputs.fluid_surfaces.push_back(std::move(*surface));
      }
    }
  }

  const std::optional<script::EntryIndex> mesh_actor = vm.db.find_class_by_name("StaticMeshActor");
  for (const script::ObjId actor : actors) {
    const script::ScriptObject& record = vm.db.objects.at(actor);
    // The map test has to come before the next line, which dereferences export_key without
    // checking it.
    if (!record.class_entry || !object_from_map(vm, actor, lowered_map) || record.destroyed) continue;
    const uint64_t export_index = record.export_key->export_index;
    // Actors of this class and its subclasses are left out, so the placements cover other actors
    // that draw a static mesh. If the class is not found, nobody is left out on this ground.
    if (mesh_actor && world::object_is_a(vm, actor, mesh_actor)) continue;
    if (auto placement = placement_of(vm, actor)) {
      inputs.static_mesh_placements.insert_or_assign(export_index, std::move(*placement));
    }
  }

  if (const std::optional<script::EntryIndex> terrain = vm.db.find_class_by_name("TerrainInfo")) {
    for (const script::ObjId actor : actors) {
      if (!world::object_is_a(vm, actor, terrain) || !object_from_map(vm, actor, lowered_map)) continue;
      const uint64_t export_index = vm.db.objects.at(actor).export_key->export_index;
      const world::PropertySlot layers = world::find_property(vm, actor, "Layers");
      // An actor without the property gets no entry at all, whereas one whose layers all fail to
      // build gets an empty list.
      if (!layers.found) continue;
      inputs.terrain_layers.insert_or_assign(export_index,
                                             terrain_layers_of(vm, loader, actor, layers.slot));
    }
  }
  return inputs;
}

}  // namespace qv7::view
