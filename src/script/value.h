#pragma once
// Value: every datum the script runtime handles (property values, defaults,
// locals, constants, native arguments and results).
//
// A Value owns its whole payload: copying is deep and two Values never share
// storage. Indices (names, objects) are plain numbers and keep nothing alive.
//
// Vectors, rotators, colours and planes are read and copied on almost every
// property access, so a Struct whose members are all scalars (Empty, Byte,
// Int, Bool, Float, Name, Object) and that has at most kInlineMembers of them
// is kept inside the Value itself and never allocates. Any other struct, or
// one whose member is replaced by a non-scalar or asked for by reference,
// keeps its members in a vector; the two forms mean the same.
//
// A Value that owns storage (a text, an array, a struct in the vector form)
// records in its header the bytes it charged to the script memory budget
// (script/memory_budget.h) when the storage was made: a text its capacity
// and its terminator, a vector its capacity in Values (elements charge for
// themselves). Destroying it gives back exactly that record, and a move
// hands the record over with the storage, so the count never drifts. Code
// that changes the storage in place (as_str_mut, as_array_mut) brings the
// record up to date afterwards with recharge, or charges first with
// reserve_elements / reserve_text.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatal.h"
#include "script/ids.h"
#include "script/memory_budget.h"

namespace qv7::script {

// Declaration order is the tag number and part of the runtime's contract.
enum class ValueTag : std::uint8_t {
  Empty = 0,
  Byte = 1,
  Int = 2,
  Bool = 3,
  Float = 4,
  Name = 5,
  Str = 6,
  Object = 7,
  Struct = 8,
  Array = 9,
  Delegate = 10,
};

inline constexpr std::size_t kValueTagCount = 11;

// What is known of a Str's bytes, kept with the text by its copies and
// moves, so that the text natives look at a long text once rather than on
// every call: nothing yet (a text made or changed in place), every byte
// below 0x80 (so that characters are bytes), or not.
enum class TextForm : std::uint8_t { Unknown, Ascii, Wide };

// "Empty", "Byte", ... "Delegate".
const char* value_tag_name(ValueTag tag);

class Value {
 public:
  static constexpr std::size_t kInlineMembers = 4;

  // An Empty value's word is set too, as every scalar's is: copying a
  // scalar copies its header and word whole.
  Value() noexcept : Value(ValueTag::Empty, 0) {}
  // Values without owned storage (scalars, delegates, inline structs) copy
  // and move as their bytes, inline; the rest out of line.
  [[gnu::always_inline]] Value(const Value& other) : head_(other.head_) {
    if (other.owns_storage()) {
      copy_owned(other);
    } else {
      copy_bits(other);
    }
  }
  [[gnu::always_inline]] Value(Value&& other) noexcept : head_(other.head_) {
    if (other.owns_storage()) {
      move_owned(other);
    } else {
      copy_bits(other);
    }
  }
  [[gnu::always_inline]] Value& operator=(const Value& other) {
    if (!owns_storage() && !other.owns_storage()) {
      head_ = other.head_;
      copy_bits(other);
    } else if (this != &other) {
      *this = Value(other);
    }
    return *this;
  }
  // Inline only for scalars over scalars, the common case (a plain copy of
  // the bits); any owned storage takes the out-of-line way.
  [[gnu::always_inline]] Value& operator=(Value&& other) noexcept {
    if (!owns_storage() && !other.owns_storage()) {
      head_ = other.head_;
      copy_bits(other);
      return *this;
    }
    move_assign_owning(other);
    return *this;
  }
  [[gnu::always_inline]] ~Value() {
    if (owns_storage()) destroy_owned();
  }

  static Value of_byte(std::uint8_t v) { return Value(ValueTag::Byte, v); }
  static Value of_int(std::int32_t v) { return Value(ValueTag::Int, int_word(v)); }
  static Value of_bool(bool v) { return Value(ValueTag::Bool, v ? 1 : 0); }
  static Value of_float(float v) { return Value(ValueTag::Float, float_word(v)); }
  static Value of_name(Name v) { return Value(ValueTag::Name, v.index); }
  static Value of_str(std::string v);
  static Value of_object(std::optional<ObjId> v) {
    return Value(ValueTag::Object, object_word(v.has_value(), v.value_or(ObjId{})));
  }
  static Value none_object() { return of_object(std::nullopt); }
  static Value of_struct(std::vector<Value> members);
  static Value of_array(std::vector<Value> elements);
  static Value of_delegate(std::optional<ObjId> object, Name function);
  // The shapes every vector and rotator producer makes: three Floats X, Y, Z
  // and three Ints Pitch, Yaw, Roll.
  static Value vector(float x, float y, float z);
  static Value rotator(std::int32_t pitch, std::int32_t yaw, std::int32_t roll);

