#pragma once
// ClassDb: the runtime's picture of the game's compiled script. One
// ClassDbEntry for every class, struct, state and function loaded from the
// packages, the name table, the object table, load statistics and notes.
// The virtual machine owns one; every native and world function reaches it.
//
//   package::PackageSet set = ...;            // outlives the database
//   ClassDb db(set);                          // names hold only "None"
//   index_all_exports(db);                    // every class of every .u file
//   std::optional<EntryIndex> actor = db.find_class_by_name("Actor");
//   const ClassDbEntry& e = db.entry(*actor);
//   const PropertyRecord* health = db.entry_property(*actor, db.intern_name("Health"));
//   ObjId pawn = new_object(db, *actor, db.intern_name("Pawn0"));  // script/objects.h
//
// Entries and objects are only appended, so an EntryIndex or ObjId stays
// valid for the life of the database. Lookups answer none rather than
// failing: a package that cannot be read leaves its classes missing and the
// references into it unresolved, counted in `stats` and explained in
// `load_notes`. An entry or object index outside its table is a broken
// invariant and stops the program.
//
// How an entry is filled from its export (slots, defaults, default tags) is
// in script/class_loading.h; creating objects and making package objects live
// is in script/objects.h. Those operations take the ClassDb that the virtual
// machine owns rather than the machine itself; the one thing they need from
// the machine, its Actor class, is passed to instantiate_object.
//
// Single-threaded. Never hold a reference into `entries` or `objects` across
// a call that may load (load_class, resolve_class, object_for_ref,
// instantiate_object...): loading appends and may move them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/keyed_hash.h"
#include "package/package.h"
#include "package/set.h"
#include "script/fixed_names.h"
#include "script/ids.h"
#include "script/member_index.h"
#include "script/name_table.h"
#include "script/name_text.h"
#include "script/object_table.h"
#include "script/package_key.h"
#include "script/property_type.h"
#include "script/value.h"

namespace qv7::package {
// Decoded bytecode (package/bytecode.h); the database only holds it shared.
struct Token;
}  // namespace qv7::package

namespace qv7::script {

enum class EntryKind : std::uint8_t { Class = 0, State = 1, Function = 2, Struct = 3 };

// Whether a lookup by text interns a name the table does not hold yet.
enum class NameUse : std::uint8_t { Find, Intern };

// Bit of `function_flags` that marks a native function.
inline constexpr std::uint32_t kFunctionFlagNative = 0x400;

// The package name of the keys of entries that resolve_class makes up.
inline constexpr std::string_view kNativePackageKeyName = "<native>";

using NameIndexMap = std::unordered_map<Name, EntryIndex, IdHash>;
using TokenList = std::shared_ptr<const std::vector<package::Token>>;

struct ClassDbEntry {
  Name name;
  EntryKind kind = EntryKind::Class;
  std::optional<EntryIndex> super_entry;
  // Classes, states and structs: the super's records, then the own ones.
  // Functions: their own parameters and locals only.
  std::vector<PropertyRecord> properties;
  // Every record by name (inherited included); a repeated name keeps the
  // later record.
  MemberIndex members;
  std::vector<Value> defaults;  // one per slot
  std::uint64_t slot_count = 0;
  NameIndexMap functions;  // own functions, not inherited
  NameIndexMap states;     // own states, not inherited
  package::SharedPackage package;
  PackageKey source;  // for a made-up entry: "<native>" and its own index
  std::uint64_t export_index = 0;
  TokenList script;  // never null; empty for made-up entries
  std::uint32_t script_size = 0;
  ObjId class_object;
  Name config_name;  // classes only
  std::uint64_t probe_mask = 0;
  std::uint64_t ignore_mask = 0;
  std::uint16_t label_table_offset = 0;
  std::uint32_t state_flags = 0;
  std::uint32_t function_flags = 0;
  std::uint16_t native_index = 0;
  std::uint8_t operator_precedence = 0;

