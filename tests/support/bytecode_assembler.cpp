/*
 * Builds script bytecode while keeping two positions: the byte position in the writer and the
 * loaded offset, which differ once a compact index is written. Each use of a label writes a zero
 * placeholder and records a patch at its byte position. bind stores loaded offsets, and finish
 * puts them into a copy of the bytes. Code that writes to the writer directly must therefore
 * advance the loaded count itself.
 */
#include "support/bytecode_assembler.h"

#include <stdexcept>

namespace qv7::testing {
namespace {

constexpr std::uint32_t kRefLoadedSize = 4;
constexpr std::uint32_t kLabelEntryLoadedSize = 8;
constexpr std::uint32_t kEndLabelOffset = 0xFFFFFFFF;
constexpr std::uint16_t kDefaultCaseMark = 0xFFFF;
constexpr std::uint16_t kMaxNativeIndex = 0x0FFF;

}  // namespace

// A label is an index into labels_, so it is valid only for the assembler that made it.
BytecodeAssembler::Label BytecodeAssembler::label() {
  labels_.push_back(-1);
  return labels_.size() - 1;
}

// Uses are resolved in finish, so binding a label again moves its earlier uses too.
BytecodeAssembler& BytecodeAssembler::bind(Label label) {
  labels_.at(label) = loaded_;
  return *this;
}

std::uint32_t BytecodeAssembler::offset_of(Label label) const {
  const std::int64_t offset = labels_.at(label);
  if (offset < 0) throw std::logic_error("bytecode label used but never bound");
  return static_cast<std::uint32_t>(offset);
}

BytecodeAssembler& BytecodeAssembler::op(std::uint8_t opcode) { return u8(opcode); }

BytecodeAssembler& BytecodeAssembler::u8(std::uint8_t v) {
  w_.u8(v);
  loaded_ += 1;
  return *this;
}

BytecodeAssembler& BytecodeAssembler::u16(std::uint16_t v) {
  w_.u16(v);
  loaded_ += 2;
  return *this;
}

BytecodeAssembler& BytecodeAssembler::u16(Label target) {
  // The position is recorded before the placeholder is written, so the patch lands on its first
  // byte.
  patches_.push_back({w_.size(), target, 2});
  // The explicit type selects the value overload; a plain 0 would be ambiguous with the Label one.
  return u16(std::uint16_t{0});
}

BytecodeAssembler& BytecodeAssembler::i32(std::int32_t v) {
  w_.i32(v);
  loaded_ += 4;
  return *this;
}

BytecodeAssembler& BytecodeAssembler::f32(float v) {
  w_.f32(v);
  loaded_ += 4;
  return *this;
}

// The loaded count ignores the written width: a reference of 100 takes two bytes in the output but
// adds 4.
BytecodeAssembler& BytecodeAssembler::obj(ObjRef ref, int width) {
  if (width == 0) {
    w_.compact(ref);
  } else {
    w_.compact_width(ref, width);
  }
  loaded_ += kRefLoadedSize;
  return *this;
}

BytecodeAssembler& BytecodeAssembler::name(std::int32_t index, int width) {
  return obj(index, width);  // same file form and loaded size
}

BytecodeAssembler& BytecodeAssembler::name(std::string_view text) {
  if (names_ == nullptr) throw std::logic_error("bytecode name given as text without a builder");
  return name(names_->name(text));
}

// The two sizes are independent, and `loaded` shifts the offset of every label bound afterwards.
BytecodeAssembler& BytecodeAssembler::raw(const ByteVec& bytes, std::uint32_t loaded) {
  w_.bytes(bytes);
  loaded_ += loaded;
  return *this;
}

BytecodeAssembler& BytecodeAssembler::emit(std::initializer_list<Expr> exprs) {
  for (const Expr& e : exprs) e(*this);
  return *this;
}

// No length is written; the zero byte ends the string. A code point above 0xFF throws with the
// opcode and earlier characters already written.
BytecodeAssembler& BytecodeAssembler::string_const(std::string_view text) {
  op(op::kStringConst);
  for (std::uint32_t cp : utf8_code_points(text)) {
    if (cp > 0xFF) throw std::invalid_argument("string constant outside Latin-1");
    u8(static_cast<std::uint8_t>(cp));
  }
  return u8(0);
}

BytecodeAssembler& BytecodeAssembler::unicode_string_const(std::string_view text) {
  std::vector<std::uint16_t> units;
  for (std::uint32_t cp : utf8_code_points(text)) {
    if (cp >= 0x10000) {
      const std::uint32_t v = cp - 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(cp));
    }
  }
  return unicode_units(units);
}

