// Changing states, running state code once per tick, ending waits and
// raising events. Every step re-reads the object's record and the Vm's
// bookkeeping after a call into script code: EndState, BeginState and state
// code may themselves change states, wait or create objects (which can move
// the object table).

#include <string>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/text.h"
#include "script/call.h"
#include "script/call_frame.h"
#include "script/call_internal.h"
#include "script/eval.h"
#include "script/exec.h"
#include "script/state.h"
#include "script/vm.h"
#include "script/vm_access.h"

namespace qv7::script {
namespace {

// The state name that stands for the class's automatic state.
constexpr std::string_view kAutoStateName = "auto";
// The label state code starts at when none is given.
constexpr NameText kBeginLabel = "Begin";
constexpr NameText kEndStateEvent = "EndState";
constexpr NameText kBeginStateEvent = "BeginState";

// None, or Some("Idle") with the state's name.
std::string state_debug_text(const Vm& vm, std::optional<EntryIndex> state) {
  std::optional<std::string_view> name;
  if (state) name = vm.db.name_text_or_bad(vm.db.entries.at(*state).name);
  return core::debug_string(name);
}

// EndState and BeginState are raised like any event: skipped when the
// object has no handler or the handler does nothing.
SResult<void> raise_state_event(Vm& vm, ObjId object, NameText event) {
  NativeResult result = dispatch_event(vm, object, event, {});
  if (!result.ok()) return core::Err(std::move(result).error());
  return {};
}

// Statement indices come from one body's bytecode, whose size is a u32, so
// they always fit the stored form.
ResumePoint resume_point(EntryIndex entry, StatementIndex statement) {
  return ResumePoint{entry, static_cast<std::uint32_t>(statement)};
}

}  // namespace

SResult<void> goto_state(Vm& vm, ObjId object, Name state_name, Name label) {
  const std::optional<EntryIndex> cls = vm.db.objects.at(object).class_entry;
  if (!cls) return {};

  if (core::ascii_iequals(vm.db.name_text_or_bad(state_name), kAutoStateName)) {
    const std::optional<EntryIndex> automatic = find_auto_state(vm, *cls);
    if (!automatic) return {};
    state_name = vm.db.entries.at(*automatic).name;
  }

  std::optional<EntryIndex> target;
  if (!state_name.is_none()) {
    target = find_state(vm, *cls, state_name);
    if (!target) {
      push_script_log(vm, fmt::format("{}: no state {}",
                                      vm.db.name_text_or_bad(vm.db.objects.at(object).name),
                                      vm.db.name_text_or_bad(state_name)));
      return {};
    }
  }

  const std::optional<EntryIndex> old = vm.db.objects.at(object).live_state();

  if (vm.trace_states) {
    // The trace is wanted whole, so it bypasses the log's line cap.
    push_script_log_uncapped(vm, fmt::format("state: {} {} -> {}",
                                             vm.db.name_text_or_bad(vm.db.objects.at(object).name),
                                             state_debug_text(vm, old),
                                             state_debug_text(vm, target)));
  }

  if (old && target != old) {
    // Looked up while the object is still in the state it leaves.
    QV7_TRY_VOID(raise_state_event(vm, object, kEndStateEvent));
  }

  if (target != old) {
    ScriptObject& record = vm.db.objects.at(object);
    if (record.is_live()) record.state = target;
    vm.last_states.insert_or_assign(object, old);
  }

  vm.state_changed.insert(object);
  vm.latent_waits.erase(object);
  vm.resume_points.erase(object);

  if (!target) return {};

  const Name start = label.is_none() ? vm.db.intern_name(kBeginLabel) : label;
  if (auto found = find_label(vm, *target, start)) {
    vm.resume_points.insert_or_assign(object, resume_point(found->first, found->second));
  }

  if (target == old) return {};
  // An error here leaves the change done.
  return raise_state_event(vm, object, kBeginStateEvent);
}

SResult<void> tick_state_code(Vm& vm, ObjId object, float seconds) {
  if (auto wait = vm.latent_waits.find(object); wait != vm.latent_waits.end()) {
    auto* sleep = std::get_if<LatentWait::Sleep>(&wait->second.wait);
    if (!sleep) return {};  // a named wait ends only when the world completes it
    sleep->seconds -= seconds;
    if (sleep->seconds > 0.0f) return {};
    vm.latent_waits.erase(wait);
  }

  if (!vm.db.objects.at(object).live_state()) return {};

  const auto point = vm.resume_points.find(object);
  if (point == vm.resume_points.end()) return {};
  const ResumePoint from = point->second;
  vm.resume_points.erase(point);

  const SharedCode code = get_compiled_code(vm, from.entry);
  CallFrame frame;
  const std::vector<Value>& defaults = vm.db.entries.at(from.entry).defaults;
  try {
    open_locals(vm, frame, defaults, defaults.size());
  } catch (...) {
    return core::Err(thrown_error(vm, from.entry));
  }
  const FrameCloser closer{vm, frame};
  frame.self_object = object;
  frame.function = from.entry;

  vm.state_changed.erase(object);
  SResult<ExecOutcome> outcome = [&] {
    const CallDepth depth(vm);
    return execute_statements(vm, *code, frame, from.statement);
  }();
  if (!outcome.ok()) return core::Err(std::move(outcome).error());

  if (const auto* suspended = std::get_if<ExecSuspended>(&*outcome)) {
    // A state change during the run has already stored where to go on.
    vm.resume_points.try_emplace(object, resume_point(from.entry, suspended->resume));
  }
  return {};
}

void complete_latent_wait(Vm& vm, ObjId object) {
  auto wait = vm.latent_waits.find(object);
  if (wait == vm.latent_waits.end()) return;
  if (std::holds_alternative<LatentWait::Other>(wait->second.wait)) vm.latent_waits.erase(wait);
}

std::string_view named_latent_wait(const Vm& vm, ObjId object) {
  const auto found = vm.latent_waits.find(object);
  if (found == vm.latent_waits.end()) return {};
  const auto* other = std::get_if<LatentWait::Other>(&found->second.wait);
  return other ? other->event : std::string_view{};
}

namespace {

// The Name of an event's text that is not fixed: the runtime raises the
// same few over and over, so the latest one is kept.
Name event_name(Vm& vm, NameText event) {
  if (vm.last_event_text != event.text() || vm.last_event_name.is_none()) {
    vm.last_event_name = vm.db.intern_name(event);
    vm.last_event_text.assign(event.text());
  }
  return vm.last_event_name;
}

// find_object_function for the object and a name that is not fixed, through
// the Vm's small table of answers.
std::optional<EntryIndex> looked_up_handler(Vm& vm, ObjId object, Name name) {
  const ScriptObject& record = vm.db.objects.at(object);
  const std::optional<EntryIndex> state = record.live_state();
  const std::optional<EntryIndex> cls =
      record.class_entry ? record.class_entry : record.class_entry_payload();
  const std::size_t key = (name.index * 31u + cls.value_or(0) * 7u + state.value_or(0)) %
                          Vm::kEventLookups;
  Vm::EventLookup& lookup = vm.event_lookups[key];
  if (!lookup.filled || lookup.name != name || lookup.state != state || lookup.cls != cls) {
    lookup = Vm::EventLookup{true, name, state, cls,
                             find_object_function(vm, object, std::nullopt, name)};
  }
  return lookup.handler;
}

// What Vm::event_handlers keeps for a fixed event text and a state or
// class: whether the chain from there has a function of that name (the
// flag), and the function's entry, or kEventFunctionDoesNothing for one
// whose body does nothing, which ends the search (a state's empty handler
// hides the class's) but runs nothing. The name was interned when the
// answer was first found.
constexpr std::uint32_t kEventFunctionDoesNothing = 0xFFFFFFFFu;

// Finds and keeps the answer for a state or class; the kept answer, valid
// until the next one is kept.
[[gnu::noinline]] const FixedEntryMemo::Answer& chain_handler_afresh(Vm& vm, EntryIndex start, NameText event) {
  const std::optional<EntryIndex> function = find_function_in_chain(vm, start, vm.db.intern_name(event));
  if (!function) {
    vm.event_handlers.put(event.text(), start, 0, false);
  } else if (is_empty_function(vm, *function)) {
    vm.event_handlers.put(event.text(), start, kEventFunctionDoesNothing, true);
  } else {
    // No entry index reaches kEventFunctionDoesNothing: the database stops short of it.
    vm.event_handlers.put(event.text(), start, *function, true);
  }
  return *vm.event_handlers.find(event.text(), start);
}

// Inline: every event the world raises asks it once or twice. The answers
// are handled as plain numbers: the optionals of the record are not copied
// about, so that nothing waits for a store to reach a wider load.
[[gnu::always_inline]] inline const FixedEntryMemo::Answer& chain_handler(Vm& vm, EntryIndex start,
                                                                         NameText event) {
  if (const FixedEntryMemo::Answer* kept = vm.event_handlers.find(event.text(), start)) return *kept;
  return chain_handler_afresh(vm, start, event);
}

std::optional<EntryIndex> callable_of(const FixedEntryMemo::Answer& answer) {
  if (!answer.flag || answer.value == kEventFunctionDoesNothing) return std::nullopt;
  return answer.value;
}

}  // namespace

std::optional<EntryIndex> event_handler(Vm& vm, ObjId object, NameText event) {
  if (!event.fixed()) {
    const std::optional<EntryIndex> handler = looked_up_handler(vm, object, event_name(vm, event));
    if (!handler || is_empty_function(vm, *handler)) return std::nullopt;
    return handler;
  }
  // Read before any search: finding a handler may compile it, and compiling
  // may load classes, which can move the object table.
  const ScriptObject& record = vm.db.objects.at(object);
  const bool in_state = record.is_live() && record.state.has_value();
  const EntryIndex state = in_state ? *record.state : 0;
  std::optional<EntryIndex> cls = record.class_entry;
  if (!cls) cls = record.class_entry_payload();
  if (in_state) {
    const FixedEntryMemo::Answer& in_state_answer = chain_handler(vm, state, event);
    if (in_state_answer.flag) return callable_of(in_state_answer);
  }
  if (!cls) {
    // The name is interned whatever the object.
    (void)vm.db.intern_name(event);
    return std::nullopt;
  }
  return callable_of(chain_handler(vm, *cls, event));
}

NativeResult dispatch_event(Vm& vm, ObjId object, NameText event, std::span<Value> args) {
  const std::optional<EntryIndex> handler = event_handler(vm, object, event);
  if (!handler) return Value();
  return call_function(vm, *handler, object, args);
}

}  // namespace qv7::script
