/*
 * Builds collision inputs for tests in three forms: triangle lists, polygon lists and BSP node
 * models. Triangle shapes are put together from quads through add_quad, which settles the winding,
 * while plane solids become chains of nodes made by chain_node. A block grid instead goes through
 * a recursive splitter that works on prefix sums. The malformed models start as valid chains whose
 * links are then overwritten. The shape builders keep nothing between calls; only the random
 * generator carries state from one call to the next.
 */
#include "support/collision_geometry.h"

#include <array>
#include <cmath>
#include <utility>

namespace qv7::testing {
namespace {

using core::vec_cross;
using core::vec_dot;

// Two triangles over the quad a-b-c-d, wound so that their normals point
// along `facing`.
void add_quad(Triangles& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 facing) {
  // Swapping b and d reverses the winding but keeps the a-c diagonal. The riser in step_triangles
  // shows it: its first three corners give a normal along +x while `facing` is -x, so the dot
  // product is negative and the corners are swapped. Only a, b and c are tested, so the quad must
  // be flat and its corners listed around the edge.
  if (vec_dot(vec_cross(b - a, c - a), facing) < 0) std::swap(b, d);
  out.push_back({a, b, c});
  out.push_back({a, c, d});
}

// The back link comes before the front link and both have the same type, so swapped arguments
// still compile and exchange solid with empty.
assets::BspNode chain_node(const assets::Plane& p, std::int32_t surface, std::int32_t back, std::int32_t front) {
  assets::BspNode node;
  node.plane = p;
  node.surface = surface;
  node.back = back;
  node.front = front;
  return node;
}

// Builds the k-d tree of a block grid; ranges are half-open in block units.
class BlockGridBsp {
 public:
  BlockGridBsp(float x0, float y0, float block, std::int32_t columns, std::int32_t rows, const std::vector<bool>& solid)
      : x0_(x0), y0_(y0), block_(block), columns_(columns), rows_(rows) {
    // Prefix sums of solid blocks, so that a range's uniformity costs O(1).
    sums_.assign(static_cast<std::size_t>((columns + 1) * (rows + 1)), 0);
    // The sums have one extra row and column of zeros, so ranges that start at block 0 need no
    // special case. Rows and columns must run upwards, because each entry uses its left and lower
    // neighbours.
    for (std::int32_t y = 0; y < rows; ++y) {
      for (std::int32_t x = 0; x < columns; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * columns + x);
        // Blocks past the end of a short `solid` list count as empty.
        const int here = i < solid.size() && solid[i] ? 1 : 0;
        // Both neighbouring sums contain the rectangle below and to the left, so it is taken off
        // once.
        sum(x + 1, y + 1) = here + sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
      }
    }
  }

  // Call once per object: the finished model is moved out at the end.
  assets::BspModel build() {
    // Every node of the grid names surface 0, so one entry is enough.
    model_.surfaces.push_back({});
    // The root: the ground plane, solid below.
    model_.nodes.push_back(chain_node(plane({0, 0, 1}, 0), 0, -1, -1));
    const std::int32_t grid = split(0, 0, columns_, rows_);
    // split() reports a uniform grid by a marker instead of a node index. A front link of -1 means
    // empty, so a wholly solid grid needs a node of its own. The right side is evaluated first, so
    // nodes[0] is looked up after solid_node() may have reallocated the list.
    model_.nodes[0].front = grid == kEmpty ? -1 : grid == kSolid ? solid_node() : grid;
    return std::move(model_);
  }

 private:
  // Markers returned by split() for uniform ranges. They differ from node indices and from the -1
  // leaf link, and must be translated before they are stored in a node.
  static constexpr std::int32_t kSolid = -2;
  static constexpr std::int32_t kEmpty = -3;

  int& sum(std::int32_t x, std::int32_t y) { return sums_[static_cast<std::size_t>(y * (columns_ + 1) + x)]; }

  // A node that puts everything behind it, for a solid range on a front side.
  std::int32_t solid_node() {
    model_.nodes.push_back(chain_node(plane({0, 0, 1}, 1e9f), 0, -1, -1));
    return static_cast<std::int32_t>(model_.nodes.size() - 1);
  }

