/*
 * Exercises the touch update: which overlapping actors become partners, which Touch and UnTouch
 * events their scripts get and in what order, and what the stored lists hold afterwards. A case
 * places actors in a fresh TouchWorld, runs an update, a pass or a destroy, and compares the
 * recorded events or lists with the expected ones. Partners are kept twice, in the native map
 * touch.touching and in the script property Touching, and the two can disagree once an actor is
 * destroyed or its property holds another type.
 */
#include "world/actors/touching.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "support/collision_geometry.h"
#include "support/world_kit/actor_kit.h"
#include "world/actors/touch_grid.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

struct TouchWorld {
  KitWorld w = testing::actor_kit();
  script::Vm& vm() { return w.vm(); }

  // With the default sizes two actors overlap when their centres are less than 12 apart sideways
  // (6 + 6) and less than 20 apart in height (10 + 10).
  ObjId add(const char* name, core::Vec3 at, float radius = 6, float height = 10,
            bool blocks = true, const char* cls = "Thing") {
    const ObjId a = w.add_actor(cls, name);
    testing::place_cylinder(w, a, at, radius, height, blocks);
    return a;
  }
  void move(ObjId a, core::Vec3 to) {
    w.set(a, "Location", testing::vector_value(to));
    move_actor_and_touch(vm(), a);
  }
  // Reads the native map, not the script property; a missing entry and an emptied one both give an
  // empty list.
  std::vector<ObjId> touching(ObjId a) {
    const auto& t = w.world().touch.touching;
    return t.contains(a) ? t.at(a) : std::vector<ObjId>{};
  }
};

TEST(Touching, StrictOverlapAndTheBlockingRule) {
  const struct {
    const char* what;
    float apart;  // in X
    float dz;
    bool a_blocks, b_blocks;
    // True needs both limits undercut and at least one of the pair blocking: 19.5 is below 20 and
    // touches, 12 is not below 12 and does not.
    bool touch;
  } cases[] = {
      {"10 apart", 10, 0, true, true, true},
      {"exactly 12 apart", 12, 0, true, true, false},
      {"heights meet exactly", 0, 20, true, true, false},
      {"heights overlap", 0, 19.5f, true, true, true},
      {"only the mover blocks", 10, 0, true, false, true},
      {"only the other blocks", 10, 0, false, true, true},
      {"neither blocks", 10, 0, false, false, false},
  };
  for (const auto& c : cases) {
    TouchWorld t;
    const ObjId a = t.add("A", {0, 0, 0}, 6, 10, c.a_blocks);
    const ObjId b = t.add("B", {c.apart, 0, c.dz}, 6, 10, c.b_blocks);
    move_actor_and_touch(t.vm(), a);
    EXPECT_EQ(t.w.event_lines(), (c.touch ? Lines{"A.Touch(B)", "B.Touch(A)"} : Lines{})) << c.what;
    EXPECT_EQ(testing::touching_names(t.w, b), (c.touch ? Names{"A"} : Names{})) << c.what;
  }
}

TEST(Touching, BoxesOverlapAxisByAxis) {
  TouchWorld t;
  const ObjId volume = t.add("V", {0, 0, 0}, 0, 0, true, "Volume");
  // The cylinder has no size, so this box gives the volume its extent. Y and Z of 50 lie within
  // it, which leaves X to decide.
  t.w.world().touch.brush_boxes[volume] = CollisionBox{{0, 0, 0}, {100, 100, 100}};
  const ObjId inside = t.add("In", {104, 50, 50}, 6, 10);   // 104 - 100 < 6
  const ObjId corner = t.add("Out", {106, 50, 50}, 6, 10);  // exactly 6 out
  move_actor_and_touch(t.vm(), volume);
  EXPECT_EQ(t.touching(volume), (std::vector<ObjId>{inside}));
  EXPECT_TRUE(t.touching(corner).empty());
}

TEST(Touching, NeverBetweenAnActorAndItsBase) {
  for (const bool rider_moves : {true, false}) {
    TouchWorld t;
    const ObjId lift = t.add("Lift", {0, 0, 0});
    // 15 apart in height is less than 20, so only the Base link can hold the events back. The
    // rider alone stores that link, hence a run from each side.
    const ObjId rider = t.add("Rider", {0, 0, 15});
    t.w.set(rider, "Base", Value::of_object(lift));
    move_actor_and_touch(t.vm(), rider_moves ? rider : lift);
    EXPECT_TRUE(t.w.event_lines().empty()) << rider_moves;
  }
}

