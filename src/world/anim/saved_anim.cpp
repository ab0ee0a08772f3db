#include "world/anim/saved_anim.h"

#include <algorithm>
#include <cmath>

#include "anim/skeleton.h"
#include "script/vm.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/anim/play_anim.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

namespace {

// A sequence whose own rate is below this restores as if it were this.
constexpr float kSlowestSavedSequenceRate = 0.001f;

}  // namespace

std::optional<SavedAnim> saved_anim_state(script::Vm& vm, script::ObjId actor) {
  const ActorAnimState* state = find_anim_state(world_of(vm), actor);
  if (!state || state->channels.empty()) return std::nullopt;
  const AnimChannel base = state->channels[0];
  if (!base.playing && !base.looping) return std::nullopt;
  const anim::SharedAnimSet set = actor_anim_data(vm, actor);
  if (!set || !base.sequence || *base.sequence >= set->sequences.size()) return std::nullopt;
  return SavedAnim{set->sequences[*base.sequence].name, base.frame, base.rate, base.looping};
}

void restore_anim_state(script::Vm& vm, script::ObjId actor, const SavedAnim& anim) {
  const script::Name name = vm.db.intern_name(anim.name);
  // A rate that is not finite would never end the channel, and its
  // FinishAnim waits would never end either.
  if (!std::isfinite(anim.frame) || !std::isfinite(anim.rate)) return;
  const anim::SharedAnimSet set = actor_anim_data(vm, actor);
  if (!set) return;
  const std::optional<std::size_t> sequence = anim::find_name_ci(*set, anim.name);
  if (!sequence) return;
  const float rate = anim.rate / std::max(set->sequences[*sequence].rate, kSlowestSavedSequenceRate);
  if (play_anim(vm, actor, name, rate, 0.0f, 0, anim.looping)) anim_state_mut(vm, actor, 0)->frame = anim.frame;
}

}  // namespace qv7::world
