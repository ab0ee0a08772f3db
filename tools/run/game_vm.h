#pragma once
// The runner's common load sequence for commands that run script code: the
// game folder's package set, every class of its script packages, and a Vm
// over them. The set can be opened once and serve several runtimes one after
// another (one per map), each with its own class database.

#include <memory>
#include <string_view>

#include "core/result.h"
#include "package/set.h"
#include "run/run_main.h"
#include "script/vm.h"

namespace qv7::run {

// Held on the heap: every class database made over it keeps a reference.
using GamePackages = std::unique_ptr<package::PackageSet>;

// An unreadable folder gives the package error's text.
core::Result<GamePackages, CommandError> open_game_packages(std::string_view folder);

// A fresh class database with every script package's classes, and the Vm
// over it. Packages already read stay cached in the set.
script::Vm game_vm_over(package::PackageSet& packages);

struct GameVm {
  GamePackages packages;
  script::Vm vm;
};

core::Result<GameVm, CommandError> load_game_vm(std::string_view folder);

}  // namespace qv7::run
