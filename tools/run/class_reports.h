#pragma once
// The runner's script checks that need no level: `classes` reports the class
// database after loading every script package (and one class's defaults);
// `compile` compiles every body and lists untranslated opcodes and natives
// the code calls that have no implementation.

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_main.h"
#include "script/class_db.h"
#include "script/ir_node.h"
#include "script/vm.h"

namespace qv7::run {

// Reports go to `out`; `err` names the packages that could not be loaded.
CommandOutcome cmd_classes(std::string_view folder, std::optional<std::string_view> class_name,
                           std::ostream& out, std::ostream& err);
CommandOutcome cmd_compile(std::string_view folder, std::ostream& out, std::ostream& err);

// 1 when the database counted default tags naming no property or not
// matching their property, else 0. The totals count, not what a command
// added to them.
std::uint32_t tag_problems_exit_code(const script::LoadStats& stats);

// What one walk over compiled code collects.
struct CompileScan {
  std::map<std::uint8_t, std::uint64_t> unsupported_opcodes;
  std::vector<script::EntryIndex> calls_noted;
  std::map<std::string, std::uint64_t> unimplemented_natives;  // by name bytes
};

// Notes the calls and untranslated opcodes of one statement tree.
void scan_ir_node(const script::IrNode& node, CompileScan& scan);

// Whether the entry's full name has a plain or iterator native; overrides
// do not count.
bool native_is_registered(const script::Vm& vm, script::EntryIndex entry);

// "{3: 2, 200: 1}"; an empty map is "{}".
std::string opcode_map_text(const std::map<std::uint8_t, std::uint64_t>& opcodes);

}  // namespace qv7::run
