#pragma once
// One kit world for the runner's end-of-run and periodic report tests: the
// classes those reports read (a pawn, a player controller with a camera,
// zones, terrain, emitters with their particle emitters), a player whose
// pawn is set by hand, and a guard that unsets every report switch.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/ids.h"
#include "script/value.h"
#include "support/scoped_env.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/world.h"

namespace qv7::run {

// Every switch of the reports unset for the guard's life, then the given
// ones set.
class ReportSwitches : public testing::ScopedEnvs {
 public:
  explicit ReportSwitches(std::initializer_list<Pair> set = {}) : ReportSwitches(Pairs(set)) {}
  explicit ReportSwitches(const Pairs& set);
};

class ReportWorld {
 public:
  ReportWorld();

  testing::KitWorld& w() { return w_; }
  script::Vm& vm() { return w_.vm(); }
  world::World& world() { return w_.world(); }

  // A PlayerController (the world's player controller from now on) and,
  // when asked, a Pawn it possesses.
  script::ObjId add_player(bool with_pawn);
  script::ObjId player() const { return player_; }
  script::ObjId pawn() const { return pawn_; }

  void set_vector(script::ObjId object, std::string_view name, core::Vec3 v);

 private:
  testing::KitWorld w_;
  script::ObjId player_{};
  script::ObjId pawn_{};
};

}  // namespace qv7::run
