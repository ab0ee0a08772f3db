/*
 * Tests how actors are sorted into a grid of square cells, 512 units wide in x and y, and how
 * queries collect them again. touch_grid_update puts an actor in one cell, in the list of big
 * actors, or nowhere, and remembers the largest radius placed in the grid. touch_grid_query widens
 * its box to make up for actors being filed by their centre alone, and gather_touch_cells reads
 * the cells. The order of the results matters as much as their content: big actors first, then
 * cells by x and y, then order of placement within a cell.
 */
#include "world/actors/touch_grid.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "support/world_kit/actor_kit.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using testing::KitWorld;

TouchShape cylinder(core::Vec3 centre, float radius, float height = 10, bool collides = true) {
  return {.half_extent = {}, .centre = centre, .radius = radius, .height = height, .collides = collides};
}

enum class Where { None, Big, Grid };

// Also checks that an actor is never in both places, since a query would then return it twice.
Where placement(const TouchState& touch, ObjId actor) {
  const bool big = std::find(touch.big_actors.begin(), touch.big_actors.end(), actor) !=
                   touch.big_actors.end();
  const bool gridded = touch.cells.contains(actor);
  EXPECT_FALSE(big && gridded);
  return big ? Where::Big : gridded ? Where::Grid : Where::None;
}

// Cells round down and not towards zero: -1 is in cell -1, and -512.5 / 512 is just below -1,
// which gives -2. Values too large for a cell number stop at the limits of the integer, and NaN
// goes to cell 0.
TEST(TouchGrid, Cells) {
  const struct {
    float v;
    std::int32_t cell;
  } cases[] = {
      {0, 0},        {511.9f, 0}, {512, 1},   {-1, -1},           {-512, -1},
      {-512.5f, -2}, {1e13f, std::numeric_limits<std::int32_t>::max()},
      {-1e13f, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(touch_cell(c.v), c.cell) << c.v;
}

// A radius of 640 is the largest the grid takes. max_radius starts at 5 from the first placement
// and never shrinks. Big actors do not raise it, as that would widen every query for actors that
// are not in the grid.
TEST(TouchGrid, Placement) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    TouchShape shape;
    bool owns_model;
    Where where;
    float max_radius;
  } cases[] = {
      {"grid", cylinder({10, 10, 0}, 20), false, Where::Grid, 20},
      {"640 stays", cylinder({0, 0, 0}, 640), false, Where::Grid, 640},
      {"640.5 is big", cylinder({0, 0, 0}, 640.5f), false, Where::Big, 5},
      {"mover owner", cylinder({0, 0, 0}, 1), true, Where::Big, 5},
      {"not colliding", cylinder({0, 0, 0}, 20, 10, false), false, Where::None, 5},
      {"no size", cylinder({0, 0, 0}, 0, 0), false, Where::None, 5},
      {"height only", cylinder({0, 0, 0}, 0, 4), false, Where::Grid, 5},
      {"NaN radius", cylinder({0, 0, 0}, nan, 4), false, Where::Grid, 5},
      {"smaller radius", cylinder({0, 0, 0}, 2), false, Where::Grid, 5},
  };
  for (const auto& c : cases) {
    TouchState touch;
    const ObjId actor{7};
    // Placed first in another cell and in the big list, to see both go.
    touch_grid_update(touch, actor, cylinder({5000, 0, 0}, 5), false);
    // The update would not leave an actor in both places by itself, so the second one is added by
    // hand.
    touch.big_actors.push_back(actor);
    touch_grid_update(touch, actor, c.shape, c.owns_model);
    EXPECT_EQ(placement(touch, actor), c.where) << c.what;
    EXPECT_EQ(touch.max_radius, c.max_radius) << c.what;
    // 5000 / 512 is about 9.8, so the first placement was in cell 9.
    EXPECT_TRUE(touch.grid.at({9, 0}).empty()) << c.what;  // the old cell stays, emptied
  }
}

