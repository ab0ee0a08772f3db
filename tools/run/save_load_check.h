#pragma once
// The save-and-reload comparison of a level run: the level is saved, loaded
// back, and what changed is reported.

#include <ostream>
#include <string_view>

#include "script/vm.h"

namespace qv7::run {

// The tick (an unsigned number) after which the comparison runs.
inline constexpr std::string_view kSaveLoadSwitch = "QV7_SAVELOAD";

// Not built yet: does nothing, so the driver's step can already call it.
void save_load_check(script::Vm& vm, std::string_view map, std::ostream& out);

}  // namespace qv7::run
