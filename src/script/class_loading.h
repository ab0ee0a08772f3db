#pragma once
// Class loading: turns Class, State, Function and Struct exports into
// class-database entries with flattened property layouts and default values,
// and the tagged property lists of package objects into value lists.
//
// Layout. Every class, struct and state has one value list laid out by
// slots: an entry starts from a copy of its super's records and defaults and
// appends its own, so slot k of a class is slot k of every subclass. A
// property of array dimension n takes n consecutive slots. A function's
// slots are its own parameters and locals from 0; it inherits nothing.
//
// Loading is memoised per export and never fails loudly: exports that do not
// decode give none, and tags that do not fit are counted in ClassDb::stats
// and noted in ClassDb::load_notes. Damaged data is bounded: super chains
// that loop stop at the repeat, nesting is capped, and an entry never holds
// more than kMaxEntrySlots slots.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "package/package.h"
#include "package/props.h"
#include "package/reader.h"
#include "package/records.h"
#include "script/class_db.h"
#include "script/property_type.h"
#include "script/value.h"

namespace qv7::script {

// At most this many children of one struct are visited.
inline constexpr std::size_t kMaxChildren = 10000;
// Slots of one entry, its super's included. Properties that would go past
// it are not laid out, and the entry is noted.
inline constexpr std::uint64_t kMaxEntrySlots = 1'000'000;
// Nested loads (supers, states, functions, struct types). Real scripts
// nest a few dozen deep.
inline constexpr std::size_t kMaxLoadDepth = 256;
// Array-of-array nesting of a property type; deeper types become Int.
inline constexpr std::size_t kMaxTypeDepth = 16;
// Nesting of struct and array values inside one tag's bytes.
inline constexpr std::size_t kMaxValueDepth = 64;

// The entry of that export, made on first use. None when the export does
// not decode or is not a class, state, function or struct.
std::optional<EntryIndex> load_class(ClassDb& db, const package::SharedPackage& package,
                                     std::size_t export_index);

// The class entry of an export's class; none for an export that is itself a
// class.
std::optional<EntryIndex> class_entry_of_export(ClassDb& db,
                                                const package::SharedPackage& package,
                                                std::size_t export_index);

// The runtime type of a declared property kind; may load struct entries.
// Inner properties and structs that do not resolve give Int.
PropertyType property_type_of(ClassDb& db, const package::SharedPackage& package,
                              const package::PropertyKind& kind);

// The initial value of a property of that type; also of function parameters
// and locals. A struct gives a copy of its entry's defaults.
Value default_value_of(const PropertyType& type, const ClassDb& db);

// Stores every tag that fits into `values` (laid out by the slots of
// `target`), counting and noting the rest. `package` is the package whose
// name table the tags' name indices refer to.
void apply_tags(ClassDb& db, const package::SharedPackage& package, EntryIndex target,
                std::span<const package::OwnedTag> tags, std::vector<Value>& values);

// One value of the type from a tag's value bytes; none when they do not
// decode. The reader advances past what was read.
std::optional<Value> decode_tag_value(ClassDb& db, const package::SharedPackage& package,
                                      const PropertyType& type, package::Reader& reader);

struct LoadedObject {
  EntryIndex class_entry = 0;
  std::vector<Value> values;  // the class's defaults with the object's own tags applied
};

// The class and values of a package object; none when its class is unknown
// or the export does not decode.
std::optional<LoadedObject> load_object(ClassDb& db, const package::SharedPackage& package,
                                        std::size_t export_index);

}  // namespace qv7::script
