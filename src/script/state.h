#pragma once
// States, events and latent waits. An object's state replaces its class's
// functions while it is in it; state code runs over many ticks from a label
// and can wait (Sleep, or a named wait the world completes). The world calls
// `tick_state_code` once per object per tick and raises events with
// `dispatch_event`.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "script/ids.h"
#include "script/name_text.h"
#include "script/native_fn.h"
#include "script/property_type.h"
#include "script/script_error.h"
#include "script/value.h"

namespace qv7::script {

class Vm;

// State flag of a class's automatic state.
inline constexpr std::uint32_t kStateFlagAuto = 0x2;

// At most one per object; an object listed in Vm::latent_waits is waiting.
struct LatentWait {
  // Seconds still to wait, counted down by tick_state_code.
  struct Sleep {
    float seconds = 0.0f;
  };
  // A wait the world ends with complete_latent_wait: "anim", "move",
  // "landing", "rotation" or "interpolation".
  struct Other {
    std::string_view event;
  };
  std::variant<Sleep, Other> wait;
};

// Changes the object's state (state None leaves any state; label None means
// "Begin"), with EndState before and BeginState after.
SResult<void> goto_state(Vm& vm, ObjId object, Name state, Name label);

// The object's latent step for one world tick of `seconds`.
SResult<void> tick_state_code(Vm& vm, ObjId object, float seconds);

// Ends the object's named wait; a Sleep is left alone.
void complete_latent_wait(Vm& vm, ObjId object);

// The name of the object's named wait ("anim", "move", ...); empty when it
// waits for nothing or sleeps.
std::string_view named_latent_wait(const Vm& vm, ObjId object);

// Calls the object's non-empty function of that name; Empty otherwise.
NativeResult dispatch_event(Vm& vm, ObjId object, NameText event, std::span<Value> args);

// The function dispatch_event would run: none when the object has no
// function of that name, or one whose body does nothing. The name is
// interned. For a fixed text (script/name_text.h) the search is done once
// per state or class and text and remembered: an entry's functions and
// supers never change once it is loaded, nor does whether a function does
// nothing, so only the object's state and class, read on every call,
// choose among the answers.
std::optional<EntryIndex> event_handler(Vm& vm, ObjId object, NameText event);

// The function run for a name on an object: its state's first, then its
// class's (or `class_entry`'s when given).
std::optional<EntryIndex> find_object_function(Vm& vm, std::optional<ObjId> object,
                                               std::optional<EntryIndex> class_entry, Name name);
// The first function of that name along the super chain from `start`; cached.
std::optional<EntryIndex> find_function_in_chain(Vm& vm, EntryIndex start, Name name);
// A script function whose body does nothing; cached.
bool is_empty_function(Vm& vm, EntryIndex function);
std::optional<EntryIndex> find_state(Vm& vm, EntryIndex class_entry, Name name);
std::optional<EntryIndex> find_auto_state(Vm& vm, EntryIndex class_entry);
// The entry whose code holds the label (the state or one of up to 31 of its
// parents) and the label's statement index.
std::optional<std::pair<EntryIndex, StatementIndex>> find_label(Vm& vm, EntryIndex state,
                                                                Name label);

}  // namespace qv7::script
