#pragma once
// The narrow view of the runtime context that the core natives need. The
// context (script/vm.h) defines these; the natives never see its fields, so
// they are built and tested apart from the rest of the virtual machine.

#include <cstdint>
#include <string>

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
// Appends a line whatever the log holds: for the engine's own notices and
// for the diagnostics the drivers and scenarios read back from the log's end.
void push_script_log_uncapped(Vm& vm, std::string line);

// Whether the id names an object of the object table that has not been
// destroyed.
bool vm_object_live(Vm& vm, ObjId id);

}  // namespace qv7::script