  bool is_native_function() const { return (function_flags & kFunctionFlagNative) != 0; }
};

// Load statistics, for the runner's class report. Each counts every case,
// whether or not its note was kept.
struct LoadStats {
  std::uint64_t entries_loaded = 0;      // entries completed by load_class
  std::uint64_t classes_loaded = 0;      // classes whose default tags were applied
  std::uint64_t properties_loaded = 0;   // property records made for declarations
  std::uint64_t tags_applied = 0;        // property tags stored as values
  std::uint64_t tags_unknown = 0;        // tags naming no property of their entry
  std::uint64_t tags_mismatched = 0;     // tags that did not fit their property
  std::uint64_t objects_unresolved = 0;  // references object_for_ref did not resolve
};

class ClassDb {
 public:
  // At most this many load notes are kept; later ones are dropped.
  static constexpr std::size_t kMaxLoadNotes = 40;

  // An empty database over the package set, which must outlive it.
  explicit ClassDb(package::PackageSet& packages);
  ClassDb(ClassDb&&) = default;
  ClassDb& operator=(ClassDb&&) = default;
  ClassDb(const ClassDb&) = delete;
  ClassDb& operator=(const ClassDb&) = delete;

  package::PackageSet& packages() { return *packages_; }

  // Names. Two spellings that differ only in ASCII case are one Name. A
  // fixed text (script/name_text.h) is looked up by its bytes only the first
  // time; find_name then keeps a miss until the table grows.
  Name intern_name(NameText text) {
    if (text.fixed()) {
      FixedNameMemo::Answer& answer = fixed_names_.at(text.text());
      if (answer.name == FixedNameMemo::kNoName) answer.name = names.intern(text.text()).index;
      return Name{answer.name};
    }
    return names.intern(text.text());
  }
  std::optional<Name> find_name(NameText text) const {
    if (text.fixed()) return find_fixed_name(text.text());
    return names.find(text.text());
  }
  // The text of a Name; an index outside the table is a broken invariant.
  const std::string& name_text(Name name) const { return names.text(name); }
  // The same, or "<bad name>".
  std::string_view name_text_or_bad(Name name) const { return names.text_or_bad(name); }

  // Entries.
  std::size_t entry_count() const { return entries.size(); }
  // An index outside the table is a broken invariant.
  const ClassDbEntry& entry(EntryIndex index) const;
  ClassDbEntry& entry(EntryIndex index);
  // The record of that name in the entry's members, inherited ones included.
  const PropertyRecord* entry_property(EntryIndex index, Name name) const;
  // The slot of that record, by text, or kNoSlot when the entry has no
  // property of that name. `use` says whether an unknown name is interned,
  // as intern_name would, or only looked for, as find_name. For a fixed
  // text the answer is kept per entry: an entry's members never change once
  // it is loaded (the memo must not be asked about an entry still loading).
  static constexpr std::uint64_t kNoSlot = ~std::uint64_t{0};
  std::uint64_t entry_property_slot(EntryIndex index, NameText text, NameUse use) {
    if (text.fixed()) {
      // An answer kept by a lookup that only looked still owes the interning.
      const FixedEntryMemo::Answer* kept = fixed_slots_.find(text.text(), index);
      if (kept != nullptr && (kept->flag || use == NameUse::Find)) {
        return kept->value == kNoKeptProperty ? kNoSlot : kept->value;
      }
    }
    return property_slot_by_text(index, text, use);
  }

  // The first loaded class or struct with that name (lowest entry index).
  std::optional<EntryIndex> find_class_by_name(NameText text);
  // The class or struct of that name; an intrinsic class that no package
  // defines (see package::native_kind) gets a made-up entry with its
  // parent's properties and defaults. Results are cached by lower-cased
  // name; a cached miss is forgotten as soon as more entries exist, so a
  // class asked for before its package was loaded is found later.
  std::optional<EntryIndex> resolve_class(std::string_view text);

  // Whether `entry` is `ancestor` or descends from it along the super
  // chain. Each entry's chain, from the root down, is laid out once, when
  // first asked for, so that the answer is one comparison: an entry's super
  // is set before the entry is appended and never changes after. A chain
  // deeper than kMaxLaidOutChain (no real class's; a broken one that loops)
  // is walked instead.
  static constexpr std::size_t kMaxLaidOutChain = 64;
  bool entry_is_a(EntryIndex ancestor, EntryIndex entry) const {
    if (ancestor == entry) return true;
    if (entry < chain_spans_.size() && ancestor < chain_spans_.size()) {
      const ChainSpan chain = chain_spans_[entry];
      const ChainSpan above = chain_spans_[ancestor];
      if (chain.length != 0 && above.length != 0) {
        return above.length <= chain.length && chains_[chain.start + above.length - 1] == ancestor;
      }
    }
    return entry_is_a_laying_out(ancestor, entry);
  }

