#pragma once
// BytecodeAssembler: writes script bytecode byte for byte and counts its
// size in loaded bytes the way the decoder does: object and name operands
// count 4 whatever the width of their compact index, a label-table entry
// counts 8, everything else the bytes it occupies. Jump targets and label
// offsets are loaded-byte offsets; labels may be used before they are bound
// and are patched by `finish`.
//
// Tokens are written in reading order, so a nested expression is simply the
// next thing written:
//
//   BytecodeAssembler a(&builder);
//   auto done = a.label();
//   a.jump_if_not(done).bool_true();       // if (true)
//   a.let().local(counter).int_const(5);   //   counter = 5;
//   a.bind(done).return_().nothing();
//   AssembledScript s = a.finish();        // s.bytes, s.loaded_size
//
// Forms whose operands follow a nested expression take the nested parts as
// callbacks (`context`, `class_context`, `iterator`). `raw` writes any bytes
// with a chosen loaded size, for malformed scripts.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "support/byte_writer.h"
#include "support/package_builder.h"

namespace qv7::testing {

// Opcodes, named after what they do. Names ending in a number are opcodes
// the runtime does not execute; the decoder still reads them.
namespace op {
constexpr std::uint8_t kLocalVariable = 0x00;
constexpr std::uint8_t kInstanceVariable = 0x01;
constexpr std::uint8_t kDefaultVariable = 0x02;
constexpr std::uint8_t kInstanceVariable03 = 0x03;  // read like 0x01
constexpr std::uint8_t kReturn = 0x04;
constexpr std::uint8_t kSwitch = 0x05;
constexpr std::uint8_t kJump = 0x06;
constexpr std::uint8_t kJumpIfNot = 0x07;
constexpr std::uint8_t kStop = 0x08;
constexpr std::uint8_t kAssert = 0x09;
constexpr std::uint8_t kCase = 0x0A;
constexpr std::uint8_t kNothing = 0x0B;
constexpr std::uint8_t kLabelTable = 0x0C;
constexpr std::uint8_t kGotoLabel = 0x0D;
constexpr std::uint8_t kDiscard = 0x0E;
constexpr std::uint8_t kLet = 0x0F;
constexpr std::uint8_t kDynArrayElement = 0x10;
constexpr std::uint8_t kNew = 0x11;
constexpr std::uint8_t kClassContext = 0x12;
constexpr std::uint8_t kMetaCast = 0x13;
constexpr std::uint8_t kLetBool = 0x14;
constexpr std::uint8_t kLineNumber = 0x15;  // a u16 and nothing else
constexpr std::uint8_t kEndParms = 0x16;
constexpr std::uint8_t kSelf = 0x17;
constexpr std::uint8_t kSkip = 0x18;
constexpr std::uint8_t kContext = 0x19;
constexpr std::uint8_t kArrayElement = 0x1A;
constexpr std::uint8_t kVirtualCall = 0x1B;
constexpr std::uint8_t kFinalCall = 0x1C;
constexpr std::uint8_t kIntConst = 0x1D;
constexpr std::uint8_t kFloatConst = 0x1E;
constexpr std::uint8_t kStringConst = 0x1F;
constexpr std::uint8_t kObjectConst = 0x20;
constexpr std::uint8_t kNameConst = 0x21;
constexpr std::uint8_t kRotatorConst = 0x22;
constexpr std::uint8_t kVectorConst = 0x23;
constexpr std::uint8_t kByteConst = 0x24;
constexpr std::uint8_t kIntZero = 0x25;
constexpr std::uint8_t kIntOne = 0x26;
constexpr std::uint8_t kTrue = 0x27;
constexpr std::uint8_t kFalse = 0x28;
constexpr std::uint8_t kInstanceVariable29 = 0x29;  // read like 0x01
constexpr std::uint8_t kNoObject = 0x2A;
constexpr std::uint8_t kUnknown2B = 0x2B;  // no token: the decoder rejects it
constexpr std::uint8_t kIntConstByte = 0x2C;
constexpr std::uint8_t kBoolVariable = 0x2D;
constexpr std::uint8_t kDynamicCast = 0x2E;
constexpr std::uint8_t kIterator = 0x2F;
constexpr std::uint8_t kIteratorPop = 0x30;
constexpr std::uint8_t kIteratorNext = 0x31;
constexpr std::uint8_t kStructEq = 0x32;
constexpr std::uint8_t kStructNe = 0x33;
constexpr std::uint8_t kUnicodeStringConst = 0x34;
constexpr std::uint8_t kUnsupported35 = 0x35;  // f32, f32
constexpr std::uint8_t kStructMember = 0x36;
constexpr std::uint8_t kDynArrayLength = 0x37;
constexpr std::uint8_t kGlobalCall = 0x38;
constexpr std::uint8_t kPrimitiveCast = 0x39;
constexpr std::uint8_t kReturnNothing = 0x3A;
constexpr std::uint8_t kUnsupported3B = 0x3B;  // 0x3B to 0x3E: three nested tokens
constexpr std::uint8_t kUnsupported3F = 0x3F;  // nothing
constexpr std::uint8_t kDynArrayInsert = 0x40;
constexpr std::uint8_t kDynArrayRemove = 0x41;
constexpr std::uint8_t kUnsupported42 = 0x42;  // i32, i32, i32, u8
constexpr std::uint8_t kDelegateCall = 0x43;
constexpr std::uint8_t kDelegateValue = 0x44;
constexpr std::uint8_t kLetDelegate = 0x45;
constexpr std::uint8_t kExtendedNative = 0x60;  // 0x60 to 0x6F, then a second byte
constexpr std::uint8_t kFirstDirectNative = 0x70;
}  // namespace op

struct AssembledScript {
  ByteVec bytes{};
  std::uint32_t loaded_size = 0;  // what a struct header stores as its script size
};

class BytecodeAssembler {
 public:
  using Label = std::size_t;
  using Expr = std::function<void(BytecodeAssembler&)>;