TEST(Touching, NearestFirstTiesByObjId) {
  TouchWorld t;
  // Radius 20 reaches all the others, the farthest being 15 away. They are added out of distance
  // order, so creation order alone cannot give the expected result.
  const ObjId a = t.add("A", {0, 0, 0}, 20);
  t.add("Far", {15, 0, 0});
  t.add("TieHigh", {0, 5, 0});
  t.add("Near", {1, 0, 0});
  t.add("TieLow", {0, -5, 0});  // the same distance, a larger ObjId
  move_actor_and_touch(t.vm(), a);
  Lines touches;
  for (const std::string& line : t.w.event_lines()) {
    if (line.starts_with("A.")) touches.push_back(line);
  }
  EXPECT_EQ(touches, (Lines{"A.Touch(Near)", "A.Touch(TieHigh)", "A.Touch(TieLow)", "A.Touch(Far)"}));
  EXPECT_EQ(testing::touching_names(t.w, a), (Names{"Near", "TieHigh", "TieLow", "Far"}));
}

TEST(Touching, AHandlerDestroyingTheOtherActor) {
  TouchWorld t;
  const ObjId a = t.add("A", {0, 0, 0});
  const ObjId o = t.add("O", {5, 0, 0});
  t.w.on("Actor.Touch", {.run = [&](script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
           if (self == a) destroy_actor(vm, o);
           return script::NativeResult(Value());
         }});
  move_actor_and_touch(t.vm(), a);
  // O is gone before its turn, so O.Touch(A) never appears, while A gets an UnTouch to match the
  // Touch it already had.
  EXPECT_EQ(t.w.event_lines(), (Lines{"A.Touch(O)", "A.UnTouch(O)"}));
  EXPECT_TRUE(t.touching(a).empty());
  EXPECT_EQ(testing::touching_names(t.w, a), Names{});
  EXPECT_EQ(testing::touching_names(t.w, o), Names{"A"});  // a destroyed actor's own array stays
}

TEST(Touching, EndingTouchesAndRemovals) {
  TouchWorld t;
  const ObjId a = t.add("A", {0, 0, 0});
  const ObjId b = t.add("B", {5, 0, 0});
  // B and C are 10 apart and overlap as well, but no update is run for either, so they never
  // become partners.
  const ObjId c = t.add("C", {-5, 0, 0});
  move_actor_and_touch(t.vm(), a);
  t.w.clear_events();

  // Stops colliding: both sides of every touch get UnTouch.
  t.w.set(a, "bCollideActors", Value::of_bool(false));
  move_actor_and_touch(t.vm(), a);
  EXPECT_EQ(t.w.event_lines(), (Lines{"A.UnTouch(B)", "B.UnTouch(A)", "A.UnTouch(C)", "C.UnTouch(A)"}));
  EXPECT_FALSE(t.w.world().touch.cells.contains(a));

  // Destroyed: its partners get UnTouch, it keeps its own array.
  t.w.set(a, "bCollideActors", Value::of_bool(true));
  move_actor_and_touch(t.vm(), a);
  t.w.set(b, "Touching", Value::of_int(3));  // not an array: left alone
  t.w.clear_events();
  ASSERT_TRUE(destroy_actor(t.vm(), a));
  // B still gets its event although its script property is no array, because the partners come
  // from the native map. A itself gets none.
  EXPECT_EQ(t.w.event_lines(), (Lines{"B.UnTouch(A)", "C.UnTouch(A)"}));
  EXPECT_EQ(testing::touching_names(t.w, a), (Names{"B", "C"}));
  EXPECT_EQ(testing::touching_names(t.w, b), Names{"<not an array>"});
  EXPECT_EQ(testing::touching_names(t.w, c), Names{});
  EXPECT_TRUE(t.touching(b).empty());
  EXPECT_FALSE(t.w.world().touch.shapes.contains(a));
}

TEST(Touching, ANonArrayTouchingBecomesAnArray) {
  TouchWorld t;
  const ObjId a = t.add("A", {0, 0, 0});
  t.add("B", {5, 0, 0});
  // When a touch begins, a value of another type is replaced by an array; when one ends, as tested
  // above, it is left alone.
  t.w.set(a, "Touching", Value::of_str("junk"));
  move_actor_and_touch(t.vm(), a);
  EXPECT_EQ(testing::touching_names(t.w, a), Names{"B"});
}

