#pragma once
// A map package for the collision build, written in the real package format
// with the shared native writers: brush models with their polygon lists,
// static meshes with a collision model, KMeshProps and the simple-collision
// tags, terrain, and the level's actors with their properties.
//
//   WorldKit kit;
//   add_collision_classes(kit);                        // Brush, Volume, Mover, ...
//   CollisionMapWriter map;
//   ObjRef box = map.box_brush("Box", {0, 0, 0}, {10, 10, 10});
//   map.actor("BlockingVolume", "Wall", {map.object_tag("Brush", box), map.bool_tag("bStatic", true)});
//   kit.add_file(map.file_path(), map.build());
//
// Actors are the Level's actor list in the order added; the first export is
// the Level, so readers that take the first Level find it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/bsp_model.h"
#include "assets/convex_volume.h"
#include "assets/native_records.h"
#include "assets/polys.h"
#include "assets/static_mesh.h"
#include "assets/terrain.h"
#include "support/collision_geometry.h"
#include "support/script_package.h"
#include "support/world_kit/world_kit.h"

namespace qv7::testing {

inline constexpr std::string_view kCollisionMapPackage = "CollisionMap";

// Gives the kit's Actor the collision properties (bCollideActors,
// bBlockActors, bBlockPlayers, bWorldGeometry, bBlockNonZeroExtentTraces,
// DrawScale3D, Brush, StaticMesh) and adds the classes Brush, Volume
// (a Brush), BlockingVolume and DeepVolume (Volumes, the second through
// PhysicsVolume), Mover (a Brush), StaticMeshActor, TerrainInfo and
// LevelInfo. Call once, before build().
void add_collision_classes(WorldKit& kit);

// A static mesh of bare positions and index lists; its bounding box is the
// box of the positions.
assets::StaticMeshData mesh_data(const std::vector<core::Vec3>& positions, std::vector<std::uint16_t> indices,
                                 std::vector<assets::CollisionTriangle> collision = {});
// A closed box as a mesh: 8 corners and 12 render triangles, no collision
// triangles.
assets::StaticMeshData box_mesh(core::Vec3 lo, core::Vec3 hi);

// What a static mesh export carries besides its native data.
struct MeshExtras {
  std::optional<assets::BspModel> collision_model = std::nullopt;  // written as a Model export
  std::optional<assets::KMeshPropsData> kmesh = std::nullopt;      // written as a KMeshProps export
  // Without a collision model: the reference written in its place (an
  // export of another kind, to show it is not taken for a model).
  ObjRef collision_ref = 0;
  // Bool tags of the mesh export, in order: (name as spelled, value).
  std::vector<std::pair<std::string, bool>> bool_tags = {};
};

class CollisionMapWriter {
 public:
  explicit CollisionMapWriter(std::string package_name = std::string(kCollisionMapPackage));

  ScriptPackageWriter& writer() { return w_; }
  const std::string& package_name() const { return name_; }
  std::string file_path() const { return "Maps/" + name_ + ".unr"; }

  // A brush: a Model export whose polygon list is a Polys export.
  ObjRef brush(std::string_view name, std::vector<assets::Poly> polys);
  ObjRef box_brush(std::string_view name, core::Vec3 lo, core::Vec3 hi) {
    return brush(name, box_polys(lo, hi));
  }
  // A BSP model export (the level's or a mesh's collision model).
  ObjRef model(std::string_view name, assets::BspModel model);
  // A static mesh export with its extras (the collision model and KMeshProps
  // references of `mesh` are replaced by the extras' exports).
  ObjRef static_mesh(std::string_view name, assets::StaticMeshData mesh, MeshExtras extras = {});
  // A TerrainInfo export.
  ObjRef terrain(std::string_view name, assets::TerrainInfoData terrain);
  // An object of no native data (a texture stand-in, a plain object).
  ObjRef plain(std::string_view class_name, std::string_view name);

  // An actor of an Engine class, appended to the Level's actor list.
  ObjRef actor(std::string_view class_name, std::string_view name, std::vector<TagSpec> tags);

  // The Level's BSP model reference (0: none).
  void level_model(ObjRef model) { level_model_ = model; }
  // Another Level export after everything written so far, listing `actors`
  // (a map that holds two levels; readers take the later one).
  ObjRef later_level(std::string_view name, std::vector<ObjRef> actors);

  // Tags, with names interned in this package.
  TagSpec bool_tag(std::string_view name, bool value);
  TagSpec float_tag(std::string_view name, float value);
  TagSpec object_tag(std::string_view name, ObjRef value);
  TagSpec name_tag(std::string_view name, std::string_view value);
  TagSpec str_tag(std::string_view name, std::string_view value);
  TagSpec vector_tag(std::string_view name, core::Vec3 v);
  TagSpec rotator_tag(std::string_view name, std::int32_t pitch, std::int32_t yaw, std::int32_t roll);

  ByteVec build();

 private:
  ObjRef engine_class(std::string_view name) { return w_.import_class("Engine", name); }

  std::string name_;
  ScriptPackageWriter w_;
  ObjRef level_ = 0;
  ObjRef level_model_ = 0;
  std::vector<std::int32_t> actors_;
};

// A whole map for benchmarks and fuzz seeds: a level model, `mesh_actors`
// blocking static-mesh actors in rows over a mesh of about `mesh_triangles`
// triangles (with a collision model and KMeshProps), a blocking volume, a
// mover with a mesh and one with a brush, and a terrain of `terrain_size`
// vertices a side.
struct GeneratedMapOptions {
  std::size_t mesh_actors = 3;
  std::size_t mesh_triangles = 12;
  std::uint32_t terrain_size = 3;
};
ByteVec generated_collision_map(const GeneratedMapOptions& options);

}  // namespace qv7::testing
