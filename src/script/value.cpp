#include "script/value.h"

#include <bit>
#include <new>
#include <utility>

#include <fmt/format.h>

namespace qv7::script {

// Values fill property slots and argument lists by the thousand: keep them to
// a tag word and a std::string.
static_assert(sizeof(Value) <= 40, "Value grew");

const char* value_tag_name(ValueTag tag) {
  switch (tag) {
    case ValueTag::Empty: return "Empty";
    case ValueTag::Byte: return "Byte";
    case ValueTag::Int: return "Int";
    case ValueTag::Bool: return "Bool";
    case ValueTag::Float: return "Float";
    case ValueTag::Name: return "Name";
    case ValueTag::Str: return "Str";
    case ValueTag::Object: return "Object";
    case ValueTag::Struct: return "Struct";
    case ValueTag::Array: return "Array";
    case ValueTag::Delegate: return "Delegate";
  }
  return "?";
}

Value Value::of_str(std::string v) {
  Value out(ValueTag::Str);
  new (&out.p_.str) std::string(std::move(v));
  return out;
}

void Value::append_str(std::string_view tail, TextForm tail_form) {
  const TextForm form = expect_mut(ValueTag::Str).head_.text_form;
  // A view of this text stays good while it grows: append copies from the
  // old bytes before it lets them go.
  p_.str.append(tail);
  if (form == TextForm::Wide || tail_form == TextForm::Wide) {
    head_.text_form = TextForm::Wide;
  } else if (form != TextForm::Ascii || tail_form != TextForm::Ascii) {
    head_.text_form = TextForm::Unknown;
  }
}

Value Value::of_struct(std::vector<Value> members) {
  Value out(ValueTag::Struct);
  bool fits = members.size() <= kInlineMembers;
  for (const Value& m : members) fits = fits && m.is_scalar();
  if (fits) {
    out.head_.inline_members = true;
    out.head_.inline_count = static_cast<std::uint8_t>(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) out.p_.members[i] = to_inline(members[i]);
  } else {
    new (&out.p_.list) std::vector<Value>(std::move(members));
  }
  return out;
}

Value Value::of_array(std::vector<Value> elements) {
  Value out(ValueTag::Array);
  new (&out.p_.list) std::vector<Value>(std::move(elements));
  return out;
}

Value Value::of_delegate(std::optional<ObjId> object, Name function) {
  Value out(ValueTag::Delegate);
  out.p_.delegate = DelegateSlot{object.has_value(), object.value_or(ObjId{}), function};
  return out;
}

Value Value::vector(float x, float y, float z) {
  Value out(ValueTag::Struct);
  out.head_.inline_members = true;
  out.head_.inline_count = 3;
  out.p_.members[0] = InlineMember{ValueTag::Float, false, std::bit_cast<std::uint32_t>(x)};
  out.p_.members[1] = InlineMember{ValueTag::Float, false, std::bit_cast<std::uint32_t>(y)};
  out.p_.members[2] = InlineMember{ValueTag::Float, false, std::bit_cast<std::uint32_t>(z)};
  return out;
}

Value Value::rotator(std::int32_t pitch, std::int32_t yaw, std::int32_t roll) {
  Value out(ValueTag::Struct);
  out.head_.inline_members = true;
  out.head_.inline_count = 3;
  out.p_.members[0] = InlineMember{ValueTag::Int, false, static_cast<std::uint32_t>(pitch)};
  out.p_.members[1] = InlineMember{ValueTag::Int, false, static_cast<std::uint32_t>(yaw)};
  out.p_.members[2] = InlineMember{ValueTag::Int, false, static_cast<std::uint32_t>(roll)};
  return out;
}

Value::InlineMember Value::to_inline(const Value& scalar) {
  switch (scalar.head_.tag) {
    case ValueTag::Byte: return {ValueTag::Byte, false, static_cast<std::uint8_t>(scalar.p_.integer)};
    case ValueTag::Int:
      return {ValueTag::Int, false, static_cast<std::uint32_t>(scalar.p_.integer)};
    case ValueTag::Bool: return {ValueTag::Bool, false, scalar.p_.integer != 0 ? 1u : 0u};
    case ValueTag::Float:
      return {ValueTag::Float, false, std::bit_cast<std::uint32_t>(scalar.p_.real)};
    case ValueTag::Name: return {ValueTag::Name, false, scalar.p_.name.index};
    case ValueTag::Object:
      return {ValueTag::Object, scalar.p_.object.present, scalar.p_.object.id.index};
    case ValueTag::Empty: return {ValueTag::Empty, false, 0};
    default: core::fatal("Value: a non-scalar member cannot be stored inline");
  }
}

void Value::wrong_tag(ValueTag wanted) const {
  core::fatal(fmt::format("Value: expected {}, found {}", value_tag_name(wanted),
                          value_tag_name(head_.tag)));
}

void Value::bad_member_index(std::size_t i) const {
  core::fatal(fmt::format("Value: struct member {} of {}", i, member_count()));
}

Value Value::member(std::size_t i) const {
  check_member_index(i);
  return head_.inline_members ? from_inline(p_.members[i]) : p_.list[i];
}

void Value::set_member(std::size_t i, Value v) {
  check_member_index(i);
  if (head_.inline_members) {
    if (v.is_scalar()) {
      p_.members[i] = to_inline(v);
      return;
    }
    spill_members();
  }
  p_.list[i] = std::move(v);
}

std::vector<Value>& Value::members_mut() {
  expect_mut(ValueTag::Struct);
  if (head_.inline_members) spill_members();
  return p_.list;
}

void Value::spill_members() {
  std::vector<Value> list;
  list.reserve(head_.inline_count);
  for (std::size_t i = 0; i < head_.inline_count; ++i) {
    list.push_back(from_inline(p_.members[i]));
  }
  head_.inline_members = false;
  head_.inline_count = 0;
  new (&p_.list) std::vector<Value>(std::move(list));
}

void Value::move_assign_owning(Value& other) noexcept {
  if (this == &other) return;
  if (owns_storage()) {
    // `other` may live inside this Value's own storage: take it out first.
    Value taken(std::move(other));
    destroy_owned();
    take(taken);
  } else {
    take(other);
  }
}

void Value::copy_owned(const Value& other) {
  if (other.head_.tag == ValueTag::Str) {
    new (&p_.str) std::string(other.p_.str);
  } else {
    new (&p_.list) std::vector<Value>(other.p_.list);
  }
}

void Value::move_owned(Value& other) noexcept {
  if (other.head_.tag == ValueTag::Str) {
    new (&p_.str) std::string(std::move(other.p_.str));
  } else {
    new (&p_.list) std::vector<Value>(std::move(other.p_.list));
  }
  other.destroy_owned();
  other.head_ = Header{};
  other.p_.word = 0;
}

void Value::destroy_owned() noexcept {
  if (head_.tag == ValueTag::Str) {
    p_.str.~basic_string();
  } else {
    p_.list.~vector();
  }
}

namespace {

bool list_equal(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!values_equal(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

bool values_equal(const Value& a, const Value& b) {
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ValueTag::Empty: return true;
    case ValueTag::Byte: return a.as_byte() == b.as_byte();
    case ValueTag::Int: return a.as_int() == b.as_int();
    case ValueTag::Bool: return a.as_bool() == b.as_bool();
    case ValueTag::Float: return a.as_float() == b.as_float();
    case ValueTag::Name: return a.as_name() == b.as_name();
    case ValueTag::Str: return a.as_str() == b.as_str();
    case ValueTag::Object: return a.as_object() == b.as_object();
    case ValueTag::Array: return list_equal(a.as_array(), b.as_array());
    case ValueTag::Delegate:
      return a.delegate_object() == b.delegate_object() &&
             a.delegate_function() == b.delegate_function();
    case ValueTag::Struct: {
      const std::size_t n = a.member_count();
      if (n != b.member_count()) return false;
      for (std::size_t i = 0; i < n; ++i) {
        const bool same = a.visit_member(i, [&](const Value& x) {
          return b.visit_member(i, [&](const Value& y) { return values_equal(x, y); });
        });
        if (!same) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace qv7::script
