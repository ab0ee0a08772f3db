/*
 * Opens a game folder's packages, builds a script Vm over them, and at the end either destroys the
 * game or parks it in a list that lives until the process exits.
 */
#include "run/game_vm.h"

#include <string>
#include <utility>
#include <vector>

#include "package/load_warnings.h"
#include "script/class_db.h"

namespace qv7::run {
namespace {

bool games_left_to_exit = false;

// Never destroyed: what it holds stays reachable to the end, so a leak
// checker does not count it.
std::vector<GameVm>& games_kept_until_exit() {
  static auto* kept = new std::vector<GameVm>();
  return *kept;
}

}  // namespace

core::Result<GamePackages, CommandError> open_game_packages(std::string_view folder,
                                                            std::ostream& err) {
  package::PResult<package::PackageSet> opened =
      package::open_game_warning_of_failures(std::string(folder), err);
  if (!opened.ok()) return core::Err(CommandError{opened.error().text()});
  return std::make_unique<package::PackageSet>(std::move(opened).value());
}

script::Vm game_vm_over(package::PackageSet& packages) {
  script::ClassDb db(packages);
  script::index_all_exports(db);
  return script::vm_new(std::move(db));
}

core::Result<GameVm, CommandError> load_game_vm(std::string_view folder, std::ostream& err) {
  QV7_TRY(GamePackages packages, open_game_packages(folder, err));
  script::Vm vm = game_vm_over(*packages);
  // Moving the pointer leaves the set at its address, so the reference kept by the class database
  // stays valid.
  return GameVm{std::move(packages), std::move(vm)};
}

void leave_games_to_process_exit() { games_left_to_exit = true; }

void finish_game(GameVm game) {
  // Without the flag nothing takes the game over, and the by-value parameter is destroyed as the
  // call finishes.
  if (games_left_to_exit) games_kept_until_exit().push_back(std::move(game));
}

}  // namespace qv7::run