  // `names` interns the texts given to the name-taking forms; without it
  // only name indices can be written.
  explicit BytecodeAssembler(PackageBuilder* names = nullptr) : names_(names) {}

  // The loaded-byte offset the next byte will have.
  std::uint32_t loaded() const { return loaded_; }
  std::size_t size() const { return w_.size(); }

  Label label();
  // Binds the label to the current loaded offset.
  BytecodeAssembler& bind(Label label);
  // The bound offset; throws for an unbound label.
  std::uint32_t offset_of(Label label) const;

  // Primitives.
  BytecodeAssembler& op(std::uint8_t opcode);
  BytecodeAssembler& u8(std::uint8_t v);
  BytecodeAssembler& u16(std::uint16_t v);
  BytecodeAssembler& u16(Label target);  // patched with the label's offset
  BytecodeAssembler& i32(std::int32_t v);
  BytecodeAssembler& f32(float v);
  // Compact index counting 4 loaded bytes; width 0 is the shortest form.
  BytecodeAssembler& obj(ObjRef ref, int width = 0);
  BytecodeAssembler& name(std::int32_t index, int width = 0);
  BytecodeAssembler& name(std::string_view text);
  // Any bytes, counted as `loaded` loaded bytes.
  BytecodeAssembler& raw(const ByteVec& bytes, std::uint32_t loaded);
  BytecodeAssembler& raw(const ByteVec& bytes) {
    return raw(bytes, static_cast<std::uint32_t>(bytes.size()));
  }
  // Writes each expression.
  BytecodeAssembler& emit(std::initializer_list<Expr> exprs);

  // Variables and constants.
  BytecodeAssembler& local(ObjRef property) { return op(op::kLocalVariable).obj(property); }
  BytecodeAssembler& instance(ObjRef property) { return op(op::kInstanceVariable).obj(property); }
  BytecodeAssembler& default_var(ObjRef property) { return op(op::kDefaultVariable).obj(property); }
  BytecodeAssembler& bool_var() { return op(op::kBoolVariable); }  // then the variable
  BytecodeAssembler& self() { return op(op::kSelf); }
  BytecodeAssembler& int_const(std::int32_t v) { return op(op::kIntConst).i32(v); }
  BytecodeAssembler& int_const_byte(std::uint8_t v) { return op(op::kIntConstByte).u8(v); }
  BytecodeAssembler& int_zero() { return op(op::kIntZero); }
  BytecodeAssembler& int_one() { return op(op::kIntOne); }
  BytecodeAssembler& byte_const(std::uint8_t v) { return op(op::kByteConst).u8(v); }
  BytecodeAssembler& float_const(float v) { return op(op::kFloatConst).f32(v); }
  BytecodeAssembler& bool_true() { return op(op::kTrue); }
  BytecodeAssembler& bool_false() { return op(op::kFalse); }
  BytecodeAssembler& no_object() { return op(op::kNoObject); }
  BytecodeAssembler& object_const(ObjRef ref) { return op(op::kObjectConst).obj(ref); }
  BytecodeAssembler& name_const(std::string_view text) { return op(op::kNameConst).name(text); }
  BytecodeAssembler& name_const(std::int32_t index) { return op(op::kNameConst).name(index); }
  BytecodeAssembler& vector_const(float x, float y, float z) {
    return op(op::kVectorConst).f32(x).f32(y).f32(z);
  }
  BytecodeAssembler& rotator_const(std::int32_t pitch, std::int32_t yaw, std::int32_t roll) {
    return op(op::kRotatorConst).i32(pitch).i32(yaw).i32(roll);
  }
  // `text` is UTF-8 holding only code points up to U+00FF.
  BytecodeAssembler& string_const(std::string_view text);
  BytecodeAssembler& unicode_string_const(std::string_view text);
  // Raw UTF-16 units (the final zero unit is added), for unpaired surrogates.
  BytecodeAssembler& unicode_units(const std::vector<std::uint16_t>& units);