  // Copies of `count` scalars (is_scalar) into slots holding no live value:
  // each one's header and first payload word, all that a scalar has.
  [[gnu::always_inline]] static void copy_scalars(Value* to, const Value* from,
                                                  std::size_t count) {
    static_assert(alignof(Payload) == 8 && sizeof(std::uint64_t) >= sizeof(ObjectSlot));
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(static_cast<void*>(to + i), static_cast<const void*>(from + i), kScalarBytes);
    }
  }

  // A scalar stored in place over whatever this Value held, without
  // building a Value to move in: the executor's in-place operators write
  // their results this way.
  [[gnu::always_inline]] void set_int(std::int32_t v) { become(ValueTag::Int, int_word(v)); }
  [[gnu::always_inline]] void set_bool(bool v) { become(ValueTag::Bool, v ? 1 : 0); }
  [[gnu::always_inline]] void set_float(float v) { become(ValueTag::Float, float_word(v)); }

  ValueTag tag() const { return head_.tag; }
  bool is(ValueTag tag) const { return head_.tag == tag; }
  // Empty, Byte, Int, Bool, Float, Name and Object: no owned storage.
  bool is_scalar() const { return is_scalar_tag(head_.tag); }
  static constexpr bool is_scalar_tag(ValueTag tag) {
    return tag <= ValueTag::Name || tag == ValueTag::Object;
  }

  // Payload access; asking for another variant than the Value holds is a
  // broken invariant. Callers that accept any variant use the arg_* readers.
  [[gnu::always_inline]] std::uint8_t as_byte() const {
    return static_cast<std::uint8_t>(expect(ValueTag::Byte).p_.integer);
  }
  [[gnu::always_inline]] std::int32_t as_int() const { return expect(ValueTag::Int).p_.integer; }
  [[gnu::always_inline]] bool as_bool() const { return expect(ValueTag::Bool).p_.integer != 0; }
  [[gnu::always_inline]] float as_float() const { return expect(ValueTag::Float).p_.real; }
  Name as_name() const { return expect(ValueTag::Name).p_.name; }
  const std::string& as_str() const { return expect(ValueTag::Str).p_.str; }
  // The text for changing in place; what was known of its form is dropped
  // (set it again once the change is made, when the change tells).
  std::string& as_str_mut() {
    expect_mut(ValueTag::Str).head_.text_form = TextForm::Unknown;
    return p_.str;
  }
  // A Str's text grown in place by `tail` (which may be a view of this very
  // text), its form given by what is known of the two parts.
  void append_str(std::string_view tail, TextForm tail_form);
  TextForm text_form() const { return expect(ValueTag::Str).head_.text_form; }
  void set_text_form(TextForm form) { expect_mut(ValueTag::Str).head_.text_form = form; }
  std::optional<ObjId> as_object() const {
    const Value& v = expect(ValueTag::Object);
    return v.p_.object.present ? std::optional<ObjId>(v.p_.object.id) : std::nullopt;
  }
  std::optional<ObjId> delegate_object() const {
    const Value& v = expect(ValueTag::Delegate);
    return v.p_.delegate.present ? std::optional<ObjId>(v.p_.delegate.id) : std::nullopt;
  }
  Name delegate_function() const { return expect(ValueTag::Delegate).p_.delegate.function; }

  // Struct members. The length of a struct is fixed when it is made.
  std::size_t member_count() const {
    if (head_.tag != ValueTag::Struct) wrong_tag(ValueTag::Struct);
    return head_.inline_members ? head_.inline_count : p_.list.size();
  }
  // The first three members of a struct that keeps them inline as Floats,
  // the form every vector is made in, into `out`; false for any other
  // value, which the caller reads member by member.
  [[gnu::always_inline]] bool inline_floats3(float (&out)[3]) const {
    if (head_.tag != ValueTag::Struct || !head_.inline_members || head_.inline_count < 3) {
      return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
      if (p_.members[i].tag != ValueTag::Float) return false;
      out[i] = std::bit_cast<float>(p_.members[i].bits);
    }
    return true;
  }
  // A copy of member i (no allocation for a scalar member).
  Value member(std::size_t i) const;
  // Calls f(const Value&) with member i without copying a stored member.
  template <class F>
  decltype(auto) visit_member(std::size_t i, F&& f) const;
  void set_member(std::size_t i, Value v);
  // The members as a vector that the caller may change in place, for
  // assignments into nested members; it moves an inline struct to the vector
  // form (one allocation), so a write to a direct member uses set_member.
  // The length must not change.
  std::vector<Value>& members_mut();
  // Whether the members live inside the Value (for tests and benchmarks).
  bool members_inline() const { return head_.tag == ValueTag::Struct && head_.inline_members; }

