#include "run/runner_names.h"

#include "script/vm.h"

namespace qv7::run {
namespace {

constexpr std::string_view kBadName = "<bad name>";

}  // namespace

std::string class_entry_name(const script::Vm& vm, script::EntryIndex entry) {
  if (entry >= vm.db.entry_count()) return std::string(kBadName);
  return std::string(vm.db.name_text_or_bad(vm.db.entry(entry).name));
}

}  // namespace qv7::run
