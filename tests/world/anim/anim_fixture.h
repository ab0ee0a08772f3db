#pragma once
// A kit world with one stick-figure actor whose animation set is resolved,
// and shorthands for its channels and the animation switches.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "core/env.h"
#include "script/native_registry.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/world_kit/anim_kit.h"
#include "support/world_kit/event_recorder.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/anim/anim_tick.h"
#include "world/anim/play_anim.h"
#include "world/lib/world.h"
#include "world/natives/anim_natives.h"

namespace qv7::world {

// The animation switches as a test wants them, the cache reset on the way
// in and out.
class AnimSwitches {
 public:
  explicit AnimSwitches(bool trace = false, bool notify_debug = false, bool no_chest_probe = false)
      : trace_(std::string(kAnimTraceSwitch), on(trace)),
        debug_(std::string(kNotifyDebugSwitch), on(notify_debug)),
        probe_(std::string(kNoChestProbeSwitch), on(no_chest_probe)) {
    core::reset_env_cache();
  }
  ~AnimSwitches() { core::reset_env_cache(); }

 private:
  static std::optional<std::string> on(bool set) { return set ? std::optional<std::string>("1") : std::nullopt; }
  qv7::testing::ScopedEnv trace_, debug_, probe_;
};

struct StickWorld {
  explicit StickWorld(std::string_view class_name = "Actor", std::string_view mesh = "Stick")
      : w(qv7::testing::anim_kit()), actor(qv7::testing::add_stick_actor(w, class_name, "A", mesh)) {
    set = actor_anim_data(w.vm(), actor);
    register_anim_natives(w.vm());
  }

  // Calls the native registered under `full_name` as the runtime would.
  script::NativeResult call(std::string_view full_name, std::optional<script::ObjId> self,
                            std::span<script::Value> args) {
    const auto found = w.vm().plain_natives.find(script::native_key(full_name));
    if (found == w.vm().plain_natives.end()) {
      ADD_FAILURE() << "no native " << full_name;
      return script::Value();
    }
    return found->second(w.vm(), self, args);
  }
  // The same with arguments that are not read back; the answer's value.
  script::Value answer(std::string_view full_name, std::optional<script::ObjId> self,
                       std::vector<script::Value> args = {}) {
    const script::NativeResult result = call(full_name, self, args);
    if (!result.ok()) ADD_FAILURE() << full_name << " failed";
    return result.ok() ? *result : script::Value();
  }
  // The same on the actor.
  script::Value on_actor(std::string_view full_name, std::vector<script::Value> args = {}) {
    return answer(full_name, actor, std::move(args));
  }

  script::Vm& vm() { return w.vm(); }
  AnimChannel& channel(std::size_t n) { return *anim_state_mut(w.vm(), actor, n); }
  // Starts `sequence` at `frame` on channel `n`, playing.
  AnimChannel& start(std::size_t n, std::size_t sequence, float rate, bool looping, float frame = 0.0f) {
    AnimChannel& c = channel(n);
    c.sequence = sequence;
    c.rate = rate;
    c.looping = looping;
    c.playing = true;
    c.frame = frame;
    return c;
  }
  void tick(float seconds, int count = 1) {
    for (int i = 0; i < count; ++i) process_anim_notifies(w.vm(), actor, seconds);
  }
  std::vector<AnimNotify>& notifies(std::size_t sequence) {
    return w.world().anim.notifies[NotifyKey{set.get(), sequence}];
  }
  script::Name name(std::string_view text) { return w.vm().db.intern_name(text); }
  script::Value name_value(std::string_view text) { return script::Value::of_name(name(text)); }
  // A value as the event recorder writes it ("Bool(true)", "'Walk'").
  std::string shown(const script::Value& v) { return qv7::testing::show_value(w.vm(), v); }
  std::string actor_text() const { return "ObjId(" + std::to_string(actor.index) + ")"; }

  qv7::testing::KitWorld w;
  script::ObjId actor;
  anim::SharedAnimSet set;
};

}  // namespace qv7::world
