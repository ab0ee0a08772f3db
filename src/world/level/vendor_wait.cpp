/*
 * Each call compares how long every live actor has been in SetupForTransaction with a limit and
 * pushes those over it into DoingVendorTransaction. Start clocks live in the World's trade_waits
 * between calls, so the hook has to run repeatedly to measure anything.
 */
#include "world/level/vendor_wait.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "core/env.h"
#include "script/state.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

namespace {

float vendor_setup_limit() {
  // A NaN limit would make every comparison false and no actor would ever be sent on, so it falls
  // back to the default.
  const std::optional<float> limit = core::cached_env_f32(kVendorSetupLimitSwitch);
  return limit && !std::isnan(*limit) ? *limit : kDefaultVendorSetupLimit;
}

}  // namespace

void vendor_wait(script::Vm& vm) {
  const script::Name doing = vm.db.intern_name("DoingVendorTransaction");
  const script::Name setup = vm.db.intern_name("SetupForTransaction");
  const float now = world_of(vm).clock;
  // Copied, so the loop keeps its own list while goto_state runs.
  const std::vector<script::ObjId> actors = world_of(vm).actors;

  ObjectSet waiting;
  for (const script::ObjId actor : actors) {
    const script::ScriptObject& object = vm.db.objects.at(actor);
    if (!object.is_live() || !object.state || object.destroyed) continue;
    if (vm.db.entry(*object.state).name != setup) continue;
    waiting.insert(actor);
    // try_emplace keeps an earlier start; an actor seen for the first time gets now and has waited
    // 0.
    const float start = world_of(vm).trade_waits.try_emplace(actor, now).first->second;
    const float waited = now - start;
    if (!(waited > vendor_setup_limit())) continue;
    script::push_script_log_uncapped(
        vm, fmt::format("trade: {} waited {:.0f} s for the camera, going on",
                        vm.db.name_text_or_bad(object.name), waited));
    // A state the actor's class lacks leaves it waiting; the next check
    // starts its time anew.
    (void)script::goto_state(vm, actor, doing, script::kNoneName);
    world_of(vm).trade_waits.erase(actor);
  }
  // Actors that left the state lose their start, so a later transaction is timed from zero.
  std::erase_if(world_of(vm).trade_waits,
                [&](const auto& entry) { return !waiting.contains(entry.first); });
}

}  // namespace qv7::world
