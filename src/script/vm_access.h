#pragma once
// The narrow view of the runtime context that the core natives need. The
// context (script/vm.h) defines these; the natives never see its fields, so
// they are built and tested apart from the rest of the virtual machine.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/ids.h"
#include "script/name_table.h"

namespace qv7::script {

class Vm;

// The runtime's name table, for the texts of names.
NameTable& vm_names(Vm& vm);

// The state of the runtime's random generator (see script/random.h).
std::uint32_t& vm_rng_state(Vm& vm);

// Appends a diagnostic line to the script log, unless the log is full.
void push_script_log(Vm& vm, std::string line);
// Whether push_script_log would drop a line now (so a caller can skip
// making it).
bool vm_script_log_full(const Vm& vm);
// Appends a line past the log's ordinary cap, up to Vm::kScriptLogNoticeCap
// lines: for the engine's own notices and for the diagnostics the drivers
// and scenarios read back from the log's end.
void push_script_log_uncapped(Vm& vm, std::string line);

// Script code (New, Actor.Spawn, Object.Copy) creates objects only while
// the object table holds fewer than kScriptObjectLimit. Past it, `what` is
// refused as a creation without a class is (no object, nothing changed),
// and the line "{what} refused: {n} objects (limit {})" goes to the capped
// script log.
inline constexpr std::size_t kScriptObjectLimit = 262144;
// The bytes script data may own: kScriptMemoryBudget (script/memory_budget.h).
bool room_for_script_object(Vm& vm, std::string_view what);

// Takes the work of reading or writing `bytes` of text from the work
// meter (script/work_budget.h).
void charge_text_work(Vm& vm, std::size_t bytes);

// Whether the id names an object of the object table that has not been
// destroyed.
bool vm_object_live(Vm& vm, ObjId id);

}  // namespace qv7::script
