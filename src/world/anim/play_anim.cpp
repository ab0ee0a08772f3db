/*
 * Starts a named sequence on one channel of an actor and reports on some starts. play_anim
 * resolves the name in the actor's animation set first and touches the channel only once nothing
 * can fail any more, then either adjusts a loop already running or rewrites the slot from the
 * start. Playback itself is not advanced here: the slot's frame, rate and tween fields are what
 * later steps work from. The trace goes to stderr, while the pickup and chest reports go to the
 * script log.
 */
#include "world/anim/play_anim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/text.h"
#include "script/name_table.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/anim/anim_tick.h"
#include "world/anim/idle_pose.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;

namespace {

// Only the text is lowered, so the word must be given in lower case or it never matches.
bool contains_ci(std::string_view text, std::string_view lower_word) {
  return core::ascii_lower(text).find(lower_word) != std::string::npos;
}

void trace_line(const std::string& line) { std::fputs(line.c_str(), stderr); }

core::Vec3 axis_direction(const anim::BoneMatrix& m, std::size_t column) {
  const core::Vec3 v{m[column][0], m[column][1], m[column][2]};
  const float length = core::vec_length(v);
  // Written as a negated comparison so that a NaN length is caught as well as 0; a collapsed axis
  // then prints as zeros instead of dividing by 0.
  if (!(length > 0.0f) || !std::isfinite(length)) return {};
  return {v.x / length, v.y / length, v.z / length};
}

// One entry of the script log describing the actor's bones at the
// sequence's first and last frame against the reference pose.
void chest_probe(script::Vm& vm, ObjId actor, const anim::SharedAnimSet& set, std::size_t sequence) {
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(actor).class_entry;
  if (!cls) return;
  const std::string class_name(vm.db.name_text_or_bad(vm.db.entry(*cls).name));
  if (!contains_ci(class_name, "chest")) return;
  const std::optional<ObjId> mesh = script::arg_object(property_ref(vm, actor, "Mesh"));
  if (!mesh) return;
  const std::shared_ptr<const IdlePoseMesh> idle = idle_pose_mesh(vm, *mesh);
  if (!idle) return;

  const anim::SequenceInfo& info = set->sequences[sequence];
  const anim::SkeletalInstance& instance = idle->instance;
  std::string text = fmt::format("chest probe: {} mesh {} sequence {} ({} frames), {} bones", class_name,
                                 script::object_name(vm.db, *mesh), info.name, info.frames,
                                 instance.bone_names.size());
  // Indexed by the mesh's bones; an entry without a value is a bone the animation set does not
  // have, printed as mapped false.
  const anim::BoneMap map = anim::map_bone_names(set->bone_names, instance);
  // No animation source and no sequence gives the reference pose, which each posed bone is printed
  // beside.
  const std::vector<anim::BoneMatrix> rest = anim::compute_pose_at(instance, {}, std::nullopt, 0.0f);
  const struct {
    const char* name;
    // Frames count from 0, so a sequence of 30 ends at frame 29; the floor keeps an empty one at
    // frame 0.
    float frame;
  } probes[] = {{"first", 0.0f}, {"last", static_cast<float>(std::max(info.frames - 1, 0))}};
  for (const auto& probe : probes) {
    const std::vector<anim::BoneMatrix> posed = anim::compute_pose_at(instance, {set.get(), map}, sequence, probe.frame);
    for (std::size_t i = 0; i < posed.size(); ++i) {
      const anim::BoneMatrix& m = posed[i];
      const anim::BoneMatrix& r = i < rest.size() ? rest[i] : core::kMat4Identity;
      const core::Vec3 x = axis_direction(m, 0);
      const core::Vec3 z = axis_direction(m, 2);
      const std::string_view bone = i < instance.bone_names.size() ? instance.bone_names[i] : std::string_view();
      fmt::format_to(std::back_inserter(text),
                     " | {} {} {} at ({:.1f},{:.1f},{:.1f}) rest ({:.1f},{:.1f},{:.1f}) x ({:.2f},{:.2f},{:.2f}) "
                     "z ({:.2f},{:.2f},{:.2f}) mapped {}",
                     probe.name, i, bone, m[3][0], m[3][1], m[3][2], r[3][0], r[3][1], r[3][2], x.x, x.y, x.z, z.x,
                     z.y, z.z, i < map.size() && map[i].has_value());
    }
  }
  script::push_script_log_uncapped(vm, std::move(text));
}

}  // namespace

