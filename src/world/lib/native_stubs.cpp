/*
 * Constant answers that share the signature of a script native, so one function can be registered
 * under many names; none of them reads the VM, the calling object or the arguments.
 */
#include "world/lib/native_stubs.h"

namespace qv7::world {

script::NativeResult native_return_false(script::Vm&, std::optional<script::ObjId>,
                                         std::span<script::Value>) {
  return script::Value::of_bool(false);
}

script::NativeResult native_return_zero(script::Vm&, std::optional<script::ObjId>,
                                        std::span<script::Value>) {
  return script::Value::of_int(0);
}

script::NativeResult native_return_none(script::Vm&, std::optional<script::ObjId>,
                                        std::span<script::Value>) {
  return script::Value();
}

}  // namespace qv7::world