  // Statements. Each writes its opcode and immediates; the nested tokens
  // it reads follow.
  BytecodeAssembler& return_() { return op(op::kReturn); }
  BytecodeAssembler& return_nothing() { return op(op::kReturnNothing); }
  BytecodeAssembler& nothing() { return op(op::kNothing); }
  BytecodeAssembler& stop() { return op(op::kStop); }
  BytecodeAssembler& let() { return op(op::kLet); }
  BytecodeAssembler& let_bool() { return op(op::kLetBool); }
  BytecodeAssembler& let_delegate() { return op(op::kLetDelegate); }
  BytecodeAssembler& discard() { return op(op::kDiscard); }
  BytecodeAssembler& jump(Label target) { return op(op::kJump).u16(target); }
  BytecodeAssembler& jump_if_not(Label target) { return op(op::kJumpIfNot).u16(target); }
  BytecodeAssembler& assert_(std::uint16_t line) { return op(op::kAssert).u16(line); }
  BytecodeAssembler& switch_(std::uint8_t size) { return op(op::kSwitch).u8(size); }
  BytecodeAssembler& case_(Label next_case) { return op(op::kCase).u16(next_case); }
  BytecodeAssembler& default_case();
  BytecodeAssembler& goto_label() { return op(op::kGotoLabel); }
  BytecodeAssembler& line_number(std::uint16_t line) { return op(op::kLineNumber).u16(line); }
  BytecodeAssembler& skip(std::uint16_t size) { return op(op::kSkip).u16(size); }
  BytecodeAssembler& iterator_pop() { return op(op::kIteratorPop); }
  BytecodeAssembler& iterator_next() { return op(op::kIteratorNext); }

  // A label table: each entry's name and the label it marks, then the end
  // entry named `none_name` ("None").
  struct LabelEntry {
    std::int32_t name = 0;
    Label target = 0;
  };
  BytecodeAssembler& label_table(const std::vector<LabelEntry>& entries, std::int32_t none_name);

  // Expressions with operands after a nested part.
  BytecodeAssembler& context(const Expr& object, std::uint16_t skip, std::uint8_t size,
                             const Expr& member);
  BytecodeAssembler& class_context(const Expr& object, std::uint16_t skip, std::uint8_t size,
                                   const Expr& member);
  BytecodeAssembler& iterator(const Expr& call, Label end);
  // Prefix forms: the nested tokens follow.
  BytecodeAssembler& array_element() { return op(op::kArrayElement); }
  BytecodeAssembler& dyn_array_element() { return op(op::kDynArrayElement); }
  BytecodeAssembler& dyn_array_length() { return op(op::kDynArrayLength); }
  BytecodeAssembler& dyn_array_insert() { return op(op::kDynArrayInsert); }
  BytecodeAssembler& dyn_array_remove() { return op(op::kDynArrayRemove); }
  BytecodeAssembler& new_() { return op(op::kNew); }
  BytecodeAssembler& metacast(ObjRef cls) { return op(op::kMetaCast).obj(cls); }
  BytecodeAssembler& dynamic_cast_(ObjRef cls) { return op(op::kDynamicCast).obj(cls); }
  BytecodeAssembler& primitive_cast(std::uint8_t code) { return op(op::kPrimitiveCast).u8(code); }
  BytecodeAssembler& struct_member(ObjRef property) { return op(op::kStructMember).obj(property); }
  BytecodeAssembler& struct_eq(ObjRef s) { return op(op::kStructEq).obj(s); }
  BytecodeAssembler& struct_ne(ObjRef s) { return op(op::kStructNe).obj(s); }
  BytecodeAssembler& delegate_value(std::string_view name) {
    return op(op::kDelegateValue).name(name);
  }

  // Calls: the head, then parameter tokens, then `end_parms`; or all at
  // once with the `params` list.
  BytecodeAssembler& virtual_call(std::string_view function) {
    return op(op::kVirtualCall).name(function);
  }
  BytecodeAssembler& global_call(std::string_view function) {
    return op(op::kGlobalCall).name(function);
  }
  BytecodeAssembler& final_call(ObjRef function) { return op(op::kFinalCall).obj(function); }
  BytecodeAssembler& delegate_call(ObjRef property, std::string_view function) {
    return op(op::kDelegateCall).obj(property).name(function);
  }
  // The shortest form: one byte for 0x70..0xFF, else the two-byte form.
  BytecodeAssembler& native(std::uint16_t index);
  // Always the two-byte form (index below 0x1000).
  BytecodeAssembler& native_extended(std::uint16_t index);
  BytecodeAssembler& end_parms() { return op(op::kEndParms); }
  BytecodeAssembler& params(std::initializer_list<Expr> args);

  // Patches every label use; throws when a used label is unbound.
  AssembledScript finish() const;

 private:
  struct Patch {
    std::size_t at;  // byte position in the output
    Label label;
    int width;  // 2 or 4
  };
  PackageBuilder* names_ = nullptr;
  ByteWriter w_;
  std::uint32_t loaded_ = 0;
  std::vector<std::int64_t> labels_;  // bound offsets, -1 while unbound
  std::vector<Patch> patches_;
};

}  // namespace qv7::testing
