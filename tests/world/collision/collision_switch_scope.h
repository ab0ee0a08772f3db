#pragma once
// Holds the three collision switches in a chosen state for the life of the
// guard, with the cached switch reads forgotten on the way in and out, so
// that neither the developer's environment nor another test decides them.

#include <optional>
#include <string>

#include "core/env.h"
#include "support/scoped_env.h"

namespace qv7::world {

struct CollisionSwitchState {
  bool no_models = false;
  bool no_mover_models = false;
  bool not_solid_solid = false;
};

class CollisionSwitchScope {
 public:
  explicit CollisionSwitchScope(CollisionSwitchState state = {}) {
    no_models_.emplace("QV7_NO_MODELS", on(state.no_models));
    no_mover_models_.emplace("QV7_NO_MOVER_MODELS", on(state.no_mover_models));
    not_solid_solid_.emplace("QV7_NOT_SOLID_SOLID", on(state.not_solid_solid));
    core::reset_env_cache();
  }
  ~CollisionSwitchScope() {
    no_models_.reset();
    no_mover_models_.reset();
    not_solid_solid_.reset();
    core::reset_env_cache();
  }
  CollisionSwitchScope(const CollisionSwitchScope&) = delete;
  CollisionSwitchScope& operator=(const CollisionSwitchScope&) = delete;

 private:
  // Present with any value, even empty, means on.
  static std::optional<std::string> on(bool value) { return value ? std::optional<std::string>("") : std::nullopt; }

  std::optional<testing::ScopedEnv> no_models_;
  std::optional<testing::ScopedEnv> no_mover_models_;
  std::optional<testing::ScopedEnv> not_solid_solid_;
};

}  // namespace qv7::world