TEST(Touching, NestingStopsAtTheSixthUpdate) {
  TouchWorld t;
  // A chain of pairs: each Touch on the first of a pair moves the next pair
  // together, six deep.
  std::vector<ObjId> firsts;
  for (int i = 0; i < 7; ++i) {
    firsts.push_back(t.add(fmt::format("P{}", i).c_str(), {i * 1000.0f, 0, 0}));
    // P and Q of a pair start 500 apart, so nothing overlaps until a P is moved to 5 short of its
    // Q.
    t.add(fmt::format("Q{}", i).c_str(), {i * 1000.0f + 500, 0, 0});
  }
  t.w.on("Actor.Touch", {.run = [&](script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
           const auto at = std::find(firsts.begin(), firsts.end(), *self);
           if (at != firsts.end() && at + 1 != firsts.end()) {
             const ObjId next = *(at + 1);
             // The Touch of P0 gives (0 + 1) * 1000 + 495 = 1495, 5 short of Q1 at 1500.
             set_property(vm, next, "Location", testing::vector_value({(at - firsts.begin() + 1) * 1000.0f + 495, 0, 0}));
             move_actor_and_touch(vm, next);
           }
           return script::NativeResult(Value());
         }});
  t.move(firsts[0], {495, 0, 0});
  // Updates 1 to 6 ran their events; the seventh found depth 6 and did nothing.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.touching(firsts[i]).size(), 1u) << i;
  EXPECT_TRUE(t.touching(firsts[6]).empty());
  // The counter has to return to 0 as the nested updates unwind, or later updates would find it at
  // the limit and do nothing.
  EXPECT_EQ(t.w.world().touch.depth, 0u);
  // The next pass catches the seventh.
  touch_pass(t.vm());
  // P6 already has its new Location, written before the refused update, so the pass finds its
  // shape changed.
  EXPECT_EQ(t.touching(firsts[6]).size(), 1u);
}

TEST(Touching, FirstPassRefreshesMovingNonStaticActorsOnce) {
  TouchWorld t;
  // All three get a neighbour 5 away. Walker has Physics set, Statue has it too but is static, and
  // Rock has none set, so only Walker is refreshed.
  const ObjId walker = t.add("Walker", {0, 0, 0});
  const ObjId statue = t.add("Statue", {3000, 0, 0});
  const ObjId rock = t.add("Rock", {6000, 0, 0});
  t.w.set(walker, "Physics", Value::of_byte(1));
  t.w.set(statue, "Physics", Value::of_byte(1));
  t.w.set(statue, "bStatic", Value::of_bool(true));
  init_touch_state(t.vm());
  // Touches that only the pass would find: set up after the placement.
  const ObjId near_walker = t.w.add_actor("Thing", "NearWalker");
  const ObjId near_statue = t.w.add_actor("Thing", "NearStatue");
  const ObjId near_rock = t.w.add_actor("Thing", "NearRock");
  for (const auto& [actor, at] : {std::pair{near_walker, 0.0f}, {near_statue, 3000.0f}, {near_rock, 6000.0f}}) {
    testing::place_cylinder(t.w, actor, {at + 5, 0, 0}, 6, 10);
    // Placed with its current shape, so only the old actors' rules decide.
    TouchState& touch = t.w.world().touch;
    const TouchShape shape = touch_shape(t.vm(), actor, touch_slots(t.vm()));
    // The grid entry lets Walker's search find the new actor; the matching stored shape keeps the
    // pass from updating the new actor itself.
    touch_grid_update(touch, actor, shape, false);
    touch.shapes[actor] = shape;
  }
  touch_pass(t.vm());
  EXPECT_EQ(t.w.event_lines(), (Lines{"Walker.Touch(NearWalker)", "NearWalker.Touch(Walker)"}));
  t.w.clear_events();
  touch_pass(t.vm());  // the second pass skips every unchanged shape
  EXPECT_TRUE(t.w.event_lines().empty());
  (void)rock;
}

TEST(Touching, NaNShapesAreNeverUnchanged) {
  TouchWorld t;
  const ObjId a = t.add("A", {0, 0, 0});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN compares unequal even to itself, so a fresh shape cannot match the stored one by plain
  // float comparison. Two passes must still finish and keep the shape stored.
  t.w.set(a, "CollisionHeight", Value::of_float(nan));
  touch_pass(t.vm());
  touch_pass(t.vm());
  EXPECT_TRUE(t.w.world().touch.shapes.contains(a));
  const TouchShape stored = t.w.world().touch.shapes.at(a);
  EXPECT_TRUE(std::isnan(stored.height));
}