  // Returns a marker for a uniform range, else the index of a new node. A single block is always
  // uniform, so a range that gets split is at least two blocks long on its longer side, both
  // halves are non-empty and the recursion ends.
  std::int32_t split(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const int count = sum(x1, y1) - sum(x0, y1) - sum(x1, y0) + sum(x0, y0);
    if (count == 0) return kEmpty;
    if (count == (x1 - x0) * (y1 - y0)) return kSolid;
    // The slot is reserved before the recursion, so a parent's index is lower than those of its
    // children.
    const auto index = static_cast<std::int32_t>(model_.nodes.size());
    model_.nodes.emplace_back();
    const bool along_x = x1 - x0 >= y1 - y0;
    const std::int32_t mid = along_x ? (x0 + x1) / 2 : (y0 + y1) / 2;
    const std::int32_t low = along_x ? split(x0, y0, mid, y1) : split(x0, y0, x1, mid);
    const std::int32_t high = along_x ? split(mid, y0, x1, y1) : split(x0, mid, x1, y1);
    const float at = along_x ? x0_ + block_ * static_cast<float>(mid) : y0_ + block_ * static_cast<float>(mid);
    const Vec3 axis = along_x ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    // Solid leaves can only hang behind a plane and empty ones in front of
    // it: turn the plane so that the leaf sides fit.
    const bool flip = high == kSolid || low == kEmpty;
    const std::int32_t front = flip ? low : high;
    const std::int32_t back = flip ? high : low;
    // Take this reference only after both recursive calls, since they grow the vector and can move
    // its elements.
    assets::BspNode& node = model_.nodes[static_cast<std::size_t>(index)];
    // After the flip a negative back can only be solid and a negative front only empty, which is
    // what -1 means on each side.
    node = chain_node(flip ? plane(-axis, -at) : plane(axis, at), 0, back < 0 ? -1 : back, front < 0 ? -1 : front);
    return index;
  }

  float x0_, y0_, block_;
  std::int32_t columns_, rows_;
  std::vector<int> sums_;
  assets::BspModel model_;
};

}  // namespace

Triangles box_triangles(Vec3 lo, Vec3 hi) {
  Triangles t;
  // The digits give x, y and z in turn, 0 for `lo` and 1 for `hi`.
  const Vec3 c000{lo.x, lo.y, lo.z}, c100{hi.x, lo.y, lo.z}, c010{lo.x, hi.y, lo.z}, c110{hi.x, hi.y, lo.z};
  const Vec3 c001{lo.x, lo.y, hi.z}, c101{hi.x, lo.y, hi.z}, c011{lo.x, hi.y, hi.z}, c111{hi.x, hi.y, hi.z};
  add_quad(t, c000, c010, c110, c100, {0, 0, -1});
  add_quad(t, c001, c101, c111, c011, {0, 0, 1});
  add_quad(t, c000, c001, c011, c010, {-1, 0, 0});
  add_quad(t, c100, c110, c111, c101, {1, 0, 0});
  add_quad(t, c000, c100, c101, c001, {0, -1, 0});
  add_quad(t, c010, c011, c111, c110, {0, 1, 0});
  return t;
}

Triangles floor_triangles(float x0, float y0, float x1, float y1, float z) {
  Triangles t;
  add_quad(t, {x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, {0, 0, 1});
  return t;
}

// For normal_z = 0.8 the horizontal part is 0.6, so the slope rises 0.75 per unit and a length of
// 64 climbs 48. Zero would divide by zero, and a value above 1 takes the root of a negative
// number.
Triangles ramp_triangles(float x0, float y0, float z0, float length, float width, float normal_z) {
  // A slope whose normal makes the angle acos(normal_z) with the vertical
  // rises tan(angle) per unit of run.
  const float rise = length * std::sqrt(1.0f - normal_z * normal_z) / normal_z;
  Triangles t;
  add_quad(t, {x0, y0, z0}, {x0 + length, y0, z0 + rise}, {x0 + length, y0 + width, z0 + rise}, {x0, y0 + width, z0},
           {0, 0, 1});
  return t;
}

// An open surface: it has no sides, back or underside.
Triangles step_triangles(float x0, float y0, float z0, float width, float height, float depth) {
  Triangles t;
  const float top = z0 + height, y1 = y0 + width;
  add_quad(t, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, top}, {x0, y0, top}, {-1, 0, 0});
  add_quad(t, {x0, y0, top}, {x0 + depth, y0, top}, {x0 + depth, y1, top}, {x0, y1, top}, {0, 0, 1});
  return t;
}

