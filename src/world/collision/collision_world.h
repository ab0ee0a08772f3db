#pragma once
// The level's collision store and its records. It works on geometry and
// plain values only (no Vm), so the world owns one and everything that moves
// asks it. Coordinates are world units, Z up, single-precision throughout.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/fast_hash.h"
#include "core/mat4.h"
#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::assets {
// The store only shares models (assets/bsp_model.h); the files that walk
// their nodes include the model's header themselves.
struct BspModel;
}  // namespace qv7::assets

namespace qv7::world {

using core::Vec3;
using script::ObjId;

using SharedBspModel = std::shared_ptr<const assets::BspModel>;

// Kinds of a primitive and of a hit (a hit takes the kind of what it met).
inline constexpr std::uint32_t kHitLevel = 0;    // level geometry
inline constexpr std::uint32_t kHitActor = 1;    // an actor's geometry
inline constexpr std::uint32_t kHitNothing = 2;  // nothing blocks

// Kinds of an actor shape.
inline constexpr std::uint32_t kShapeCylinder = 0;
inline constexpr std::uint32_t kShapeBox = 1;

// Side of a grid cell in world units; the grids have no Z.
inline constexpr float kCollisionCellSize = 64.0f;

struct CollisionPrimitive {
  std::uint32_t kind = kHitLevel;  // kHitLevel or kHitActor
  ObjId owner;                     // meaningful for kHitActor only
  Vec3 p0, p1, p2;
  Vec3 normal;  // unit normal of (p1 - p0) x (p2 - p0)
};

// One colliding actor's cylinder or oriented box for the current tick.
struct ActorShape {
  std::optional<ObjId> owner;  // the actor's Owner, when set
  std::uint32_t kind = kShapeCylinder;
  std::array<Vec3, 3> axes{};  // box only: unit axes, the rows of its rotation
  ObjId actor;
  Vec3 location;
  // Box: half sizes along the axes. Cylinder: radius, radius, half height.
  std::array<float, 3> half_extent{};
  bool blocks_actors = false;
  bool blocks_players = false;
  bool is_pawn = false;
};

// A mover's collision model, traced in its own local frame.
struct MeshCollisionModel {
  // Rotation of local directions into world directions (rows x, y, z; the
  // fourth element of each row is 0).
  std::array<std::array<float, 4>, 3> local_to_world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  Vec3 centre;  // world centre of the bounding sphere
  // local = x*row0 + y*row1 + z*row2 + row3.
  core::Mat4 world_to_local = core::kMat4Identity;
  SharedBspModel bsp;  // in local coordinates
  bool bsp_for_extent = false;
  bool bsp_for_line = false;
  Vec3 bounds_min;  // world box
  Vec3 bounds_max;
  std::vector<CollisionPrimitive> primitives;  // local coordinates
  ObjId owner;
  float radius = 0;  // bounding-sphere radius
};

struct ActorBspModel {
  SharedBspModel model;  // world coordinates
  ObjId owner;
};

// Three bytes a caller sets around one trace; zero outside a trace.
struct TraceOptions {
  std::uint8_t column = 0;       // 0: blocks-actors flag counts; else blocks-players
  std::uint8_t skip_actors = 0;  // 1: ignore mover models and shapes
  std::uint8_t skip_world = 0;   // 1: ignore level BSP, triangles and actor BSP models
};

struct TraceHit {
  std::uint32_t kind = kHitNothing;
  ObjId actor;       // with kHitActor
  float time = 0;    // fraction of the sweep at which the volume stops
  Vec3 location;     // centre of the moving volume at that time
  Vec3 normal;       // facing the mover; zero where it cannot be normalised

  bool hit() const { return kind != kHitNothing; }
};

struct BlockFlags {
  bool blocks_actors = false;
  bool blocks_players = false;
};

// Per owner of an actor BSP model: which traces it answers.
struct ModelUseFlags {
  bool for_extent = false;
  bool for_line = false;
};

struct CollisionBox {
  Vec3 min;
  Vec3 max;
};

struct GridCell {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const GridCell&) const = default;
};

struct GridCellHash {
  std::size_t operator()(GridCell c) const {
    const auto packed = (std::uint64_t{static_cast<std::uint32_t>(c.x)} << 32) | static_cast<std::uint32_t>(c.y);
    return core::FastHash{}(packed);
  }
};

// Cell lists of one level of a collision grid: ids (or entry indices) per cell.
using CellLists = std::unordered_map<GridCell, std::vector<std::uint32_t>, GridCellHash>;

