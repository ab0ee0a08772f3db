/*
 * Builds a map package by adding exports to one ScriptPackageWriter and handing back each export's
 * reference for later exports to use. An object must therefore be written before whatever points
 * at it: polygons before their model, a model before its mesh, a mesh before the actor that shows
 * it. The Level is the exception: the constructor creates it empty, actor() and level_model()
 * collect what it will list, and build() writes that content last. The free functions at the end
 * use the same writer to produce a whole map whose size follows its options.
 */
#include "support/world_kit/collision_map.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "support/demo_game_tags.h"
#include "support/native_mesh_writer.h"
#include "support/native_writer.h"

namespace qv7::testing {
namespace {

using T = PropertyType;

// Objects of a map are saved with these flags.
constexpr std::uint32_t kMapObjectFlags = 0x00070004;

}  // namespace

void add_collision_classes(WorldKit& kit) {
  for (const char* flag :
       {"bCollideActors", "bBlockActors", "bBlockPlayers", "bWorldGeometry", "bBlockNonZeroExtentTraces"}) {
    kit.add_property(kit.actor, {.name = flag, .type = T::Bool});
  }
  kit.add_property(kit.actor, {.name = "DrawScale3D", .type = T::Struct, .ref = kit.vector});
  kit.add_property(kit.actor, {.name = "Brush", .type = T::Object, .ref = kit.object});
  kit.add_property(kit.actor, {.name = "StaticMesh", .type = T::Object, .ref = kit.object});
  // The engine's defaults: actors unscaled and not colliding.
  kit.engine.set_defaults(kit.actor, {demo::float_tag(kit.engine, "DrawScale", 1.0f),
                                      demo::vector_tag(kit.engine, "DrawScale3D", 1, 1, 1)});
  // A base class is added before its subclasses, since each subclass needs the reference returned
  // for its base.
  const ObjRef brush = kit.add_class({.name = "Brush"});
  const ObjRef volume = kit.add_class({.name = "Volume", .super = brush});
  kit.add_class({.name = "BlockingVolume", .super = volume});
  const ObjRef physics_volume = kit.add_class({.name = "PhysicsVolume", .super = volume});
  kit.add_class({.name = "DeepVolume", .super = physics_volume});
  kit.add_class({.name = "Mover", .super = brush});
  kit.add_class({.name = "StaticMeshActor"});
  const ObjRef info = kit.add_class({.name = "Info"});
  kit.add_class({.name = "TerrainInfo", .super = info});
  kit.add_class({.name = "LevelInfo", .super = info});
}

assets::StaticMeshData mesh_data(const std::vector<core::Vec3>& positions, std::vector<std::uint16_t> indices,
                                 std::vector<assets::CollisionTriangle> collision) {
  assets::StaticMeshData mesh;
  // Each vertex gets the same second vector, (0, 0, 1), whichever way its triangles face.
  for (const core::Vec3& p : positions) mesh.vertices.push_back({p, {0, 0, 1}});
  mesh.indices = std::move(indices);
  mesh.collision_triangles = std::move(collision);
  // With no positions both boxes keep their default value, and positions[0] is not read.
  if (!positions.empty()) {
    // Starting from the first position, not from zero, keeps the origin out of the box: points at
    // x 5 and 9 give 5 to 9, not 0 to 9.
    core::Vec3 lo = positions[0], hi = positions[0];
    for (const core::Vec3& p : positions) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    mesh.bounding_box = {lo, hi, true};
    mesh.mesh_box = mesh.bounding_box;
  }
  return mesh;
}

assets::StaticMeshData box_mesh(core::Vec3 lo, core::Vec3 hi) {
  std::vector<core::Vec3> corners;
  // Bit 0 of the corner number picks x, bit 1 y and bit 2 z, so corner 5 is (hi.x, lo.y, hi.z).
  // The index list below depends on this numbering: 4, 5, 7 lies in the face at hi.z and by the
  // right-hand rule faces up. Swapping lo and hi on one axis would turn the winding inward.
  for (int i = 0; i < 8; ++i) {
    corners.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  }
  // Two triangles per face, wound outward.
  std::vector<std::uint16_t> indices = {0, 2, 3, 0, 3, 1,  4, 5, 7, 4, 7, 6,  0, 1, 5, 0, 5, 4,
                                        2, 6, 7, 2, 7, 3,  0, 4, 6, 0, 6, 2,  1, 3, 7, 1, 7, 5};
  return mesh_data(corners, std::move(indices));
}

// The Level export is made at once to take the first place, but without native data, because its
// actors are not known until build().
CollisionMapWriter::CollisionMapWriter(std::string package_name) : name_(std::move(package_name)) {
  level_ = w_.add_object(engine_class("Level"), 0, "TheLevel", {}, kMapObjectFlags);
}

// The polygon list is exported first because the model stores its reference. The model has no
// nodes of its own, so the brush's shape is found only in the polygons.
ObjRef CollisionMapWriter::brush(std::string_view name, std::vector<assets::Poly> polys) {
  const ObjRef polys_ref = w_.add_object(engine_class("Polys"), level_, std::string(name) + "Polys", {}, kMapObjectFlags);
  demo::append_native(w_, polys_ref, [polys = std::move(polys)](ByteWriter& out, std::uint64_t) {
    write_polys(out, polys);
  });
  assets::BspModel brush_model;
  brush_model.polys = polys_ref;
  return model(name, std::move(brush_model));
}

ObjRef CollisionMapWriter::model(std::string_view name, assets::BspModel bsp) {
  const ObjRef ref = w_.add_object(engine_class("Model"), level_, name, {}, kMapObjectFlags);
  demo::append_native(w_, ref, [bsp = std::move(bsp)](ByteWriter& out, std::uint64_t base) {
    write_bsp_model(out, bsp, base);
  });
  return ref;
}

ObjRef CollisionMapWriter::static_mesh(std::string_view name, assets::StaticMeshData mesh, MeshExtras extras) {
  // Both references are reset before the extras are applied, so values left in the mesh passed in
  // never reach the file. A collision_model in the extras overrides collision_ref, and without
  // kmesh the physics reference stays 0.
  mesh.collision_model = extras.collision_ref;
  mesh.physics_props = 0;
  if (extras.collision_model) mesh.collision_model = model(std::string(name) + "Collision", *extras.collision_model);
  if (extras.kmesh) {
    const ObjRef props =
        w_.add_object(engine_class("KMeshProps"), level_, std::string(name) + "Props", {}, kMapObjectFlags);
    demo::append_native(w_, props, [k = *extras.kmesh](ByteWriter& out, std::uint64_t) { write_kmesh_props(out, k); });
    mesh.physics_props = props;
  }
  std::vector<TagSpec> tags;
  // The names are turned into tags here, not by the caller, because a tag needs this package's
  // writer to intern its name.
  for (const auto& [tag, value] : extras.bool_tags) tags.push_back(bool_tag(tag, value));
  const ObjRef ref = w_.add_object(engine_class("StaticMesh"), level_, name, tags, kMapObjectFlags);
  demo::append_native(w_, ref, [mesh = std::move(mesh)](ByteWriter& out, std::uint64_t base) {
    write_static_mesh(out, mesh, base);
  });
  return ref;
}

// Unlike actor(), this does not add the object to the Level's actor list; the terrain is only an
// export inside the Level. The same holds for plain().
ObjRef CollisionMapWriter::terrain(std::string_view name, assets::TerrainInfoData info) {
  const ObjRef ref = w_.add_object(engine_class("TerrainInfo"), level_, name, {}, kMapObjectFlags);
  demo::append_native(w_, ref, [info = std::move(info)](ByteWriter& out, std::uint64_t) { write_terrain_info(out, info); });
  return ref;
}

ObjRef CollisionMapWriter::plain(std::string_view class_name, std::string_view name) {
  return w_.add_object(engine_class(class_name), level_, name, {}, kMapObjectFlags);
}

ObjRef CollisionMapWriter::actor(std::string_view class_name, std::string_view name, std::vector<TagSpec> tags) {
  const ObjRef ref = w_.add_object(engine_class(class_name), level_, name, tags, kMapObjectFlags);
  // Only references pushed here reach the first Level's list, in call order, so an actor's place
  // in the list is the order of these calls.
  actors_.push_back(ref);
  return ref;
}

// The tag helpers all pass this map's writer, so a tag made by one CollisionMapWriter must not be
// given to another.
TagSpec CollisionMapWriter::bool_tag(std::string_view name, bool value) { return demo::bool_tag(w_, name, value); }
TagSpec CollisionMapWriter::float_tag(std::string_view name, float value) { return demo::float_tag(w_, name, value); }
TagSpec CollisionMapWriter::object_tag(std::string_view name, ObjRef value) {
  return demo::object_tag(w_, name, value);
}
TagSpec CollisionMapWriter::name_tag(std::string_view name, std::string_view value) {
  return demo::name_tag(w_, name, value);
}
TagSpec CollisionMapWriter::str_tag(std::string_view name, std::string_view value) {
  return demo::str_tag(w_, name, value);
}
TagSpec CollisionMapWriter::vector_tag(std::string_view name, core::Vec3 v) {
  return demo::vector_tag(w_, name, v.x, v.y, v.z);
}
TagSpec CollisionMapWriter::rotator_tag(std::string_view name, std::int32_t pitch, std::int32_t yaw,
                                        std::int32_t roll) {
  return demo::rotator_tag(w_, name, pitch, yaw, roll);
}

// The list given here is separate from actors_: an actor made with actor() is also listed in the
// first Level, one made with plain() only where it is named. The list is complete at the call, so
// the data is attached at once, and no BSP model is set.
ObjRef CollisionMapWriter::later_level(std::string_view name, std::vector<ObjRef> actors) {
  const ObjRef ref = w_.add_object(engine_class("Level"), 0, name, {}, kMapObjectFlags);
  assets::LevelData data;
  data.actors.assign(actors.begin(), actors.end());
  data.texts = {name_, "", name_, "", {}, 0, 0};
  demo::append_native(w_, ref, [data](ByteWriter& out, std::uint64_t) { write_level(out, data); });
  return ref;
}

// Call this last: the Level's data is a copy of actors_ and level_model_ taken now, so actors or a
// model set afterwards would not be in it.
ByteVec CollisionMapWriter::build() {
  assets::LevelData data;
  data.actors = actors_;
  data.texts = {name_, "", name_, "", {}, 0, 0};
  data.model = level_model_;
  demo::append_native(w_, level_, [data](ByteWriter& out, std::uint64_t) { write_level(out, data); });
  return w_.build().bytes;
}

namespace {

// A plate of square cells, two triangles each, about `triangles` in all.
assets::StaticMeshData plate_mesh(std::size_t triangles, float size) {
  // Finds the largest side with 2 * side * side triangles within the limit, but at least 1. For 12
  // triangles, side 2 needs 8 and fits while side 3 needs 18, so the plate has 2 by 2 cells and 8
  // triangles. A limit below 8 gives one cell of 2 triangles.
  std::size_t side = 1;
  while (2 * (side + 1) * (side + 1) <= triangles) ++side;
  const float step = size / static_cast<float>(side);
  std::vector<core::Vec3> positions;
  for (std::size_t y = 0; y <= side; ++y) {
    for (std::size_t x = 0; x <= side; ++x) {
      // Heights run from 0 to 4, so the plate is not flat yet stays below the z = 5 plane of its
      // collision model.
      const float bump = static_cast<float>((x * 7 + y * 3) % 5);
      positions.push_back({static_cast<float>(x) * step, static_cast<float>(y) * step, bump});
    }
  }
  std::vector<std::uint16_t> indices;
  const std::size_t row = side + 1;
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      // Indices are 16 bits wide, so side may be 255 at most, which makes 65536 vertices;
      // mesh_triangles must stay below 131072.
      const auto i = static_cast<std::uint16_t>(y * row + x);
      const auto r = static_cast<std::uint16_t>(row);
      // With side 2 a row holds 3 vertices, and the first cell gives the triangles 0, 1, 4 and 0,
      // 4, 3, which share the diagonal 0 to 4.
      indices.insert(indices.end(), {i, static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + r + 1),
                                     i, static_cast<std::uint16_t>(i + r + 1), static_cast<std::uint16_t>(i + r)});
    }
  }
  return mesh_data(positions, std::move(indices));
}

}  // namespace