TEST(TouchGrid, SameCellMoveChangesNoListButGrowsMaxRadius) {
  TouchState touch;
  touch_grid_update(touch, ObjId{1}, cylinder({10, 10, 0}, 5), false);
  touch_grid_update(touch, ObjId{2}, cylinder({20, 10, 0}, 5), false);
  touch_grid_update(touch, ObjId{1}, cylinder({30, 10, 0}, 50), false);
  // Actor 1 is still first. Taking it out and adding it again would have put it behind actor 2 and
  // changed the order of query results.
  EXPECT_EQ(touch.grid.at({0, 0}), (std::vector<ObjId>{ObjId{1}, ObjId{2}}));
  EXPECT_EQ(touch.max_radius, 50);
}

struct GridWorld {
  KitWorld w = testing::actor_kit();
  std::vector<ObjId> actors;

  // One actor per (x, y) centre, radius 1.
  explicit GridWorld(std::initializer_list<core::Vec3> centres) {
    for (const core::Vec3& c : centres) {
      const ObjId a = w.add_actor("Thing", fmt::format("T{}", actors.size()));
      testing::place_cylinder(w, a, c, 1, 1);
      actors.push_back(a);
    }
  }
};

TEST(TouchGrid, QueryCoversTheSegmentBoxWidenedByMaxRadius) {
  // A fresh World (max_radius 0): extra 0 covers only the segment's cells.
  GridWorld g({{100, 100, 0}, {600, 100, 0}, {-100, 100, 0}, {100, 600, 0}});
  EXPECT_EQ(touch_grid_query(g.w.vm(), {10, 10, 0}, {500, 20, 0}, 0), (std::vector<ObjId>{g.actors[0]}));
  // Nothing placed these actors in the grid before the query, so the query itself filled it, and
  // the radius of 1 is known from then on.
  EXPECT_EQ(g.w.world().touch.max_radius, 1);
  // Widened past 512 in every direction, in (x, y) order.
  EXPECT_EQ(touch_grid_query(g.w.vm(), {10, 10, 0}, {10, 10, 0}, 600),
            (std::vector<ObjId>{g.actors[2], g.actors[0], g.actors[3], g.actors[1]}));
}

TEST(TouchGrid, BothQueryBranchesGiveTheSameCellsInOrder) {
  const std::vector<core::Vec3> centres = {
      {5000, 5000, 0}, {-5000, 0, 0}, {0, 0, 0}, {-5000, -5000, 0}, {0, -9000, 0}, {1, 1, 0}};
  TouchState touch;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    touch_grid_update(touch, ObjId{static_cast<std::uint32_t>(i)}, cylinder(centres[i], 1), false);
  }
  // 5000 is in cell 9, -5000 in -10 and -9000 in -18. Actors 2 and 5 share cell (0, 0) and stay in
  // the order they were placed.
  const std::vector<ObjId> expected = {ObjId{3}, ObjId{1}, ObjId{4}, ObjId{2}, ObjId{5}, ObjId{0}};
  const TouchCellRange range = touch_cell_range({-5000, -9000, 0}, {5000, 5000, 0}, 1);
  std::vector<ObjId> by_map;  // 5 occupied cells against a range of 560
  gather_touch_cells(touch, range, std::nullopt, by_map);
  EXPECT_EQ(by_map, expected);

  // Emptied cells outside the range make the map the larger: the range is walked.
  for (std::int32_t x = 0; x < 1000; ++x) touch.grid[{100000 + x, 0}];
  std::vector<ObjId> by_range;
  gather_touch_cells(touch, range, std::nullopt, by_range);
  EXPECT_EQ(by_range, expected);
}

TEST(TouchGrid, HugeQueriesWalkTheMap) {
  GridWorld g({{0, 0, 0}, {-3e9f, 3e9f, 0}});
  const ObjId big = g.w.add_actor("Thing", "Big");
  testing::place_cylinder(g.w, big, {0, 0, 0}, 1000, 10);
  const float inf = std::numeric_limits<float>::infinity();
  // Walking this range cell by cell would never finish in practice. The big actor comes first
  // although its centre is in the same cell as the last one.
  EXPECT_EQ(touch_grid_query(g.w.vm(), {0, 0, 0}, {0, 0, 0}, inf),
            (std::vector<ObjId>{big, g.actors[1], g.actors[0]}));
}

