/*
 * Package load failures become text by two routes: the set's sink writes a warning line for a
 * failure left to it, while a package loaded by name hands its error text back to its caller.
 */
#include "package/load_warnings.h"

#include <variant>

#include <fmt/format.h>

#include "core/text.h"

namespace qv7::package {

std::string load_failure_text(const std::filesystem::path& file, const PackageError& error) {
  if (std::holds_alternative<PackageError::Io>(error.kind)) return error.text();
  return fmt::format("{}: {}", core::utf8_lossy(file.string()), error.text());
}

void warn_of_load_failures(PackageSet& set, std::ostream& err) {
  // Replaces the sink the set had before.
  set.load_failure_sink = [&err](const std::filesystem::path& file, const PackageError& error) {
    err << "warning: " << load_failure_text(file, error) << '\n';
  };
}

PResult<PackageSet> open_game_warning_of_failures(const std::filesystem::path& game_folder, std::ostream& err) {
  QV7_TRY(PackageSet set, open_game(game_folder));
  // The sink holds a reference to the stream and none to `set`, so moving the set out keeps it
  // valid.
  warn_of_load_failures(set, err);
  return set;
}

core::Result<SharedPackage, std::string> load_named_package(PackageSet& set, std::string_view name) {
  PResult<SharedPackage> loaded = package_set_load(set, name, LoadFailureReport::caller);
  if (!loaded.ok()) return core::Err{loaded.error().text()};
  return std::move(loaded).value();
}

}  // namespace qv7::package