ByteVec generated_collision_map(const GeneratedMapOptions& options) {
  constexpr float kPlate = 96.0f;
  constexpr float kSpacing = 128.0f;
  CollisionMapWriter map;
  // Terrain vertices are 64 apart, so this is half of size * 64. For size 3 it is 96, and the
  // vertices lie at -96, -32 and 32.
  const float half = static_cast<float>(options.terrain_size) * 32.0f;
  assets::BspModel level = [&] {
    // The floor of a closed room: solid below z = 0 within the terrain's reach.
    assets::BspModel m;
    const std::array<assets::Plane, 2> planes = {assets::Plane{0, 0, 1, 0}, assets::Plane{1, 0, 0, half}};
    for (std::size_t i = 0; i < planes.size(); ++i) {
      assets::BspNode node;
      node.plane = planes[i];
      node.front = -1;
      // The nodes form a chain through their back links: node 0 (z = 0) leads to node 1 (x =
      // half), which ends with -1. Front links are -1 throughout.
      node.back = i + 1 < planes.size() ? static_cast<std::int32_t>(i + 1) : -1;
      node.surface = -1;
      m.nodes.push_back(node);
    }
    return m;
  }();
  map.level_model(map.model("LevelModel", level));
  assets::KMeshPropsData kmesh;
  kmesh.boxes.resize(1);
  assets::BspModel plate_model;
  for (const assets::Plane& p : {assets::Plane{0, 0, 1, 5}, assets::Plane{0, 0, -1, 0}, assets::Plane{1, 0, 0, kPlate},
                                 assets::Plane{-1, 0, 0, 0}}) {
    assets::BspNode node;
    node.plane = p;
    node.front = -1;
    // The size is read before the push, so each node points to the one after it: 1, 2, 3 and, for
    // the last, 4. That last link would lead past the end, so it is set to -1 after the loop. The
    // planes keep z within 0 to 5 and x within 0 to kPlate.
    node.back = static_cast<std::int32_t>(plate_model.nodes.size()) + 1;
    node.surface = -1;
    plate_model.nodes.push_back(node);
  }
  plate_model.nodes.back().back = -1;
  const ObjRef plate = map.static_mesh("Plate", plate_mesh(options.mesh_triangles, kPlate),
                                       {.collision_model = plate_model, .kmesh = kmesh});
  const ObjRef box = map.box_brush("BoxBrush", {-32, -32, 0}, {32, 32, 64});

  map.actor("LevelInfo", "LevelInfo0", {});
  const std::size_t per_row = 25;
  for (std::size_t i = 0; i < options.mesh_actors; ++i) {
    // Props fill rows of 25 starting at (-half, -half). With half 96, prop 26 is in column 1 of
    // row 1, at (32, 32), with yaw 26000. The growing yaw gives neighbouring props different
    // rotations of the one shared mesh.
    const float x = static_cast<float>(i % per_row) * kSpacing - half;
    const float y = static_cast<float>(i / per_row) * kSpacing - half;
    map.actor("StaticMeshActor", "Prop" + std::to_string(i),
              {map.bool_tag("bCollideActors", true), map.bool_tag("bBlockActors", true),
               map.object_tag("StaticMesh", plate), map.vector_tag("Location", {x, y, 0}),
               map.rotator_tag("Rotation", 0, static_cast<std::int32_t>(i * 1000), 0)});
  }
  // The fence and BoxLift share one brush that spans z 0 to 64 in its own space, so the fence at z
  // 32 reaches from 32 to 96 and the lift starts at 300, clear of it.
  map.actor("BlockingVolume", "Fence",
            {map.bool_tag("bCollideActors", true), map.bool_tag("bBlockActors", true), map.object_tag("Brush", box),
             map.vector_tag("Location", {0, 0, 32})});
  map.actor("Mover", "PlateLift",
            {map.bool_tag("bCollideActors", true), map.object_tag("StaticMesh", plate),
             map.vector_tag("Location", {0, 0, 200})});
  map.actor("Mover", "BoxLift",
            {map.bool_tag("bCollideActors", true), map.object_tag("Brush", box), map.vector_tag("Location", {0, 0, 300})});

  assets::TerrainInfoData terrain;
  terrain.grid_width = terrain.grid_height = options.terrain_size;
  // Vertices go row by row with x running fastest, and their count must equal grid_width *
  // grid_height. Heights repeat within 0 to 10.
  for (std::uint32_t y = 0; y < options.terrain_size; ++y) {
    for (std::uint32_t x = 0; x < options.terrain_size; ++x) {
      terrain.vertices.push_back({static_cast<float>(x) * 64.0f - half, static_cast<float>(y) * 64.0f - half,
                                  static_cast<float>((x * 13 + y * 7) % 11)});
    }
  }
  map.terrain("Terrain0", std::move(terrain));
  return map.build();
}

}  // namespace qv7::testing
