// Sweeps through BSP models and the point-in-solid test.
//
// The node links come from package files and nothing checks them on the way
// in, so the walk treats a child at or past the node count as a leaf (a
// back child solid, a front child empty), enters at most as many nodes as
// the model has (a tree never needs more: each node is entered at most once
// per walk) and keeps its pending work on an explicit stack instead of the
// thread's own, in the order the recursive form would take it.

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/collision/collision_switches.h"
#include "world/collision/sweep_tests.h"

namespace qv7::world {
namespace {

// One piece of pending work: enter a node over a part of the sweep, or
// record a stop at t0 (the far side of a split that ends in solid space,
// which the recursive form records after the near side's subtree).
struct BspTask {
  std::int32_t node;  // kBspRecordTask: record a stop
  float t0, t1;
  Vec3 p0, p1;
  Vec3 normal;
};

constexpr std::int32_t kBspRecordTask = -1;

class BspWalk {
 public:
  BspWalk(const assets::BspModel& model, Vec3 start, Vec3 end, Vec3 extent, TraceHit& best)
      : model_(model),
        node_count_(model.nodes.size()),
        start_(start),
        end_(end),
        extent_radius_(std::max(extent.x, extent.y)),
        extent_z_(extent.z),
        pull_back_(sweep_pull_back(start, end)),
        passable_mask_(bsp_passable_mask()),
        best_(best) {}

  void run(std::int32_t node, float t0, float t1, Vec3 p0, Vec3 p1, Vec3 normal) {
    thread_local std::vector<BspTask> stack;
    stack.clear();
    if (!is_node(node)) return;
    BspTask task{node, t0, t1, p0, p1, normal};
    std::size_t entered = 0;
    while (true) {
      if (task.node == kBspRecordTask) {
        record(task.t0, task.normal);
      } else {
        // A cyclic or shared-child list stops here; the rest counts as empty.
        if (entered == node_count_) return;
        ++entered;
        // A node whose sweep part goes on into one child continues with it
        // at once, as the recursive form's first call would.
        if (enter(task, stack)) continue;
      }
      if (stack.empty()) return;
      task = stack.back();
      stack.pop_back();
    }
  }

 private:
  bool is_node(std::int32_t child) const {
    return child >= 0 && static_cast<std::size_t>(child) < node_count_;
  }

  // A node whose surface is marked not solid lets sweeps pass its solid
  // leaves.
  bool passable(const assets::BspNode& node) const {
    return node.surface >= 0 && static_cast<std::size_t>(node.surface) < model_.surfaces.size() &&
           (model_.surfaces[static_cast<std::size_t>(node.surface)].flags & passable_mask_) != 0;
  }

  void record(float t, Vec3 normal) {
    const float time = std::max(t - pull_back_, 0.0f);
    if (best_.hit() && !(best_.time > time)) return;
    best_.kind = kHitLevel;
    best_.time = time;
    best_.location = start_ + (end_ - start_) * time;
    best_.normal = normal;
  }

