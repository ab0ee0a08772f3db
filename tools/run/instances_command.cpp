/*
 * Reads the exports of the selected maps through one class database and prints how many are
 * scripted, native-only or deleted. cmd_instances indexes the classes, notes the database's
 * counters and has count_map_objects load map after map. The objects are loaded only to be counted
 * and to move those counters, whose growth is the tag part of the summary.
 */
#include "run/instances_command.h"

#include <filesystem>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "core/text.h"
#include "package/load_warnings.h"
#include "package/object.h"
#include "package/set.h"
#include "run/class_reports.h"
#include "run/game_vm.h"
#include "run/map_names.h"
#include "script/class_loading.h"

namespace qv7::run {
namespace {

bool is_deleted_object(package::PackageSet& packages, const package::Package& map,
                       std::size_t export_index) {
  const package::ClassChain chain = package::class_of_export(packages, map, export_index);
  const auto decoded = package::decode_export(map, export_index, *chain);
  // An export that fails to decode is not called deleted, so it goes on to be loaded and counted.
  return decoded.ok() && std::holds_alternative<package::object_data::Deleted>(decoded->body);
}

}  // namespace

void count_map_objects(script::ClassDb& db, const package::SharedPackage& map,
                       InstanceCounts& counts) {
  for (std::size_t i = 0; i < map->exports.size(); ++i) {
    // Class objects are the database's business, not instances.
    if (map->exports[i].class_ref == 0) continue;
    // Tested before loading, so a deleted object's tags never reach the database's counters.
    if (is_deleted_object(db.packages(), *map, i)) {
      ++counts.deleted;
      continue;
    }
    // An export that does not decode reaches load_object too, which gives
    // nothing for it, as for a class the database does not know.
    if (script::load_object(db, map, i)) {
      ++counts.scripted;
    } else {
      ++counts.native_only;
    }
  }
}

CommandOutcome cmd_instances(std::string_view folder, std::optional<std::string_view> map,
                             std::ostream& out, std::ostream& err) {
  auto opened = open_game_packages(folder, err);
  if (!opened.ok()) return std::move(opened).error();
  package::PackageSet& packages = *opened.value();
  script::ClassDb db(packages);
  script::index_all_exports(db);
  // Must be a copy, taken after indexing: a reference would follow the live counters and make
  // every difference below 0.
  const script::LoadStats before = db.stats;

  InstanceCounts counts;
  for (const std::filesystem::path& file : package::package_list(packages)) {
    if (!is_map_file(file)) continue;
    const std::string name = map_name_of(file);
    if (map && !core::ascii_iequals(name, *map)) continue;
    auto loaded = package::load_named_package(packages, name);
    // One map that cannot be loaded ends the command without a summary, even when others were
    // already counted.
    if (!loaded.ok()) return CommandError{std::move(loaded).error()};
    ++counts.maps;
    count_map_objects(db, loaded.value(), counts);
  }
  // A misspelt map would otherwise read as a clean run over no objects.
  if (map && counts.maps == 0) return CommandError{fmt::format("no map named {}", *map)};

  const script::LoadStats& after = db.stats;
  out << fmt::format(
      "{} maps, {} scripted objects, {} objects of native-only classes, {} deleted actors "
      "skipped; {} tags applied, {} unknown, {} mismatched, {} unresolved objects\n",
      counts.maps, counts.scripted, counts.native_only, counts.deleted,
      after.tags_applied - before.tags_applied, after.tags_unknown - before.tags_unknown,
      after.tags_mismatched - before.tags_mismatched,
      after.objects_unresolved - before.objects_unresolved);
  for (const std::string& note : db.load_notes) out << "  " << note << '\n';
  // Receives the full counters, not the differences, so whatever indexing added to them is
  // included.
  return tag_problems_exit_code(after);
}

}  // namespace qv7::run