  // Array elements.
  const std::vector<Value>& as_array() const { return expect(ValueTag::Array).p_.list; }
  std::vector<Value>& as_array_mut() { return expect_mut(ValueTag::Array).p_.list; }

  // The bytes this Value's own storage is charged with (0 without owned
  // storage); its elements and members hold their own records.
  std::uint64_t charged_bytes() const { return header_word() >> kChargeShift; }
  // What a copy of this Value's own storage is charged with (a copied text
  // or vector holds exactly its length; 0 without owned storage); the
  // copies of its elements and members charge for themselves.
  std::uint64_t own_copy_charge() const;
  // After a change in place: the record brought to what the storage holds
  // now. Counts only, never throws.
  void recharge();
  // Room for `count` elements (an Array) or `count` bytes (a Str), charged
  // before it is made: growing by at least half as much again, as the
  // vector or text itself would. While script code runs, a room past the
  // budget throws ScriptMemoryExhausted with nothing changed.
  void reserve_elements(std::size_t count);
  void reserve_text(std::size_t bytes);

 private:
  // One scalar member of an inline struct: the tag, whether an Object member
  // names an object, and the payload's 32 bits.
  struct InlineMember {
    ValueTag tag;
    bool present;
    std::uint32_t bits;
  };
  struct ObjectSlot {
    bool present;
    ObjId id;
  };
  struct DelegateSlot {
    bool present;
    ObjId id;
    Name function;
  };
  union Payload {
    Payload() {}
    ~Payload() {}
    // Every scalar's payload, written whole by every maker (zero above the
    // scalar's own bits), so that a copy reads it as one word. Byte and Bool
    // are held in `integer`.
    std::uint64_t word;
    std::int32_t integer;
    float real;
    Name name;
    ObjectSlot object;
    DelegateSlot delegate;
    std::string str;
    std::vector<Value> list;  // Array, and Struct in the vector form
    InlineMember members[kInlineMembers];
  };

  // The header: the tag, for a Struct where its members are and how many
  // are inline, and for owned storage the bytes it charged. Eight bytes,
  // written and copied as one word: a Value is made with all of it set, so
  // that copying it never reads an unset byte, and a header written moments
  // ago is read back at the width it was stored at.
  struct Header {
    ValueTag tag = ValueTag::Empty;
    bool inline_members = false;    // Struct: members in `p_.members`
    std::uint8_t inline_count = 0;  // Struct in the inline form: member count
    TextForm text_form = TextForm::Unknown;  // Str
    // The charge, the word's top 32 bits: no value's own storage comes near
    // 4 GiB (texts and arrays are capped far below).
    std::uint8_t charged[4] = {};
  };
  static_assert(sizeof(Header) == sizeof(std::uint64_t));
  static constexpr unsigned kChargeShift = 32;
  static constexpr std::uint64_t kMaxCharge = (std::uint64_t{1} << 32) - 1;
  std::uint64_t header_word() const {
    std::uint64_t word;
    std::memcpy(&word, &head_, sizeof word);
    return word;
  }
  void set_charged(std::uint64_t bytes) {
    if (bytes > kMaxCharge) charge_too_large();
    const std::uint64_t word =
        (header_word() & ((std::uint64_t{1} << kChargeShift) - 1)) | (bytes << kChargeShift);
    std::memcpy(static_cast<void*>(&head_), &word, sizeof word);
  }
  [[noreturn]] static void charge_too_large();
  // What owned storage of this capacity is charged with.
  static std::uint64_t text_charge(std::size_t capacity) { return capacity + 1; }
  static std::uint64_t list_charge(std::size_t capacity) { return capacity * sizeof(Value); }
  // The charge that fits the storage as it is now.
  std::uint64_t current_charge() const;
  // reserve_elements or reserve_text, by the tag.
  void reserve_storage(std::size_t wanted);
  // A plain `tag`'s header, stored as one word (member by member, the
  // compiler stores its bytes apart).
  [[gnu::always_inline]] void set_header(ValueTag tag) {
    const std::uint64_t word = static_cast<std::uint8_t>(tag);
    std::memcpy(static_cast<void*>(&head_), &word, sizeof word);
  }

  explicit Value(ValueTag tag) noexcept { set_header(tag); }
  Value(ValueTag tag, std::uint64_t word) noexcept {
    set_header(tag);
    p_.word = word;
  }

