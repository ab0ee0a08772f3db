/*
 * Registers natives that log each call of a watched script function and answer it with an action
 * the test has set. A call reaches the native of its slot, which finds the recorder by the Vm's
 * address and passes the call to fire(); fire() logs it, then carry_out_event does the rest. The
 * link from Vm to recorder is a plain pointer, so a recorder must stay at its address while its
 * events can still be called.
 */
#include "support/world_kit/event_recorder.h"

#include <fmt/format.h>

#include <array>
#include <unordered_map>

#include "core/fatal.h"
#include "core/text.h"
#include "script/vm.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"

namespace qv7::testing {
namespace {

// Which recorder each Vm's recording natives report to.
std::unordered_map<const script::Vm*, EventRecorder*>& recorders_by_vm() {
  // One map serves the whole process. Its key is an address, so a new Vm placed where an old one
  // was would find the old entry until watch() replaces it.
  static std::unordered_map<const script::Vm*, EventRecorder*> recorders;
  return recorders;
}

// Natives are plain function pointers, so each declared event gets a
// native of its own, told apart by its slot number.
template <std::size_t Slot>
script::NativeResult record_event_slot(script::Vm& vm, std::optional<script::ObjId> self,
                                       std::span<script::Value> args) {
  const auto found = recorders_by_vm().find(&vm);
  if (found == recorders_by_vm().end()) core::fatal("event recorder: no recorder for this Vm");
  return found->second->fire(Slot, vm, self, args);
}

template <std::size_t... Slots>
constexpr std::array<script::NativeFn, sizeof...(Slots)> recording_natives(
    std::index_sequence<Slots...>) {
  return {&record_event_slot<Slots>...};
}

// Entry n of this table is the function compiled with Slot n, so the table index and the reported
// slot always agree.
constexpr auto kRecordingNatives =
    recording_natives(std::make_index_sequence<EventRecorder::kMaxEvents>());

}  // namespace

void EventRecorder::watch(script::Vm& vm, std::string full_name) {
  if (events_.size() >= kMaxEvents) core::fatal("event recorder: too many events");
  recorders_by_vm()[&vm] = this;
  // The size before the push is the new event's slot: the third event gets native 2 and name 2.
  // Registering after the push would pair each native with the wrong name.
  script::register_native(vm, full_name, kRecordingNatives[events_.size()]);
  events_.push_back(std::move(full_name));
}

void EventRecorder::unbind(script::Vm& vm) {
  const auto found = recorders_by_vm().find(&vm);
  // Another recorder may have watched this Vm since, and its entry must stay.
  if (found != recorders_by_vm().end() && found->second == this) recorders_by_vm().erase(found);
}

void EventRecorder::on(std::string_view full_name, EventAction action) {
  // Keys are lower case here and in fire(), so the spelling's case does not matter; a second
  // action for the same event replaces the first.
  actions_[core::ascii_lower(full_name)] = std::move(action);
}

script::NativeResult EventRecorder::fire(std::size_t event_slot, script::Vm& vm,
                                         std::optional<script::ObjId> self,
                                         std::span<script::Value> args) {
  const std::string& event = events_.at(event_slot);
  // Logged with copied arguments before the action runs, so changes the action makes to args do
  // not show, and events it raises are logged after this one.
  log_.push_back({event, self, std::vector<script::Value>(args.begin(), args.end())});
  const auto found = actions_.find(core::ascii_lower(event));
  if (found == actions_.end()) return script::Value();
  // Copied: the action may run script code that replaces this recorder's
  // actions.
  const EventAction action = found->second;
  return carry_out_event(action, vm, self, args);
}

script::NativeResult carry_out_event(const EventAction& action, script::Vm& vm,
                                     std::optional<script::ObjId> self, std::span<script::Value> args) {
  // The order matters: properties are set before the object is destroyed, and run is called after
  // both. An error replaces whatever run returned but undoes none of the earlier effects, and
  // result counts only when there is no run. Without a self the first two steps are skipped.
  if (self) {
    for (const auto& [name, value] : action.set_on_self)
      world::set_property(vm, *self, name, value);
    if (action.destroy_self) (void)world::destroy_actor(vm, *self);
  }
  script::NativeResult answer =
      action.run ? action.run(vm, self, args) : script::NativeResult(script::Value());
  if (action.error) return core::Err{script::ScriptError::runtime(*action.error)};
  if (!action.run && action.result) return *action.result;
  return answer;
}

std::string show_value(script::Vm& vm, const script::Value& value) {
  // Structs and arrays are opened up recursively, so an array within a struct prints nested; an
  // empty one prints its tag name and ().
  const bool is_struct = value.is(script::ValueTag::Struct);
  if (!is_struct && !value.is(script::ValueTag::Array))
    return vm.db.value_list_to_strings({value})[0];
  std::vector<std::string> parts;
  if (is_struct) {
    for (std::size_t i = 0; i < value.member_count(); ++i)
      parts.push_back(show_value(vm, value.member(i)));
  } else {
    for (const script::Value& element : value.as_array()) parts.push_back(show_value(vm, element));
  }
  return fmt::format("{}({})", script::value_tag_name(value.tag()), fmt::join(parts, ", "));
}

std::string describe_event(script::Vm& vm, const RecordedEvent& event) {
  // Everything up to the first dot is dropped and the object's own name put in its place:
  // Pawn.PlayJump called on Walker with no arguments gives Walker.PlayJump().
  const std::size_t dot = event.event.find('.');
  const std::string_view function = dot == std::string::npos
                                        ? std::string_view(event.event)
                                        : std::string_view(event.event).substr(dot + 1);
  const std::string self =
      event.self ? std::string(vm.db.name_text_or_bad(vm.db.objects.at(*event.self).name)) : "None";
  std::vector<std::string> args;
  for (const script::Value& arg : event.args) args.push_back(show_value(vm, arg));
  return fmt::format("{}.{}({})", self, function, fmt::join(args, ", "));
}

}  // namespace qv7::testing
