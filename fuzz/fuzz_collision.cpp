// Builds a collision world from arbitrary bytes (a BSP node list with wild
// planes and links, triangles, an actor BSP model, a mover model and actor
// shapes) and runs traces, overlap queries and point tests against it. Every
// query must finish and answer; none may crash, read out of bounds or loop.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/collision_geometry.h"
#include "support/file_bytes.h"
#include "world/collision/collision_overlap.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"

namespace {

using namespace qv7;
using world::Vec3;

constexpr std::size_t kMaxNodes = 64;
constexpr std::size_t kMaxTriangles = 8;
constexpr std::size_t kMaxQueries = 8;

// Reads the input front to back; past the end every read gives zero.
class FuzzBytes {
 public:
  explicit FuzzBytes(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  std::int32_t small_int() { return static_cast<std::int8_t>(byte()); }
  // Mostly modest coordinates on a grid of 8 units; one in eight a raw float
  // (infinities, NaN and huge values included).
  float number() {
    const std::uint8_t kind = byte();
    if (kind % 8 != 0) return static_cast<float>(small_int()) * 8.0f;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  Vec3 vec() { return {number(), number(), number()}; }
  // Normals: mostly axis directions and diagonals, sometimes raw.
  Vec3 direction() {
    const std::uint8_t kind = byte();
    if (kind % 4 == 0) return vec();
    return {static_cast<float>(small_int() % 2), static_cast<float>(small_int() % 2),
            static_cast<float>(small_int() % 2)};
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

assets::BspModel fuzz_bsp(FuzzBytes& in) {
  assets::BspModel model;
  const std::size_t nodes = in.byte() % kMaxNodes;
  for (std::size_t i = 0; i < nodes; ++i) {
    assets::BspNode node;
    node.plane = testing::plane(in.direction(), in.number());
    node.surface = in.small_int() % 8;
    node.back = in.small_int() % 80;
    node.front = in.small_int() % 80;
    model.nodes.push_back(node);
  }
  const std::size_t surfaces = in.byte() % 8;
  static constexpr std::uint32_t kFlags[] = {0, assets::kPolyFlagNotSolid, assets::kPolyFlagNeitherSolidNorDrawn};
  for (std::size_t i = 0; i < surfaces; ++i) {
    assets::BspSurface surface;
    surface.flags = kFlags[in.byte() % 3];
    model.surfaces.push_back(surface);
  }
  return model;
}

void run(std::span<const std::uint8_t> data) {
  FuzzBytes in(data);
  const auto bsp = testing::share(fuzz_bsp(in));
  world::CollisionWorld w = world::new_collision_world(bsp);

  const std::size_t triangles = in.byte() % kMaxTriangles;
  for (std::size_t i = 0; i < triangles; ++i) {
    const Vec3 p0 = in.vec(), p1 = in.vec(), p2 = in.vec();
    const std::uint32_t kind = in.byte() % 2;
    world::add_collision_triangle(w, p0, p1, p2, kind, world::ObjId{in.byte() % 4u});
  }
  const Vec3 box_min = in.vec(), box_max = in.vec();
  world::add_actor_bsp_model(w, world::ObjId{in.byte() % 4u}, bsp, in.byte() % 2, in.byte() % 2, box_min, box_max);
  if (in.byte() % 2) w.disabled_owners.insert(world::ObjId{in.byte() % 4u});
  w.block_flags[world::ObjId{in.byte() % 4u}] = {in.byte() % 2 != 0, in.byte() % 2 != 0};
  const std::vector<world::ObjId> baked = {world::ObjId{in.byte() % 4u}};
  world::actor_collision_bounds(w, baked);

  world::MeshCollisionModel mover;
  mover.owner = world::ObjId{7};
  for (const world::CollisionPrimitive& p : w.primitives) mover.primitives.push_back(p);
  world::set_model_bsp(mover, bsp, in.byte() % 2, in.byte() % 2);
  mover.centre = in.vec();
  mover.radius = in.number();
  mover.world_to_local[3] = {in.number(), in.number(), in.number(), 1};
  mover.bounds_min = in.vec();
  mover.bounds_max = in.vec();
  w.mesh_models.push_back(mover);

  for (std::uint32_t kind : {world::kShapeCylinder, world::kShapeBox}) {
    world::ActorShape shape;
    shape.kind = kind;
    shape.actor = world::ObjId{8 + kind};
    shape.axes = {in.direction(), in.direction(), in.direction()};
    shape.location = in.vec();
    shape.half_extent = {in.number(), in.number(), in.number()};
    shape.blocks_actors = shape.blocks_players = true;
    w.actor_shapes.push_back(shape);
  }

  const std::size_t queries = 1 + in.byte() % kMaxQueries;
  for (std::size_t i = 0; i < queries; ++i) {
    const Vec3 start = in.vec(), end = in.vec(), extent = in.vec();
    const std::uint32_t flags = in.byte() | (std::uint32_t{in.byte()} << 8) | (std::uint32_t{in.byte()} << 16);
    const std::optional<world::ObjId> ignore =
        in.byte() % 2 ? std::optional<world::ObjId>(world::ObjId{in.byte() % 4u}) : std::nullopt;
    const world::TraceHit hit = world::collision_trace_with_flags(w, flags, start, end, extent, ignore);
    if (hit.kind > world::kHitNothing) std::abort();
    (void)world::collision_trace(w, start, end, extent, ignore, false);
    (void)world::collision_overlap_query(w, start, extent, ignore);
    (void)world::bsp_point_inside(bsp->nodes, start);
    (void)world::actor_cylinder_sweep(in.vec(), in.number(), in.number(), start, end, extent);
  }
}

// A closed box with a not-solid face, a floor and a few traces.
void write_seeds(const std::string& dir) {
  auto seed = [&](int index, std::vector<std::uint8_t> bytes) {
    testing::write_file_bytes(dir + "/seed_" + std::to_string(index), bytes);
  };
  // Node count 6; each node: direction kind (1 = small ints follow), three
  // small ints, the distance (kind 1, value 8), surface, back, front.
  std::vector<std::uint8_t> box = {6};
  const std::int8_t normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) {
    box.push_back(1);
    for (std::int8_t c : normals[i]) box.push_back(static_cast<std::uint8_t>(c));
    box.insert(box.end(), {1, 8, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i < 5 ? i + 1 : 0xFF), 0xFF});
  }
  box.insert(box.end(), {6, 0, 0, 0, 0, 1, 0});
  seed(0, box);
  std::vector<std::uint8_t> with_queries = box;
  with_queries.insert(with_queries.end(), {2, 1, 0xF0, 1, 0xF0, 1, 0, 1, 0x10, 1, 0xF0, 1, 0, 1, 0, 1, 0x10, 1, 0, 1});
  with_queries.insert(with_queries.end(), 200, 1);
  seed(1, with_queries);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("QV7_FUZZ_SEEDS")) write_seeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run(std::span(data, size));
  return 0;
}
