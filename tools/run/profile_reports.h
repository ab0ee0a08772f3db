#pragma once
// The last reports of a level run: script errors by kind, natives the
// script called without an implementation, the world's tick profile, the
// runtime's native times and statement counts, and the script log's
// distinct lines. Each prints its header even when it has no rows.

#include <ostream>
#include <span>
#include <string>

#include "script/vm.h"
#include "world/lib/error_report.h"

namespace qv7::run {

// Switches read by these reports.
inline constexpr std::string_view kProfileSwitch = "QV7_PROFILE";
inline constexpr std::string_view kTraceStatesSwitch = "QV7_TRACE_STATES";
inline constexpr std::string_view kTickProfileSwitch = "QV7_TICK_PROFILE";
inline constexpr std::string_view kLogLinesSwitch = "QV7_LOG_LINES";

// The script errors' table is the world's (`error_lines` being the world's
// error log as the driver took it out).
using world::report_script_errors;
void report_unimplemented_natives(const script::Vm& vm, std::ostream& out);
// Needs a World attached (with the switch set); prints nothing unless
// QV7_TICK_PROFILE is present.
void report_tick_profile(script::Vm& vm, std::ostream& out);
// Prints nothing unless the runtime's profiling was switched on.
void report_runtime_profile(const script::Vm& vm, std::ostream& out);
void report_log_lines(const script::Vm& vm, std::ostream& out);

}  // namespace qv7::run
