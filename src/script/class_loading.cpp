/*
 * Turns package exports into ClassDb entries and tagged property lists into slot values.
 * load_decoded does the central work: it loads the super, registers the export in load_cache,
 * appends a bare entry, walks the children, lays their properties out in slots and, for a class,
 * applies its default tags. Children and property types lead back into load_decoded, so an entry
 * can be found by index while it is still being filled. Such recursion is held in check by
 * `db.loading`, which has the nesting depth and the exports waiting for their super. Since nearly
 * any step may append entries, the code carries indexes and copies across calls rather than
 * references.
 */
#include "script/class_loading.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/overload.h"
#include "core/text.h"
#include "package/object.h"
#include "package/set.h"
#include "script/value_debug.h"

namespace qv7::script {
namespace {

namespace od = package::object_data;
using package::ObjRef;
using package::SharedPackage;

// Built-in structs whose tag values hold their members back to back, each
// in the binary form of its declared type, instead of a tagged list.
struct BinaryLayout {
  std::string_view struct_name;  // lower-cased
  // Listed in the order the bytes are read, which need not be the order of the slots: a color is
  // read as B, G, R, A. Places from member_count on are empty and must not be looked up.
  std::array<std::string_view, 4> members;
  std::size_t member_count;
};

constexpr std::array<BinaryLayout, 9> kBinaryLayouts = {{
    {"box", {"Min", "Max", "IsValid"}, 3},
    {"quat", {"X", "Y", "Z", "W"}, 4},
    {"guid", {"A", "B", "C", "D"}, 4},
    {"color", {"B", "G", "R", "A"}, 4},
    {"vector", {"X", "Y", "Z"}, 3},
    {"coords", {"Origin", "XAxis", "YAxis", "ZAxis"}, 4},
    {"intbox", {"X1", "Y1", "X2", "Y2"}, 4},
    {"rotator", {"Pitch", "Yaw", "Roll"}, 3},
    {"floatbox", {"X1", "Y1", "X2", "Y2"}, 4},
}};

// Matches without regard to ASCII case. The pointer leads into the constant table, so it stays
// valid for good; null means that the struct is read as a tagged list.
const BinaryLayout* binary_layout_of(std::string_view struct_name) {
  // The longest built-in name is short; anything longer is no match.
  if (struct_name.size() > 8) return nullptr;
  // The length test above comes first to spare long names this copy. "floatbox" has exactly 8
  // characters, so a longer name added to the table needs a higher limit there.
  const std::string lower = core::ascii_lower(struct_name);
  for (const BinaryLayout& layout : kBinaryLayouts) {
    if (layout.struct_name == lower) return &layout;
  }
  return nullptr;
}

// Keeps ClassDb::loading.depth for one nested load.
class ClassLoadDepth {
 public:
  explicit ClassLoadDepth(ClassDb& db) : db_(db) { ++db_.loading.depth; }
  // Runs on every way out of load_decoded, so an early return leaves the count balanced.
  ~ClassLoadDepth() { --db_.loading.depth; }
  ClassLoadDepth(const ClassLoadDepth&) = delete;
  ClassLoadDepth& operator=(const ClassLoadDepth&) = delete;