  // Handles the node of `task`. True when `task` now names the child to
  // enter next; the work left for later is on the stack.
  bool enter(BspTask& task, std::vector<BspTask>& stack) {
    if (best_.hit() && best_.time <= task.t0) return false;
    const assets::BspNode& node = model_.nodes[static_cast<std::size_t>(task.node)];
    const Vec3 n{node.plane.x, node.plane.y, node.plane.z};
    const float ds = core::vec_dot(n, task.p0) - node.plane.w;
    const float de = core::vec_dot(n, task.p1) - node.plane.w;
    const float vertical = std::fabs(n.z) * extent_z_;
    const float horizontal_squared = n.x * n.x + n.y * n.y;

    // Most nodes see the whole part of the sweep on one side; the bound
    // settles those without the square root.
    const auto bound = widened_offset_bound(vertical, horizontal_squared, extent_radius_);
    float offset = 0;
    bool all_front, all_back;
    if (bound && ds >= *bound && de >= *bound) {
      all_front = true;
      all_back = false;
    } else if (bound && ds < -*bound && de < -*bound) {
      all_front = false;
      all_back = true;
    } else {
      offset = extent_radius_ * std::sqrt(horizontal_squared) + vertical;
      all_front = ds >= offset && de >= offset;
      all_back = !all_front && ds < -offset && de < -offset;
    }

    if (all_front) {
      if (!is_node(node.front)) return false;
      task.node = node.front;
      return true;
    }
    if (all_back) {
      if (is_node(node.back)) {
        task.node = node.back;
        return true;
      }
      if (!passable(node)) record(task.t0, task.normal);
      return false;
    }

    // The widened segment straddles the plane: split it.
    std::int32_t near_child, far_child;
    bool near_is_back;
    Vec3 far_normal;
    float frac, frac2;
    if (ds < de) {
      near_child = node.back;
      far_child = node.front;
      near_is_back = true;
      far_normal = -n;
      frac = clamp_to_unit((ds - offset + kCollisionSkin) / (ds - de));
      frac2 = clamp_to_unit((ds + offset + kCollisionSkin) / (ds - de));
    } else {
      near_child = node.front;
      far_child = node.back;
      near_is_back = false;
      far_normal = n;
      if (ds > de) {
        frac = clamp_to_unit((ds + offset + kCollisionSkin) / (ds - de));
        frac2 = clamp_to_unit((ds - offset - kCollisionSkin) / (ds - de));
      } else {
        frac = 1;
        frac2 = 0;
      }
    }
    const float tm = task.t0 + (task.t1 - task.t0) * frac;
    const Vec3 pm = task.p0 + (task.p1 - task.p0) * frac;
    const float tf = task.t0 + (task.t1 - task.t0) * frac2;
    const Vec3 pf = task.p0 + (task.p1 - task.p0) * frac2;

    const bool node_passable = passable(node);
    // The far side waits below the near side's subtree.
    if (is_node(far_child)) {
      stack.push_back({far_child, tf, task.t1, pf, task.p1, far_normal});
    } else if (!near_is_back && !node_passable) {
      stack.push_back({kBspRecordTask, tf, tf, pf, pf, far_normal});
    }
    if (is_node(near_child)) {
      task = {near_child, task.t0, tm, task.p0, pm, task.normal};
      return true;
    }
    if (near_is_back && !node_passable) record(task.t0, task.normal);
    return false;
  }

  const assets::BspModel& model_;
  std::size_t node_count_;
  Vec3 start_, end_;
  float extent_radius_, extent_z_;
  float pull_back_;
  std::uint32_t passable_mask_;
  TraceHit& best_;
};

}  // namespace

void bsp_cylinder_trace(const assets::BspModel& model, std::int32_t node, float t0, float t1, Vec3 p0, Vec3 p1,
                        Vec3 start, Vec3 end, Vec3 extent, Vec3 normal, TraceHit& best) {
  BspWalk(model, start, end, extent, best).run(node, t0, t1, p0, p1, normal);
}

TraceHit bsp_sweep(const assets::BspModel& model, Vec3 start, Vec3 end, Vec3 extent) {
  TraceHit best;
  bsp_cylinder_trace(model, 0, 0.0f, 1.0f, start, end, start, end, extent, Vec3{0, 0, 1}, best);
  return best;
}

bool bsp_point_inside(std::span<const assets::BspNode> nodes, Vec3 point) {
  std::size_t k = 0;
  for (std::size_t step = 0; step < nodes.size(); ++step) {
    const assets::BspNode& node = nodes[k];
    const float d = core::vec_dot(Vec3{node.plane.x, node.plane.y, node.plane.z}, point) - node.plane.w;
    const std::int32_t child = d >= 0.0f ? node.front : node.back;
    if (child < 0 || static_cast<std::size_t>(child) >= nodes.size()) return d < 0.0f;
    k = static_cast<std::size_t>(child);
  }
  return false;
}

}  // namespace qv7::world