BytecodeAssembler& BytecodeAssembler::unicode_units(const std::vector<std::uint16_t>& units) {
  op(op::kUnicodeStringConst);
  for (std::uint16_t unit : units) u16(unit);
  return u16(std::uint16_t{0});
}

// The mark sits where other cases hold the offset of the next case, so no patch is recorded.
BytecodeAssembler& BytecodeAssembler::default_case() {
  return op(op::kCase).u16(kDefaultCaseMark);
}

BytecodeAssembler& BytecodeAssembler::label_table(const std::vector<LabelEntry>& entries,
                                                  std::int32_t none_name) {
  op(op::kLabelTable);
  for (const LabelEntry& entry : entries) {
    // These writes bypass the counting helpers, so the 8 loaded bytes are added by hand; an entry
    // with a one-byte name index occupies only 5 in the output. Its patch is 4 bytes wide, unlike
    // the 2 of a jump.
    w_.compact(entry.name);
    patches_.push_back({w_.size(), entry.target, 4});
    w_.u32(0);
    loaded_ += kLabelEntryLoadedSize;
  }
  w_.compact(none_name);
  // The end entry has a fixed offset value and needs no label.
  w_.u32(kEndLabelOffset);
  loaded_ += kLabelEntryLoadedSize;
  return *this;
}

// `skip` and `size` are written as given, not measured from `member`, so the caller must supply
// numbers that match it.
BytecodeAssembler& BytecodeAssembler::context(const Expr& object, std::uint16_t skip,
                                              std::uint8_t size, const Expr& member) {
  op(op::kContext);
  object(*this);
  u16(skip).u8(size);
  member(*this);
  return *this;
}

BytecodeAssembler& BytecodeAssembler::class_context(const Expr& object, std::uint16_t skip,
                                                    std::uint8_t size, const Expr& member) {
  op(op::kClassContext);
  object(*this);
  u16(skip).u8(size);
  member(*this);
  return *this;
}

// The end offset comes after the call expression, which is why the call is passed as a callback.
BytecodeAssembler& BytecodeAssembler::iterator(const Expr& call, Label end) {
  op(op::kIterator);
  call(*this);
  return u16(end);
}

BytecodeAssembler& BytecodeAssembler::native(std::uint16_t index) {
  if (index >= op::kFirstDirectNative && index <= 0xFF) return op(static_cast<std::uint8_t>(index));
  return native_extended(index);
}

// The index's upper four bits go into the opcode: 0x123 becomes 61 23 in hex, and the limit of
// 0xFFF keeps the first byte at 6F or below.
BytecodeAssembler& BytecodeAssembler::native_extended(std::uint16_t index) {
  if (index > kMaxNativeIndex) throw std::invalid_argument("native index above 0xFFF");
  op(static_cast<std::uint8_t>(op::kExtendedNative + (index >> 8)));
  return u8(static_cast<std::uint8_t>(index & 0xFF));
}

BytecodeAssembler& BytecodeAssembler::params(std::initializer_list<Expr> args) {
  for (const Expr& arg : args) arg(*this);
  return end_parms();
}

// Patching works on a copy, so the assembler can be extended and finished again. Offsets go in low
// byte first: 0x0123 in a 2-byte slot becomes 23 01. A 2-byte slot keeps just the low 16 bits, so
// jump targets must stay at or below 0xFFFF.
AssembledScript BytecodeAssembler::finish() const {
  AssembledScript out{w_.data(), loaded_};
  for (const Patch& p : patches_) {
    const std::uint32_t v = offset_of(p.label);
    for (int i = 0; i < p.width; ++i) out.bytes[p.at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  return out;
}

}  // namespace qv7::testing
