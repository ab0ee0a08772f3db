// The animation natives that move a channel within its sequence, change its
// speed, set its weight as a layer and switch its notifies.

#include <algorithm>
#include <string>

#include "core/text.h"
#include "script/native_args.h"
#include "script/vm.h"
#include "world/anim/anim_state.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/anim_native_support.h"
#include "world/natives/anim_natives.h"

namespace qv7::world {
namespace {

using script::NativeResult;
using script::ObjId;
using script::Value;
using script::ValueTag;

// The bone of AnimBlendParams is its fifth argument.
constexpr std::size_t kBlendBoneArg = 4;
// SetAnimFrame's third argument reads exactly this to mean "a frame number".
constexpr std::int32_t kFrameUnitFlag = 1;

// The channel a timing native moves: it needs a sequence inside the set.
std::optional<AnimChannelRef> timed_channel(script::Vm& vm, std::optional<ObjId> self,
                                            std::span<const Value> args) {
  if (!self) return std::nullopt;
  std::optional<AnimChannelRef> ref = anim_channel_ref(vm, *self, anim_channel_arg(args, 1));
  if (!ref || !ref->sequence) return std::nullopt;
  return ref;
}

// Sets the channel's weight target and how fast it gets there: at once
// when the time is 0 or less. The channel keeps its weights when it ends.
void blend_channel_to(AnimChannel& channel, float alpha, float seconds) {
  channel.keep_blend = true;
  channel.blend_target = alpha;
  if (seconds > 0.0f) {
    channel.blend_rate = 1.0f / seconds;
  } else {
    channel.blend_rate = 0.0f;
    channel.blend_alpha = alpha;
  }
}

// EnableChannelNotify's switch: on when absent or Empty, for a number
// whose integer reading is not 0 and for an object; off for every kind
// that holds no number (names, texts, structs, arrays, delegates).
bool channel_notify_switch(std::span<const Value> args, std::size_t i) {
  if (i >= args.size()) return true;
  const Value& v = args[i];
  switch (v.tag()) {
    case ValueTag::Empty: return true;
    case ValueTag::Byte:
    case ValueTag::Int:
    case ValueTag::Bool:
    case ValueTag::Float: return script::arg_int(v) != 0;
    case ValueTag::Object: return v.as_object().has_value();
    default: return false;
  }
}

}  // namespace

NativeResult native_set_anim_time(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (const std::optional<AnimChannelRef> ref = timed_channel(vm, self, args)) {
    ref->channel->frame = script::float_arg(args, 0) * static_cast<float>(ref->sequence->frames);
  }
  return Value();
}

NativeResult native_set_anim_rate(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (const std::optional<AnimChannelRef> ref = timed_channel(vm, self, args)) {
    const float rate = args.empty() ? 1.0f : script::float_arg(args, 0);
    ref->channel->rate = rate * ref->sequence->rate;
  }
  return Value();
}

NativeResult native_set_anim_frame(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (const std::optional<AnimChannelRef> ref = timed_channel(vm, self, args)) {
    const float frame = script::float_arg(args, 0);
    const bool frame_number = args.size() > 2 && script::int_arg(args, 2) == kFrameUnitFlag;
    const auto frames = static_cast<float>(ref->sequence->frames);
    ref->channel->frame = frame >= 1.0f || frame_number ? std::min(frame, frames) : frame * frames;
  }
  return Value();
}

NativeResult native_anim_blend_params(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  std::optional<std::string> bone;
  if (args.size() > kBlendBoneArg && args[kBlendBoneArg].is(ValueTag::Name) &&
      args[kBlendBoneArg].as_name() != script::kNoneName) {
    bone = core::ascii_lower(anim_name_arg_text(vm, args, kBlendBoneArg));
  }
  if (AnimChannel* channel = anim_state_mut(vm, *self, anim_channel_arg(args, 0))) {
    blend_channel_to(*channel, script::float_arg(args, 1), script::float_arg(args, 2));
    channel->blend_bone = std::move(bone);
  }
  return Value();
}

NativeResult native_anim_blend_to_alpha(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  if (AnimChannel* channel = anim_state_mut(vm, *self, anim_channel_arg(args, 0))) {
    blend_channel_to(*channel, script::float_arg(args, 1), script::float_arg(args, 2));
  }
  return Value();
}

NativeResult native_enable_channel_notify(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  const bool on = channel_notify_switch(args, 1);
  if (AnimChannel* channel = anim_state_mut(vm, *self, anim_channel_arg(args, 0))) channel->notify_disabled = !on;
  return Value();
}

NativeResult native_get_notify_channel(script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_int(0);
  const ActorAnimState* state = find_anim_state(world_of(vm), *self);
  return Value::of_int(state ? static_cast<std::int32_t>(state->notify_channel) : 0);
}

}  // namespace qv7::world
