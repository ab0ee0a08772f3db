// The animation natives that start, stop, wait for and query sequences,
// and the registration of all thirty.

#include "world/natives/anim_natives.h"

#include <algorithm>

#include <fmt/format.h>

#include "anim/pose.h"
#include "script/native_args.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/anim/play_anim.h"
#include "world/lib/native_stubs.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/nav/controller_moves.h"
#include "world/natives/anim_native_support.h"

namespace qv7::world {
namespace {

using script::NativeResult;
using script::ObjId;
using script::Value;

// TweenAnim's tween is at least this long, so that it completes, and ends
// the channel, on the next advance.
constexpr float kShortestTween = 0.0001f;

// The shared body of PlayAnim and LoopAnim, which differ only in the looping flag. A rate that is
// passed as 0 stays 0, because arg_given tells it from a missing one; only the latter becomes 1.0.
NativeResult start_anim_native(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args, bool looping) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value::of_bool(false);
  const float rate = script::arg_given(args, 1) ? script::float_arg(args, 1) : 1.0f;
  return Value::of_bool(play_anim(vm, *self, script::arg_name(args[0]), rate, anim_tween_arg(args, 2),
                                  anim_channel_arg(args, 3), looping));
}

// The frame divisor of GetAnimParams and GetAnimTime: the frame count from
// two frames up, else 1.
float frame_divisor(const anim::SequenceInfo* sequence) {
  // The result is never 0, so callers divide by it without a check. A null sequence is allowed and
  // gives 1, as does a sequence of one frame.
  return sequence && sequence->frames >= 2 ? static_cast<float>(sequence->frames) : 1.0f;
}

}  // namespace

NativeResult native_play_anim(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  return start_anim_native(vm, self, args, false);
}

NativeResult native_loop_anim(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  return start_anim_native(vm, self, args, true);
}

NativeResult native_tween_anim(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value::of_bool(false);
  const std::uint32_t channel = anim_channel_arg(args, 2);
  // The sequence is started as an ordinary one-shot, and the channel is then reshaped into a
  // tween. The order matters: the reference below is taken without a null check and relies on
  // play_anim having succeeded on this channel.
  if (!play_anim(vm, *self, script::arg_name(args[0]), 1.0f, anim_tween_arg(args, 1), channel, false)) {
    return Value::of_bool(false);
  }
  AnimChannel& held = *anim_state_mut(vm, *self, channel);
  // Frame 0 at rate 0 holds the channel on the first frame while the tween runs; tween_only marks
  // that there is nothing to play after it.
  held.frame = 0.0f;
  held.rate = 0.0f;
  held.tween_only = true;
  held.playing = true;
  // A tween of 0 becomes 0.0001, while 0.2 is kept. The negated test would catch NaN as well.
  if (!(held.tween_time > 0.0f)) held.tween_time = kShortestTween;
  return Value::of_bool(true);
}

NativeResult native_finish_anim(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  const std::uint32_t number = anim_channel_arg(args, 0);
  World& world = world_of(vm);
  // A controller has no channels of its own: it waits on its pawn's.
  const std::optional<ObjId> watched = find_anim_state(world, *self) ? self : property_object(vm, *self, "Pawn");
  if (!watched) return Value();
  AnimChannel* channel = existing_anim_channel(world, *watched, number);
  if (!channel || !channel->playing || !channel->sequence) return Value();
  // The limit is tested before the channel is touched, so a refused call leaves a looping
  // animation looping.
  if (world.anim.finish_waits.size() >= kMaxFinishWaits) {
    // Returns at once, as without a sequence to wait for.
    script::push_script_log(vm, fmt::format("FinishAnim refused: {} waits (limit {})",
                                            world.anim.finish_waits.size(), kMaxFinishWaits));
    return Value();
  }
  // The sequence must end for the wait to end.
  channel->looping = false;
  // The entry keeps the waiting caller and the watched actor apart: for a controller they are the
  // controller and its pawn. The wait itself is set on the caller, so its script is held and not
  // the pawn's. The channel is stored by number, since a pointer would dangle once LinkMesh clears
  // the list.
  world.anim.finish_waits.push_back(FinishAnimWait{*self, *watched, number});
  set_named_wait(vm, *self, kAnimLatentWait);
  return Value();
}

NativeResult native_is_animating(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_bool(false);
  // TweenAnim sets the same flag, so a channel that is only tweening counts as animating.
  const AnimChannel* channel = existing_anim_channel(world_of(vm), *self, anim_channel_arg(args, 0));
  return Value::of_bool(channel && channel->playing);
}

NativeResult native_stop_animating(script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  if (ActorAnimState* state = find_anim_state(world_of(vm), *self)) {
    // Only the flag is cleared. Sequence and frame remain, so GetAnimFrame still reads where the
    // channel stopped, while GetAnimRate drops to 0.
    for (AnimChannel& channel : state->channels) channel.playing = false;
  }
  return Value();
}

NativeResult native_has_anim(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value::of_bool(false);
  const std::string text = anim_name_arg_text(vm, args, 0);
  const anim::SharedAnimSet set = actor_anim_data(vm, *self);
  // The set is tested first because find_name_ci takes it by dereference; an actor without a set
  // answers false and is still traced.
  const bool found = set && anim::find_name_ci(*set, text).has_value();
  if (anim_trace_on()) {
    anim_trace(fmt::format("anim: HasAnim {} {} -> {} (mesh {})\n", script::debug_text(*self), text, found,
                           optional_object_name(vm, property_object(vm, *self, "Mesh"))));
  }
  return Value::of_bool(found);
}

