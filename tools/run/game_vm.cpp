#include "run/game_vm.h"

#include <string>
#include <utility>

#include "script/class_db.h"

namespace qv7::run {

core::Result<GamePackages, CommandError> open_game_packages(std::string_view folder) {
  package::PResult<package::PackageSet> opened = package::open_game(std::string(folder));
  if (!opened.ok()) return core::Err(CommandError{opened.error().text()});
  return std::make_unique<package::PackageSet>(std::move(opened).value());
}

script::Vm game_vm_over(package::PackageSet& packages) {
  script::ClassDb db(packages);
  script::index_all_exports(db);
  return script::vm_new(std::move(db));
}

core::Result<GameVm, CommandError> load_game_vm(std::string_view folder) {
  QV7_TRY(GamePackages packages, open_game_packages(folder));
  script::Vm vm = game_vm_over(*packages);
  return GameVm{std::move(packages), std::move(vm)};
}

}  // namespace qv7::run
