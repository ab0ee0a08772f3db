/*
 * Collects script objects as records and turns them into a package. The add calls create exports
 * in the builder with a record beside each, in the same order, and return the ref by which later
 * calls refer to the object. Owners gather their members in call order. Bodies that contain links
 * are written in build(), when the successor of every member is known, so scripts and defaults can
 * be changed until then. Text buffers and plain objects need no links, and their bytes go into the
 * builder at once.
 */
#include "support/script_package.h"

#include <array>
#include <stdexcept>

namespace qv7::testing {
namespace {

// Indexed by the numeric value of PropertyType, so the order must follow the enum: value 0 gives
// ByteProperty. A new type needs its name at the matching place.
constexpr std::array<std::string_view, 15> kPropertyClassNames = {
    "ByteProperty",   "IntProperty",     "BoolProperty",  "FloatProperty",
    "NameProperty",   "StrProperty",     "StringProperty", "PointerProperty",
    "ObjectProperty", "ClassProperty",   "ArrayProperty", "FixedArrayProperty",
    "MapProperty",    "StructProperty",  "DelegateProperty"};

constexpr std::int32_t kNoFrameOffset = -1;

}  // namespace

std::string_view property_class_name(PropertyType type) {
  // at() throws std::out_of_range for a value beyond the table instead of reading past it.
  return kPropertyClassNames.at(static_cast<std::size_t>(type));
}

PropertySpec param(std::string name, PropertyType type, ObjRef ref) {
  return PropertySpec{.name = std::move(name), .type = type, .flags = prop_flag::kParm, .ref = ref};
}

PropertySpec out_param(std::string name, PropertyType type, ObjRef ref) {
  return PropertySpec{.name = std::move(name),
                      .type = type,
                      .flags = prop_flag::kParm | prop_flag::kOutParm,
                      .ref = ref};
}

// The name is fixed, so a function's result can be found as ReturnValue. It carries kParm as well
// as kReturnParm, because the result counts among the parameters.
PropertySpec ret(PropertyType type, ObjRef ref) {
  return PropertySpec{.name = "ReturnValue",
                      .type = type,
                      .flags = prop_flag::kParm | prop_flag::kReturnParm,
                      .ref = ref};
}

// The index of None is kept because it ends each property list and, written alone, stands for an
// empty one.
ScriptPackageWriter::ScriptPackageWriter() { none_ = b_.name("None"); }

ObjRef ScriptPackageWriter::import_package(std::string_view package) {
  return import_object(package, "Core", "Package", package);
}

ObjRef ScriptPackageWriter::import_class(std::string_view package, std::string_view class_name) {
  return import_object(package, "Core", "Class", class_name);
}

ObjRef ScriptPackageWriter::import_object(std::string_view package, std::string_view class_package,
                                          std::string_view class_name,
                                          std::string_view object_name) {
  // A package imported under its own name is the root of the path and has outer 0. This also ends
  // the recursion, since import_package() calls back into this method. Importing class Object of
  // Core first imports package Core with outer 0, then Object with that import as outer.
  const bool top_level = class_name == "Package" && package == object_name;
  const ObjRef outer = top_level ? 0 : import_package(package);
  const ImportSpec wanted{b_.name(class_package), b_.name(class_name), outer, b_.name(object_name)};
  // All four fields must agree for an import to be reused, so objects of the same name in
  // different packages stay apart. The comparison is by name index and relies on name() giving
  // equal text the same index.
  for (const auto& [have, ref] : imports_) {
    if (have.class_package == wanted.class_package && have.class_name == wanted.class_name &&
        have.outer == wanted.outer && have.name == wanted.name) {
      return ref;
    }
  }
  const ObjRef ref = b_.add_import(wanted);
  imports_.emplace_back(wanted, ref);
  return ref;
}

// Keeps records and exports in step: the record for ref 1 is records_[0], for ref 2 records_[1].
// That holds as long as exports are created here; one added directly through the builder would
// shift the later pairs. Appending can also move the records, so a Record reference must not be
// held across this call.
ObjRef ScriptPackageWriter::add_record(Record record, ObjRef class_ref, ObjRef outer,
                                       std::string_view name, ObjRef super,
                                       std::uint32_t object_flags) {
  record.own_name = b_.name(name);
  const ObjRef self = b_.add_export({.class_ref = class_ref,
                                     .super_ref = super,
                                     .outer = outer,
                                     .name = record.own_name,
                                     .flags = object_flags});
  record.self = self;
  records_.push_back(std::move(record));
  return self;
}

ScriptPackageWriter::Record& ScriptPackageWriter::record_of(ObjRef ref) {
  // Refs count from 1. Zero is the null ref and imports are not positive, so neither has a record;
  // both are refused before the subtraction below.
  if (ref <= 0 || static_cast<std::size_t>(ref) > records_.size()) {
    throw std::out_of_range("not an export of this script package");
  }
  return records_[static_cast<std::size_t>(ref) - 1];
}

void ScriptPackageWriter::chain(ObjRef owner, ObjRef member) {
  Record& r = record_of(owner);
  if (r.kind != Kind::Class && r.kind != Kind::State && r.kind != Kind::Function &&
      r.kind != Kind::Struct) {
    throw std::invalid_argument("members belong to classes, states, functions and structs");
  }
  // The order of these calls becomes the order of the written chain, and the first member becomes
  // the owner's first child.
  r.children.push_back(member);
}

ObjRef ScriptPackageWriter::add_class(const ClassSpec& def) {
  Record r;
  r.kind = Kind::Class;
  r.declaration = def;
  r.extra_name = b_.name(def.config_name);
  // A class export has a null class ref and, here, no outer. The state frame flag depends on
  // has_stack, the same condition under which body_of() writes the frame; if the two disagreed, a
  // reader would start the class at the wrong byte.
  return add_record(std::move(r), 0, 0, def.name, def.super,
                    def.has_stack ? package::kObjectFlagHasStateFrame : 0);
}

ObjRef ScriptPackageWriter::add_property_export(ObjRef owner, PropertySpec def, bool chained) {
  Record r;
  r.kind = Kind::Property;
  r.extra_name = b_.name(def.category);
  // The inner specs are taken out first because they become exports of their own. The name is
  // copied too, as def is moved into the record before add_record() needs it.
  std::vector<PropertySpec> inner = std::move(def.inner);
  def.inner.clear();
  const std::string name = def.name;
  r.declaration = std::move(def);
  const ObjRef class_ref = import_class("Core", property_class_name(r.as<PropertySpec>().type));
  const ObjRef self = add_record(std::move(r), class_ref, owner, name, 0, 0);
  // Inner properties are not members of a chain. Their owner is a property, which chain() would
  // reject, and they are linked through ref and ref2 instead.
  if (chained) chain(owner, self);
  if (!inner.empty()) {
    // The recursive call appends records and may move them, so the outer record is looked up again
    // afterwards. A map at ref 21 with Key and Value gets 22 in ref and 23 in ref2, replacing
    // whatever the spec held there. Specs after the second are not used.
    const ObjRef first = add_property_export(self, inner[0], false);
    record_of(self).as<PropertySpec>().ref = first;
  }
  if (inner.size() > 1) {
    const ObjRef second = add_property_export(self, inner[1], false);
    record_of(self).as<PropertySpec>().ref2 = second;
  }
  return self;
}

ObjRef ScriptPackageWriter::add_property(ObjRef owner, const PropertySpec& def) {
  return add_property_export(owner, def, true);
}

ObjRef ScriptPackageWriter::add_function(ObjRef owner, const FunctionSpec& def) {
  Record r;
  r.kind = Kind::Function;
  r.declaration = def;
  const ObjRef self =
      add_record(std::move(r), import_class("Core", "Function"), owner, def.name, def.super, 0);
  chain(owner, self);
  // Parameters, return value and locals are added in this fixed order, directly after the
  // function. Callers count on it to compute refs: with simple types, the first parameter is the
  // function's ref plus 1. The flags are set on a copy, so a spec written without kParm still
  // becomes a parameter.
  for (PropertySpec p : def.params) {
    p.flags |= prop_flag::kParm;
    add_property(self, p);
  }
  if (def.return_type) {
    PropertySpec p = *def.return_type;
    p.flags |= prop_flag::kParm | prop_flag::kReturnParm;
    add_property(self, p);
  }
  for (const PropertySpec& p : def.locals) add_property(self, p);
  return self;
}

ObjRef ScriptPackageWriter::add_state(ObjRef owner, const StateSpec& def) {
  Record r;
  r.kind = Kind::State;
  r.declaration = def;
  // The flag is set in the record's copy of the spec, which is what gets written; auto_state
  // itself has no place in the body.
  if (def.auto_state) r.as<StateSpec>().state_flags |= state_flag::kAuto;
  const ObjRef self =
      add_record(std::move(r), import_class("Core", "State"), owner, def.name, def.super, 0);
  chain(owner, self);
  return self;
}

ObjRef ScriptPackageWriter::add_struct(ObjRef owner, const StructSpec& def) {
  Record r;
  r.kind = Kind::Struct;
  r.declaration = def;
  const ObjRef self =
      add_record(std::move(r), import_class("Core", "Struct"), owner, def.name, def.super, 0);
  chain(owner, self);
  for (const PropertySpec& p : def.properties) add_property(self, p);
  return self;
}

ObjRef ScriptPackageWriter::add_enum(ObjRef owner, std::string_view name,
                                     const std::vector<std::string>& values) {
  Record r;
  r.kind = Kind::Enum;
  // Values are stored as name indices in the given order, so a name's position is its value: Walk,
  // Run, Fly become 0, 1, 2.
  for (const std::string& v : values) r.enum_names.push_back(b_.name(v));
  const ObjRef self = add_record(std::move(r), import_class("Core", "Enum"), owner, name, 0, 0);
  chain(owner, self);
  return self;
}

ObjRef ScriptPackageWriter::add_const(ObjRef owner, std::string_view name, std::string_view value) {
  Record r;
  r.kind = Kind::Const;
  r.const_value = std::string(value);
  const ObjRef self = add_record(std::move(r), import_class("Core", "Const"), owner, name, 0, 0);
  chain(owner, self);
  return self;
}

ObjRef ScriptPackageWriter::add_text_buffer(ObjRef owner, std::string_view name, std::uint32_t pos,
                                            std::uint32_t top, std::string_view text) {
  // This record has no declaration and keeps the numbering of records and exports aligned. The
  // buffer has an owner but does not join its member chain.
  const ObjRef self = add_record(Record{}, import_class("Core", "TextBuffer"), owner, name, 0, 0);
  ByteWriter w;
  w.compact(none_).u32(pos).u32(top).fstring(text);
  b_.export_at(self).body = w.take();
  return self;
}

ObjRef ScriptPackageWriter::add_object(ObjRef class_ref, ObjRef outer, std::string_view name,
                                       const std::vector<TagSpec>& properties,
                                       std::uint32_t object_flags) {
  const ObjRef self = add_record(Record{}, class_ref, outer, name, 0, object_flags);
  // The body is encoded now, so later changes to the caller's list have no effect. Use
  // set_object_properties() to replace it.
  b_.export_at(self).body = property_list(properties, none_);
  return self;
}

void ScriptPackageWriter::set_object_properties(ObjRef object, const std::vector<TagSpec>& properties) {
  b_.export_at(object).body = property_list(properties, none_);
}

void ScriptPackageWriter::set_script(ObjRef owner, AssembledScript script) {
  // The script goes into the spec of the owner's kind and replaces an earlier one. Properties,
  // enums, constants and plain objects have no bytecode field and end in the exception.
  Record& r = record_of(owner);
  switch (r.kind) {
    case Kind::Class: r.as<ClassSpec>().script = std::move(script); break;
    case Kind::State: r.as<StateSpec>().script = std::move(script); break;
    case Kind::Function: r.as<FunctionSpec>().script = std::move(script); break;
    case Kind::Struct: r.as<StructSpec>().script = std::move(script); break;
    default: throw std::invalid_argument("only structs carry bytecode");
  }
}

void ScriptPackageWriter::set_defaults(ObjRef cls, std::vector<TagSpec> defaults) {
  Record& r = record_of(cls);
  if (r.kind != Kind::Class) throw std::invalid_argument("only classes carry default values");
  r.as<ClassSpec>().defaults = std::move(defaults);
}

void ScriptPackageWriter::add_defaults(ObjRef cls, const std::vector<TagSpec>& defaults) {
  Record& r = record_of(cls);
  if (r.kind != Kind::Class) throw std::invalid_argument("only classes carry default values");
  // Appends behind the existing tags and does not look for duplicates; a name given twice is
  // written twice.
  r.as<ClassSpec>().defaults.insert(r.as<ClassSpec>().defaults.end(), defaults.begin(), defaults.end());
}

// Encodes one record without changing it. The successor is passed in because a record knows its
// children but not its siblings; 0 ends the chain. Fields have no markers in the output, so their
// order and width are the format.
ByteVec ScriptPackageWriter::body_of(const Record& r, ObjRef next) const {
  const ObjRef first_child = r.children.empty() ? 0 : r.children.front();
  ByteWriter w;
  switch (r.kind) {
    case Kind::Class: {
      const ClassSpec& c = r.as<ClassSpec>();
      if (c.has_stack) {
        w.compact(r.self).compact(r.self).u64(0).u32(0).compact(kNoFrameOffset);
      }
      // Unlike the other kinds, a class does not start with a None tag. Its property list is the
      // block of default values, which comes last in the body.
      w.compact(c.super).compact(next).compact(0).compact(first_child).compact(r.own_name);
      // The script's loaded_size precedes its bytes, but no count of the stored bytes is written.
      // A reader has to decode the tokens to find where the script ends.
      w.compact(0).u32(c.line).u32(c.text_pos).u32(c.script.loaded_size).bytes(c.script.bytes);
      w.u64(c.probe_mask).u64(c.ignore_mask).u16(c.label_table_offset).u32(c.state_flags);
      w.u32(c.class_flags).zeros(16);
      w.compact(static_cast<std::int32_t>(c.dependencies.size()));
      for (const DependencySpec& d : c.dependencies) w.compact(d.class_).u32(d.deep).u32(d.script_text_crc);
      w.compact(static_cast<std::int32_t>(c.package_imports.size()));
      for (std::int32_t i : c.package_imports) w.compact(i);
      w.compact(c.within).compact(r.extra_name);
      w.compact(static_cast<std::int32_t>(c.hide_categories.size()));
      for (std::int32_t i : c.hide_categories) w.compact(i);
      w.bytes(property_list(c.defaults, none_));
      return w.take();
    }
    case Kind::State: {
      const StateSpec& s = r.as<StateSpec>();
      w.compact(none_);
      w.compact(s.super).compact(next).compact(0).compact(first_child).compact(r.own_name);
      w.compact(0).u32(0).u32(0).u32(s.script.loaded_size).bytes(s.script.bytes);
      w.u64(s.probe_mask).u64(s.ignore_mask).u16(s.label_table_offset).u32(s.state_flags);
      return w.take();
    }
    case Kind::Function: {
      const FunctionSpec& f = r.as<FunctionSpec>();
      w.compact(none_);
      w.compact(f.super).compact(next).compact(0).compact(first_child).compact(r.own_name);
      w.compact(0).u32(0).u32(0).u32(f.script.loaded_size).bytes(f.script.bytes);
      w.u16(f.native_index).u8(f.operator_precedence).u32(f.flags);
      // The offset is present only under kNet and takes no space otherwise: Heal in the sample
      // script has these two bytes, Add does not.
      if (f.flags & func_flag::kNet) w.u16(f.rep_offset);
      return w.take();
    }
    case Kind::Struct: {
      const StructSpec& s = r.as<StructSpec>();
      w.compact(none_);
      w.compact(s.super).compact(next).compact(0).compact(first_child).compact(r.own_name);
      w.compact(0).u32(0).u32(0).u32(s.script.loaded_size).bytes(s.script.bytes);
      return w.take();
    }
    case Kind::Property: {
      const PropertySpec& p = r.as<PropertySpec>();
      w.compact(none_).compact(0).compact(next);
      w.u16(p.array_dim).u16(p.element_size).u32(p.flags).compact(r.extra_name);
      if (p.flags & prop_flag::kNet) w.u16(p.rep_offset);
      // The tail depends on the type, and its length is not recorded. Types in the default branch,
      // such as Int or Str, end after the common fields; a new type with a ref needs a case here
      // or the ref is lost.
      switch (p.type) {
        case PropertyType::Byte:
        case PropertyType::Object:
        case PropertyType::Array:
        case PropertyType::Struct:
        case PropertyType::Delegate:
          w.compact(p.ref);
          break;
        case PropertyType::Class:
        case PropertyType::Map:
          w.compact(p.ref).compact(p.ref2);
          break;
        case PropertyType::FixedArray:
          w.compact(p.ref).compact(p.count);
          break;
        default:
          break;
      }
      return w.take();
    }
    case Kind::Enum:
      w.compact(none_).compact(0).compact(next);
      w.compact(static_cast<std::int32_t>(r.enum_names.size()));
      for (std::int32_t n : r.enum_names) w.compact(n);
      return w.take();
    case Kind::Const:
      w.compact(none_).compact(0).compact(next).fstring(r.const_value);
      return w.take();
    case Kind::Other:
      break;
  }
  return {};
}

BuiltPackage ScriptPackageWriter::build() const {
  // Each member's successor in its owner's chain; the records themselves
  // stay as they are, so building twice gives the same bytes.
  std::vector<ObjRef> next(records_.size(), 0);
  for (const Record& owner : records_) {
    for (std::size_t i = 0; i + 1 < owner.children.size(); ++i) {
      // For children 2, 5 and 6, next[1] becomes 5 and next[4] becomes 6, while the entry of 6
      // stays 0 and ends the chain. Indices are one less than the refs.
      next[static_cast<std::size_t>(owner.children[i]) - 1] = owner.children[i + 1];
    }
  }
  // Sized in full before the loop, because the builder is handed pointers to these elements and
  // growth would leave them dangling.
  std::vector<ByteVec> bodies(records_.size());
  std::vector<const ByteVec*> given(b_.export_count(), nullptr);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const Record& r = records_[i];
    // The pointer stays null for these exports, as their bytes were already stored in the builder
    // when they were added.
    if (r.kind == Kind::Other) continue;
    bodies[i] = body_of(r, next[i]);
    given[static_cast<std::size_t>(r.self) - 1] = &bodies[i];
  }
  return b_.build(given);
}

// The function gets kNative alone and no script, so neither a replication offset nor bytecode is
// written for it. As with any function, its parameters and result become exports right behind it.
ObjRef add_native(ScriptPackageWriter& writer, ObjRef owner, const NativeDecl& decl) {
  FunctionSpec def;
  def.name = std::string(decl.name);
  def.flags = func_flag::kNative;
  def.native_index = decl.native_index;
  def.operator_precedence = decl.operator_precedence;
  def.params = decl.params;
  def.return_type = decl.return_type;
  return writer.add_function(owner, def);
}

}  // namespace qv7::testing
