#pragma once
// Records the script events the engine sends. The kit declares each engine
// event it should watch as a native function (flag 0x400) of its class, and
// the recorder answers the native "Class.Event": it logs the call with its
// object and arguments, in order, and then carries out the event's action,
// if the test gave one.
//
//   kit.add_event(kit.actor, "Destroyed");
//   KitWorld w = kit.build();
//   w.on("Actor.Destroyed", {.destroy_self = true});
//   world::destroy_actor(w.vm(), door);
//   EXPECT_EQ(w.event_lines(), (Lines{"Door0.Destroyed()"}));
//
// The recorder belongs to one Vm; natives reach it through that Vm.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/ids.h"
#include "script/native_fn.h"
#include "script/value.h"

namespace qv7::testing {

struct RecordedEvent {
  std::string event;  // "Class.Event" as declared
  std::optional<script::ObjId> self;
  std::vector<script::Value> args;  // as the call passed them
};

// What an event does after it is logged, in this order: set properties on
// its object, destroy its object, run `run`, then fail with `error` or
// answer `result` (Empty when neither; `run`'s answer when it is given).
struct EventAction {
  std::vector<std::pair<std::string, script::Value>> set_on_self{};
  bool destroy_self = false;
  std::function<script::NativeResult(script::Vm&, std::optional<script::ObjId>,
                                     std::span<script::Value>)>
      run{};
  std::optional<std::string> error{};  // a Runtime error with this message
  std::optional<script::Value> result{};
};

// Carries out the action as the recorder does for a logged event.
script::NativeResult carry_out_event(const EventAction& action, script::Vm& vm,
                                     std::optional<script::ObjId> self, std::span<script::Value> args);

class EventRecorder {
 public:
  // At most this many events can be declared per Vm.
  static constexpr std::size_t kMaxEvents = 256;

  // Registers the recording native for "Class.Event" with the Vm, and binds
  // the Vm to this recorder (until unbind).
  void watch(script::Vm& vm, std::string full_name);
  void unbind(script::Vm& vm);

  // Replaces the action of an event ("Class.Event", any letter case).
  void on(std::string_view full_name, EventAction action);

  const std::vector<RecordedEvent>& log() const { return log_; }
  void clear() { log_.clear(); }

  // Called by the recording natives.
  script::NativeResult fire(std::size_t event_slot, script::Vm& vm,
                            std::optional<script::ObjId> self, std::span<script::Value> args);

 private:
  std::vector<std::string> events_;                       // by native slot
  std::unordered_map<std::string, EventAction> actions_;  // by lower-cased name
  std::vector<RecordedEvent> log_;
};

// A value for comparing in tests: a name as its text in single quotes, an
// object naming one as that object's name, a struct or array as its kind
// and its members the same way ("Struct(Float(1.0), 'Tag', Pawn0)"), and
// anything else in its debugging form.
std::string show_value(script::Vm& vm, const script::Value& value);

// "Door0.Touch(Pawn0, 'Tag', Float(1.0))": the object's name and the
// event's own name, then the arguments as show_value writes them.
std::string describe_event(script::Vm& vm, const RecordedEvent& event);

}  // namespace qv7::testing
