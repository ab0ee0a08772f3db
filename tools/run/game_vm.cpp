#include "run/game_vm.h"

#include <string>
#include <utility>

#include "script/class_db.h"

namespace qv7::run {

core::Result<GameVm, CommandError> load_game_vm(std::string_view folder) {
  package::PResult<package::PackageSet> opened = package::open_game(std::string(folder));
  if (!opened.ok()) return core::Err(CommandError{opened.error().text()});
  auto packages = std::make_unique<package::PackageSet>(std::move(opened).value());
  script::ClassDb db(*packages);
  script::index_all_exports(db);
  script::Vm vm = script::vm_new(std::move(db));
  return GameVm{std::move(packages), std::move(vm)};
}

}  // namespace qv7::run