Triangles ledge_wall_triangles(float x0, float y0, float z0, float width, float ledge_height, float ledge_depth,
                               float top_height) {
  Triangles t;
  // Both heights are measured from z0, so a ledge at 48 with a top of 128 leaves an upper face 80
  // high.
  const float y1 = y0 + width, ledge = z0 + ledge_height, top = z0 + top_height, x1 = x0 + ledge_depth;
  add_quad(t, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, ledge}, {x0, y0, ledge}, {-1, 0, 0});
  add_quad(t, {x0, y0, ledge}, {x1, y0, ledge}, {x1, y1, ledge}, {x0, y1, ledge}, {0, 0, 1});
  add_quad(t, {x1, y0, ledge}, {x1, y1, ledge}, {x1, y1, top}, {x1, y0, top}, {-1, 0, 0});
  return t;
}

std::vector<assets::Poly> box_polys(Vec3 lo, Vec3 hi) {
  // Nothing corrects the winding here, unlike in add_quad: the corners below are already ordered
  // to agree with each normal.
  auto quad = [](Vec3 n, std::array<Vec3, 4> corners) {
    assets::Poly p;
    p.normal = n;
    p.vertices.assign(corners.begin(), corners.end());
    return p;
  };
  const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  return {
      quad({-1, 0, 0}, {{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}}),
      quad({1, 0, 0}, {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}}),
      quad({0, -1, 0}, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}),
      quad({0, 1, 0}, {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}}),
      quad({0, 0, -1}, {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}}),
      quad({0, 0, 1}, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}),
  };
}

assets::Plane plane(Vec3 normal, float w) { return {normal.x, normal.y, normal.z, w}; }

assets::BspModel bsp_chain(const std::vector<assets::Plane>& planes, const std::vector<std::uint32_t>& surface_flags) {
  assets::BspModel model;
  const auto count = static_cast<std::int32_t>(planes.size());
  for (std::int32_t i = 0; i < count; ++i) {
    // Being in front of any one plane leads straight to empty, and only a point behind all of them
    // reaches the last back link. An empty plane list gives a model without nodes.
    model.nodes.push_back(chain_node(planes[static_cast<std::size_t>(i)], i, i + 1 < count ? i + 1 : -1, -1));
    assets::BspSurface surface;
    const auto s = static_cast<std::size_t>(i);
    surface.flags = s < surface_flags.size() ? surface_flags[s] : 0;
    model.surfaces.push_back(surface);
  }
  return model;
}

assets::BspModel bsp_box(Vec3 lo, Vec3 hi, std::uint32_t flags) {
  // The 6 matches the number of planes from box_planes; surfaces beyond a shorter list would get
  // flags 0.
  return bsp_chain(box_planes(lo, hi), std::vector<std::uint32_t>(6, flags));
}

std::vector<assets::Plane> box_planes(Vec3 lo, Vec3 hi) {
  // Low faces negate both normal and distance: with lo.x = 16, the point x = 20 gives -20, less
  // than -16, and so lies behind the plane, inside the box.
  return {plane({1, 0, 0}, hi.x),  plane({-1, 0, 0}, -lo.x), plane({0, 1, 0}, hi.y),
          plane({0, -1, 0}, -lo.y), plane({0, 0, 1}, hi.z),  plane({0, 0, -1}, -lo.z)};
}

