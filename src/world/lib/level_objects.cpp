/*
 * One pass over a map's exports makes its objects live and picks up the Level record on the way. A
 * second pass over that record's actor references then builds the actor list and finds the
 * LevelInfo. The order matters, because the class tests of the second pass need the class entries
 * that the first one sets.
 */
#include "world/lib/level_objects.h"

#include <utility>

#include "assets/level.h"
#include "assets/loader.h"
#include "core/text.h"
#include "package/object.h"
#include "package/set.h"
#include "script/class_loading.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/lib/class_query.h"

namespace qv7::world {
namespace {

// The Level's own record: its actor references and model.
void take_level_record(const package::Package& map, std::size_t index, package::DecodedExport decoded,
                std::optional<assets::LevelData>& level) {
  // The export was matched ignoring case, so the decoder is given the one exact spelling.
  decoded.class_name = "Level";
  package::PResult<std::optional<assets::NativeData>> data = assets::decode_export_native(map, index, decoded);
  if (!data.ok() || !data->has_value()) return;
  // Should a map hold several Level exports, the last that decodes replaces the earlier ones.
  if (const assets::LevelData* record = assets::native_as<assets::LevelData>(**data)) level = *record;
}

void make_map_object_live(script::Vm& vm, const package::SharedPackage& map, std::size_t index) {
  std::optional<script::LoadedObject> loaded = script::load_object(vm.db, map, index);
  // An export that does not load leaves its object record untouched.
  if (!loaded) return;
  // Reference 0 means the export has no outer object.
  const package::ObjRef outer_ref = map->exports[index].package;
  const std::optional<script::ObjId> outer = outer_ref == 0 ? std::nullopt : vm.db.object_for_ref(map, outer_ref);
  const script::ObjId id = vm.db.object_for_export(*map, index);
  script::ScriptObject& record = vm.db.objects.at(id);
  record.class_entry = loaded->class_entry;
  record.set_values(std::move(loaded->values));
  // State and destroyed flag are cleared, so an object already in the table starts afresh.
  record.state.reset();
  record.destroyed = false;
  script::set_object_intrinsics(vm.db, id, outer);
}

}  // namespace

LevelObjects instantiate_map_objects(script::Vm& vm, const package::SharedPackage& map) {
  LevelObjects result;
  if (!map) return result;
  package::PackageSet& set = vm.db.packages();
  std::optional<assets::LevelData> level;
  for (std::size_t i = 0; i < map->exports.size(); ++i) {
    // Class exports are not instantiated as objects.
    if (map->exports[i].class_ref == 0) continue;
    const package::ClassChain chain = package::class_of_export(set, *map, i);
    package::PResult<package::DecodedExport> decoded = package::decode_export(*map, i, *chain);
    // An export that fails to decode here is still passed to make_map_object_live, which does its
    // own loading.
    if (decoded.ok()) {
      if (std::holds_alternative<package::object_data::Deleted>(decoded->body)) continue;
      if (core::ascii_iequals(package::export_class_name(*map, i), "Level")) {
        take_level_record(*map, i, std::move(*decoded), level);
      }
    }
    make_map_object_live(vm, map, i);
  }
  // Without a Level record the objects stay live, but the result has no actors and level_found
  // keeps its default.
  if (!level) return result;

  result.level_found = true;
  result.model = level->model;
  // Looked up once for the whole list.
  const std::optional<script::EntryIndex> actor_class = vm.db.find_class_by_name("Actor");
  const std::optional<script::EntryIndex> level_info_class = vm.db.find_class_by_name("LevelInfo");
  for (const std::int32_t ref : level->actors) {
    // References count from 1: with 10 exports, 1 is export 0 and 10 is export 9, while 0,
    // negatives and 11 are skipped. The result's positions therefore need not match the record's.
    if (ref < 1 || static_cast<std::size_t>(ref - 1) >= map->exports.size()) continue;
    const script::ObjId actor = vm.db.object_for_export(*map, static_cast<std::size_t>(ref - 1));
    if (!object_is_a(vm, actor, actor_class)) continue;
    result.actors.push_back(actor);
    // The first LevelInfo in list order wins.
    if (!result.level_info && object_is_a(vm, actor, level_info_class)) result.level_info = actor;
  }
  return result;
}

}  // namespace qv7::world
