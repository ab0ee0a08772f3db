#pragma once
// The runtime the benchmarks that run script code share: Core and one
// package of benchmark classes, written to a temporary folder and opened.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "package/set.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/vm.h"
#include "support/game_folder.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "temp_folder.h"

namespace qv7::bench {

// Writes System/Core.u and System/<package>.u into `folder`, opens the set
// into `set` (which must outlive the Vm) and makes a Vm over it; stops the
// program when the set does not open.
inline std::unique_ptr<script::Vm> open_bench_scripts(const TempFolder& folder,
                                                      testing::CoreLibrary& core,
                                                      testing::ScriptPackageWriter& w,
                                                      std::string_view package,
                                                      std::optional<package::PackageSet>& set) {
  const testing::GameFolderBuilder builder(folder.root);
  builder.package("System/Core.u", core.writer.build().bytes);
  builder.package("System/" + std::string(package) + ".u", w.build().bytes);
  auto opened = package::package_set_open(folder.root, std::nullopt);
  if (!opened.ok()) std::abort();
  set.emplace(std::move(*opened));
  script::ClassDb db(*set);
  script::index_all_exports(db);
  return std::make_unique<script::Vm>(script::vm_new(std::move(db)));
}

}  // namespace qv7::bench