  // The key of an export; every key of one package shares one text.
  PackageKey package_key(const package::Package& package, std::size_t export_index);

  // The object that stands for an export, created (NotLoaded) when absent.
  // The index must lie inside the package's export table.
  ObjId object_for_export(const package::Package& package, std::size_t export_index);
  // The object an object reference of `package` names; none for 0 and for
  // references that do not resolve (those are counted and noted).
  std::optional<ObjId> object_for_ref(const package::SharedPackage& package, package::ObjRef ref);

  // One text per value, for call traces: a Name as its text in single
  // quotes, an Object naming an object as that object's name text, anything
  // else as its debugging text.
  std::vector<std::string> value_list_to_strings(const std::vector<Value>& values) const;

  // Appends a load note while fewer than kMaxLoadNotes are kept.
  void note(std::string text);

  // Appends an entry and returns its index.
  EntryIndex push_entry(ClassDbEntry entry);

  NameTable names;
  std::vector<ClassDbEntry> entries;
  ObjectTable objects;
  std::vector<std::string> load_notes;
  LoadStats stats;
  // The entry made from each package export.
  std::unordered_map<PackageKey, EntryIndex, PackageKeyHash> load_cache;

  // Loads under way (script/class_loading.cpp): the exports whose super is
  // being loaded, which are not entries yet, and the nesting depth.
  struct LoadProgress {
    std::vector<PackageKey> resolving_super;
    std::size_t depth = 0;
  };
  LoadProgress loading;

 private:
  struct CachedClass {
    std::optional<EntryIndex> entry;
    std::size_t entry_count = 0;  // the entry count when a miss was cached
  };
  using TextPool = core::KeyedTextMap<std::shared_ptr<const std::string>>;

  std::optional<Name> find_fixed_name(std::string_view fixed_text) const;
  std::uint64_t property_slot_by_text(EntryIndex index, NameText text, NameUse use);
  std::optional<EntryIndex> class_of_name(std::optional<Name> name);
  std::optional<EntryIndex> resolve_class_at(std::string_view text, std::size_t depth);
  EntryIndex make_intrinsic_entry(std::string_view text, EntryIndex parent);

  package::PackageSet* packages_;
  // Answers for fixed texts; filled by lookups, which is why find_name can
  // stay const.
  mutable FixedNameMemo fixed_names_;
  // Per fixed text and class, the property's slot, or kNoKeptProperty; the
  // flag tells whether the lookup that kept it interned the name (one that
  // only looked leaves the interning owed). Larger slots are not kept.
  static constexpr std::uint32_t kNoKeptProperty = 0xFFFFFFFFu;
  static constexpr std::uint64_t kMaxKeptSlot = kNoKeptProperty - 1;
  FixedEntryMemo fixed_slots_;
  // Per entry, where its super chain lies in `chains_` (root first, the
  // entry last) and how long it is; 0 while not laid out.
  struct ChainSpan {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
  };
  // The entry's chain, laid out now if it was not (which may grow
  // chain_spans_, so the span is handed out by value); none for a chain too
  // deep to lay out.
  std::optional<ChainSpan> super_chain(EntryIndex index) const;
  bool entry_is_a_laying_out(EntryIndex ancestor, EntryIndex entry) const;
  mutable std::vector<ChainSpan> chain_spans_;
  mutable std::vector<EntryIndex> chains_;
  TextPool package_keys_;
  core::KeyedTextMap<CachedClass> class_cache_;
  NameIndexMap class_index_;
  std::size_t indexed_count_ = 0;
};

// Loads every class export of every package file whose extension is exactly
// "u", in the package list's order, with everything those classes need. A
// package that does not load is skipped and noted.
void index_all_exports(ClassDb& db);

}  // namespace qv7::script
