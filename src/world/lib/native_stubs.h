#pragma once
// Natives the system answers with a constant: registered under the names of
// script natives it does not implement. Each ignores the calling object and
// its arguments and always succeeds.

#include <optional>
#include <span>

#include "script/ids.h"
#include "script/native_fn.h"
#include "script/value.h"

namespace qv7::world {

// Bool false.
script::NativeResult native_return_false(script::Vm& vm, std::optional<script::ObjId> self,
                                         std::span<script::Value> args);
// Int 0.
script::NativeResult native_return_zero(script::Vm& vm, std::optional<script::ObjId> self,
                                        std::span<script::Value> args);
// Empty.
script::NativeResult native_return_none(script::Vm& vm, std::optional<script::ObjId> self,
                                        std::span<script::Value> args);

}  // namespace qv7::world