NativeResult native_get_anim_params(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  constexpr std::size_t kOutArgs = 4;
  // The results are written back through the argument list, so all four slots have to exist. On an
  // early return the caller's out values stay as they were.
  if (!self || args.size() < kOutArgs) return Value();
  const std::optional<AnimChannelRef> ref = anim_channel_ref(vm, *self, anim_channel_arg(args, 0));
  if (!ref || !ref->sequence) return Value();
  // With 30 frames, a channel at frame 15 and rate 60 gives 0.5 and 2.0. Neither is clamped,
  // unlike GetAnimTime.
  const float d = frame_divisor(ref->sequence);
  const float frame = ref->channel->frame / d;
  const float rate = ref->channel->rate / d;
  args[1] = Value::of_name(vm.db.intern_name(ref->sequence->name));
  args[2] = Value::of_float(frame);
  args[3] = Value::of_float(rate);
  return Value();
}

NativeResult native_get_anim_sequence(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_name(script::kNoneName);
  const std::optional<AnimChannelRef> ref = anim_channel_ref(vm, *self, anim_channel_arg(args, 0));
  // A channel whose index lies outside the current set arrives here with a null sequence and
  // answers "None".
  if (!ref || !ref->sequence) return Value::of_name(script::kNoneName);
  return Value::of_name(vm.db.intern_name(ref->sequence->name));
}

NativeResult native_get_anim_rate(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_float(0.0f);
  const std::optional<AnimChannelRef> ref = anim_channel_ref(vm, *self, anim_channel_arg(args, 0));
  if (!ref || !ref->channel->playing) return Value::of_float(0.0f);
  // Divides the sequence's own rate back out: a channel at 45 on a sequence of rate 30 gives 1.5.
  // Without a sequence, or with an own rate of 0 or less, the channel's rate is returned
  // unchanged.
  const float own = ref->sequence && ref->sequence->rate > 0.0f ? ref->sequence->rate : 1.0f;
  return Value::of_float(ref->channel->rate / own);
}

NativeResult native_get_anim_time(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_float(0.0f);
  const std::optional<AnimChannelRef> ref = anim_channel_ref(vm, *self, anim_channel_arg(args, 0));
  if (!ref) return Value::of_float(0.0f);
  // Frame 15 of 30 gives 0.5. A channel without a sequence still gets an answer: its frame is
  // divided by 1 and clamped, so frame 12 reads as 1.
  return Value::of_float(anim::clamp_nan_low(ref->channel->frame / frame_divisor(ref->sequence), 0.0f, 1.0f));
}

NativeResult native_get_anim_frame(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_float(0.0f);
  // Taking the channel directly, and not through anim_channel_ref, is what makes this work without
  // a set.
  const AnimChannel* channel = existing_anim_channel(world_of(vm), *self, anim_channel_arg(args, 0));
  return Value::of_float(channel ? channel->frame : 0.0f);
}

NativeResult native_get_anim_num_frames(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value::of_int(0);
  const anim::SharedAnimSet set = actor_anim_data(vm, *self);
  if (!set) return Value::of_int(0);
  // The sequence is looked up by name in the set, so it need not be playing and the actor needs no
  // channel.
  const std::optional<std::size_t> found = anim::find_name_ci(*set, anim_name_arg_text(vm, args, 0));
  return Value::of_int(found ? set->sequences[*found].frames : 0);
}

namespace {

// Registration walks this table alone, so a native without a row here is not registered by it. The
// row order is the registration order.
constexpr AnimNativeRow kAnimRows[] = {
    {"Actor.PlayAnim", native_play_anim},
    {"Actor.LoopAnim", native_loop_anim},
    {"Actor.TweenAnim", native_tween_anim},
    {"Actor.FinishAnim", native_finish_anim},
    {"Actor.IsAnimating", native_is_animating},
    {"Actor.StopAnimating", native_stop_animating},
    {"Actor.HasAnim", native_has_anim},
    {"Actor.GetAnimParams", native_get_anim_params},
    {"Actor.GetAnimSequence", native_get_anim_sequence},
    {"Actor.GetAnimRate", native_get_anim_rate},
    {"Actor.GetAnimTime", native_get_anim_time},
    {"Actor.GetAnimFrame", native_get_anim_frame},
    {"Actor.EnableChannelNotify", native_enable_channel_notify},
    {"Actor.GetNotifyChannel", native_get_notify_channel},
    {"Actor.SetAnimTime", native_set_anim_time},
    {"Actor.SetAnimRate", native_set_anim_rate},
    {"Actor.AnimBlendParams", native_anim_blend_params},
    {"Actor.AnimBlendToAlpha", native_anim_blend_to_alpha},
    {"Actor.AttachToBone", native_attach_to_bone},
    {"Actor.DetachFromBone", native_detach_from_bone},
    {"Actor.GetBoneCoords", native_get_bone_coords},
    {"Actor.GetBoneRotation", native_get_bone_rotation},
    {"Actor.SetBoneRotation", native_set_bone_rotation},
    {"Actor.SetAnimFrame", native_set_anim_frame},
    {"Actor.GetAnimNumFrames", native_get_anim_num_frames},
    {"Actor.LinkMesh", native_link_mesh},
    {"Actor.AddNotify", native_add_notify},
    {"Actor.AddNotifyObj", native_return_none},
    {"Actor.GetAnimObjectByName", native_get_anim_object_by_name},
    {"Actor.LinkSkelAnim", native_link_skel_anim},
};

}  // namespace

// The span points at a constant array with static storage, so callers may keep it.
std::span<const AnimNativeRow> anim_native_table() { return kAnimRows; }

void register_anim_natives(script::Vm& vm) {
  for (const AnimNativeRow& row : kAnimRows) script::register_native(vm, row.name, row.fn);
}

}  // namespace qv7::world
