/*
 * Turns package objects into structured text by passing one DebugWriter down through nested
 * records. The small helpers write nothing themselves: they return callables that the writer runs
 * for a field or an item, and those for whole records capture their argument by reference, so the
 * object must outlive the writing. The write_ functions take the writer directly and pick a layout
 * by variant where the data has several. The functions that return a string set up a writer over a
 * local text and hand the result back.
 */
#include "pkg/object_debug.h"

#include <variant>

#include "core/overload.h"

namespace qv7::pkg {
namespace {

using core::DebugWriter;
namespace pk = package;

// ObjRef(n): a reference prints as a one-field wrapper.
auto obj_ref(pk::ObjRef ref) {
  // The reference is captured by value, so the callable stays usable after this function returns.
  // A reference of 7 prints as ObjRef(7).
  return [ref](DebugWriter& w) { w.tuple("ObjRef").item(ref).finish(); };
}

// Name indexes print as unsigned numbers. The reader keeps some as the
// compact indexes they were stored as; those widen with their sign, as the
// import table's indexes do.
auto name_index(std::int64_t index) {
  // An index of -1 prints as 18446744073709551615, since the cast to 64 bits keeps the sign
  // extension. An unsigned 32-bit index widens without a sign and keeps its value.
  return [index](DebugWriter& w) { w.unsigned_integer(static_cast<std::uint64_t>(index)); };
}

auto name_list(const std::vector<std::int32_t>& names) {
  // name_index(n) only builds the callable; the second call runs it on the writer, before `n` goes
  // out of scope.
  return core::debug_list(names, [](DebugWriter& w, std::int32_t n) { name_index(n)(w); });
}

// Shared by structures, enums, constants and properties, so a change here alters the text of all
// four.
auto field_data(const pk::FieldData& f) {
  return [&f](DebugWriter& w) {
    w.record("FieldData")
        .field("super_field", obj_ref(f.super_field))
        .field("next", obj_ref(f.next))
        .finish();
  };
}

// The common first part of classes, states, functions and structs. The casts change how a number
// reads, not its bits: a line of 4294967295 prints as -1. The script is a list of whole tokens,
// each with its own nested arguments.
auto struct_data(const pk::StructData& s) {
  return [&s](DebugWriter& w) {
    w.record("StructData")
        .field("field", field_data(s.field))
        .field("script_text", obj_ref(s.script_text))
        .field("children", obj_ref(s.children))
        .field("friendly_name", name_index(s.friendly_name))
        .field("cpp_text", obj_ref(s.cpp_text))
        // Line and text position are signed numbers in the model.
        .field("line", static_cast<std::int32_t>(s.line))
        .field("text_pos", static_cast<std::int32_t>(s.text_pos))
        .field("script_size", s.script_size)
        .field("script", core::debug_list(s.script, write_token))
        .finish();
  };
}

// Used for states and for classes, which print it between their structure and their class data.
auto state_data(const pk::StateData& s) {
  return [&s](DebugWriter& w) {
    w.record("StateData")
        .field("probe_mask", s.probe_mask)
        .field("ignore_mask", s.ignore_mask)
        .field("label_table_offset", s.label_table_offset)
        .field("state_flags", s.state_flags)
        .finish();
  };
}

// The label is "class" although the member is `class_`, because class is a reserved word in C++
// and cannot name a member.
auto dependency(const pk::Dependency& d) {
  return [&d](DebugWriter& w) {
    w.record("Dependency")
        .field("class", obj_ref(d.class_))
        .field("deep", d.deep)
        .field("script_text_crc", d.script_text_crc)
        .finish();
  };
}

// References and name indexes go through their helpers, so they read here as they do elsewhere;
// flags and the guid are handed to the writer as they are.
auto class_data(const pk::ClassData& c) {
  return [&c](DebugWriter& w) {
    w.record("ClassData")
        .field("class_flags", c.class_flags)
        .field("guid", c.guid)
        .field("dependencies", core::debug_list(c.dependencies,
                                                [](DebugWriter& inner, const pk::Dependency& d) {
                                                  // Built and run in one step, because the list
                                                  // expects a function that writes an element, not one
                                                  // that returns a callable.
                                                  dependency(d)(inner);
                                                }))
        .field("package_imports", name_list(c.package_imports))
        .field("within", obj_ref(c.within))
        .field("config_name", name_index(c.config_name))
        .field("hide_categories", name_list(c.hide_categories))
        .finish();
  };
}

auto function_data(const pk::FunctionData& f) {
  return [&f](DebugWriter& w) {
    w.record("FunctionData")
        .field("native_index", f.native_index)
        .field("operator_precedence", f.operator_precedence)
        .field("function_flags", f.function_flags)
        .field("rep_offset", f.rep_offset)
        .finish();
  };
}

// The type prints as the word tag_type_name gives for it. The struct name is optional and takes
// the name index form when present. The data is handed on as stored, without being interpreted by
// the tag's type.
auto owned_tag(const pk::OwnedTag& t) {
  return [&t](DebugWriter& w) {
    w.record("OwnedTag")
        .field("name", name_index(t.name))
        .field("ty", core::debug_word(pk::tag_type_name(t.ty)))
        .field("struct_name",
               core::debug_optional(t.struct_name, [](DebugWriter& inner,
                                                      std::uint32_t n) { name_index(n)(inner); }))
        .field("array_index", t.array_index)
        .field("bool_value", t.bool_value)
        .field("data", t.data)
        .finish();
  };
}

// Serves the defaults of classes and structs as well as the extra tags of deleted objects.
auto tag_list(const std::vector<pk::OwnedTag>& tags) {
  return core::debug_list(tags, [](DebugWriter& w, const pk::OwnedTag& t) { owned_tag(t)(w); });
}

// PropertyKind variants: the bare name, or the name with its references.
void write_property_kind(DebugWriter& w, const pk::PropertyKind& kind) {
  namespace k = pk::property_kind;
  // There is one branch for each kind and no catch-all, so a kind added to the variant does not
  // compile until it has a branch here. The labels are part of the printed text: "class" drops the
  // member's underscore while "enum_" and "struct_" keep theirs.
  std::visit(
      core::Overload{
          [&](const k::Byte& v) { w.record("Byte").field("enum_", obj_ref(v.enum_)).finish(); },
          [&](const k::Int&) { w.word("Int"); },
          [&](const k::Bool&) { w.word("Bool"); },
          [&](const k::Float&) { w.word("Float"); },
          [&](const k::Name&) { w.word("Name"); },
          [&](const k::Str&) { w.word("Str"); },
          [&](const k::String&) { w.word("String"); },
          [&](const k::Pointer&) { w.word("Pointer"); },
          [&](const k::Object& v) {
            w.record("Object").field("class", obj_ref(v.class_)).finish();
          },
          [&](const k::Class& v) {
            w.record("Class")
                .field("class", obj_ref(v.class_))
                .field("meta_class", obj_ref(v.meta_class))
                .finish();
          },
          [&](const k::Array& v) { w.record("Array").field("inner", obj_ref(v.inner)).finish(); },
          [&](const k::FixedArray& v) {
            w.record("FixedArray")
                .field("inner", obj_ref(v.inner))
                .field("count", v.count)
                .finish();
          },
          [&](const k::Map& v) {
            w.record("Map").field("key", obj_ref(v.key)).field("value", obj_ref(v.value)).finish();
          },
          [&](const k::Struct& v) {
            w.record("Struct").field("struct_", obj_ref(v.struct_)).finish();
          },
          [&](const k::Delegate& v) {
            w.record("Delegate").field("function", obj_ref(v.function)).finish();
          },
      },
      kind);
}

auto property_data(const pk::PropertyData& p) {
  return [&p](DebugWriter& w) {
    // The kind needs a lambda around it because write_property_kind takes the writer itself, where
    // the other helpers return a callable.
    w.record("PropertyData")
        .field("field", field_data(p.field))
        .field("array_dim", p.array_dim)
        .field("element_size", p.element_size)
        .field("property_flags", p.property_flags)
        .field("category", name_index(p.category))
        .field("rep_offset", p.rep_offset)
        .field("kind", [&](DebugWriter& inner) { write_property_kind(inner, p.kind); })
        .finish();
  };
}

}  // namespace

// The variant's name is printed around the value, so the same number stays distinct by its width:
// 5 reads as U8(5), U16(5) or I32(5).
void write_operand(DebugWriter& w, const pk::Operand& operand) {
  namespace op = pk::operand;
  std::visit(
      core::Overload{
          [&](const op::Obj& v) { w.tuple("Obj").item(obj_ref(v.value)).finish(); },
          [&](const op::Name& v) { w.tuple("Name").item(name_index(v.value)).finish(); },
          [&](const op::U8& v) { w.tuple("U8").item(v.value).finish(); },
          [&](const op::U16& v) { w.tuple("U16").item(v.value).finish(); },
          [&](const op::I32& v) { w.tuple("I32").item(v.value).finish(); },
          [&](const op::F32& v) { w.tuple("F32").item(v.value).finish(); },
          [&](const op::Str& v) { w.tuple("Str").item(v.value).finish(); },
          [&](const op::Labels& v) {
            w.tuple("Labels")
                .item(core::debug_list(
                    v.value,
                    [](DebugWriter& inner, const op::Label& label) {
                      // The empty name gives a tuple without a leading word, holding the label's
                      // name index and its offset.
                      inner.tuple("").item(name_index(label.name)).item(label.offset).finish();
                    }))
                .finish();
          },
      },
      operand);
}

// Arguments are tokens themselves, so the function hands itself to the list and recurses as deep
// as the expression nests, ending at tokens without arguments. Operands hold plain values,
// references or labels and do not recurse.
void write_token(DebugWriter& w, const pk::Token& token) {
  w.record("Token")
      .field("op", token.op)
      .field("native", token.native)
      .field("offset", token.offset)
      .field("operands", core::debug_list(token.operands, write_operand))
      .field("args", core::debug_list(token.args, write_token))
      .finish();
}

void write_state_frame(DebugWriter& w, const pk::StateFrame& frame) {
  // The resume offset is an unsigned number in the model.
  std::optional<std::uint32_t> offset;
  // Converted only when there is one, so a missing offset stays empty instead of turning into a
  // number. A stored -1 would print as 4294967295.
  if (frame.offset) offset = static_cast<std::uint32_t>(*frame.offset);
  w.record("StateFrame")
      .field("node", obj_ref(frame.node))
      .field("state_node", obj_ref(frame.state_node))
      .field("probe_mask", frame.probe_mask)
      .field("latent_action", frame.latent_action)
      .field("offset", offset)
      .finish();
}

// Each branch nests the shared parts in a fixed order. A class has the structure and state of a
// State and adds its class data and defaults; functions and structs put their own part after the
// same structure. Plain and Unparsed print as a bare word, with no fields.
void write_object_data(DebugWriter& w, const pk::ObjectData& body) {
  namespace od = pk::object_data;
  std::visit(
      core::Overload{
          [&](const od::Class& v) {
            w.record("Class")
                .field("structure", struct_data(v.structure))
                .field("state", state_data(v.state))
                .field("class", class_data(v.class_))
                .field("defaults", tag_list(v.defaults))
                .finish();
          },
          [&](const od::State& v) {
            w.record("State")
                .field("structure", struct_data(v.structure))
                .field("state", state_data(v.state))
                .finish();
          },
          [&](const od::Function& v) {
            w.record("Function")
                .field("structure", struct_data(v.structure))
                .field("function", function_data(v.function))
                .finish();
          },
          [&](const od::Struct& v) {
            w.record("Struct")
                .field("structure", struct_data(v.structure))
                .field("defaults", tag_list(v.defaults))
                .finish();
          },
          [&](const od::Enum& v) {
            w.record("Enum")
                .field("field", field_data(v.field))
                .field("names", name_list(v.names))
                .finish();
          },
          [&](const od::Const& v) {
            w.record("Const").field("field", field_data(v.field)).field("value", v.value).finish();
          },
          [&](const od::Property& v) {
            // A tuple, not a record: the property's data is its single unnamed item.
            w.tuple("Property").item(property_data(v.property)).finish();
          },
          [&](const od::TextBuffer& v) {
            w.record("TextBuffer")
                .field("pos", v.pos)
                .field("top", v.top)
                .field("text", v.text)
                .finish();
          },
          [&](const od::Plain&) { w.word("Plain"); },
          [&](const od::Deleted& v) {
            w.record("Deleted").field("extra", tag_list(v.extra)).finish();
          },
          [&](const od::Unparsed&) { w.word("Unparsed"); },
      },
      body);
}

std::string state_frame_debug(const pk::StateFrame& frame) {
  std::string out;
  // The writer appends to `out`, which therefore has to be declared before it and is returned once
  // the writing is done.
  DebugWriter w(out);
  write_state_frame(w, frame);
  return out;
}

std::string token_debug(const pk::Token& token) {
  std::string out;
  DebugWriter w(out);
  write_token(w, token);
  return out;
}

std::string object_data_pretty(const pk::ObjectData& body) {
  std::string out;
  // The second argument selects the pretty form; write_object_data is the same for either form.
  DebugWriter w(out, true);
  write_object_data(w, body);
  return out;
}

}  // namespace qv7::pkg
