// The route search core over graphs, node costs and anchors made from the
// input: edges of any cost (zero, negative, infinite, NaN), negative and
// blocked node costs, repeated anchors. The search must end, and a route it
// answers must be a chain of graph edges from a start anchor to a goal
// anchor that visits no node twice.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a few graphs there as the seed
// corpus before fuzzing starts.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "fuzz_seeds.h"
#include "world/nav/route_core.h"

namespace {

using qv7::world::Anchor;
using qv7::world::PathGraph;

void require(bool holds) {
  if (!holds) __builtin_trap();
}

constexpr std::size_t kMaxNodes = 48;
constexpr std::size_t kMaxEdgesPerNode = 6;
constexpr std::size_t kMaxAnchors = 4;

// Reads the input front to back; past its end every read gives 0.
class FuzzBytes {
 public:
  explicit FuzzBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t u8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::int16_t i16() { return static_cast<std::int16_t>(u8() | (u8() << 8)); }
  float f32() {
    const std::uint32_t bits = static_cast<std::uint32_t>(i16() & 0xFFFF) |
                               (static_cast<std::uint32_t>(i16() & 0xFFFF) << 16);
    return std::bit_cast<float>(bits);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Node count; per node its extra cost (blocked, or a 16-bit integer) and
// its edges (target, then a 16-bit integer cost or raw float bits); then
// the start and goal anchors (node, distance in quarter units).
struct FuzzGraph {
  PathGraph graph;
  std::vector<float> extra;
  std::vector<Anchor> starts;
  std::vector<Anchor> goals;
};

std::vector<Anchor> read_anchors(FuzzBytes& in, std::size_t nodes) {
  std::vector<Anchor> anchors(in.u8() % (kMaxAnchors + 1));
  for (Anchor& a : anchors) {
    a.node = in.u8() % nodes;
    a.distance = static_cast<float>(static_cast<std::uint16_t>(in.i16())) / 4;
  }
  return anchors;
}

FuzzGraph read_graph(std::span<const std::uint8_t> bytes) {
  FuzzBytes in(bytes);
  FuzzGraph g;
  const std::size_t nodes = 1 + in.u8() % kMaxNodes;
  g.graph.nodes.resize(nodes);
  g.graph.locations.resize(nodes);
  g.graph.edges.resize(nodes);
  for (std::size_t n = 0; n < nodes; ++n) {
    const std::uint8_t mode = in.u8();
    g.extra.push_back(mode % 8 == 0 ? std::numeric_limits<float>::infinity()
                                    : static_cast<float>(in.i16()));
    const std::size_t edges = mode / 8 % (kMaxEdgesPerNode + 1);
    for (std::size_t e = 0; e < edges; ++e) {
      const std::uint8_t target = in.u8();
      const float cost = target & 0x80 ? in.f32() : static_cast<float>(in.i16());
      g.graph.edges[n].push_back({target % nodes, cost});
    }
  }
  g.starts = read_anchors(in, nodes);
  g.goals = read_anchors(in, nodes);
  return g;
}

bool is_anchor(const std::vector<Anchor>& anchors, std::size_t node) {
  for (const Anchor& a : anchors) {
    if (a.node == node) return true;
  }
  return false;
}

bool has_edge(const PathGraph& graph, std::size_t from, std::size_t to) {
  for (const qv7::world::PathEdge& e : graph.edges[from]) {
    if (e.to == to) return true;
  }
  return false;
}

void write_route_seeds() {
  const auto seeds = qv7::fuzzing::seed_folder();
  if (!seeds) return;
  // Three nodes in a line; then two nodes in a cycle of negative cost.
  const std::vector<std::vector<std::uint8_t>> graphs = {
      {2, 9, 0, 0, 1, 100, 0, 9, 0, 0, 2, 100, 0, 1, 0, 0, 1, 0, 40, 0, 1, 2, 40, 0},
      {1, 9, 0x18, 0xFC, 1, 10, 0, 9, 0x18, 0xFC, 0, 10, 0, 1, 0, 4, 0, 1, 1, 4, 0},
  };
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    qv7::fuzzing::write_seed(*seeds, "route" + std::to_string(i), graphs[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_route_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzGraph g = read_graph(std::span(data, size));
  const qv7::world::RouteCore found = qv7::world::search_route(g.graph, g.extra, g.starts, g.goals);
  if (!found.found) {
    require(found.route.empty());
    return 0;
  }
  const std::size_t nodes = g.graph.nodes.size();
  require(!found.route.empty() && found.route.size() <= nodes);
  std::vector<bool> seen(nodes, false);
  for (std::size_t i = 0; i < found.route.size(); ++i) {
    const std::size_t n = found.route[i];
    require(n < nodes && !seen[n]);
    seen[n] = true;
    if (i > 0) require(has_edge(g.graph, found.route[i - 1], n));
  }
  require(is_anchor(g.starts, found.route.front()));
  require(is_anchor(g.goals, found.route.back()));
  return 0;
}
