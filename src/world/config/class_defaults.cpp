/*
 * Replaces class defaults with values from the game configuration. Classes are handled parents
 * first, so a child sees its parent's finished values. For each configurable property the parent's
 * current value is carried down first, then the configured text is parsed and written over it.
 * Whether a value may be carried down is judged on a snapshot of the compiled defaults, which must
 * be taken before the first write.
 */
#include "world/config/class_defaults.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/fast_hash.h"
#include "script/vm.h"
#include "world/config/property_text.h"

namespace qv7::world {

using script::EntryIndex;
using script::PropertyRecord;
using script::Value;
using script::Vm;

namespace {

bool is_config_property(const PropertyRecord& property) {
  return (property.property_flags & (kPropertyFlagConfig | kPropertyFlagGlobalConfig)) != 0;
}

// The number of super links from each class to its root. The class
// database guarantees chains end; the walk is bounded all the same.
std::vector<std::size_t> class_depths(const script::ClassDb& db,
                                      const std::vector<EntryIndex>& classes) {
  std::vector<std::size_t> depths;
  depths.reserve(classes.size());
  for (const EntryIndex cls : classes) {
    std::size_t depth = 0;
    std::optional<EntryIndex> cursor = db.entry(cls).super_entry;
    // Should the links ever form a ring, the walk ends once depth reaches the entry count plus
    // one.
    while (cursor && depth <= db.entry_count()) {
      ++depth;
      cursor = db.entry(*cursor).super_entry;
    }
    depths.push_back(depth);
  }
  return depths;
}

// Classes in entry order, then stably by depth: parents first, equal depths
// in entry order.
std::vector<EntryIndex> classes_parents_first(const script::ClassDb& db) {
  std::vector<EntryIndex> classes;
  for (std::size_t i = 0; i < db.entry_count(); ++i) {
    if (db.entry(static_cast<EntryIndex>(i)).kind == script::EntryKind::Class) {
      classes.push_back(static_cast<EntryIndex>(i));
    }
  }
  const std::vector<std::size_t> depths = class_depths(db, classes);
  // Positions are sorted rather than the classes themselves, because `depths` is matched to
  // `classes` by position. Depths of 1, 0, 1 give the order 1, 0, 2.
  std::vector<std::size_t> order(classes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return depths[a] < depths[b]; });
  std::vector<EntryIndex> sorted;
  sorted.reserve(classes.size());
  for (const std::size_t i : order) sorted.push_back(classes[i]);
  return sorted;
}

std::vector<PropertyRecord> configurable_properties(const script::ClassDb& db, EntryIndex cls) {
  std::vector<PropertyRecord> found;
  for (const PropertyRecord& property : db.entry(cls).properties) {
    if (is_config_property(property)) found.push_back(property);
  }
  return found;
}

// Yields the "Package.Class" form, taking the package name from the entry's source when no package
// is attached.
std::string config_section(const script::ClassDb& db, EntryIndex cls) {
  const script::ClassDbEntry& entry = db.entry(cls);
  const std::string_view package =
      entry.package ? std::string_view(entry.package->name) : entry.source.package_name();
  return fmt::format("{}.{}", package, db.name_text_or_bad(entry.name));
}

// The compiled defaults of every class that the run reads configuration
// for, and of its parent, as they were before the run changed any: a child
// inherits its parent's configured value only where the two were equal.
using DefaultsSnapshot = std::unordered_map<EntryIndex, std::vector<Value>, core::FastHash>;

DefaultsSnapshot snapshot_defaults(const script::ClassDb& db,
                                   const std::vector<EntryIndex>& classes) {
  DefaultsSnapshot snapshot;
  for (const EntryIndex cls : classes) {
    const script::ClassDbEntry& entry = db.entry(cls);
    // The same test decides in apply_config_defaults which classes are processed, so
    // inherit_parent_value finds both the class and its parent in the snapshot.
    if (!std::any_of(entry.properties.begin(), entry.properties.end(), is_config_property))
      continue;
    // A class may already be present as the parent of an earlier one; try_emplace then keeps that
    // copy, which is equal because nothing has been written yet.
    snapshot.try_emplace(cls, entry.defaults);
    if (entry.super_entry)
      snapshot.try_emplace(*entry.super_entry, db.entry(*entry.super_entry).defaults);
  }
  return snapshot;
}

// Carries the parent's current value of each element down where the
// compiled defaults of class and parent agreed. Not counted.
void inherit_parent_value(script::ClassDb& db, const DefaultsSnapshot& snapshot, EntryIndex cls,
                          EntryIndex parent, const PropertyRecord& property) {
  if (db.entry_property(parent, property.name) == nullptr) return;
  const std::vector<Value>& mine = snapshot.at(cls);
  const std::vector<Value>& theirs = snapshot.at(parent);
  for (std::uint64_t element = 0; element < property.array_dim; ++element) {
    const std::uint64_t slot = property.slot + element;
    if (slot >= mine.size() || slot >= theirs.size()) continue;
    // If both compiled values are 5 and the parent is now configured to 8, the class takes 8; a
    // class compiled with 6 keeps 6. The parent's current value cannot serve for this test, since
    // it may already have changed.
    if (!script::values_equal(mine[slot], theirs[slot])) continue;
    const std::vector<Value>& parent_now = db.entry(parent).defaults;
    std::vector<Value>& class_now = db.entry(cls).defaults;
    if (slot < parent_now.size() && slot < class_now.size()) class_now[slot] = parent_now[slot];
  }
}

struct PendingDefault {
  std::uint64_t element = 0;
  Value value;
};

// Only collects values and writes none, so the caller can fetch the defaults after all parsing is
// done. Text that is absent or does not parse leaves the element out, and its default stands.
std::vector<PendingDefault> configured_values(Vm& vm, const core::GameConfig& config,
                                              std::string_view file, std::string_view section,
                                              const PropertyRecord& property) {
  const std::string name(vm.db.name_text_or_bad(property.name));
  std::vector<PendingDefault> pending;
  if (property.type.tag == script::PropertyKindTag::Array) {
    const std::vector<std::string_view> texts =
        core::config_lookup_all_ci(config, file, section, name);
    // No entries at all keep the default array. Once there is one, the whole array is replaced by
    // the entries that parse, even if that leaves it empty.
    if (texts.empty()) return pending;
    PropertyRecord element;
    element.type = property.type.element_type();
    std::vector<Value> elements;
    for (const std::string_view text : texts) {
      if (std::optional<Value> value = parse_property_text(vm, element, text)) {
        elements.push_back(std::move(*value));
      }
    }
    pending.push_back({0, Value::of_array(std::move(elements))});
    return pending;
  }
  for (std::uint64_t element = 0; element < property.array_dim; ++element) {
    std::optional<std::string_view> text;
    if (property.array_dim < 2) {
      text = core::config_lookup_ci(config, file, section, name);
    } else {
      text = core::config_lookup_ci(config, file, section, fmt::format("{}[{}]", name, element));
      // The plain name stands in for element 0 only: with array_dim 3 the keys are Name[0],
      // Name[1] and Name[2], and Name is tried when Name[0] is missing.
      if (!text && element == 0) text = core::config_lookup_ci(config, file, section, name);
    }
    if (!text) continue;
    if (std::optional<Value> value = parse_property_text(vm, property, *text)) {
      pending.push_back({element, std::move(*value)});
    }
  }
  return pending;
}

}  // namespace

