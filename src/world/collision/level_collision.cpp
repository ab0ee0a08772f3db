/*
 * Builds the collision store of a loaded level in one pass: the level's BSP model first, then each
 * listed actor, then the map's terrain. An actor takes one branch: a mover becomes a model in its
 * own frame, while a blocking static mesh or volume becomes world-space triangles owned by that
 * actor. A static mesh may also register its collision BSP, moved into world space, beside its
 * triangles. The geometry helpers do the arithmetic and the store's own functions do the
 * registering, so this code mostly decides what is read and in what order. Anything that does not
 * resolve adds nothing, and the build goes on.
 */
#include "world/collision/level_collision.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "assets/terrain.h"
#include "core/env.h"
#include "core/text.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/collision/brush_geometry.h"
#include "world/collision/mesh_geometry.h"
#include "world/collision/mover_model.h"
#include "world/lib/class_query.h"
#include "world/lib/export_object.h"

namespace qv7::world {
namespace {

// The simple-collision model's box reaches this far past the mesh.
constexpr float kMeshModelSlack = 8.0f;

const char* stats_flag_text(bool value) { return value ? "true" : "false"; }

// Uses fputs and not a printf call because the line holds object names from loaded data, where a
// percent sign would be taken as a format directive.
void write_collision_line(const std::string& line) { std::fputs(line.c_str(), stderr); }

// A decoded BSP model as the shared, immutable model the collision world keeps.
SharedBspModel share_collision_model(assets::BspModel model) {
  return std::make_shared<const assets::BspModel>(std::move(model));
}

std::string collision_box_debug(const BoxBuilder& box) {
  return fmt::format("({}, {})", core::vec3_debug(box.min), core::vec3_debug(box.max));
}

// What the build knows about the level's classes.
struct LevelCollisionClasses {
  // Looked up once per build, then passed to the class test of every actor. Empty when the lookup
  // finds no class of that name.
  std::optional<script::EntryIndex> mover;
  std::optional<script::EntryIndex> volume;
};

// Scale goes into brush_polygons and placement happens afterwards, so each corner is scaled before
// it is rotated and moved. The triangles carry the actor as owner, which lets the store switch
// them off later through disabled_owners.
void add_volume_triangles(script::Vm& vm, CollisionWorld& world, ObjId actor) {
  const core::Vec3 location = actor_vector(vm, actor, "Location");
  const core::Mat3 rows = read_rotation_rows(vm, actor);
  const float draw_scale = read_draw_scale(vm, actor);
  const core::Vec3 scale = read_draw_scale3d(vm, actor);
  const std::optional<std::vector<Triangle>> triangles = brush_polygons(vm, actor, scale, draw_scale);
  if (!triangles) return;
  if (core::env_present("QV7_COLLISION_STATS")) {
    write_collision_line(fmt::format("volume {} collision: {} triangles\n", script::object_name(vm.db, actor), triangles->size()));
  }
  for (const Triangle& t : *triangles) {
    add_collision_triangle(world, place_point(location, rows, t[0]), place_point(location, rows, t[1]),
                           place_point(location, rows, t[2]), kHitActor, actor);
  }
}

// Prints the bounds of the collision triangles next to those of the render triangles, both from
// the same placed positions, so a mismatch between the two shows up. An index past the positions
// counts as the origin and stretches the box towards it. Seven render indices give two triangles,
// and the seventh is not read.
void write_collision_debug(const std::string& switch_text, const assets::StaticMeshData& mesh,
                           const std::vector<core::Vec3>& positions) {
  BoxBuilder collision_box;
  for (const assets::CollisionTriangle& t : mesh.collision_triangles) {
    for (std::uint16_t i : {t.vertex_a, t.vertex_b, t.vertex_c}) collision_box.add(position_or_origin(positions, i));
  }
  const std::size_t render_count = mesh.indices.size() / 3;
  BoxBuilder render_box;
  for (std::size_t i = 0; i < render_count * 3; ++i) render_box.add(position_or_origin(positions, mesh.indices[i]));
  write_collision_line(fmt::format("collision debug {}: {} collision tris bounds {}; {} render tris bounds {}\n", switch_text,
                         mesh.collision_triangles.size(), collision_box_debug(collision_box), render_count,
                         collision_box_debug(render_box)));
}

// Registers a mesh actor in up to two forms: its collision BSP, when a simple-collision flag is
// set and the model resolves, and its triangles in any case. The mesh pointer points into
// `decoded`, which therefore has to live to the end of the function. An object that does not
// decode to a static mesh adds nothing.
void add_static_mesh_actor(script::Vm& vm, CollisionWorld& world, ObjId actor, ObjId mesh_object) {
  const std::optional<ExportNative> decoded = read_object_export(vm, mesh_object);
  const assets::StaticMeshData* mesh = decoded ? assets::native_as<assets::StaticMeshData>(decoded->data) : nullptr;
  if (!mesh) return;
  package::PackageSet& set = vm.db.packages();
  const core::Vec3 location = actor_vector(vm, actor, "Location");
  const core::Mat3 rows = read_rotation_rows(vm, actor);
  const float draw_scale = read_draw_scale(vm, actor);
  const core::Vec3 scale = read_mesh_draw_scale3d(vm, actor);
  const std::vector<core::Vec3> positions = mesh_world_positions(*mesh, location, rows, scale, draw_scale);
  const std::string_view actor_name = vm.db.name_text_or_bad(vm.db.objects.at(actor).name);

  if (const std::optional<std::string> wanted = core::env_text("QV7_COLLISION_DEBUG");
      wanted && core::ascii_iequals(*wanted, actor_name)) {
    write_collision_debug(*wanted, *mesh, positions);
  }
  if (core::env_present("QV7_COLLISION_STATS")) {
    std::string planes = "None";
    // This lookup serves the printed line only; the registration below resolves the model again
    // for itself. A model with 12 nodes, 3 of them slanted, prints as Some((12, 3)), an unresolved
    // one as None.
    const std::optional<ExportNative> model = read_package_ref(set, decoded->package, mesh->collision_model);
    if (const assets::BspModel* bsp = model ? assets::native_as<assets::BspModel>(model->data) : nullptr) {
      planes = fmt::format("Some(({}, {}))", bsp->nodes.size(), slanted_plane_count(*bsp));
    }
    write_collision_line(fmt::format("meshstats {} tris={} model={} planes/slanted={} karma={}\n", actor_name,
                           mesh->collision_triangles.size(), stats_flag_text(mesh->collision_model != 0), planes,
                           kmesh_summary(set, decoded->package, *mesh)));
  }

  const SimpleCollision simple = static_mesh_simple_collision(set, *decoded->package, decoded->export_index);
  if ((simple.box || simple.line) && !core::env_present("QV7_NO_MESH_MODELS")) {
    const std::optional<ExportNative> model = read_package_ref(set, decoded->package, mesh->collision_model);
    const assets::BspModel* bsp = model ? assets::native_as<assets::BspModel>(model->data) : nullptr;
    std::optional<assets::BspModel> moved;
    // Location, rotation and scale are the ones that placed `positions`, so the planes and the
    // triangles end up in the same world frame. The function takes its model by value, so the
    // decoded original is copied and stays unchanged. A zero scale component makes the matrix
    // singular; `moved` is then empty and only the triangles are registered.
    if (bsp) moved = transform_model_planes(*bsp, location, scale_rows(rows, scale * draw_scale));
    if (moved) {
      BoxBuilder box;
      for (const core::Vec3& p : positions) box.add(p);
      const core::Vec3 slack{kMeshModelSlack, kMeshModelSlack, kMeshModelSlack};
      // The box covers every mesh vertex, not just those the collision triangles use, and is
      // widened on both sides: a mesh from x = -16 to 16 is registered from -24 to 24.
      add_actor_bsp_model(world, actor, share_collision_model(std::move(*moved)), simple.box, simple.line, box.min - slack,
                          box.max + slack);
      if (core::env_present("QV7_COLLISION_STATS")) {
        write_collision_line(fmt::format("meshmodel {} boxes={} lines={}\n", actor_name, stats_flag_text(simple.box),
                               stats_flag_text(simple.line)));
      }
    }
  }

  // Runs even when a BSP model was registered above, so the owner can have both forms in the
  // store.
  for (const Triangle& t : static_mesh_triangles(*mesh, positions)) {
    add_collision_triangle(world, t[0], t[1], t[2], kHitActor, actor);
  }
}

void add_level_actor(script::Vm& vm, CollisionWorld& world, const LevelCollisionClasses& classes, ObjId actor) {
  // Movers are handled before the collision properties are read, so these do not decide whether a
  // mover gets a model. The return below matters too: without it a mover with a static mesh would
  // also leave fixed world triangles at its starting place.
  if (object_is_a(vm, actor, classes.mover)) {
    std::optional<MeshCollisionModel> model = build_mover_collision_model(vm, actor);
    const bool built = model.has_value();
    if (model) world.mesh_models.push_back(std::move(*model));
    if (core::env_present("QV7_COLLISION_STATS")) {
      write_collision_line(fmt::format("mover {} collision shape: {}\n", script::object_name(vm.db, actor),
                             built ? "built" : "NONE"));
    }
    return;
  }
  const std::optional<ObjId> mesh = actor_object(vm, actor, "StaticMesh");
  if (!actor_truth(vm, actor, "bCollideActors")) return;
  if (!actor_truth(vm, actor, "bBlockActors") && !actor_truth(vm, actor, "bBlockPlayers")) return;
  // The mesh is preferred: a volume that has one is built from the mesh, and its brush is not used
  // even if that mesh fails to decode.
  if (mesh) {
    add_static_mesh_actor(vm, world, actor, *mesh);
  } else if (object_is_a(vm, actor, classes.volume)) {
    add_volume_triangles(vm, world, actor);
  }
}

// Two triangles per grid cell. The sizes come from the file, so the walk
// stops at the first row, and within a row at the first cell, whose far
// corner lies past the vertex list: no later cell can fit either.
void add_terrain_triangles(CollisionWorld& world, const assets::TerrainInfoData& terrain) {
  // Works in 64 bits and compares with y + 1 and x + 1, so no size is ever decremented below zero.
  // Example: a 3 by 3 grid with only 8 vertices passes both cells of the first row; in the second,
  // next_row is 6, so the cell at x = 0 needs vertex 7 and fits, while x = 1 needs vertex 8 and
  // ends the row. Three cells give six triangles.
  const std::uint64_t width = terrain.grid_width, height = terrain.grid_height;
  const std::uint64_t count = terrain.vertices.size();
  if (width < 2 || height < 2) return;
  for (std::uint64_t y = 0; y + 1 < height; ++y) {
    const std::uint64_t row = y * width, next_row = (y + 1) * width;
    if (next_row + 1 >= count) return;
    for (std::uint64_t x = 0; x + 1 < width; ++x) {
      if (next_row + x + 1 >= count) break;
      const core::Vec3& p00 = terrain.vertices[row + x];
      const core::Vec3& p10 = terrain.vertices[row + x + 1];
      const core::Vec3& p01 = terrain.vertices[next_row + x];
      const core::Vec3& p11 = terrain.vertices[next_row + x + 1];
      // Both triangles share the diagonal from p00 to p11 and run in the same winding, so their
      // normals point to the same side. Terrain counts as level geometry and has no owner.
      add_collision_triangle(world, p00, p10, p11, kHitLevel, ObjId{});
      add_collision_triangle(world, p00, p11, p01, kHitLevel, ObjId{});
    }
  }
}

// Searches the exports of the map itself and not the actor list, so terrain is added whether or
// not its actor was passed in. The class name has to match exactly apart from case; an export of a
// derived class is skipped.
void add_map_terrain(package::PackageSet& set, const package::Package& map, CollisionWorld& world) {
  for (std::size_t i = 0; i < map.exports.size(); ++i) {
    if (!core::ascii_iequals(package::export_class_name(map, i), "TerrainInfo")) continue;
    const package::ClassChain chain = package::class_of_export(set, map, i);
    const std::optional<assets::NativeData> data = read_export_object(map, i, *chain);
    if (const assets::TerrainInfoData* terrain = data ? assets::native_as<assets::TerrainInfoData>(*data) : nullptr) {
      add_terrain_triangles(world, *terrain);
    }
  }
}

}  // namespace

CollisionWorld build_level_collision(script::Vm& vm, const package::SharedPackage& map,
                                     std::optional<package::ObjRef> level_model, std::span<const ObjId> actors) {
  package::PackageSet& set = vm.db.packages();
  SharedBspModel level;
  if (level_model && map) {
    if (std::optional<ExportNative> model = read_package_ref(set, map, *level_model)) {
      // The model is large: the world keeps the decoded data itself.
      auto held = std::make_shared<const assets::NativeData>(std::move(model->data));
      // The resulting pointer addresses the BSP but shares ownership of `held`, which keeps the
      // whole decoded object alive without copying the model. The data must be moved into `held`
      // before native_as is called, because the address has to be the final one.
      if (const assets::BspModel* bsp = assets::native_as<assets::BspModel>(*held)) level = SharedBspModel(held, bsp);
    }
  }
  CollisionWorld world = new_collision_world(std::move(level));
  const LevelCollisionClasses classes{vm.db.find_class_by_name("Mover"), vm.db.find_class_by_name("Volume")};
  for (const ObjId actor : actors) add_level_actor(vm, world, classes, actor);
  // Terrain is registered after the actors, so its triangles get the highest primitive ids.
  if (map) add_map_terrain(set, *map, world);
  return world;
}

}  // namespace qv7::world