  // A scalar's payload word: its 32 bits in the low half (little-endian
  // layout, where `integer`, `real` and `name` overlay them), zero above.
  static_assert(std::endian::native == std::endian::little);
  static constexpr std::uint64_t int_word(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
  }
  static constexpr std::uint64_t float_word(float v) { return std::bit_cast<std::uint32_t>(v); }
  // An ObjectSlot's bytes: `present` in the first, the id in the second half.
  static_assert(offsetof(ObjectSlot, id) == sizeof(std::uint32_t));
  static constexpr std::uint64_t object_word(bool present, ObjId id) {
    return (present ? 1u : 0u) | (static_cast<std::uint64_t>(id.index) << 32);
  }

  // A scalar `tag` with payload `word` over this Value, its old storage
  // freed.
  [[gnu::always_inline]] void become(ValueTag tag, std::uint64_t word) {
    if (owns_storage()) destroy_owned();
    set_header(tag);
    p_.word = word;
  }

  [[gnu::always_inline]] const Value& expect(ValueTag tag) const {
    if (head_.tag != tag) wrong_tag(tag);
    return *this;
  }
  Value& expect_mut(ValueTag tag) {
    if (head_.tag != tag) wrong_tag(tag);
    return *this;
  }
  [[noreturn]] void wrong_tag(ValueTag wanted) const;
  void check_member_index(std::size_t i) const {
    if (i >= member_count()) bad_member_index(i);
  }
  [[noreturn]] void bad_member_index(std::size_t i) const;

  static InlineMember to_inline(const Value& scalar);
  [[gnu::always_inline]] static Value from_inline(const InlineMember& m) {
    switch (m.tag) {
      case ValueTag::Byte: return of_byte(static_cast<std::uint8_t>(m.bits));
      case ValueTag::Int: return of_int(static_cast<std::int32_t>(m.bits));
      case ValueTag::Bool: return of_bool(m.bits != 0);
      case ValueTag::Float: return of_float(std::bit_cast<float>(m.bits));
      case ValueTag::Name: return of_name(Name{m.bits});
      case ValueTag::Object:
        return of_object(m.present ? std::optional<ObjId>(ObjId{m.bits}) : std::nullopt);
      default: return Value();
    }
  }
  void spill_members();
  [[gnu::always_inline]] bool owns_storage() const {
    // Every tag below Str is a plain scalar: one comparison settles the
    // values copied and destroyed most.
    if (head_.tag < ValueTag::Str) return false;
    return head_.tag == ValueTag::Str || head_.tag == ValueTag::Array ||
           (head_.tag == ValueTag::Struct && !head_.inline_members);
  }
  // A scalar's payload is one word, written whole by every maker, so
  // copying exactly that word never reads wider than the store that wrote
  // it (a wider read of a value written moments ago would wait for the
  // store); delegates and inline structs copy their whole payload.
  [[gnu::always_inline]] void copy_bits(const Value& other) {
    if (other.head_.tag <= ValueTag::Name || other.head_.tag == ValueTag::Object) {
      p_.word = other.p_.word;
    } else {
      std::memcpy(static_cast<void*>(&p_), static_cast<const void*>(&other.p_), sizeof p_);
    }
  }
  // A scalar's header and payload word.
  static constexpr std::size_t kScalarBytes = 2 * sizeof(std::uint64_t);

  // Into a Value whose storage is free: the source's payload; an owning
  // source is left Empty.
  void take(Value& other) noexcept {
    head_ = other.head_;
    if (other.owns_storage()) {
      move_owned(other);
    } else {
      copy_bits(other);
    }
  }
  void move_assign_owning(Value& other) noexcept;
  void copy_owned(const Value& other);
  void move_owned(Value& other) noexcept;
  // Frees the storage and gives its charge back.
  void destroy_owned() noexcept;
  // Frees the storage only (its charge has gone elsewhere).
  void free_storage() noexcept;

  Header head_;
  Payload p_;
};

template <class F>
decltype(auto) Value::visit_member(std::size_t i, F&& f) const {
  check_member_index(i);
  if (head_.inline_members) {
    const Value scalar = from_inline(p_.members[i]);
    return f(scalar);
  }
  return f(p_.list[i]);
}

// Deep structural equality: different variants are unequal, Floats compare
// as IEEE numbers (NaN unequal to itself, 0.0 equal to -0.0), texts compare
// byte for byte, Structs and Arrays element by element.
bool values_equal(const Value& a, const Value& b);

// The bytes a copy of the value would charge, its elements and members
// included: what to ask script_memory_fits before making many copies.
std::uint64_t copy_charge(const Value& value);
// The same for a list of values copied into a new list (an object's
// values, a struct's members).
std::uint64_t copy_charge(std::span<const Value> values);

}  // namespace qv7::script