std::uint64_t apply_config_defaults(Vm& vm, const core::GameConfig& config) {
  // The list is fixed here, so classes that parsing loads later are not visited by this call.
  const std::vector<EntryIndex> classes = classes_parents_first(vm.db);
  const DefaultsSnapshot snapshot = snapshot_defaults(vm.db, classes);
  std::uint64_t stored = 0;
  for (const EntryIndex cls : classes) {
    // Copies throughout: parsing may intern names and load classes, which
    // moves the entry table.
    const std::vector<PropertyRecord> properties = configurable_properties(vm.db, cls);
    if (properties.empty()) continue;
    const std::string own_section = config_section(vm.db, cls);
    const std::string own_file(vm.db.name_text_or_bad(vm.db.entry(cls).config_name));
    const std::optional<EntryIndex> parent = vm.db.entry(cls).super_entry;
    for (const PropertyRecord& property : properties) {
      const bool global = (property.property_flags & kPropertyFlagGlobalConfig) != 0;
      // A global property is read from the section and file of the class that owns it, so its
      // subclasses share one setting; others use those of the class being processed.
      const std::string section = global ? config_section(vm.db, property.owner) : own_section;
      const std::string file =
          global ? std::string(vm.db.name_text_or_bad(vm.db.entry(property.owner).config_name))
                 : own_file;
      // Must come before the configured values are stored, or the parent's value would overwrite
      // the class's own setting.
      if (parent) inherit_parent_value(vm.db, snapshot, cls, *parent, property);
      for (PendingDefault& update : configured_values(vm, config, file, section, property)) {
        // Fetched only after configured_values has returned, because parsing can move the entry
        // table and would leave an earlier reference dangling.
        std::vector<Value>& defaults = vm.db.entry(cls).defaults;
        const std::uint64_t slot = property.slot + update.element;
        if (slot >= defaults.size()) continue;
        defaults[static_cast<std::size_t>(slot)] = std::move(update.value);
        // Counts slots written, so a dynamic array adds one however many elements it holds.
        ++stored;
      }
    }
  }
  return stored;
}

}  // namespace qv7::world
