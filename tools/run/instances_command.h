#pragma once
// `instances`: every object of every map (or of one map) read through the
// class database, without loading a level: how many are scripted, how many
// belong to classes that exist only natively, how many are deleted, and what
// their property tags did to the database's counters.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "package/package.h"
#include "run/run_main.h"
#include "script/class_db.h"

namespace qv7::run {

struct InstanceCounts {
  std::uint32_t maps = 0;
  std::uint32_t scripted = 0;
  std::uint32_t native_only = 0;
  std::uint32_t deleted = 0;
};

// Counts the objects of one map package into `counts`; loading them moves
// the database's tag counters.
void count_map_objects(script::ClassDb& db, const package::SharedPackage& map,
                       InstanceCounts& counts);

// `map`, when given, selects the maps whose name equals it in length and
// without regard to ASCII case. `err` names the packages that references
// reach and that could not be loaded.
CommandOutcome cmd_instances(std::string_view folder, std::optional<std::string_view> map,
                             std::ostream& out, std::ostream& err);

}  // namespace qv7::run
