/*
 * Reads and changes class default values by text, for the settings console and for the changes
 * kept in the settings. A class and a property text are first resolved to a class entry and a
 * slot. Reading formats the value in that slot, while writing is split into parsing a change and
 * applying it, so that a caller can put a step that may fail between the two. Applying a change
 * reaches the class entry's defaults and, when there is one, the live object under the player
 * controller. The settings section is replayed through the same two steps.
 */
#include "world/settings/classdefaults_section.h"

#include <fmt/format.h>

#include "core/game_config.h"
#include "script/class_db.h"
#include "script/vm.h"
#include "world/config/property_text.h"
#include "world/lib/class_path.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"
#include "world/natives/object_natives.h"

namespace qv7::world {
namespace {

// The class is held as an entry index, so callers fetch its defaults afresh from the class
// database instead of keeping a reference across a parse.
struct ClassProperty {
  script::EntryIndex class_entry = 0;
  script::PropertyRecord record;  // a copy: parsing may load classes and move the entries
};

std::optional<ClassProperty> find_class_property(script::Vm& vm, std::string_view class_name,
                                                 std::string_view property) {
  const std::optional<script::EntryIndex> cls = console_find_class(vm, class_name);
  if (!cls) return std::nullopt;
  const std::optional<script::Name> name = vm.db.find_name(property);
  if (!name) return std::nullopt;
  const script::PropertyRecord* record = vm.db.entry_property(*cls, *name);
  if (!record) return std::nullopt;
  return ClassProperty{*cls, *record};
}

// Text without a dot comes back whole. The result is a view into `text`, so it must be copied to
// outlive it.
std::string_view after_last_dot(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

}  // namespace

std::vector<std::string> collect_formatted_names(std::span<const std::string_view> packages,
                                                 std::string_view name) {
  std::vector<std::string> out;
  out.reserve(packages.size());
  for (const std::string_view package : packages) {
    out.push_back(fmt::format("{}.{}", package, name));
  }
  return out;
}

std::optional<script::EntryIndex> console_find_class(script::Vm& vm, std::string_view class_name) {
  // For example "PlayerInput" becomes "Engine.PlayerInput", "ZRGame.PlayerInput" and
  // "QGame.PlayerInput", tried in that order, while "Engine.PlayerInput" is a list of one.
  const std::vector<std::string> candidates =
      class_name.find('.') != std::string_view::npos
          ? std::vector<std::string>{std::string(class_name)}
          : collect_formatted_names(kConsoleClassPackages, class_name);
  for (const std::string& path : candidates) {
    if (const std::optional<script::EntryIndex> cls = class_entry_by_path(vm, path)) return cls;
  }
  return std::nullopt;
}

std::optional<std::string> value_to_text(script::Vm& vm, std::string_view class_name,
                                         std::string_view property) {
  const std::optional<ClassProperty> found = find_class_property(vm, class_name, property);
  if (!found) return std::nullopt;
  const std::vector<script::Value>& defaults = vm.db.entry(found->class_entry).defaults;
  // The slot comes from the property record and the values from the class entry, so the index is
  // checked before it is used.
  if (found->record.slot >= defaults.size()) return std::nullopt;
  const script::Value& value = defaults[found->record.slot];
  // An object default names something of this run only: no text for it.
  if (value.is(script::ValueTag::Object)) return std::string();
  return property_text(vm, value);
}

std::optional<ClassDefaultChange> parse_class_default(script::Vm& vm, std::string_view class_name,
                                                      std::string_view property,
                                                      std::string_view text) {
  const std::optional<ClassProperty> found = find_class_property(vm, class_name, property);
  if (!found) return std::nullopt;
  std::optional<script::Value> parsed = parse_property_text(vm, found->record, text);
  if (!parsed) return std::nullopt;
  // The short name is taken from the text as typed: "Engine.PlayerInput" gives "PlayerInput". It
  // serves as the property name on the controller and as the class part of the saved key.
  return ClassDefaultChange{found->class_entry, found->record.slot,
                            std::string(after_last_dot(class_name)), std::string(property),
                            std::move(*parsed)};
}

void apply_class_default(script::Vm& vm, const ClassDefaultChange& change) {
  std::vector<script::Value>& defaults = vm.db.entry(change.class_entry).defaults;
  if (change.slot < defaults.size()) defaults[change.slot] = change.value;
  // The default is already stored here, so without a World or a player controller the change still
  // holds for the class and only the live object is left out.
  const World* world = attached_world(vm);
  if (!world || !world->player_controller) return;
  if (const std::optional<script::ObjId> live =
          property_object(vm, *world->player_controller, change.class_short_name)) {
    set_property(vm, *live, change.property, change.value);
  }
}

bool set_class_default_text(script::Vm& vm, std::string_view class_name,
                            std::string_view property, std::string_view text) {
  const std::optional<ClassDefaultChange> change =
      parse_class_default(vm, class_name, property, text);
  if (!change) return false;
  apply_class_default(vm, *change);
  return true;
}

void apply_classdefaults_section(script::Vm& vm) {
  const auto entries = core::settings_section_entries(world_of(vm).config, kClassDefaultsSection);
  for (const auto& [key, value] : entries) {
    // The split is at the first dot, so the class part is a bare name and goes through the
    // console's package list: "PlayerInput.Speed" gives "PlayerInput" and "Speed".
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos) continue;
    const std::string_view text = key;
    (void)set_class_default_text(vm, text.substr(0, dot), text.substr(dot + 1), value);
  }
}

}  // namespace qv7::world
