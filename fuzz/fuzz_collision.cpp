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
#include "support/hex_bytes.h"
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

// An input from a fuzzing run whose trace stalled in the grid walk: a trace
// standing still in x from y -1.7e38 to -3.8e22, past a model over a few
// cells. The segment's far end rounds to y 0, so each column's rows ran
// from the i32 minimum to 0, one lookup per cell.
std::vector<std::uint8_t> stalled_trace_input() {
  static constexpr char kHex[] =
      "06010100000108002b01ff00ff010001080102ff0100010001e1e1e1e1e1e1e1e1e1e1e1e1e10c000000e1e1e1e1e1e1e1e1e1e1"
      "e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1ff01b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1e1e1e1e1e1e1e1e1e1e1e1e1e1"
      "e1d5e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e10100000000000000e1e1e1e1ff01b1"
      "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1f7b15db1b1b1b1b1b1b1b10101010000ff0108080102080203ff0100ff0001080304ff01"
      "00e50001010804050803042101000003ff0100000001080304ff0101010101080803000000010206000100000000";
  return testing::hex_bytes(kHex);
}

// Seven triangles of 256 x 256 grid cells side by side and eight long traces
// whose radii cover them all: before the coarse grid levels, every query
// walked about 460,000 occupied cells.
std::vector<std::uint8_t> huge_triangles_input() {
  std::vector<std::uint8_t> out;
  auto raw = [&](float v) {  // a number of kind 0: the float's bits, high byte first
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    out.insert(out.end(), {0, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
  };
  auto vec = [&](float x, float y, float z) {
    raw(x);
    raw(y);
    raw(z);
  };
  auto small = [&](std::uint8_t eighths) { out.insert(out.end(), {1, eighths}); };  // a number of kind 1
  out.insert(out.end(), {0, 0, 7});  // no nodes, no surfaces, seven triangles
  for (int i = 0; i < 7; ++i) {
    const float ox = static_cast<float>(i % 4) * 17024.0f;
    const float oy = static_cast<float>(i / 4) * 17024.0f;
    vec(ox, oy, 0);
    vec(ox + 16383, oy, 0);
    vec(ox, oy + 16383, 0);
    out.insert(out.end(), {0, 0});  // level geometry, owner 0
  }
  vec(0, 0, 0);
  vec(8, 8, 8);
  // Model owner and flags; no disabled owner; block flags; baked owner;
  // mover flags.
  out.insert(out.end(), {0, 1, 1, 0, 0, 1, 1, 0, 1, 1});
  vec(0, 0, 0);  // mover centre, radius, translation, bounds
  for (int i = 0; i < 4; ++i) small(0);
  vec(0, 0, 0);
  vec(0, 0, 0);
  for (int shape = 0; shape < 2; ++shape) {
    out.insert(out.end(), {1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0});  // three axis directions
    vec(5000, 5000, 5000);
    for (int i = 0; i < 3; ++i) small(1);
  }
  out.push_back(7);  // eight queries
  for (int i = 0; i < 8; ++i) {
    vec(-1000.0f - static_cast<float>(i), -1000, 64);
    vec(70000, 40000.0f + static_cast<float>(i), -64);
    vec(20000, 20000, 8);
    out.insert(out.end(), {0xff, 0xff, 0, 0});  // every trace flag; nothing ignored
    vec(0, 0, 0);
    small(1);
    small(1);
  }
  return out;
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
  seed(2, stalled_trace_input());
  seed(3, huge_triangles_input());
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