TEST(Touching, MoverModelOverlapIsAStartInsideTheModel) {
  TouchWorld t;
  // Radius 1 plus the other's 6 reaches only 7, so the touch with Inside, 40 away, can come only
  // from the model.
  const ObjId lift = t.add("Lift", {1000, 0, 0}, 1, 1, true, "Mover");
  MeshCollisionModel model;
  set_model_bsp(model, std::make_shared<const assets::BspModel>(testing::bsp_box({-50, -50, -50}, {50, 50, 50})),
                true, false);
  model.owner = lift;
  model.centre = {1000, 0, 0};
  model.radius = 87;
  // Row 3 holds the translation: Inside at x 1040 becomes 40, within the box's 50, and Outside at
  // 1080 becomes 80, beyond it.
  model.world_to_local[3] = {-1000, 0, 0, 1};
  model.bounds_min = {950, -50, -50};
  model.bounds_max = {1050, 50, 50};
  t.w.world().collision.mesh_models.push_back(model);
  const ObjId inside = t.add("Inside", {1040, 0, 0});
  const ObjId outside = t.add("Outside", {1080, 0, 0});  // near enough for the grid
  move_actor_and_touch(t.vm(), lift);
  EXPECT_EQ(t.touching(lift), (std::vector<ObjId>{inside}));
  EXPECT_EQ(t.w.world().touch.big_actors, (std::vector<ObjId>{lift}));
  // And from the other side: the rider's update finds the big lift.
  t.w.clear_events();
  // In the lift's space this is (0, 40, 0), inside the box. The actor Inside is about 56 away, so
  // it adds no event.
  t.move(outside, {1000, 40, 0});
  EXPECT_EQ(t.w.event_lines(), (Lines{"Outside.Touch(Lift)", "Lift.Touch(Outside)"}));
}

TEST(Touching, AHugeRadiusUpdateEndsAtOnce) {
  TouchWorld t;
  const ObjId small = t.add("Small", {0, 0, 0});
  t.add("FarAway", {-2e9f, 2e9f, 0});
  // A radius of 1e9 covers far too many grid cells to visit one by one, so a search that walked
  // them all would not finish in useful time.
  const ObjId huge = t.add("Huge", {0, 0, 0}, 1e9f);
  move_actor_and_touch(t.vm(), huge);
  EXPECT_EQ(t.touching(huge), (std::vector<ObjId>{small}));  // FarAway lies beyond 1e9 + 6
  EXPECT_EQ(t.w.event_lines(), (Lines{"Huge.Touch(Small)", "Small.Touch(Huge)"}));
}

TEST(Touching, CrackerLines) {
  TouchWorld t;
  const ObjId cracker = t.add("Cracker", {0, 0, 0}, 6, 10, true, "VadariDoderid");
  const ObjId player = t.add("Player", {5, 0, 0});
  const ObjId pc = t.w.add_actor("PlayerController", "PC");
  const ObjId held = t.w.add_actor("Thing", "Held");
  t.w.world().player_controller = pc;
  t.w.set(pc, "Pawn", Value::of_object(player));
  t.w.set(player, "Controller", Value::of_object(pc));
  t.w.set(player, "aHolding", Value::of_object(held));
  // The log shows physics 2 for this value, since only the low byte is kept: 258 - 256 = 2.
  t.w.set(player, "Physics", Value::of_int(258));
  t.w.set(player, "bIsMainPlayer", Value::of_bool(true));
  t.w.set(cracker, "bOnGround", Value::of_bool(true));
  t.w.on("Actor.CanDoPickupActor", {.result = Value::of_bool(true)});
  const std::size_t before = t.vm().script_log.size();

  move_actor_and_touch(t.vm(), player);
  const auto& log = t.vm().script_log;
  EXPECT_EQ((Lines{log.begin() + static_cast<std::ptrdiff_t>(before), log.end()}),
            (Lines{"touch: Player and Cracker (cracker bOnGround true)",
                   "pickup check: bIsMainPlayer true bCanBePickedUp false physics 2 controller "
                   "state '' aHolding Some((\"Held\", false)) CanDoPickupActor true"}));
  // The pickup check in the log calls CanDoPickupActor on the player, which is why that event is
  // recorded ahead of both Touch events.
  EXPECT_EQ(t.w.event_lines(),
            (Lines{"Player.CanDoPickupActor()", "Player.Touch(Cracker)", "Cracker.Touch(Player)"}));
}

}  // namespace
}  // namespace qv7::world
