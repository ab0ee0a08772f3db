#include "world/lib/name_match.h"

#include "script/objects.h"
#include "script/vm.h"

namespace qv7::world {

bool name_ends_with(std::optional<std::string> switch_value, script::Vm& vm, script::ObjId object) {
  if (!switch_value) return false;
  return script::object_name(vm.db, object).ends_with(*switch_value);
}

}  // namespace qv7::world