TEST(TouchGrid, EmptiedCellsStayAndCount) {
  // Two occupied cells and a 2 x 1 range: the map is not smaller, so the
  // range is walked; an emptied cell kept in the map keeps it that way.
  TouchState touch;
  touch_grid_update(touch, ObjId{1}, cylinder({10, 10, 0}, 1), false);
  touch_grid_update(touch, ObjId{1}, cylinder({600, 10, 0}, 1), false);
  EXPECT_EQ(touch.grid.size(), 2u);
  std::vector<ObjId> out;
  gather_touch_cells(touch, {0, 0, 1, 0}, std::nullopt, out);
  EXPECT_EQ(out, (std::vector<ObjId>{ObjId{1}}));
}

TEST(TouchGrid, InitPlacesLiveActorsWithoutTouching) {
  GridWorld g({{0, 0, 0}, {1, 0, 0}});
  const ObjId gone = g.w.add_actor("Thing", "Gone");
  testing::place_cylinder(g.w, gone, {0, 0, 0}, 1, 1);
  // Only the flag is set, without the steps of a real destroy, so the actor has to be left out
  // because of the flag.
  g.w.vm().db.objects.at(gone).destroyed = true;
  const ObjId mover = g.w.add_actor("Mover", "Lift");
  testing::place_cylinder(g.w, mover, {0, 0, 0}, 1, 1);
  MeshCollisionModel model;
  model.owner = mover;
  g.w.world().collision.mesh_models.push_back(model);

  init_touch_state(g.w.vm());
  const TouchState& touch = g.w.world().touch;
  EXPECT_TRUE(touch.initialised);
  EXPECT_EQ(touch.grid.at({0, 0}), (std::vector<ObjId>{g.actors[0], g.actors[1]}));
  // The mover's radius is 1, so it is in this list for owning a collision model and not for its
  // size.
  EXPECT_EQ(touch.big_actors, (std::vector<ObjId>{mover}));
  EXPECT_FALSE(touch.shapes.contains(gone));
  // The two actors in the cell overlap, yet no touch is recorded and no event sent: filling the
  // grid is kept apart from starting touches.
  EXPECT_TRUE(touch.touching.empty());
  EXPECT_TRUE(g.w.event_lines().empty());
}

TEST(TouchGrid, ShapesFromACachedBoxOrTheCylinder) {
  KitWorld w = testing::actor_kit();
  const ObjId volume = w.add_actor("Volume", "V");
  const ObjId thing = w.add_actor("Thing", "T");
  testing::place_cylinder(w, thing, {1, 2, 3}, 4, 5);
  w.set(thing, "CollisionHeight", script::Value::of_str("5"));  // not a number: 0
  w.world().touch.brush_boxes[volume] = CollisionBox{{0, 0, 0}, {6, 8, 10}};

  const TouchNameIds slots = touch_slots(w.vm());
  const TouchShape box = touch_shape(w.vm(), volume, slots);
  EXPECT_TRUE(box.has_box);
  EXPECT_FALSE(box.collides);
  // The box from (0, 0, 0) to (6, 8, 10) has its centre at (3, 4, 5) and half extents of the same
  // numbers. The radius reaches its corners in x and y, the root of 9 + 16, which is 5, and the
  // height is half the box's.
  EXPECT_EQ(box.centre, (core::Vec3{3, 4, 5}));
  EXPECT_EQ(box.half_extent, (core::Vec3{3, 4, 5}));
  EXPECT_EQ(box.radius, 5);
  EXPECT_EQ(box.height, 5);
  const TouchShape cyl = touch_shape(w.vm(), thing, slots);
  EXPECT_FALSE(cyl.has_box);
  EXPECT_TRUE(cyl.collides);
  EXPECT_EQ(cyl.centre, (core::Vec3{1, 2, 3}));
  EXPECT_EQ(cyl.radius, 4);
  EXPECT_EQ(cyl.height, 0);
  EXPECT_TRUE(w.world().touch.brush_boxes.contains(thing));  // absent answers are kept too
}

}  // namespace
}  // namespace qv7::world
