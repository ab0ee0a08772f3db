#pragma once
// The runner's common load sequence for commands that run script code: the
// game folder's package set, every class of its script packages, and a Vm
// over them. The set can be opened once and serve several runtimes one after
// another (one per map), each with its own class database.

#include <memory>
#include <ostream>
#include <string_view>

#include "core/result.h"
#include "package/set.h"
#include "run/run_main.h"
#include "script/vm.h"

namespace qv7::run {

// Held on the heap: every class database made over it keeps a reference.
using GamePackages = std::unique_ptr<package::PackageSet>;

// An unreadable folder gives the package error's text. A package that a
// reference reaches and that cannot be loaded is named on `err`, once.
core::Result<GamePackages, CommandError> open_game_packages(std::string_view folder,
                                                            std::ostream& err);

// A fresh class database with every script package's classes, and the Vm
// over it. Packages already read stay cached in the set.
script::Vm game_vm_over(package::PackageSet& packages);

struct GameVm {
  GamePackages packages;
  script::Vm vm;
};

core::Result<GameVm, CommandError> load_game_vm(std::string_view folder, std::ostream& err);

// Declares that the process ends right after its one command: from then on
// finish_game leaves a game for the process exit to reclaim at once instead
// of taking its class database and objects apart piece by piece. The
// program's main calls it; commands run in process (the tests) do not.
void leave_games_to_process_exit();

// The command is done with the game: it is destroyed, or, after
// leave_games_to_process_exit, kept reachable until the process ends.
void finish_game(GameVm game);

}  // namespace qv7::run
