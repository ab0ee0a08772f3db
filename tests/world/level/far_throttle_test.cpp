/*
 * Actors far from the player's pawn tick on fewer frames, and the time they miss is added to their
 * next step. The tick tests build a ThrottleScene, run tick_world on it and read the steps out of
 * the recorded events, mostly to compare them with the pattern expected_steps works out on its
 * own. Frame count and carried time live in the world, so a measured run needs a new scene. The
 * last test asks the class lookups directly and looks into their caches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/world_kit/world_kit.h"
#include "world/level/tick_kit.h"
#include "world/level/tick_classes.h"
#include "world/level/tick_world.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::ScopedEnv;

// A quarter is exact in binary, as are its small multiples, so carried sums can be compared with
// EXPECT_EQ.
constexpr float kStep = 0.25f;

// The player's pawn at the origin, driven by the player controller.
struct ThrottleScene {
  KitWorld w = testing::tick_world_kit();
  ObjId pc{};
  ObjId pawn{};
  ThrottleScene() {
    pc = w.add_actor("PlayerController", "PC0");
    pawn = w.add_actor("Pawn", "Hero");
    w.world().player_controller = pc;
    w.set(pc, "Pawn", Value::of_object(pawn));
    // The link back from the pawn counts too: naming another controller here takes the throttle
    // out of force, while none leaves it on.
    w.set(pawn, "Controller", Value::of_object(pc));
  }
  ObjId student_at(float x, std::string_view name = "Student") {
    const ObjId s = w.add_actor("QVGenericStudent", name);
    w.set(s, "Location", Value::vector(x, 0.0f, 0.0f));
    return s;
  }
  // The step each Tick of `actor` was given, per frame (0: not ticked).
  std::vector<float> steps_over(ObjId actor, int frames) {
    // Events are cleared before each tick, so a step found belongs to that frame. A real step is
    // at least kStep, which leaves 0 free to mean not ticked.
    std::vector<float> steps;
    for (int i = 0; i < frames; ++i) {
      w.clear_events();
      tick_world(w.vm(), kStep);
      float step = 0.0f;
      for (const testing::RecordedEvent& e : w.events()) {
        if (e.self == actor && e.event == "Actor.Tick") step = e.args.at(0).as_float();
      }
      steps.push_back(step);
    }
    return steps;
  }
};

// What the rule gives an actor measured on `id`: it runs on the frames
// where (frame + id) AND mask is 0, with the time of the frames it skipped.
std::vector<float> expected_steps(ObjId id, std::uint32_t mask, int frames) {
  // With mask 3 and id index 6 the actor runs on frames 2 and 6: the steps are 0, 0.5, 0, 0, 0,
  // 1.0, 0, 0, and 0.5 is still carried at the end. Mask 0 gives kStep every frame.
  std::vector<float> steps;
  float carried = 0.0f;
  // Frames count from 1, so the result only fits an actor watched from its world's first tick.
  for (int frame = 1; frame <= frames; ++frame) {
    if (((static_cast<std::uint32_t>(frame) + id.index) & mask) != 0) {
      carried += kStep;
      steps.push_back(0.0f);
    } else {
      steps.push_back(kStep + carried);
      carried = 0.0f;
    }
  }
  return steps;
}

TEST(FarThrottle, DistanceChoosesHowOftenAThrottleClassActorRuns) {
  const struct {
    float distance;
    std::uint32_t mask;
  } cases[] = {{500.0f, 0}, {900.0f, 0}, {1000.0f, 1}, {1800.0f, 1}, {2000.0f, 3}};
  // The masks 0, 1 and 3 mean every frame, every second and every fourth. The distances put one
  // change between 900 and 1000 and the next between 1800 and 2000.
  for (const auto& c : cases) {
    ThrottleScene scene;
    const ObjId student = scene.student_at(c.distance);
    const std::vector<float> steps = scene.steps_over(student, 8);
    EXPECT_EQ(steps, expected_steps(student, c.mask, 8)) << c.distance;
    // The total simulated time is kept, but for what is still carried.
    float total = 0.0f;
    for (const float s : steps) total += s;
    // An actor without an entry has nothing carried.
    const auto carry = scene.w.world().throttle_carry.find(student);
    const float carried = carry == scene.w.world().throttle_carry.end() ? 0.0f : carry->second;
    EXPECT_FLOAT_EQ(total + carried, 8 * kStep) << c.distance;
  }
}

TEST(FarThrottle, NeighboursOfBothParitiesTakeTurns) {
  // Two students side by side at 1000 units: ids of both parities, so one
  // of them runs on odd frames and the other on even ones.
  ThrottleScene scene;
  const ObjId a = scene.student_at(1000.0f, "A");
  const ObjId b = scene.student_at(1000.0f, "B");
  // The turns rest on the ids being consecutive, so the test stops here if they are not.
  ASSERT_EQ(b.index, a.index + 1);
  std::vector<std::pair<float, float>> seen;
  for (int i = 0; i < 4; ++i) {
    scene.w.clear_events();
    tick_world(scene.w.vm(), kStep);
    float sa = 0.0f, sb = 0.0f;
    for (const testing::RecordedEvent& e : scene.w.events()) {
      if (e.event != "Actor.Tick") continue;
      if (e.self == a) sa = e.args.at(0).as_float();
      if (e.self == b) sb = e.args.at(0).as_float();
    }
    seen.emplace_back(sa, sb);
  }
  // Exactly one of the two runs each frame; after the first frame each run
  // carries the skipped one.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE((seen[i].first == 0.0f) != (seen[i].second == 0.0f)) << i;
    if (i > 0) {
      // One of the two steps is 0 and the other is 0.25 plus the 0.25 carried. Frame 1 is left out
      // because nothing has been carried yet.
      EXPECT_EQ(seen[i].first + seen[i].second, 2 * kStep) << i;
    }
  }
}

TEST(FarThrottle, NotInForceWithoutAPlayerPawnOfItsOwnOrWhenSwitchedOff) {
  const struct {
    const char* label;
    bool other_driver;
    bool no_controller_value;
    bool switched_off;
    bool throttled;
  } cases[] = {
      {"in force", false, false, false, true},
      {"the pawn has no controller", false, true, false, true},
      {"another controller drives the pawn", true, false, false, false},
      {"switched off", false, false, true, false},
  };
  for (const auto& c : cases) {
    // Declared before the scene, so it outlives every tick of this case. The value "0" is expected
    // to switch the throttle off as well.
    ScopedEnv off("QV7_NO_FAR_THROTTLE", c.switched_off ? std::optional<std::string>("0") : std::nullopt);
    ThrottleScene scene;
    if (c.other_driver) {
      scene.w.set(scene.pawn, "Controller", Value::of_object(scene.w.add_actor("Controller", "AI")));
    }
    if (c.no_controller_value) scene.w.set(scene.pawn, "Controller", Value::none_object());
    const ObjId student = scene.student_at(5000.0f);
    const std::vector<float> steps = scene.steps_over(student, 4);
    // At 5000 units a throttled student falls under mask 3; mask 0 stands for no throttle.
    EXPECT_EQ(steps, expected_steps(student, c.throttled ? 3 : 0, 4)) << c.label;
  }
}

// Ordered comparisons with a NaN are false, so such a distance must not end up counting as far.
TEST(FarThrottle, ANotANumberDistanceRunsEveryFrame) {
  ThrottleScene scene;
  const ObjId student = scene.student_at(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(scene.steps_over(student, 4), expected_steps(student, 0, 4));
}

TEST(FarThrottle, AControllerRunsOnItsPawnsFrames) {
  ThrottleScene scene;
  const ObjId student = scene.student_at(2000.0f);
  const ObjId ai = scene.w.add_actor("Controller", "StudentAI");
  scene.w.set(ai, "Pawn", Value::of_object(student));
  std::vector<float> ai_steps;
  std::vector<float> student_steps;
  // Both steps are read from the same ticks; two calls of steps_over would watch different frames.
  for (int i = 0; i < 8; ++i) {
    scene.w.clear_events();
    tick_world(scene.w.vm(), kStep);
    float sa = 0.0f, ss = 0.0f;
    for (const testing::RecordedEvent& e : scene.w.events()) {
      if (e.self == ai) sa = e.args.at(0).as_float();
      if (e.self == student) ss = e.args.at(0).as_float();
    }
    ai_steps.push_back(sa);
    student_steps.push_back(ss);
  }
  // The controller has an id of its own, which under mask 3 could put it on other frames than its
  // pawn. Equal steps show that the pawn's id and distance decide for both.
  EXPECT_EQ(ai_steps, student_steps);
  EXPECT_EQ(student_steps, expected_steps(student, 3, 8));
}

TEST(FarThrottle, SubjectAndClassAnswers) {
  KitWorld w = testing::tick_world_kit();
  script::Vm& vm = w.vm();
  const std::optional<script::EntryIndex> controller = vm.db.find_class_by_name("Controller");
  const ObjId student = w.add_actor("QVGenericStudent", "S");
  const ObjId thing = w.add_actor("Thing", "T");
  const ObjId ai = w.add_actor("Controller", "AI");
  const ObjId plain_ai = w.add_actor("Controller", "AI2");
  w.set(ai, "Pawn", Value::of_object(student));
  w.set(plain_ai, "Pawn", Value::of_object(thing));
  const ObjId classless = w.add_actor("Thing", "NoClass");
  vm.db.objects.at(classless).class_entry.reset();

  using Answer = std::pair<bool, ObjId>;
  // The answer pairs whether the throttle applies with the actor to measure. A controller hands
  // over to its pawn even when the pawn's class is not throttled, but without a known controller
  // class it stands for itself.
  EXPECT_EQ(far_throttle_subject(vm, student, controller), (Answer{true, student}));
  EXPECT_EQ(far_throttle_subject(vm, thing, controller), (Answer{false, thing}));
  EXPECT_EQ(far_throttle_subject(vm, ai, controller), (Answer{true, student}));
  EXPECT_EQ(far_throttle_subject(vm, plain_ai, controller), (Answer{false, thing}));
  EXPECT_EQ(far_throttle_subject(vm, ai, std::nullopt), (Answer{false, ai}));
  EXPECT_EQ(far_throttle_subject(vm, classless, controller), (Answer{false, classless}));

  EXPECT_TRUE(is_controller_cached(vm, controller, w.add_actor("PlayerController", "PC")));
  EXPECT_FALSE(is_controller_cached(vm, controller, thing));
  EXPECT_FALSE(is_controller_cached(vm, controller, classless));
  EXPECT_FALSE(is_controller_cached(vm, std::nullopt, ai));
  // Entries are per class, so both plain controllers share one and the classless actor adds none.
  // The student's class is absent because its answer came from the other cache.
  EXPECT_EQ(w.world().controller_class_cache.size(), 3u);  // Thing, Controller, PlayerController
  EXPECT_TRUE(w.world().special_class_cache.at(w.cls("QVGenericStudent")));
}

}  // namespace
}  // namespace qv7::world
