/*
 * Tests object names by their ending; the dotted form puts a dot before the text so that it
 * matches whole name parts: "Bot1" fits "Map.Bot1" but not "Map.BigBot1".
 */
#include "world/lib/name_match.h"

#include <utility>

#include "script/objects.h"
#include "script/vm.h"

namespace qv7::world {

bool name_ends_with(std::optional<std::string> switch_value, script::Vm& vm, script::ObjId object) {
  if (!switch_value) return false;
  return script::object_name(vm.db, object).ends_with(*switch_value);
}

bool name_ends_with_dot_and(std::string_view text, script::Vm& vm, script::ObjId object) {
  std::string dotted;
  dotted.reserve(text.size() + 1);
  dotted += '.';
  dotted += text;
  return name_ends_with(std::move(dotted), vm, object);
}

}  // namespace qv7::world
