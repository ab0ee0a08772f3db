#pragma once
// One small builder level for the runner's probes and per-tick actions: a
// BSP floor (solid below z = 0) whose top face has a polygon, two
// static-mesh slabs stacked over one spot, a mover tagged Lift with a mesh
// collision model, a gauge with a three-slot array, a skeletal pawn
// (Figure0, wearing the anim kit's Stick), and a player whose
// pawn (Pawn0, made at run time) stands at kPawnStart. The classes carry
// what the actions read and send: Trigger, SavePersistentData, GiveBeans,
// GetInventoryCount (the pawn's "Jellybean" count), Falling, and the
// controller's PlayerWalking and PlayerFlying states. A second map, Hall,
// holds its LevelInfo only.
//
// Beside it, what the other runner tests share: the switch guard, the base
// of the kit levels loaded from their map Room with the driver's kept steps,
// and the demo level run end to end.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/vec3.h"
#include "run/level_steps.h"
#include "script/ids.h"
#include "support/scoped_env.h"
#include "support/world_kit/level_kit.h"
#include "support/world_kit/world_kit.h"
#include "tool_harness.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {

inline constexpr core::Vec3 kPawnStart{0, 0, 50};
inline constexpr core::Vec3 kSlabSpot{300, 0, 0};  // the slabs stand at z 100 and 200 over it
inline constexpr core::Vec3 kLiftSpot{-300, 0, 0};
inline constexpr core::Vec3 kFigureSpot{500, 0, 100};  // a pawn wearing the sticks package's Stick
// The pawn's bean count before any are given.
inline constexpr std::int32_t kStartBeans = 3;

// Every switch of the probes and the per-tick actions unset for the
// guard's life, then the ones given set.
class RunnerSwitches : public testing::ScopedEnvs {
 public:
  explicit RunnerSwitches(std::initializer_list<Pair> set = {}) : RunnerSwitches(Pairs(set)) {}
  explicit RunnerSwitches(const Pairs& set);
};

// A kit level's world over the kit's map "Room", for fixtures that set up
// the game's answers before or after the load.
class KitRoomLevel {
 public:
  testing::KitWorld& w() { return *w_; }
  script::Vm& vm() { return w_->vm(); }
  world::World& world() { return world::world_of(vm()); }

 protected:
  explicit KitRoomLevel(testing::LevelKit level);
  // Loads Room with the engine's game class; a failure fails the test.
  void load_room();

 private:
  testing::LevelKit level_;
  std::optional<testing::KitWorld> w_;
};

// The driver's steps with only the ones named kept, by number.
LevelSteps kept_steps(std::initializer_list<std::size_t> tick_steps,
                      std::initializer_list<std::size_t> setup_steps = {},
                      std::initializer_list<std::size_t> after_loop_steps = {});
// Runs the steps over Room for `ticks` ticks, expecting no exit code, and
// returns their output; the actions' state ends in `actions` when given.
std::string run_room_steps(script::Vm& vm, std::uint32_t ticks, const LevelSteps& steps,
                           ActionRunState* actions = nullptr);

// The demo level end to end through the runner's level command, in a copy
// of its own with every switch above unset. Durations and the
// walk-about's slowest tick differ from run to run and are masked.
class DemoLevelRun : public testing::DemoGameCopy {
 protected:
  std::string run_demo(std::uint32_t ticks);

 private:
  RunnerSwitches clear_;
};

class RunnerLevel : public KitRoomLevel {
 public:
  RunnerLevel();

  script::ObjId player() { return *world().player_controller; }
  script::ObjId pawn();
  // The level actor whose name ends with "." and the text.
  script::ObjId actor(std::string_view name);

  // The set-up probes' output.
  std::string probes();
  // The driver's tables over `ticks` ticks with only the entries named kept
  // (set-up and tick steps by number; the after-loop walk-about line always);
  // the output is returned.
  std::string run(std::uint32_t ticks, std::initializer_list<std::size_t> tick_steps,
                  std::initializer_list<std::size_t> setup_steps = {});
  // The actions' state at the end of the last run().
  const ActionRunState& last_actions() const { return last_actions_; }

 private:
  ActionRunState last_actions_;
};

}  // namespace qv7::run
