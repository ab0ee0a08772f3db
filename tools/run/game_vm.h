#pragma once
// The runner's common load sequence for commands that run script code: the
// game folder's package set, every class of its script packages, and a Vm
// over them.

#include <memory>
#include <string_view>

#include "core/result.h"
#include "package/set.h"
#include "run/run_main.h"
#include "script/vm.h"

namespace qv7::run {

struct GameVm {
  // Held on the heap: the class database keeps a reference to it.
  std::unique_ptr<package::PackageSet> packages;
  script::Vm vm;
};

// An unreadable folder gives the package error's text.
core::Result<GameVm, CommandError> load_game_vm(std::string_view folder);

}  // namespace qv7::run