std::vector<std::string> collect_sequence_names(std::span<const AnimNotify> notifies, const anim::AnimSet& set,
                                                std::size_t sequence, const script::NameTable& names) {
  // Notify times are fractions of the sequence, turned into frames here: 0.5 in a sequence of 30
  // frames prints as 15.0. With an index outside the set the factor is 1 and the plain fraction is
  // printed.
  const float frames = sequence < set.sequences.size() ? static_cast<float>(set.sequences[sequence].frames) : 1.0f;
  std::vector<std::string> out;
  out.reserve(notifies.size());
  for (const AnimNotify& notify : notifies) {
    out.push_back(fmt::format("{:.1f}->{}", notify.time * frames, names.text_or_bad(notify.name)));
  }
  return out;
}

bool play_anim(script::Vm& vm, ObjId actor, script::Name name, float rate, float tween, std::size_t channel,
               bool looping) {
  const bool trace = anim_trace_switch.present();
  const std::string text(vm.db.name_text_or_bad(name));
  // Held by value for the whole call, so the set stays alive while the channel and the log are
  // written.
  const anim::SharedAnimSet set = actor_anim_data(vm, actor);
  if (!set) {
    if (trace) trace_line(fmt::format("anim: {} has no animation set for {}\n", script::debug_text(actor), text));
    return false;
  }
  if (trace) {
    trace_line(fmt::format("anim: play {} {} channel {} looping {}\n", script::debug_text(actor), text, channel,
                           looping));
  }
  const std::optional<std::size_t> found = anim::find_name_ci(*set, text);
  if (!found) {
    if (trace) trace_line(fmt::format("anim: {} has no sequence {}\n", script::debug_text(actor), text));
    return false;
  }
  // Checked before anim_state_mut, which makes the channel when it is missing; a refused start
  // therefore leaves the actor's state as it was.
  if (channel >= kMaxAnimChannels) return false;
  const std::size_t sequence = *found;
  const float sequence_rate = set->sequences[sequence].rate;

  if (contains_ci(text, "pickup")) {
    const auto list = world_of(vm).anim.notifies.find(NotifyKey{set.get(), sequence});
    const std::vector<std::string> notify_texts =
        list == world_of(vm).anim.notifies.end()
            ? std::vector<std::string>{}
            : collect_sequence_names(list->second, *set, sequence, vm.db.names);
    script::push_script_log_uncapped(vm, fmt::format("anim: play {} rate {} channel {} frames {} notifies {}", text,
                                                     rate, channel, set->sequences[sequence].frames,
                                                     core::debug_string(notify_texts)));
  }

  AnimChannel& slot = *anim_state_mut(vm, actor, channel);
  // Lets a script ask for the same loop on every tick: frame and tween run on undisturbed, and
  // only the rate follows the new call. A loop that has stopped, or a single play of the same
  // sequence, goes through a full start instead.
  if (looping && slot.looping && slot.playing && slot.sequence == sequence) {
    slot.rate = sequence_rate * rate;
    return true;
  }
  std::optional<anim::PoseSource> tween_from;
  float tween_time = 0.0f;
  // A looping start may tween from a channel that has no sequence yet; a single play there begins
  // at once.
  if ((looping || slot.sequence) && tween > 0.0f) {
    // Taken before the slot is overwritten below, as it needs the old sequence, frame and looping.
    tween_from = anim::PoseSource{slot.sequence, slot.frame, slot.looping};
    tween_time = tween;
  }
  slot.sequence = sequence;
  slot.tween_from = tween_from;
  slot.frame = 0.0f;
  // A factor on the sequence's own rate: 0.5 on a sequence of rate 30 plays it at 15.
  slot.rate = sequence_rate * rate;
  slot.tween_time = tween_time;
  slot.tween_elapsed = 0.0f;
  slot.looping = looping;
  slot.playing = true;
  slot.tween_only = false;

  // Channel 0 is the one whose state scripts see in the actor's properties, so starts on other
  // channels leave these alone.
  if (channel == 0) {
    set_property(vm, actor, "AnimSequence", Value::of_name(name));
    set_property(vm, actor, "AnimFrame", Value::of_float(0.0f));
    set_property(vm, actor, "AnimRate", Value::of_float(sequence_rate * rate));
  }
  // After the start, and only for a start: a script looping a chest's
  // animation every tick must not grow the log without end.
  if (!no_chest_probe_switch.present() && vm.script_log.size() < script::Vm::kScriptLogCap) {
    chest_probe(vm, actor, set, sequence);
  }
  return true;
}

}  // namespace qv7::world
