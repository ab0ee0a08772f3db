/*
 * Builds, copies, moves, grows and compares Values, keeping the script memory budget in step with
 * the storage they own. A new text or vector is charged first, then constructed in the payload
 * union, and the charge is recorded in the header; destruction gives back that record. Copies
 * charge afresh, while moves carry the record along with the storage. Growth in place passes
 * through one routine that charges ahead and then settles the record to the real capacity. Small
 * scalar structs live in the payload uncharged until a change forces them into a vector. The
 * header's tag and inline flag decide which union member is live, so they must agree with the
 * payload whenever storage is freed.
 */
#include "script/value.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <new>
#include <utility>

#include <fmt/format.h>

namespace qv7::script {

// Values fill property slots and argument lists by the thousand: keep them to
// a tag word and a std::string.
static_assert(sizeof(Value) <= 40, "Value grew");

// Returns string literals, so the result needs no freeing. A number outside the enumerators gives
// "?", which keeps the message in wrong_tag printable.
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

namespace {

// The bytes a std::string keeps inside itself: a copy of a shorter text has
// this capacity. (A function: not every library's string is constexpr.)
std::size_t inline_text_capacity() { return std::string().capacity(); }

}  // namespace

// The charge may throw, so it comes before `out` exists: a Value tagged Str whose string was not
// yet constructed would be destroyed as if it had one. The charge follows the capacity, not the
// length, because the move takes over the buffer as it is.
Value Value::of_str(std::string v) {
  const std::uint64_t bytes = text_charge(v.capacity());
  charge_script_memory(static_cast<std::int64_t>(bytes));
  Value out(ValueTag::Str);
  new (&out.p_.str) std::string(std::move(v));
  out.set_charged(bytes);
  return out;
}

void Value::append_str(std::string_view tail, TextForm tail_form) {
  const TextForm form = expect_mut(ValueTag::Str).head_.text_form;
  // The room is charged to the memory budget before the text grows, which
  // may move its bytes: a tail that views this very text is copied first.
  const std::less_equal<const char*> not_after;
  // The built-in comparison of pointers into different buffers is unspecified, while
  // std::less_equal gives a total order. The end position counts as inside, so an empty view there
  // is merely copied.
  const char* const bytes = p_.str.data();
  if (not_after(bytes, tail.data()) && not_after(tail.data(), bytes + p_.str.size())) {
    const std::string own_tail(tail);
    reserve_text(p_.str.size() + own_tail.size());
    p_.str.append(own_tail);
  } else {
    reserve_text(p_.str.size() + tail.size());
    p_.str.append(tail);
  }
  // One Wide part makes the whole Wide, whatever the other is. Two Ascii parts leave the form as
  // it was, and any remaining mix, such as Ascii with Unknown, becomes Unknown.
  if (form == TextForm::Wide || tail_form == TextForm::Wide) {
    head_.text_form = TextForm::Wide;
  } else if (form != TextForm::Ascii || tail_form != TextForm::Ascii) {
    head_.text_form = TextForm::Unknown;
  }
}

// Three Floats stay inline and carry no charge; five Floats, or a single Str, take the vector
// form. An empty list fits inline with a count of 0.
Value Value::of_struct(std::vector<Value> members) {
  Value out(ValueTag::Struct);
  bool fits = members.size() <= kInlineMembers;
  for (const Value& m : members) fits = fits && m.is_scalar();
  if (fits) {
    out.head_.inline_members = true;
    out.head_.inline_count = static_cast<std::uint8_t>(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) out.p_.members[i] = to_inline(members[i]);
  } else {
    const std::uint64_t bytes = list_charge(members.capacity());
    charge_script_memory(static_cast<std::int64_t>(bytes));
    new (&out.p_.list) std::vector<Value>(std::move(members));
    out.set_charged(bytes);
  }
  return out;
}

Value Value::of_array(std::vector<Value> elements) {
  const std::uint64_t bytes = list_charge(elements.capacity());
  charge_script_memory(static_cast<std::int64_t>(bytes));
  Value out(ValueTag::Array);
  new (&out.p_.list) std::vector<Value>(std::move(elements));
  out.set_charged(bytes);
  return out;
}

// A missing object is stored as `present` false with a default id, and delegate_object reads the
// flag before the id.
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

// Negative angles survive the unsigned storage: -1 is kept as 0xFFFFFFFF and from_inline casts it
// back to -1.
Value Value::rotator(std::int32_t pitch, std::int32_t yaw, std::int32_t roll) {
  Value out(ValueTag::Struct);
  out.head_.inline_members = true;
  out.head_.inline_count = 3;
  out.p_.members[0] = InlineMember{ValueTag::Int, false, static_cast<std::uint32_t>(pitch)};
  out.p_.members[1] = InlineMember{ValueTag::Int, false, static_cast<std::uint32_t>(yaw)};
  out.p_.members[2] = InlineMember{ValueTag::Int, false, static_cast<std::uint32_t>(roll)};
  return out;
}

// Keeps 32 bits per scalar and must stay the inverse of from_inline. An Object needs `present` as
// well, since its index alone cannot tell an object from none. Callers test is_scalar first, as
// any other tag is fatal.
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

// Indices count from 0, so asking a three-member struct for member 3 reports "struct member 3 of
// 3".
void Value::bad_member_index(std::size_t i) const {
  core::fatal(fmt::format("Value: struct member {} of {}", i, member_count()));
}

Value Value::member(std::size_t i) const {
  check_member_index(i);
  return head_.inline_members ? from_inline(p_.members[i]) : p_.list[i];
}

// An inline slot may change its scalar type, since the tag is stored with the bits. A non-scalar
// forces the vector form, and a later scalar write does not bring the struct back inline.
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

// The list is built apart because the inline members and the vector share the same payload bytes:
// constructing it in place would overwrite members still to be read. What can fail comes before
// the header changes, so a throw leaves the struct inline and intact. Three members charge 3 *
// sizeof(Value).
void Value::spill_members() {
  const std::uint64_t bytes = list_charge(head_.inline_count);
  charge_script_memory(static_cast<std::int64_t>(bytes));
  std::vector<Value> list;
  try {
    list.reserve(head_.inline_count);
  } catch (...) {
    release_script_memory(static_cast<std::int64_t>(bytes));
    throw;
  }
  for (std::size_t i = 0; i < head_.inline_count; ++i) {
    list.push_back(from_inline(p_.members[i]));
  }
  head_.inline_members = false;
  head_.inline_count = 0;
  new (&p_.list) std::vector<Value>(std::move(list));
  set_charged(bytes);
}

// Reached from set_charged when a charge exceeds 2^32 - 1, the most the header's 32-bit record can
// hold.
void Value::charge_too_large() { core::fatal("Value: storage too large to charge"); }

// Valid only while storage is owned: any tag but Str is read as a vector, which for a scalar would
// be the wrong union member.
std::uint64_t Value::current_charge() const {
  if (head_.tag == ValueTag::Str) return text_charge(p_.str.capacity());
  return list_charge(p_.list.capacity());
}

// Moves the budget by the difference only. A text whose capacity went from 15 to 31 had 16 bytes
// recorded and now needs 32, so 16 more are counted. The two branches keep the unsigned
// subtraction from wrapping.
void Value::recharge() {
  if (!owns_storage()) return;
  const std::uint64_t now = current_charge();
  const std::uint64_t had = charged_bytes();
  if (now >= had) {
    count_script_memory(static_cast<std::int64_t>(now - had));
  } else {
    release_script_memory(static_cast<std::int64_t>(had - now));
  }
  set_charged(now);
}

namespace {

// Charges the step from `had` to `want` bytes (charge_script_memory: may
// throw), runs `grow`, and takes the step back when that throws.
template <class Grow>
void charge_growth(std::uint64_t had, std::uint64_t want, Grow&& grow) {
  // `want` must not be below `had`, or the unsigned difference would wrap; reserve_storage ensures
  // this with std::max.
  const auto step = static_cast<std::int64_t>(want - had);
  charge_script_memory(step);
  try {
    grow();
  } catch (...) {
    release_script_memory(step);
    throw;
  }
}

// The capacity to grow to for `wanted`: at least double what there is, as
// the containers themselves grow, so that growing one at a time stays
// linear.
std::size_t grown_capacity(std::size_t capacity, std::size_t wanted) {
  // With capacity 10, a wish for 11 gives 20 and a wish for 50 gives 50. From capacity 0 the
  // result is just what was wanted.
  return wanted > 2 * capacity ? wanted : 2 * capacity;
}

}  // namespace

// `count` is the total number of elements to hold, not the number to add.
void Value::reserve_elements(std::size_t count) {
  expect_mut(ValueTag::Array);
  reserve_storage(count);
}

void Value::reserve_text(std::size_t bytes) {
  expect_mut(ValueTag::Str);
  reserve_storage(bytes);
}

// A text of capacity 15 asked for 20 bytes grows to 30: the charge becomes 31, a step of 15 over
// the recorded 16. A request within the present capacity neither charges nor reallocates.
void Value::reserve_storage(std::size_t wanted) {
  const bool text = head_.tag == ValueTag::Str;
  const std::size_t capacity = text ? p_.str.capacity() : p_.list.capacity();
  if (wanted <= capacity) return;
  const std::size_t grown = grown_capacity(capacity, wanted);
  const std::uint64_t had = charged_bytes();
  const std::uint64_t charge = std::max(had, text ? text_charge(grown) : list_charge(grown));
  charge_growth(had, charge, [&] {
    if (text) {
      p_.str.reserve(grown);
    } else {
      p_.list.reserve(grown);
    }
  });
  // The record as charged, then settled to the capacity the storage chose.
  set_charged(charge);
  recharge();
}

void Value::move_assign_owning(Value& other) noexcept {
  // Needed for more than speed: moving out of `other` would leave this same Value Empty, and
  // destroy_owned would then destroy its payload as a vector.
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

// A copy charges what its own storage will hold (a copied text or vector
// holds exactly its length), before the storage is made; the elements of a
// vector charge for themselves as they are copied.
std::uint64_t Value::own_copy_charge() const {
  if (!owns_storage()) return 0;
  // A long buffer holding a short text is not copied at its capacity: with an inline capacity of
  // 15, a 5-byte text charges 16 however much room the source has.
  if (head_.tag == ValueTag::Str) return text_charge(std::max(p_.str.size(), inline_text_capacity()));
  return list_charge(p_.list.size());
}

// The constructor has already copied the other's header, so the record here is the source's until
// set_charged replaces it. On a throw no destructor runs for this Value, hence the release in the
// handler. Elements copied before the failure give back their own charges as the vector unwinds.
void Value::copy_owned(const Value& other) {
  const bool text = other.head_.tag == ValueTag::Str;
  const std::uint64_t bytes = other.own_copy_charge();
  charge_script_memory(static_cast<std::int64_t>(bytes));
  try {
    if (text) {
      new (&p_.str) std::string(other.p_.str);
    } else {
      new (&p_.list) std::vector<Value>(other.p_.list);
    }
  } catch (...) {
    release_script_memory(static_cast<std::int64_t>(bytes));
    throw;
  }
  set_charged(bytes);
  // Should the library ever size a copy otherwise, the record follows it.
  if (current_charge() != bytes) recharge();
}

// Expects head_ to be copied from `other` already. The source's storage is freed while its tag
// still says which kind it is; only then is its header cleared, without which its destructor would
// release the charge a second time.
void Value::move_owned(Value& other) noexcept {
  if (other.head_.tag == ValueTag::Str) {
    new (&p_.str) std::string(std::move(other.p_.str));
  } else {
    new (&p_.list) std::vector<Value>(std::move(other.p_.list));
  }
  // The charge came over with the header.
  other.free_storage();
  other.head_ = Header{};
  other.p_.word = 0;
}

// Leaves the header as it was, so the caller must overwrite it at once or be ending the Value's
// life. Elements of a list release their own charges as the vector destroys them.
void Value::destroy_owned() noexcept {
  release_script_memory(static_cast<std::int64_t>(charged_bytes()));
  free_storage();
}

// The union's destructor is empty, so the live member has to be destroyed by hand here.
void Value::free_storage() noexcept {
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

// Walks the tree without copying it. An Array of two 20-byte texts gives 2 * sizeof(Value) for the
// list plus 21 for each text, where 20 bytes exceed the inline capacity. Scalars, delegates and
// inline structs add 0.
std::uint64_t copy_charge(const Value& value) {
  std::uint64_t bytes = value.own_copy_charge();
  if (value.tag() == ValueTag::Array) {
    for (const Value& element : value.as_array()) bytes += copy_charge(element);
  } else if (value.tag() == ValueTag::Struct && !value.members_inline()) {
    for (std::size_t i = 0; i < value.member_count(); ++i) {
      bytes += value.visit_member(i, [](const Value& m) { return copy_charge(m); });
    }
  }
  return bytes;
}

std::uint64_t copy_charge(std::span<const Value> values) {
  // The slots of the new list are counted here, because copy_charge of a single value leaves out
  // the Value itself.
  std::uint64_t bytes = values.size() * sizeof(Value);
  for (const Value& v : values) bytes += copy_charge(v);
  return bytes;
}

// No conversion takes place: Int 1 and Float 1.0 are unequal.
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
        // Going through visit_member lets an inline struct equal one in the vector form. The calls
        // are nested because an inline member exists as a Value only while its visitor runs.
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
