#include "world/input/input_processing.h"

#include "script/value.h"
#include "world/lib/property_access.h"

namespace qv7::world {

void process_input(script::Vm&, script::ObjId, float) {}

void reset_input_axes(script::Vm& vm, script::ObjId object) {
  for (const std::string_view axis : kInputAxisNames) {
    set_property(vm, object, axis, script::Value::of_float(0.0f));
  }
}

}  // namespace qv7::world