// An inclusive range of cells, as a triangle's or a model's footprint.
struct CellRect {
  std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// A triangle or model kept on a coarse level, with its footprint in 64-unit
// cells, which decides when and in what order a query tests it.
struct GridEntry {
  std::uint32_t id = 0;
  CellRect cells;
  // More than kMaxCellsPerEntry cells: tested after every other entry of a
  // query, in id order, whenever the footprint meets the sweep's rectangle.
  bool wide = false;
};

// Number of coarse levels; level k has cells of 8^k 64-unit cells a side
// (k = 1..10), so that the last one spans the whole i32 range in 4 cells.
inline constexpr int kCoarseGridLevels = 10;

// The ids of the triangles (or models) by where their XY footprint lies, as
// a hierarchical grid. An entry whose footprint spans at most
// kGridEntrySpan cells a side is written into each 64-unit cell of `cells`;
// a larger one goes to the first coarse level where it spans at most that
// many cells a side. So registration writes at most kGridEntrySpan^2 lists
// per entry, and a query reads the few coarse cells around it on each level
// instead of thousands of fine cells per large triangle.
struct CollisionGrid {
  CellLists cells;
  std::vector<GridEntry> entries;  // the coarse levels' entries, in id order
  // Per coarse level: lists of indices into `entries`, ascending.
  std::array<CellLists, kCoarseGridLevels> levels;

  bool empty() const { return cells.empty() && entries.empty(); }
};

struct CollisionWorld {
  std::vector<CollisionPrimitive> primitives;  // index = id
  std::vector<ActorShape> actor_shapes;        // replaced once per tick
  std::vector<MeshCollisionModel> mesh_models;
  std::vector<ActorBspModel> bsp_models;  // index = id
  // Cached collision_actor_list; absent until built, dropped by registration.
  std::optional<std::vector<ObjId>> actor_list;
  std::optional<ObjId> shape_skip_owner;  // its shapes are skipped while set
  CollisionGrid primitive_grid;
  std::unordered_map<ObjId, ModelUseFlags, script::IdHash> model_use_flags;
  // Owners whose actor-owned geometry traces pass through: destroyed actors
  // and actors that stopped colliding.
  std::unordered_set<ObjId, script::IdHash> disabled_owners;
  std::unordered_map<ObjId, BlockFlags, script::IdHash> block_flags;
  CollisionGrid model_grid;
  std::unordered_map<ObjId, CollisionBox, script::IdHash> baked_bounds;
  SharedBspModel level_model;
  TraceOptions trace_options;
};

// A triangle or model covering more cells than this counts as wide (see
// GridEntry).
inline constexpr std::uint64_t kMaxCellsPerEntry = 65536;

// The most cells a side an entry spans on the level that holds it.
inline constexpr std::int64_t kGridEntrySpan = 8;

// An empty store around the level's BSP model (which may be absent).
CollisionWorld new_collision_world(SharedBspModel level_model);

// The primitive of a triangle with its unit normal; nothing when the
// triangle is degenerate (|n|^2 < 1e-8) or a corner is not finite.
std::optional<CollisionPrimitive> collision_primitive(Vec3 p0, Vec3 p1, Vec3 p2, std::uint32_t kind, ObjId owner);

// Registers one triangle; a degenerate one (|n|^2 < 1e-8) or one with a
// corner that is not finite is dropped.
void add_collision_triangle(CollisionWorld& world, Vec3 p0, Vec3 p1, Vec3 p2, std::uint32_t kind,
                            ObjId owner);

// Registers an actor-owned BSP model in world coordinates with its world
// box; dropped when neither flag is set or the model has no nodes.
void add_actor_bsp_model(CollisionWorld& world, ObjId owner, SharedBspModel model, bool for_extent,
                         bool for_line, Vec3 box_min, Vec3 box_max);

// Attaches a BSP to a mover model, replacing an earlier one; dropped when
// neither flag is set or the model has no nodes.
void set_model_bsp(MeshCollisionModel& mesh, SharedBspModel model, bool for_extent, bool for_line);

// Owners of actor triangles, then of actor BSP models, each once at its
// first occurrence. The reference stays valid until the next registration.
const std::vector<ObjId>& collision_actor_list(CollisionWorld& world);

// Rebuilds `baked_bounds` as a whole: the union box of the triangles of each
// owner in `owners` that has any.
void actor_collision_bounds(CollisionWorld& world, std::span<const ObjId> owners);

// An actor's collision properties as truth values.
struct OwnerCollisionFlags {
  bool deleted = false;
  bool collide_actors = false;
  bool block_actors = false;
  bool block_players = false;
};

// The per-owner upkeep: `block_flags` takes the two blocking flags; the owner
// leaves `disabled_owners` when it is alive, collides and blocks something,
// and joins it otherwise.
void update_owner_collision(CollisionWorld& world, ObjId owner, const OwnerCollisionFlags& flags);

}  // namespace qv7::world
