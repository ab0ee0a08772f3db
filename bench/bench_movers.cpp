// Movers and the physics dispatch. One mover step of a lift with 0, 4 or 16
// riders on its top and 0 or 10 pawns reaching into its side, which it
// pushes and asks about each step:
//
//   BM_PhysMover/riders/encroached
//
// The dispatch over a mixed scene, one call per actor as the tick makes
// them: 100 walking pawns, 10 lifts each with 4 riders and 2 pawns in its
// way, 50 spinning actors and 50 projectiles; then each kind alone, for the
// share of each mode.
//
//   BM_DispatchMixedScene/kind   kind 0 all, 1 walking, 2 lifts, 3 spinning, 4 projectiles
//
// Aim: the mixed scene's physics pass stays under 3 ms per tick on one
// core.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "script/value.h"
#include "support/world_kit/movers_kit.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/bases.h"
#include "world/lib/property_access.h"
#include "world/physics/mover_physics.h"
#include "world/physics/physics_dispatch.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr float kFrame = 1.0f / 60.0f;
// A lift's top is this wide; riders stand on it, blockers reach into its sides.
constexpr float kLiftHalf = 100.0f;
constexpr float kLiftHalfHeight = 20.0f;
constexpr float kRiderRadius = 10.0f;
constexpr float kRiderHeight = 20.0f;

struct Placed {
  ObjId actor;
  Vec3 at;
};

// A lift at `centre` rising 200 units at rate 0.5, with riders on its top
// and pawns reaching 5 units into its sides.
struct Lift {
  ObjId mover;
  Vec3 centre;
  std::vector<Placed> placed;

  Lift(PhysicsWorld& p, Vec3 at, int riders, int in_the_way) : centre(at) {
    mover = p.mover("Lift", at, {kLiftHalf, kLiftHalf, kLiftHalfHeight});
    const PropertySlot keys = find_property(p.vm(), mover, "KeyPos");
    set_property_slot(p.vm(), mover, keys, Value::vector(0, 0, 200));
    p.w.set(mover, "PhysRate", Value::of_float(0.5f));
    p.w.set(mover, "Physics", Value::of_byte(kPhysMovingBrush));
    for (int i = 0; i < riders; ++i) {
      const Vec3 spot{at.x - 75 + 50 * static_cast<float>(i % 4), at.y - 75 + 50 * static_cast<float>(i / 4 % 4),
                      at.z + kLiftHalfHeight + kRiderHeight + 0.1f};
      const ObjId rider = p.pawn("Rider", spot, "Pawn", kRiderRadius, kRiderHeight);
      set_actor_base(p.vm(), rider, mover, false);
      placed.push_back({rider, spot});
    }
    for (int i = 0; i < in_the_way; ++i) {
      const Vec3 spot{at.x + kLiftHalf + kPawnRadius - 5, at.y - 90 + 20 * static_cast<float>(i), at.z};
      placed.push_back({p.pawn("InTheWay", spot), spot});
    }
  }

  void restart(PhysicsWorld& p) {
    for (const char* v : {"Location", "OldPos", "BasePos"}) p.w.set(mover, v, testing::vector_value(centre));
    place_owned_mesh_model(p.vm(), mover);
    p.w.set(mover, "PhysAlpha", Value::of_float(0));
    p.w.set(mover, "bInterpolating", Value::of_bool(true));
    for (const Placed& a : placed) p.w.set(a.actor, "Location", testing::vector_value(a.at));
  }
};

void BM_PhysMover(benchmark::State& state) {
  PhysicsWorld p{testing::movers_kit()};
  Lift lift(p, {0, 0, 100}, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  rebuild_actor_shapes(p.vm());
  for (auto _ : state) {
    state.PauseTiming();
    lift.restart(p);
    p.w.clear_events();
    state.ResumeTiming();
    phys_mover(p.vm(), lift.mover, kFrame);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PhysMover)->ArgsProduct({{0, 4, 16}, {0, 10}});

enum SceneKind : std::int64_t { kAll = 0, kWalking = 1, kLifts = 2, kSpinning = 3, kProjectiles = 4 };

constexpr int kWalkers = 100;
constexpr int kLiftCount = 10;
constexpr int kSpinners = 50;
constexpr int kShots = 50;
// The scene is laid out on a grid of cells this wide, clear of the wall.
constexpr float kCell = 400.0f;

struct MixedScene {
  PhysicsWorld p{testing::movers_kit()};
  std::vector<ObjId> actors;
  std::vector<Lift> lifts;
  std::vector<Placed> moving;  // walkers, spinners and shots, put back each tick

  explicit MixedScene(std::int64_t kind) {
    // Open ground: the physics world's wall stands at x = 256, so the scene
    // lies on the negative side.
    int cell = 0;
    const auto next_spot = [&](float z) {
      const int c = cell++;
      return Vec3{-kCell * static_cast<float>(1 + c % 20), kCell * static_cast<float>(c / 20), z};
    };
    if (kind == kAll || kind == kWalking) {
      for (int i = 0; i < kWalkers; ++i) {
        const Vec3 at = next_spot(kPawnHeight + 0.1f);
        const ObjId pawn = p.pawn("Walker", at);
        p.w.set(pawn, "Physics", Value::of_byte(kPhysWalking));
        p.w.set(pawn, "Acceleration", Value::vector(1000, 0, 0));
        p.w.set(pawn, "GroundSpeed", Value::of_float(440));
        p.w.set(pawn, "AccelRate", Value::of_float(2048));
        moving.push_back({pawn, at});
      }
    }
    if (kind == kAll || kind == kLifts) {
      for (int i = 0; i < kLiftCount; ++i) lifts.emplace_back(p, next_spot(100), 4, 2);
    }
    if (kind == kAll || kind == kSpinning) {
      for (int i = 0; i < kSpinners; ++i) {
        const Vec3 at = next_spot(100);
        const ObjId spinner = p.w.add_actor("Thing", "Spinner");
        p.w.set(spinner, "Location", testing::vector_value(at));
        p.w.set(spinner, "Physics", Value::of_byte(kPhysRotating));
        p.w.set(spinner, "RotationRate", Value::rotator(0, 16384, 0));
      }
    }
    if (kind == kAll || kind == kProjectiles) {
      for (int i = 0; i < kShots; ++i) {
        const Vec3 at = next_spot(100);
        const ObjId shot = p.pawn("Shot", at, "Thing", 2, 2);
        p.w.set(shot, "Physics", Value::of_byte(kPhysProjectile));
        p.w.set(shot, "Velocity", Value::vector(600, 0, 0));
        moving.push_back({shot, at});
      }
    }
    actors = p.w.world().actors;
    rebuild_actor_shapes(p.vm());
  }

  void reset() {
    for (Lift& lift : lifts) lift.restart(p);
    for (const Placed& a : moving) p.w.set(a.actor, "Location", testing::vector_value(a.at));
    p.w.clear_events();
  }
};

void BM_DispatchMixedScene(benchmark::State& state) {
  MixedScene scene(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
    for (const ObjId actor : scene.actors) dispatch_physics(scene.p.vm(), actor, kFrame);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DispatchMixedScene)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::world
