/*
 * Holds independent helpers that filter actors, search packages, split and join text, and turn
 * object state into lists and maps. Apart from the per-thread actor counters they keep no state of
 * their own. Results are returned as new containers or added to one the caller passes in, which is
 * not cleared first.
 */
#include "world/lib/service_routines.h"

#include <fmt/format.h>

#include "assets/mesh_animation.h"
#include "core/text.h"
#include "package/package.h"
#include "package/set.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/lib/property_access.h"

namespace qv7::world {

using script::ObjId;

namespace {
std::unordered_map<ObjId, std::uint32_t, script::IdHash>& actor_counters() {
  // One map per thread: a count bumped on one thread is not seen on another, and the reset clears
  // the calling thread's map only.
  thread_local std::unordered_map<ObjId, std::uint32_t, script::IdHash> counters;
  return counters;
}
}  // namespace

std::uint32_t bump_actor_counter(ObjId actor) { return ++actor_counters()[actor]; }

void reset_actor_counters() { actor_counters().clear(); }

std::vector<ObjId> filter_actors_of_class(script::Vm& vm, std::span<const ObjId> actors,
                                          script::EntryIndex class_entry) {
  std::vector<ObjId> out;
  for (const ObjId actor : actors) {
    const script::ScriptObject& object = vm.db.objects.at(actor);
    // An object without a class must be dropped here, because the next test dereferences
    // class_entry.
    if (object.destroyed || !object.class_entry) continue;
    // The wanted class goes first and the actor's own second; swapped, the test would pick actors
    // of its ancestor classes instead.
    if (script::entry_is_a(vm.db, class_entry, *object.class_entry)) out.push_back(actor);
  }
  return out;
}

void collect_world_geometry_actors(script::Vm& vm, std::span<const ObjId> actors,
                                   std::unordered_set<ObjId, script::IdHash>& out) {
  for (const ObjId actor : actors) {
    if (!script::arg_bool(property_ref(vm, actor, "bWorldGeometry"))) continue;
    if (script::arg_object(property_ref(vm, actor, "StaticMesh"))) continue;
    out.insert(actor);
  }
}

namespace {

bool package_names_hold(const package::Package& package, std::string_view name) {
  for (const package::NameEntry& entry : package.names) {
    if (core::ascii_iequals(entry.name, name)) return true;
  }
  return false;
}

// The byte length of the UTF-8 character whose lead byte this is (the text
// is known to be valid there).
std::size_t service_utf8_length(char lead) {
  // Valid for lead bytes only: U+00A0 starts with 0xC2 and gives 2, U+3000 starts with 0xE3 and
  // gives 3.
  const auto b = static_cast<unsigned char>(lead);
  if (b < 0x80) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

}  // namespace

std::optional<std::size_t> find_loaded_object_by_path(package::PackageSet& set,
                                                      const package::Package& package,
                                                      std::string_view path,
                                                      std::string_view required_class) {
  // The path search asks this test about a candidate export by its index, and a refusal rules that
  // export out.
  return package::find_export_by_path(package, path, [&](std::size_t index) {
    const std::string holder = package::export_class_package_name(package, index);
    // A class held by this same package is checked against the names already at hand, without
    // going through the set.
    if (core::ascii_iequals(holder, package.name)) return package_names_hold(package, required_class);
    // Any other holder is loaded through the set, so a search can load packages; one that fails to
    // load rejects the candidate.
    const auto loaded = package::package_set_load(set, holder);
    return loaded.ok() && package_names_hold(**loaded, required_class);
  });
}

std::vector<script::PropertyRecord> collect_travel_properties(const script::ClassDb& db,
                                                              script::EntryIndex class_entry) {
  std::vector<script::PropertyRecord> out;
  for (const script::PropertyRecord& record : db.entry(class_entry).properties) {
    // Tests the one bit, whatever other flags are set: 0x10004 passes, 0x0004 does not.
    if ((record.property_flags & kTravelPropertyFlag) != 0) out.push_back(record);
  }
  return out;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t space = core::find_white_space(text, pos);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    // Between two adjacent blanks end equals pos and nothing is added. In "a  b" the searches
    // start at 0, 2 and 3 and give "a", nothing, then "b".
    if (end > pos) words.emplace_back(text.substr(pos, end - pos));
    if (space == std::string_view::npos) break;
    // Steps over the whole white space character, which may take several bytes; advancing by one
    // would start the next word inside it.
    pos = space + service_utf8_length(text[space]);
  }
  return words;
}

std::string join_words(std::span<const std::string> words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += words[i];
  }
  return joined;
}

void object_name_map(script::Vm& vm, std::span<const ObjId> objects,
                     std::unordered_map<ObjId, std::string, script::IdHash>& out) {
  for (const ObjId id : objects) {
    // Stores its own copy of the text, so the map does not depend on the name table's storage.
    out.insert_or_assign(id, std::string(vm.db.name_text_or_bad(vm.db.objects.at(id).name)));
  }
}

void int_property_values(script::Vm& vm, ObjId object, std::span<const std::string_view> names,
                         std::vector<std::int32_t>& out) {
  // A missing property still appends a 0, so the new values stay in step with the names.
  for (const std::string_view name : names) out.push_back(script::arg_int(property_ref(vm, object, name)));
}

std::vector<std::string> notify_texts(script::Vm& vm, const assets::AnimSequence& sequence,
                                      std::span<const std::pair<float, script::Name>> notifies) {
  // The players read the frame count as signed.
  const auto frames = static_cast<float>(static_cast<std::int32_t>(sequence.frame_count));
  std::vector<std::string> texts;
  texts.reserve(notifies.size());
  for (const auto& [fraction, name] : notifies) {
    // A fraction of 0.5 in a sequence of 31 frames prints as "15.5->" and the name.
    texts.push_back(fmt::format("{:.1f}->{}", fraction * frames, vm.db.name_text_or_bad(name)));
  }
  return texts;
}

}  // namespace qv7::world
