/*
 * Holds the table of loaded entries and finds them by index, by name and by package reference. A
 * class asked for by text is looked up in a cache, then in a name index that catches up with the
 * table on demand, and failing that an intrinsic class is built from its parent's entry. Lookups
 * remember misses with the size of the table they searched, so that growth makes them ask again.
 * Super chains are laid out once in a shared array, which turns an ancestry test into one
 * comparison. The pass at the end loads the class exports of the listed script packages.
 */
#include "script/class_db.h"

#include <fmt/format.h>

#include "core/fatal.h"
#include "core/text.h"
#include "script/class_loading.h"
#include "script/value_debug.h"

namespace qv7::script {
namespace {

// Intrinsic classes chain to their parents through a short fixed table; the
// cap only guards against a table that ever loops.
constexpr std::size_t kMaxIntrinsicDepth = 32;

// Entry indices are u32.
constexpr std::size_t kMaxEntries = 0xFFFFFFFFu;

[[noreturn]] void bad_entry(EntryIndex index, std::size_t size) {
  core::fatal(fmt::format("entry index {} outside the class database of {}", index, size));
}

// Import references count down from -1, so -1 is import 0 and -3 is import 2. Widening before the
// negation keeps the lowest 32-bit value from overflowing.
std::size_t import_index_of(package::ObjRef ref) {
  return static_cast<std::size_t>(-static_cast<std::int64_t>(ref) - 1);
}

}  // namespace

// Only the address is kept, so the package set must outlive the database.
ClassDb::ClassDb(package::PackageSet& packages) : packages_(&packages) {}

const ClassDbEntry& ClassDb::entry(EntryIndex index) const {
  if (index >= entries.size()) bad_entry(index, entries.size());
  return entries[index];
}

ClassDbEntry& ClassDb::entry(EntryIndex index) {
  if (index >= entries.size()) bad_entry(index, entries.size());
  return entries[index];
}

// Looks only in the entry's own member table and does not climb to its super entry; an inherited
// property is found only if that table lists it. The table gives a position in the same entry's
// properties, so the two must change together.
const PropertyRecord* ClassDb::entry_property(EntryIndex index, Name name) const {
  const ClassDbEntry& e = entry(index);
  const std::optional<std::uint32_t> record = e.members.find(name);
  if (!record) return nullptr;
  return &e.properties[*record];
}

std::uint64_t ClassDb::property_slot_by_text(EntryIndex index, NameText text, NameUse use) {
  const std::optional<Name> name = use == NameUse::Intern ? intern_name(text) : find_name(text);
  // Without the name in the table no entry can have the property: every
  // member's name was interned when its entry loaded.
  const PropertyRecord* record = name ? entry_property(index, *name) : nullptr;
  // A slot too large to keep (no real class has one) is answered afresh.
  if (record != nullptr && record->slot > kMaxKeptSlot) return record->slot;
  // Only fixed texts are remembered, a missing property as kNoKeptProperty. Slots above
  // kMaxKeptSlot have already returned, before the narrowing to 32 bits.
  if (text.fixed()) {
    const std::uint32_t kept = record ? static_cast<std::uint32_t>(record->slot) : kNoKeptProperty;
    fixed_slots_.put(text.text(), index, kept, use == NameUse::Intern);
  }
  return record ? record->slot : kNoSlot;
}

// Gives the entry's chain, root first and the entry itself last, as a span of chains_. For entry 7
// under 3 under root 0, starting from empty tables, chains_ becomes 0, 0 3, 0 3 7, and the spans
// start at 0, 1 and 3. Returns nothing for a chain longer than kMaxLaidOutChain, and callers must
// then walk the entries themselves.
std::optional<ClassDb::ChainSpan> ClassDb::super_chain(EntryIndex index) const {
  // Length 0 marks a chain not laid out yet. The bounds test covers entries added since
  // chain_spans_ was last resized.
  const auto laid_out = [&](EntryIndex e) { return e < chain_spans_.size() && chain_spans_[e].length != 0; };
  if (laid_out(index)) return chain_spans_[index];
  // The entries up to the first whose chain is laid out, or to the root.
  std::vector<EntryIndex> path;
  std::optional<EntryIndex> cursor = index;
  while (cursor && !laid_out(*cursor)) {
    // This also ends the walk when the super entries form a loop.
    if (path.size() == kMaxLaidOutChain) return std::nullopt;
    path.push_back(*cursor);
    cursor = entry(*cursor).super_entry;
  }
  // Taken as a copy, because the resize below may move the spans. At a root the empty span gives
  // the first chain a length of 1.
  ChainSpan parent = cursor ? chain_spans_[*cursor] : ChainSpan{};
  // Tested before anything is stored, so a refused chain leaves both tables as they were.
  if (parent.length + path.size() > kMaxLaidOutChain) return std::nullopt;
  if (chain_spans_.size() < entries.size()) chain_spans_.resize(entries.size());
  // The path was collected upwards, so it is read backwards: each entry's chain is a copy of its
  // parent's, laid out just before, plus the entry itself.
  for (auto e = path.rbegin(); e != path.rend(); ++e) {
    const ChainSpan own{static_cast<std::uint32_t>(chains_.size()), parent.length + 1};
    // Indexed afresh at each step, since appending may move the array being read.
    for (std::uint32_t i = 0; i < parent.length; ++i) chains_.push_back(chains_[parent.start + i]);
    chains_.push_back(*e);
    chain_spans_[*e] = own;
    parent = own;
  }
  return chain_spans_[index];
}

bool ClassDb::entry_is_a_laying_out(EntryIndex ancestor, EntryIndex index) const {
  // Copies, not pointers into chain_spans_: laying out the ancestor's chain
  // grows that table when entries were added since the first was laid out.
  if (const std::optional<ChainSpan> chain = super_chain(index)) {
    // An ancestor outside the table is answered with false here; super_chain would reach the fatal
    // error in entry.
    if (ancestor >= entries.size()) return false;
    // Every entry along a laid-out chain has a laid-out chain itself.
    const std::optional<ChainSpan> above = super_chain(ancestor);
    // An ancestor whose own chain has length n can only stand at position n - 1 of a descendant's
    // chain. In the chain 0 3 7, entry 3 has length 2 and is found at position 1.
    return above && above->length <= chain->length &&
           chains_[chain->start + above->length - 1] == ancestor;
  }
  // Bounded, so that a chain that loops ends.
  std::optional<EntryIndex> cursor = entry(index).super_entry;
  // A chain without a loop visits an entry at most once, so this bound does not cut one short.
  for (std::size_t steps = 0; cursor && steps <= entries.size(); ++steps) {
    if (*cursor == ancestor) return true;
    cursor = entry(*cursor).super_entry;
  }
  return false;
}

// The new index is the table's size before the push. make_intrinsic_entry relies on this, as it
// gives out the index before the entry exists.
EntryIndex ClassDb::push_entry(ClassDbEntry e) {
  if (entries.size() >= kMaxEntries) core::fatal("class database full");
  const auto index = static_cast<EntryIndex>(entries.size());
  entries.push_back(std::move(e));
  return index;
}

// Notes beyond the cap are dropped without a sign, so a full list may be incomplete.
void ClassDb::note(std::string text) {
  if (load_notes.size() < kMaxLoadNotes) load_notes.push_back(std::move(text));
}

std::optional<Name> ClassDb::find_fixed_name(std::string_view fixed_text) const {
  FixedNameMemo::Answer& answer = fixed_names_.at(fixed_text);
  if (answer.name != FixedNameMemo::kNoName) return Name{answer.name};
  // A miss holds until the name table grows; a found name is kept for good.
  if (answer.missed_at == names.size()) return std::nullopt;
  const std::optional<Name> found = names.find(fixed_text);
  if (found) {
    answer.name = found->index;
  } else {
    answer.missed_at = static_cast<std::uint32_t>(names.size());
  }
  return found;
}

std::optional<EntryIndex> ClassDb::find_class_by_name(NameText text) {
  if (!text.fixed()) return class_of_name(find_name(text));
  // The text's answer exists from here on, so finding its name below finds
  // this same answer and adds nothing that could move it.
  FixedNameMemo::Answer& answer = fixed_names_.at(text.text());
  if (answer.class_entry != FixedNameMemo::kNoClass) return answer.class_entry;
  // Misses here follow the entry count, not the name count: interning a name adds no class, so
  // only a new entry can change the answer.
  if (answer.class_missed_at == entries.size()) return std::nullopt;
  const std::optional<EntryIndex> found = class_of_name(find_name(text));
  if (found) {
    answer.class_entry = *found;
  } else {
    answer.class_missed_at = static_cast<std::uint32_t>(entries.size());
  }
  return found;
}

// Indexes the entries added since the last call, then looks the name up. Each entry is read once,
// so its name and kind must be final when it is pushed. When names repeat, try_emplace keeps the
// earliest entry.
std::optional<EntryIndex> ClassDb::class_of_name(std::optional<Name> name) {
  if (!name) return std::nullopt;
  for (std::size_t i = indexed_count_; i < entries.size(); ++i) {
    const ClassDbEntry& e = entries[i];
    // States and functions stay out, so one that shares a class's name cannot hide the class.
    if (e.kind == EntryKind::State || e.kind == EntryKind::Function) continue;
    class_index_.try_emplace(e.name, static_cast<EntryIndex>(i));
  }
  indexed_count_ = entries.size();
  auto it = class_index_.find(*name);
  if (it == class_index_.end()) return std::nullopt;
  return it->second;
}

std::optional<EntryIndex> ClassDb::resolve_class(std::string_view text) {
  return resolve_class_at(text, 0);
}

// The cache key is lowered, so spellings that differ in case share one answer. The depth counts
// the intrinsic parents being resolved above this call.
std::optional<EntryIndex> ClassDb::resolve_class_at(std::string_view text, std::size_t depth) {
  std::string lower = core::ascii_lower(text);
  if (auto it = class_cache_.find(lower); it != class_cache_.end()) {
    const CachedClass& cached = it->second;
    // A miss holds only while nothing new was loaded since.
    if (cached.entry || cached.entry_count == entries.size()) return cached.entry;
  }
  std::optional<EntryIndex> result = find_class_by_name(text);
  if (!result && depth < kMaxIntrinsicDepth) {
    // For an intrinsic class native_kind names the parent. The parent is resolved first and may
    // itself be made on the way; without it no entry is made.
    if (std::optional<std::string_view> parent_name = package::native_kind(text)) {
      if (std::optional<EntryIndex> parent = resolve_class_at(*parent_name, depth + 1)) {
        result = make_intrinsic_entry(text, *parent);
      }
    }
  }
  // Stored by key, not through an earlier iterator, since the recursion may have added to the
  // cache. The count is taken after the search, so any entry added later reopens a miss.
  class_cache_[std::move(lower)] = CachedClass{result, entries.size()};
  return result;
}

// Makes a class that has no export of its own, with its parent's layout. The class object and the
// entry refer to each other, so the index is fixed first, the object pushed with it, and the entry
// pushed last; no other entry may be pushed in between.
EntryIndex ClassDb::make_intrinsic_entry(std::string_view text, EntryIndex parent) {
  const Name name = intern_name(text);
  const auto index = static_cast<EntryIndex>(entries.size());

  ScriptObject object;
  object.set_values(object_values::ClassEntry{index});
  object.name = name;
  const ObjId class_object = objects.push(std::move(object));

  const ClassDbEntry& p = entry(parent);
  ClassDbEntry made;
  made.name = name;
  made.kind = EntryKind::Class;
  made.super_entry = parent;
  // The members hold positions in the properties, so both are copied. Nothing is added, which is
  // why the parent's defaults and slot count fit unchanged.
  made.properties = p.properties;
  made.members = p.members;
  made.defaults = p.defaults;
  made.slot_count = p.slot_count;
  made.package = p.package;
  made.export_index = p.export_index;
  made.config_name = p.config_name;
  auto& native_text = package_keys_[std::string(kNativePackageKeyName)];
  if (!native_text) native_text = std::make_shared<const std::string>(kNativePackageKeyName);
  // The package and export index above are the parent's; this key is what tells the class apart.
  // Its entry index stands where other keys have an export index.
  made.source = PackageKey{native_text, index};
  made.script = std::make_shared<const std::vector<package::Token>>();
  made.class_object = class_object;
  return push_entry(std::move(made));
}

// The name is lowered so that spellings differing in case give the same key, and the keys of one
// package share a single text.
PackageKey ClassDb::package_key(const package::Package& package, std::size_t export_index) {
  std::string lower = core::ascii_lower(package.name);
  auto it = package_keys_.find(lower);
  if (it == package_keys_.end()) {
    // Copied here, before the next statement moves the string into the map.
    auto text = std::make_shared<const std::string>(lower);
    it = package_keys_.emplace(std::move(lower), std::move(text)).first;
  }
  return PackageKey{it->second, static_cast<std::uint32_t>(export_index)};
}

ObjId ClassDb::object_for_export(const package::Package& package, std::size_t export_index) {
  if (export_index >= package.exports.size()) {
    core::fatal(fmt::format("export index {} outside the export table of {}", export_index,
                            package.name));
  }
  const PackageKey key = package_key(package, export_index);
  const Name name =
      intern_name(package::name_text(package, package.exports[export_index].object_name));
  return object_for_key(objects, key, name);
}

std::optional<ObjId> ClassDb::object_for_ref(const package::SharedPackage& package,
                                             package::ObjRef ref) {
  // A zero reference means no object, so it is neither counted nor noted as unresolved.
  if (ref == 0) return std::nullopt;
  if (auto target = package::resolve_package_ref(packages(), package, ref)) {
    return object_for_export(*target->first, target->second);
  }
  // An import that no package supplies can still name a class, such as an intrinsic one; it is
  // then found by name alone, and its class object is the answer.
  if (ref < 0) {
    const std::size_t import_index = import_index_of(ref);
    if (import_index < package->imports.size()) {
      const package::ImportEntry& import = package->imports[import_index];
      if (core::ascii_iequals(package::name_text(*package, import.class_name), "Class")) {
        const std::string class_name(package::name_text(*package, import.object_name));
        if (std::optional<EntryIndex> cls = resolve_class(class_name)) {
          return entry(*cls).class_object;
        }
      }
    }
  }
  ++stats.objects_unresolved;
  note(fmt::format("{}: unresolved {}", package->name, package::object_path(*package, ref)));
  return std::nullopt;
}

// Names appear in quotes and objects by their bare name, so the two can be told apart. An Object
// value that holds nothing goes to debug_text with the other kinds.
std::vector<std::string> ClassDb::value_list_to_strings(const std::vector<Value>& values) const {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    if (v.is(ValueTag::Name)) {
      out.push_back(fmt::format("'{}'", name_text_or_bad(v.as_name())));
    } else if (v.is(ValueTag::Object) && v.as_object()) {
      out.emplace_back(name_text_or_bad(objects.at(*v.as_object()).name));
    } else {
      out.push_back(debug_text(v));
    }
  }
  return out;
}

void index_all_exports(ClassDb& db) {
  for (const std::filesystem::path& path : package::package_list(db.packages())) {
    // Exactly "u": other spellings of the extension are not script packages.
    if (path.extension().string() != ".u") continue;
    // The package set knows a file by its stem made valid UTF-8.
    const std::string stem = core::utf8_lossy(path.stem().string());
    auto loaded = package::package_set_load(db.packages(), stem);
    if (!loaded.ok()) {
      // A package that fails to load leaves a note, and the pass goes on with the next.
      db.note(fmt::format("{}: not loaded: {}", stem, loaded.error().text()));
      continue;
    }
    // This shared pointer keeps the package alive while its classes load.
    const package::SharedPackage package = *loaded;
    for (std::size_t i = 0; i < package->exports.size(); ++i) {
      // A class reference of 0 marks an export that is itself a class. The result is dropped, so
      // the loop goes on to the next export whatever it was.
      if (package->exports[i].class_ref == 0) (void)load_class(db, package, i);
    }
  }
}

}  // namespace qv7::script
