// The animation natives that change which mesh and animation set an actor
// uses, and add script notifies to sequences.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "anim/pose.h"
#include "anim/skeleton.h"
#include "script/native_args.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/anim_native_support.h"
#include "world/natives/anim_natives.h"

namespace qv7::world {
namespace {

using script::NativeResult;
using script::ObjId;
using script::Value;

// Argument positions in AddNotify, after the animation object at 0. The sequence has to be
// present, while a call without the frame or the function still goes through.
constexpr std::size_t kNotifySequenceArg = 1;
constexpr std::size_t kNotifyFrameArg = 2;
constexpr std::size_t kNotifyFunctionArg = 3;
// Two notifies of one function closer than this (as fractions of the
// sequence) are one.
constexpr float kSameNotifyTime = 0.0001f;

}  // namespace

NativeResult native_link_mesh(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  const std::optional<ObjId> mesh = existing_object(vm, script::object_arg(args, 0));
  if (anim_trace_on()) {
    anim_trace(fmt::format("anim: LinkMesh {} -> {}\n", script::debug_text(*self), optional_object_name(vm, mesh)));
  }
  // Mesh is written before the keep flag is looked at, so both paths relink it. A mesh argument
  // that names no existing object sets Mesh to none.
  set_property(vm, *self, "Mesh", Value::of_object(mesh));
  // Any truth value but a Float keeps the animation playing on.
  if (args.size() > 1 && script::arg_bool(args[1])) return Value();
  // find_anim_state creates nothing, so an actor that was never animated stays without a state.
  // Clearing the channels invalidates every AnimChannel pointer into this actor. FinishAnim waits
  // hold an actor and a channel number instead, so they survive this.
  if (ActorAnimState* state = find_anim_state(world_of(vm), *self)) {
    state->anim_data = nullptr;
    state->channels.clear();
  }
  return Value();
}

NativeResult native_link_skel_anim(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> animation = existing_object(vm, script::object_arg(args, 0));
  if (!self || !animation) return Value();
  // The set is loaded before the registry entry is touched. Indexing states then creates the
  // actor's state when it has none, unlike LinkMesh, which only changes an existing one.
  anim::SharedAnimSet set = load_anim_set(vm, *animation);
  world_of(vm).anim.states[*self].anim_data = std::move(set);
  return Value();
}

NativeResult native_add_notify(script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> animation = existing_object(vm, script::object_arg(args, 0));
  if (!animation || args.size() <= kNotifySequenceArg) return Value();
  const anim::SharedAnimSet set = load_anim_set(vm, *animation);
  if (!set) return Value();
  const std::string sequence_text = anim_name_arg_text(vm, args, kNotifySequenceArg);
  const std::optional<std::size_t> sequence = anim::find_name_ci(*set, sequence_text);
  if (!sequence) return Value();
  // The frame count is the divisor below, so a sequence without frames can take no notify.
  const std::int32_t frames = set->sequences[*sequence].frames;
  if (frames <= 0) return Value();

  const float frame = script::float_arg(args, kNotifyFrameArg);
  // Of 30 frames, frame 15 gives 0.5, while frame 45 gives 1.5 and is clamped to 1.
  const float time = anim::clamp_nan_low(frame / static_cast<float>(frames), 0.0f, 1.0f);
  const Value& function_arg = script::native_arg(args, kNotifyFunctionArg);
  const script::Name function =
      function_arg.is(script::ValueTag::Name) ? function_arg.as_name() : script::kNoneName;

  // The key is the set's address with the sequence index, so a notify belongs to the loaded set
  // and not to one actor.
  std::vector<AnimNotify>& list = world_of(vm).anim.notifies[NotifyKey{set.get(), *sequence}];
  // The time is compared after clamping: frames 30 and 45 of a 30-frame sequence both become 1 and
  // count as one notify. Another function at the same time is still added.
  const bool known = std::any_of(list.begin(), list.end(), [&](const AnimNotify& n) {
    return n.name == function && std::fabs(n.time - time) < kSameNotifyTime;
  });
  if (known) return Value();
  list.push_back(AnimNotify{time, function});
  if (anim_trace_on()) {
    // The set is named by its animation object, the same on every run.
    anim_trace(fmt::format("anim: notify {} at {:.3f} -> {} (set {:#x})\n", sequence_text, time,
                           vm.db.name_text_or_bad(function), animation->index));
  }
  return Value();
}

NativeResult native_get_anim_object_by_name(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::none_object();
  const anim::SharedAnimSet set = actor_anim_data(vm, *self);
  if (!set || !anim::find_name_ci(*set, anim_name_arg_text(vm, args, 0))) return Value::none_object();
  // The lowest object whose set this is: the same answer on every run.
  std::optional<ObjId> found;
  // Sets are compared by pointer, not by content. If objects 12 and 7 share the set, 7 is answered
  // whichever the registry yields first; without a match the answer is None.
  for (const auto& [object, loaded] : world_of(vm).anim.anim_sets) {
    if (loaded == set && (!found || object.index < found->index)) found = object;
  }
  return Value::of_object(found);
}

}  // namespace qv7::world
