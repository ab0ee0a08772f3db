/*
 * Sends an interaction object its Initialized event and answers projection calls with a constant
 * zero vector.
 */
#include "world/natives/interaction_natives.h"

#include "world/lib/property_access.h"

namespace qv7::world {

script::NativeResult native_interaction_initialize(script::Vm& vm, std::optional<script::ObjId> self,
                                                   std::span<script::Value>) {
  QV7_TRY_VOID(require_world(vm));
  // An id outside the object table gets no event, yet the call still succeeds with an Empty value.
  if (const std::optional<script::ObjId> object = existing_object(vm, self)) {
    (void)call_event(vm, *object, "Initialized");
  }
  return script::Value();
}

script::NativeResult native_interaction_project(script::Vm&, std::optional<script::ObjId>,
                                                std::span<script::Value>) {
  return script::Value::vector(0.0f, 0.0f, 0.0f);
}

}  // namespace qv7::world