 private:
  ClassDb& db_;
};

// The struct part shared by classes, states, functions and structs, or null for any other body.
// The pointer leads into `body` and lives no longer than it.
const package::StructData* structure_of(const package::ObjectData& body) {
  return std::visit(core::Overload{
                        [](const od::Class& c) -> const package::StructData* { return &c.structure; },
                        [](const od::State& s) -> const package::StructData* { return &s.structure; },
                        [](const od::Function& f) -> const package::StructData* {
                          return &f.structure;
                        },
                        [](const od::Struct& s) -> const package::StructData* { return &s.structure; },
                        [](const auto&) -> const package::StructData* { return nullptr; },
                    },
                    body);
}

package::StructData* structure_of(package::ObjectData& body) {
  // Casting const away is sound because the body came in as non-const.
  return const_cast<package::StructData*>(structure_of(std::as_const(body)));
}

// The `next` link of a struct member.
ObjRef next_link(const package::ObjectData& body) {
  // The first test covers all four kinds that structure_of knows. A body of a kind not tested here
  // gives 0, which ends the member chain.
  if (const package::StructData* s = structure_of(body)) return s->field.next;
  if (auto* e = std::get_if<od::Enum>(&body)) return e->field.next;
  if (auto* c = std::get_if<od::Const>(&body)) return c->field.next;
  if (auto* p = std::get_if<od::Property>(&body)) return p->property.field.next;
  return 0;
}

package::PResult<package::DecodedExport> decode(ClassDb& db, const package::Package& package,
                                                std::size_t export_index) {
  const package::ClassChain chain = package::class_of_export(db.packages(), package, export_index);
  return package::decode_export(package, export_index, *chain);
}

// `index` counts in the package's own name table and means nothing in the database's, so it has to
// go through the text.
Name intern_package_name(ClassDb& db, const package::Package& package, std::uint64_t index) {
  return db.intern_name(package::name_text(package, index));
}

// A property as declared, before it has a slot; lay_out turns it into a PropertyRecord.
struct Declaration {
  PropertyType type;
  Name name;
  std::uint64_t array_dim = 1;
  std::uint32_t flags = 0;
};

// What walk_children collects. The functions and states are entries already, while the properties
// still wait for their slots.
struct Children {
  std::vector<Declaration> properties;
  NameIndexMap functions;
  NameIndexMap states;
};

// Declared early because walk_children and load_decoded call each other. Without a `decoded` body
// the export is decoded on the way.
std::optional<EntryIndex> load_decoded(ClassDb& db, const SharedPackage& package,
                                       std::size_t export_index,
                                       std::optional<package::DecodedExport> decoded);

PropertyType property_type_at(ClassDb& db, const SharedPackage& package,
                              const package::PropertyKind& kind, std::size_t depth);

// The element type of an Array or FixedArray kind: the converted kind of the
// inner property export, or Int.
PropertyType inner_type(ClassDb& db, const SharedPackage& package, ObjRef inner,
                        std::size_t depth) {
  // The inner property may lie in another package. Its own references count in that package's
  // tables, so the recursion below goes on with inner_package. Whatever cannot be resolved or read
  // becomes Int, which lets the outer property keep a type and a slot.
  auto target = package::resolve_package_ref(db.packages(), package, inner);
  if (!target) return PropertyType::plain(PropertyKindTag::Int);
  const SharedPackage& inner_package = target->first;
  auto decoded = decode(db, *inner_package, target->second);
  if (!decoded.ok()) return PropertyType::plain(PropertyKindTag::Int);
  auto* property = std::get_if<od::Property>(&decoded->body);
  if (!property) return PropertyType::plain(PropertyKindTag::Int);
  return property_type_at(db, inner_package, property->property.kind, depth + 1);
}

PropertyType property_type_at(ClassDb& db, const SharedPackage& package,
                              const package::PropertyKind& kind, std::size_t depth) {
  namespace pk = package::property_kind;
  using T = PropertyKindTag;
  // Only array nesting raises `depth` here; a struct type goes through load_class, which has its
  // own limit. That call may append entries, so no reference into them may be held across this
  // conversion.
  return std::visit(
      core::Overload{
          [](const pk::Byte&) { return PropertyType::plain(T::Byte); },
          [](const pk::Int&) { return PropertyType::plain(T::Int); },
          [](const pk::Bool&) { return PropertyType::plain(T::Bool); },
          [](const pk::Float&) { return PropertyType::plain(T::Float); },
          [](const pk::Name&) { return PropertyType::plain(T::Name); },
          [](const pk::Str&) { return PropertyType::plain(T::Str); },
          [](const pk::String&) { return PropertyType::plain(T::Str); },
          [](const pk::Pointer&) { return PropertyType::plain(T::Pointer); },
          [](const pk::Object&) { return PropertyType::plain(T::Object); },
          [](const pk::Class&) { return PropertyType::plain(T::Class); },
          [](const pk::Map&) { return PropertyType::plain(T::Map); },
          [](const pk::Delegate&) { return PropertyType::plain(T::Delegate); },
          [&](const pk::Array& a) {
            // Without this limit an array whose inner reference leads back to itself would recurse
            // without end.
            if (depth >= kMaxTypeDepth) {
              db.note(fmt::format("{}: property type nested too deeply", package->name));
              return PropertyType::plain(T::Int);
            }
            return PropertyType::array_of(inner_type(db, package, a.inner, depth));
          },
          [&](const pk::FixedArray& a) {
            if (depth >= kMaxTypeDepth) {
              db.note(fmt::format("{}: property type nested too deeply", package->name));
              return PropertyType::plain(T::Int);
            }
            // The count is signed in the file; a negative one wraps as the
            // engine reads it, sign-extended to 64 bits.
            const auto count = static_cast<std::uint64_t>(static_cast<std::int64_t>(a.count));
            // A count of -1 thus becomes 2^64 - 1. The count is kept in the type alone: how many
            // slots the property takes is decided by the array_dim of its declaration.
            return PropertyType::fixed_array_of(inner_type(db, package, a.inner, depth), count);
          },
          [&](const pk::Struct& s) {
            auto target = package::resolve_package_ref(db.packages(), package, s.struct_);
            if (!target) return PropertyType::plain(T::Int);
            // A struct that is still loading is found in load_cache and gives its index at once,
            // so a struct that mentions itself does not recurse.
            std::optional<EntryIndex> entry = load_class(db, target->first, target->second);
            if (!entry) return PropertyType::plain(T::Int);
            return PropertyType::struct_of(*entry);
          },
      },
      kind);
}

// Walks the member chain of a struct from its `children` link.
Children walk_children(ClassDb& db, const SharedPackage& package, ObjRef first) {
  Children out;
  ObjRef link = first;
  // A link of 0 ends the chain, and so does a negative one, which would name an import. The step
  // limit ends a chain that loops.
  for (std::size_t steps = 0; link > 0 && steps < kMaxChildren; ++steps) {
    // Links to exports count from 1: link 5 is export 4.
    const auto child = static_cast<std::size_t>(link) - 1;
    if (child >= package->exports.size()) break;
    auto decoded = decode(db, *package, child);
    if (!decoded.ok()) break;
    // Has to be read before the body is moved into load_decoded below; is_state is taken early for
    // the same reason.
    link = next_link(decoded->body);
    const package::ObjectData& body = decoded->body;
    if (std::holds_alternative<od::State>(body) || std::holds_alternative<od::Function>(body)) {
      const bool is_state = std::holds_alternative<od::State>(body);
      // Hands the body over so that it is not decoded twice. If the load fails, the member is left
      // out and the walk goes on.
      if (auto entry = load_decoded(db, package, child, std::move(*decoded))) {
        NameIndexMap& map = is_state ? out.states : out.functions;
        // With a repeated name the later member replaces the earlier one.
        map[db.entry(*entry).name] = *entry;
      }
    } else if (auto* p = std::get_if<od::Property>(&body)) {
      const package::PropertyData& data = p->property;
      Declaration d;
      d.type = property_type_of(db, package, data.kind);
      d.name = intern_package_name(db, *package, package->exports[child].object_name);
      // A dimension of 0 counts as 1, so each declaration takes at least one slot.
      d.array_dim = data.array_dim == 0 ? 1 : data.array_dim;
      d.flags = data.property_flags;
      // Nested classes, structs, enums and constants are passed over. Any other body ends the
      // walk, keeping what was collected so far.
      out.properties.push_back(std::move(d));
    } else if (!std::holds_alternative<od::Class>(body) && !std::holds_alternative<od::Struct>(body) &&
               !std::holds_alternative<od::Enum>(body) && !std::holds_alternative<od::Const>(body)) {
      break;
    }
  }
  return out;
}

// None means that the export cannot become an entry. The kinds accepted are the same as in
// structure_of, which is why load_decoded may dereference that pointer after this test.
std::optional<EntryKind> entry_kind_of(const package::ObjectData& body) {
  if (std::holds_alternative<od::Class>(body)) return EntryKind::Class;
  if (std::holds_alternative<od::State>(body)) return EntryKind::State;
  if (std::holds_alternative<od::Function>(body)) return EntryKind::Function;
  if (std::holds_alternative<od::Struct>(body)) return EntryKind::Struct;
  return std::nullopt;
}

// The super of an export being loaded, loaded first. A super chain that
// leads back to an export whose super is still being resolved stops there.
std::optional<EntryIndex> load_super(ClassDb& db, const SharedPackage& package,
                                     const PackageKey& self, ObjRef super_ref) {
  auto target = package::resolve_package_ref(db.packages(), package, super_ref);
  if (!target) return std::nullopt;
  const PackageKey super_key = db.package_key(*target->first, target->second);
  std::vector<PackageKey>& pending = db.loading.resolving_super;
  // `self` is tested apart because it is not on the pending list yet. If A extends B and B extends
  // A, loading A puts A on the list and loads B; B finds A there and is completed without a super,
  // and A then gets B as its super.
  if (super_key == self || std::find(pending.begin(), pending.end(), super_key) != pending.end()) {
    db.note(fmt::format(
        "{}: super chain of {} leads back to itself", package->name,
        package::name_text(*package, package->exports[self.export_index].object_name)));
    return std::nullopt;
  }
  // On the list only while the super loads. No entry or load_cache key exists for `self` during
  // that time, so this list is what reveals the loop.
  pending.push_back(self);
  std::optional<EntryIndex> super = load_class(db, target->first, target->second);
  pending.pop_back();
  return super;
}

// Appends the own properties after `first_slot`, up to kMaxEntrySlots.
void lay_out(ClassDb& db, const package::Package& package, EntryIndex owner,
             std::vector<Declaration>& declarations, std::vector<PropertyRecord>& records,
             std::vector<Value>& defaults, std::uint64_t& next_slot) {
  for (Declaration& d : declarations) {
    // Written as a subtraction because next_slot + array_dim could wrap for a huge dimension. It
    // relies on next_slot not being above the limit on entry.
    if (d.array_dim > kMaxEntrySlots - next_slot) {
      db.note(fmt::format("{}: {} has more than {} slots; later properties are left out",
                          package.name, db.name_text(db.entry(owner).name), kMaxEntrySlots));
      // Stops at the first property that does not fit, even if a smaller one after it would.
      return;
    }
    // Made before the type is moved into the record below. For a struct type it is a copy of the
    // struct's defaults as they are now, which are still empty if that struct is itself loading.
    const Value initial = default_value_of(d.type, db);
    defaults.insert(defaults.end(), d.array_dim, initial);
    records.push_back(PropertyRecord{std::move(d.type), d.array_dim, next_slot, d.name, d.flags,
                                     owner});
    ++db.stats.properties_loaded;
    // An array takes consecutive slots: with next_slot at 5 and a dimension of 3, the record
    // starts at slot 5, the elements fill 5, 6 and 7, and the next property starts at 8.
    next_slot += d.array_dim;
  }
}

// Takes the script tokens out of `body`: the entry keeps them, and nothing
// else of the load reads them.
ClassDbEntry new_entry(ClassDb& db, const SharedPackage& package, std::size_t export_index,
                       EntryKind kind, Name name, std::optional<EntryIndex> super,
                       const PackageKey& key, package::ObjectData& body) {
  package::StructData& s = *structure_of(body);
  // Not null, since the caller has already found an entry kind for this body.
  ClassDbEntry e;
  e.name = name;
  e.kind = kind;
  e.super_entry = super;
  e.package = package;
  e.source = key;
  e.export_index = export_index;
  // Behind a shared pointer the tokens stay where they are when the entry list grows and moves its
  // entries.
  e.script = std::make_shared<const std::vector<package::Token>>(std::move(s.script));
  e.script_size = s.script_size;
  const package::StateData* state = nullptr;
  if (auto* c = std::get_if<od::Class>(&body)) {
    state = &c->state;
    e.config_name = intern_package_name(db, *package, c->class_.config_name);
  } else if (auto* st = std::get_if<od::State>(&body)) {
    state = &st->state;
  } else if (auto* f = std::get_if<od::Function>(&body)) {
    e.function_flags = f->function.function_flags;
    e.native_index = f->function.native_index;
    e.operator_precedence = f->function.operator_precedence;
  }
  // A class carries state data too. Functions and structs leave these fields at 0.
  if (state) {
    e.probe_mask = state->probe_mask;
    e.ignore_mask = state->ignore_mask;
    e.label_table_offset = state->label_table_offset;
    e.state_flags = state->state_flags;
  }
  return e;
}

std::optional<EntryIndex> load_decoded(ClassDb& db, const SharedPackage& package,
                                       std::size_t export_index,
                                       std::optional<package::DecodedExport> decoded) {
  if (export_index >= package->exports.size()) return std::nullopt;
  const PackageKey key = db.package_key(*package, export_index);
  // The entry found may still be loading, with empty members and defaults; callers get its index
  // all the same.
  if (auto it = db.load_cache.find(key); it != db.load_cache.end()) return it->second;
  // Failures are not put into load_cache, so an export refused here can still load later from a
  // shallower call.
  if (db.loading.depth >= kMaxLoadDepth) {
    db.note(fmt::format("{}: {} nested too deeply to load", package->name,
                        package::name_text(*package, package->exports[export_index].object_name)));
    return std::nullopt;
  }
  // Counts from here to the return, which takes in the super, the children and the default tags.
  ClassLoadDepth depth(db);

  if (!decoded) {
    auto result = decode(db, *package, export_index);
    if (!result.ok()) return std::nullopt;
    decoded = std::move(*result);
  }
  const std::optional<EntryKind> kind = entry_kind_of(decoded->body);
  if (!kind) return std::nullopt;
  // Refers into `decoded` and is read again for the children, so the body must stay in place until
  // then; new_entry takes just the script out of it.
  const package::StructData& structure = *structure_of(decoded->body);

  // Comes before the entry gets its index, because loading the super appends entries of its own.
  // If the super cannot be loaded, the entry goes on without one.
  const std::optional<EntryIndex> super = load_super(db, package, key, structure.field.super_field);
  // Loading the super may have reached this export by another path.
  if (auto it = db.load_cache.find(key); it != db.load_cache.end()) return it->second;

  const Name name = intern_package_name(db, *package, package->exports[export_index].object_name);
  // The index that push_entry will give the entry, so nothing between here and that call may
  // append another.
  const auto index = static_cast<EntryIndex>(db.entries.size());
  // Registered before the children are walked: a member that refers back to this export then finds
  // the index instead of starting a second load.
  db.load_cache.emplace(key, index);
  const ObjId class_object = object_for_key(db.objects, key, name);
  {
    // The block keeps this reference from outliving the next call that may load.
    ScriptObject& object = db.objects.at(class_object);
    object.set_values(object_values::ClassEntry{index});
    object.state.reset();
  }
  ClassDbEntry fresh = new_entry(db, package, export_index, *kind, name, super, key, decoded->body);
  fresh.class_object = class_object;
  // Appended with its members, slots and defaults still empty; they are filled in below, after the
  // children are known.
  db.push_entry(std::move(fresh));

  Children children = walk_children(db, package, structure.children);

  // The super's records and defaults come first. They are copied once the
  // own declarations are known, into lists with room for those: walking the
  // children cannot change them, as a super still loading is further down
  // this same chain of loads and finishes only after this entry.
  const ClassDbEntry* inherited =
      *kind != EntryKind::Function && super ? &db.entry(*super) : nullptr;
  std::vector<PropertyRecord> records;
  std::vector<Value> defaults;
  // Assigning the super's lists below fits into this room, so the own records need no second
  // allocation. For the defaults it is a lower estimate, as an array takes more than one slot.
  records.reserve((inherited ? inherited->properties.size() : 0) + children.properties.size());
  defaults.reserve((inherited ? inherited->defaults.size() : 0) + children.properties.size());
  // Inherited slots keep their numbers, so a slot taken from the super's record is right for this
  // entry too. With 10 slots in the super, the first own property gets slot 10; a function starts
  // at 0 even if it has a super.
  std::uint64_t next_slot = 0;
  if (inherited) {
    records = inherited->properties;
    defaults = inherited->defaults;
    next_slot = inherited->slot_count;
  }
  // Does not load anything, so `inherited` and the copies made from it are not disturbed.
  lay_out(db, *package, index, children.properties, records, defaults, next_slot);

  {
    ClassDbEntry& e = db.entry(index);
    e.functions = std::move(children.functions);
    e.states = std::move(children.states);
    e.slot_count = next_slot;
    // Filled before `records` is moved away, and before the tags are applied, since these find
    // their properties through the members.
    e.members.assign(records);
    e.properties = std::move(records);
  }

  // The other kinds keep the initial values that lay_out gave them and the defaults copied from a
  // super.
  if (auto* c = std::get_if<od::Class>(&decoded->body)) {
    // Applying tags may add entries, so the list is not held inside the
    // entry while they are decoded.
    apply_tags(db, package, index, c->defaults, defaults);
    ++db.stats.classes_loaded;
  }
  // The entry is looked up afresh because applying tags may have moved the list. Until this line
  // its defaults are empty for anyone who reads them.
  db.entry(index).defaults = std::move(defaults);
  ++db.stats.entries_loaded;
  return index;
}

std::optional<Value> decode_value_at(ClassDb& db, const SharedPackage& package,
                                     const PropertyType& type, package::Reader& r,
                                     std::size_t depth);

// `values` must be laid out by the slots of `target`, and the tags must come from `package`, whose
// name table they use. A tag that does not fit is counted and skipped, and the rest are still
// applied.
void apply_tags_at(ClassDb& db, const SharedPackage& package, EntryIndex target,
                   std::span<const package::OwnedTag> tags, std::vector<Value>& values,
                   std::size_t depth) {
  for (const package::OwnedTag& tag : tags) {
    const std::string_view tag_name = package::name_text(*package, tag.name);
    const Name name = db.intern_name(tag_name);
    const PropertyRecord* found = db.entry_property(target, name);
    if (!found) {
      ++db.stats.tags_unknown;
      db.note(fmt::format("{}: no property {} in {}", package->name, tag_name,
                          db.name_text(db.entry(target).name)));
      continue;
    }
    // Decoding may add entries: keep a copy of the record, not a pointer.
    const PropertyRecord record = *found;
    // For a record at slot 5 with dimension 3, index 2 goes to slot 7, while index 3 would land in
    // the next property and is refused. The second test covers a value list shorter than the
    // layout, as when the target is still loading.
    if (tag.array_index >= record.array_dim ||
        record.slot + tag.array_index >= values.size()) {
      ++db.stats.tags_mismatched;
      continue;
    }
    std::optional<Value> value;
    // A Bool tag holds its value itself, so no data is read for it.
    if (tag.ty == package::TagType::Bool) {
      value = Value::of_bool(tag.bool_value);
    } else {
      package::Reader r(package::Bytes(tag.data.data(), tag.data.size()));
      value = decode_value_at(db, package, record.type, r, depth);
      // The declared type has to use up the data exactly. Four bytes for a Byte property leave
      // three over, and one byte for an Int is too short; both count as a mismatch.
      if (!value || r.remaining() != 0) {
        ++db.stats.tags_mismatched;
        db.note(fmt::format("{}: {}.{} ({}, {} bytes) left {} bytes", package->name,
                            db.name_text(db.entry(target).name), tag_name,
                            debug_text(record.type), tag.data.size(), r.remaining()));
        continue;
      }
    }
    // A later tag for the same slot replaces the earlier value.
    values[record.slot + tag.array_index] = std::move(*value);
    ++db.stats.tags_applied;
  }
}

std::optional<Value> decode_struct(ClassDb& db, const SharedPackage& package, StructId id,
                                   package::Reader& r, std::size_t depth) {
  if (id.index >= db.entries.size()) return std::nullopt;
  // Starts from a copy of the struct's defaults, so a member that the data does not mention keeps
  // its default. The copies of values and name also stay valid when decoding moves the entries.
  std::vector<Value> values = db.entry(id.index).defaults;
  const std::string struct_name = db.name_text(db.entry(id.index).name);
  if (const BinaryLayout* layout = binary_layout_of(struct_name)) {
    // A vector of three Float members takes 12 bytes, with nothing between them. A missing or
    // unreadable member fails the whole value, since the place of the bytes after it is then
    // unknown.
    for (std::size_t i = 0; i < layout->member_count; ++i) {
      const std::optional<Name> member = db.find_name(layout->members[i]);
      if (!member) return std::nullopt;
      const PropertyRecord* found = db.entry_property(id.index, *member);
      if (!found) return std::nullopt;
      // A copy, because decoding the member may load entries and move the record.
      const PropertyRecord record = *found;
      std::optional<Value> v = decode_value_at(db, package, record.type, r, depth + 1);
      if (!v || record.slot >= values.size()) return std::nullopt;
      values[record.slot] = std::move(*v);
    }
  } else {
    auto tags = package::read_property_list(*package, r);
    if (!tags.ok()) return std::nullopt;
    const std::vector<package::OwnedTag> owned = package::tag_to_owned(*tags);
    // Unlike the binary form, a tag that does not fit is skipped here and the struct is still
    // returned.
    apply_tags_at(db, package, id.index, owned, values, depth + 1);
  }
  return Value::of_struct(std::move(values));
}

std::optional<Value> decode_value_at(ClassDb& db, const SharedPackage& package,
                                     const PropertyType& type, package::Reader& r,
                                     std::size_t depth) {
  // Bounds arrays and structs nested in one another. The failure travels up to the nearest tag,
  // which is then counted as mismatched.
  if (depth >= kMaxValueDepth) return std::nullopt;
  using T = PropertyKindTag;
  switch (type.tag) {
    case T::Byte: {
      auto v = r.read_u8();
      if (!v.ok()) return std::nullopt;
      return Value::of_byte(*v);
    }
    case T::Int:
    case T::Pointer: {
      auto v = r.read_i32();
      if (!v.ok()) return std::nullopt;
      return Value::of_int(*v);
    }
    case T::Bool: {
      auto v = r.read_u8();
      if (!v.ok()) return std::nullopt;
      return Value::of_bool(*v != 0);
    }
    case T::Float: {
      auto v = r.read_f32();
      if (!v.ok()) return std::nullopt;
      return Value::of_float(*v);
    }
    case T::Name: {
      auto i = r.read_compact_index();
      // Tested before the cast, which would turn a negative index into a huge one.
      if (!i.ok() || *i < 0) return std::nullopt;
      return Value::of_name(
          db.intern_name(package::name_text(*package, static_cast<std::uint64_t>(*i))));
    }
    case T::Str: {
      auto s = r.read_fstring();
      if (!s.ok()) return std::nullopt;
      return Value::of_str(std::move(*s));
    }
    case T::Object:
    case T::Class: {
      auto ref = r.read_compact_index();
      if (!ref.ok()) return std::nullopt;
      // A reference that does not resolve is no failure: the value is an object value naming none,
      // and reading goes on.
      return Value::of_object(db.object_for_ref(package, *ref));
    }
    case T::Array: {
      auto count = r.read_array_count();
      if (!count.ok()) return std::nullopt;
      std::vector<Value> elements;
      // The count comes from the data, so the room reserved is capped by the bytes left: a count
      // of 1,000,000 with 20 bytes remaining reserves 20.
      elements.reserve(std::min(*count, r.remaining()));
      for (std::size_t i = 0; i < *count; ++i) {
        std::optional<Value> element = decode_value_at(db, package, type.element_type(), r, depth + 1);
        if (!element) return std::nullopt;
        elements.push_back(std::move(*element));
      }
      return Value::of_array(std::move(elements));
    }
    // The contents are not decoded. Reading everything left makes the tag's data count as used up,
    // so an empty array is stored instead of a mismatch being noted.
    case T::FixedArray:
    case T::Map:
      (void)r.read_rest();
      return Value::of_array({});
    case T::Struct: return decode_struct(db, package, type.struct_id, r, depth);
    case T::Delegate: {
      auto ref = r.read_compact_index();
      if (!ref.ok()) return std::nullopt;
      // The object comes before the function name in the data. It may stay unresolved, but a bad
      // name index fails the value.
      const std::optional<ObjId> object = db.object_for_ref(package, *ref);
      auto i = r.read_compact_index();
      if (!i.ok() || *i < 0) return std::nullopt;
      return Value::of_delegate(
          object, db.intern_name(package::name_text(*package, static_cast<std::uint64_t>(*i))));
    }
  }
  return std::nullopt;
}

}  // namespace

// The way in for an export that has not been decoded yet. Calling it again gives the same index
// from load_cache.
std::optional<EntryIndex> load_class(ClassDb& db, const SharedPackage& package,
                                     std::size_t export_index) {
  return load_decoded(db, package, export_index, std::nullopt);
}

std::optional<EntryIndex> class_entry_of_export(ClassDb& db, const SharedPackage& package,
                                                std::size_t export_index) {
  if (export_index >= package->exports.size()) return std::nullopt;
  const ObjRef ref = package->exports[export_index].class_ref;
  // If the reference leads to an export, the outcome of loading it is final, even a failure. The
  // lookup by name below is for references that lead to none, such as intrinsic classes.
  if (auto target = package::resolve_package_ref(db.packages(), package, ref)) {
    return load_class(db, target->first, target->second);
  }
  if (ref == 0) return std::nullopt;
  if (ref < 0) {
    // Import references count down from -1: -1 is import 0 and -3 is import 2. Widening first lets
    // the lowest 32-bit value be negated without overflow.
    const auto import_index = static_cast<std::size_t>(-static_cast<std::int64_t>(ref) - 1);
    if (import_index >= package->imports.size()) return db.resolve_class(package::kBadImport);
    return db.resolve_class(package::name_text(*package, package->imports[import_index].object_name));
  }
  const auto index = static_cast<std::size_t>(ref) - 1;
  if (index >= package->exports.size()) return db.resolve_class(package::kBadExport);
  return db.resolve_class(package::name_text(*package, package->exports[index].object_name));
}

// May append entries, since a struct type loads its struct.
PropertyType property_type_of(ClassDb& db, const SharedPackage& package,
                              const package::PropertyKind& kind) {
  return property_type_at(db, package, kind, 0);
}

// Loads nothing, so references into the entries survive it. It gives the value of one slot,
// whatever the property's array dimension; a FixedArray starts empty despite its count.
Value default_value_of(const PropertyType& type, const ClassDb& db) {
  using T = PropertyKindTag;
  switch (type.tag) {
    case T::Byte: return Value::of_byte(0);
    case T::Int:
    case T::Pointer: return Value::of_int(0);
    case T::Bool: return Value::of_bool(false);
    case T::Float: return Value::of_float(0.0f);
    case T::Name: return Value::of_name(kNoneName);
    case T::Str: return Value::of_str({});
    case T::Object:
    case T::Class: return Value::none_object();
    case T::Array:
    case T::FixedArray:
    case T::Map: return Value::of_array({});
    case T::Struct:
      // An index without an entry gives a struct value with no members.
      if (type.struct_id.index >= db.entries.size()) return Value::of_struct({});
      return Value::of_struct(db.entries[type.struct_id.index].defaults);
    case T::Delegate: return Value::of_delegate(std::nullopt, kNoneName);
  }
  return Value();
}

// `values` should not be the list inside an entry: decoding may append entries and move it away.
void apply_tags(ClassDb& db, const SharedPackage& package, EntryIndex target,
                std::span<const package::OwnedTag> tags, std::vector<Value>& values) {
  apply_tags_at(db, package, target, tags, values, 0);
}

// Leaves the reader just after the value. Bytes left over are not checked here, as they are for a
// tag, so that is up to the caller.
std::optional<Value> decode_tag_value(ClassDb& db, const SharedPackage& package,
                                      const PropertyType& type, package::Reader& reader) {
  return decode_value_at(db, package, type, reader, 0);
}

std::optional<LoadedObject> load_object(ClassDb& db, const SharedPackage& package,
                                        std::size_t export_index) {
  const std::optional<EntryIndex> cls = class_entry_of_export(db, package, export_index);
  if (!cls) return std::nullopt;
  auto decoded = decode(db, *package, export_index);
  if (!decoded.ok()) return std::nullopt;
  const std::vector<package::OwnedTag> tags = package::tag_to_owned(decoded->properties);
  // The object starts from its class's defaults, and its own tags then replace single slots. The
  // entry is looked up by index at this point because decoding came in between.
  LoadedObject out{*cls, db.entry(*cls).defaults};
  apply_tags(db, package, *cls, tags, out.values);
  return out;
}

}  // namespace qv7::script