std::vector<assets::Plane> block_planes(Vec3 lo, Vec3 hi) {
  return {plane({0, 0, 1}, hi.z),  plane({0, 0, -1}, -lo.z), plane({0, 1, 0}, hi.y),
          plane({0, -1, 0}, -lo.y), plane({1, 0, 0}, hi.x),  plane({-1, 0, 0}, -lo.x)};
}

std::vector<assets::Plane> ramp_planes(float x0, float y0, float z0, float length, float width, float normal_z) {
  const Vec3 n{-std::sqrt(1.0f - normal_z * normal_z), 0, normal_z};
  // n.x is negative, so the sign is turned to get the same rise as ramp_triangles. The slope's
  // plane passes through the low edge at (x0, y0, z0).
  const float rise = length * -n.x / normal_z;
  return {plane({0, 0, -1}, -z0),     plane({0, 1, 0}, y0 + width),   plane({0, -1, 0}, -y0),
          plane({1, 0, 0}, x0 + length), plane({0, 0, 1}, z0 + rise), plane(n, vec_dot(n, {x0, y0, z0}))};
}

assets::BspModel bsp_union(const std::vector<std::vector<assets::Plane>>& solids) {
  assets::BspModel model;
  std::int32_t next = 0;
  for (std::size_t k = 0; k < solids.size(); ++k) {
    const auto count = static_cast<std::int32_t>(solids[k].size());
    const std::int32_t first = next;
    const std::int32_t after = first + count;
    // Two boxes of six planes give nodes 0 to 5 with front 6, and nodes 6 to 11 with front -1.
    // These links are set before the next chain exists, so the last solid must have at least one
    // plane.
    const std::int32_t outside = k + 1 < solids.size() ? after : -1;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t index = first + i;
      model.nodes.push_back(
          chain_node(solids[k][static_cast<std::size_t>(i)], index, i + 1 < count ? index + 1 : -1, outside));
      model.surfaces.push_back(assets::BspSurface{});
    }
    next = after;
  }
  return model;
}

assets::BspModel bsp_block_grid(float x0, float y0, float block, std::int32_t columns, std::int32_t rows,
                                const std::vector<bool>& solid) {
  return BlockGridBsp(x0, y0, block, columns, rows, solid).build();
}

assets::BspModel bsp_child_past_count() {
  // The ground plane, its back link past the list, its front link too.
  assets::BspModel model = bsp_chain({plane({0, 0, 1}, 0)});
  // The model has a single node, so 0 is its only valid index.
  model.nodes[0].back = 5;
  model.nodes[0].front = 7;
  return model;
}

assets::BspModel bsp_cycle() {
  // Everything above z = 0 goes from node 0 to node 1 and back again.
  assets::BspModel model = bsp_chain({plane({0, 0, 1}, 0), plane({0, 0, 1}, -10)});
  // A point at z = 20 is in front of both planes and circles for ever; one at z = -5 is behind
  // node 0 and ends in solid at once.
  model.nodes[0].front = 1;
  model.nodes[0].back = -1;
  model.nodes[1].front = 0;
  model.nodes[1].back = -1;
  return model;
}

assets::BspModel bsp_shared_children() {
  // Node 0 splits at x = 0 and sends both sides to node 1, the ground.
  assets::BspModel model = bsp_chain({plane({1, 0, 0}, 0), plane({0, 0, 1}, 0)});
  model.nodes[0].front = 1;
  model.nodes[0].back = 1;
  return model;
}

std::shared_ptr<const assets::BspModel> share(assets::BspModel model) {
  return std::make_shared<const assets::BspModel>(std::move(model));
}

// The state only moves by a fixed step and the mixing works on a copy, so equal seeds give equal
// sequences. The result is the upper half of the mixed value.
std::uint32_t SceneRandom::next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

float SceneRandom::uniform(float lo, float hi) {
  // Keeping 24 bits lets the float hold the integer exactly, so the fraction is at most 16777215 /
  // 16777216 and cannot round up to 1.
  return lo + (hi - lo) * (static_cast<float>(next() >> 8) / 16777216.0f);
}

}  // namespace qv7::testing
