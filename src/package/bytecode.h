#pragma once
// Script bytecode as a tree of tokens: one top-level token per statement,
// each with its opcode, immediate operands and nested sub-expressions.
//
// Offsets are counted in "loaded bytes", the size the script had in memory
// when it was compiled: object and name operands count 4 whatever the width
// of their compact index in the file, a label-table entry counts 8, and
// everything else counts the bytes it occupies. Jump targets and label
// offsets inside the bytecode use the same measure, so the tree keeps them
// meaningful without any translation.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "package/package.h"
#include "package/reader.h"

namespace qv7::package {

// Immediate operand kinds, in the order of `Operand`'s alternatives.
namespace operand {
struct Obj {
  ObjRef value = 0;
  bool operator==(const Obj&) const = default;
};
struct Name {
  std::uint32_t value = 0;  // checked against the name table when read
  bool operator==(const Name&) const = default;
};
struct U8 {
  std::uint8_t value = 0;
  bool operator==(const U8&) const = default;
};
struct U16 {
  std::uint16_t value = 0;
  bool operator==(const U16&) const = default;
};
struct I32 {
  std::int32_t value = 0;
  bool operator==(const I32&) const = default;
};
struct F32 {
  float value = 0;
  bool operator==(const F32&) const = default;
};
struct Str {
  std::string value;  // UTF-8
  bool operator==(const Str&) const = default;
};
struct Label {
  std::uint32_t name = 0;
  std::uint32_t offset = 0;  // loaded-byte offset from the start of the script
  bool operator==(const Label&) const = default;
};
struct Labels {
  std::vector<Label> value;  // the "None" end entry is not kept
  bool operator==(const Labels&) const = default;
};
}  // namespace operand

using Operand = std::variant<operand::Obj, operand::Name, operand::U8, operand::U16,
                             operand::I32, operand::F32, operand::Str, operand::Labels>;

struct Token {
  std::uint8_t op = 0;                 // for native calls, the first byte
  std::optional<std::uint16_t> native;  // native function index of native calls
  std::uint32_t offset = 0;            // loaded-byte offset of the opcode byte
  std::vector<Operand> operands;       // in reading order
  std::vector<Token> args;             // nested tokens in reading order
  bool operator==(const Token&) const = default;
};

// Deeper nesting is taken for garbage; the limit also bounds the decoder's
// recursion.
constexpr std::uint32_t kMaxExpressionDepth = 512;
// A call holds at most this many parameter tokens before its end token.
constexpr std::size_t kMaxParameters = 64;

namespace opcode {
constexpr std::uint8_t kLabelTable = 0x0C;
constexpr std::uint8_t kEndParms = 0x16;
constexpr std::uint8_t kStringConst = 0x1F;
constexpr std::uint8_t kUnicodeStringConst = 0x34;
constexpr std::uint8_t kExtendedNativeFirst = 0x60;
constexpr std::uint8_t kExtendedNativeLast = 0x6F;
constexpr std::uint8_t kFirstDirectNative = 0x70;
}  // namespace opcode

// The state of one script decode.
struct ScriptDecoder {
  const Package& package;  // for its name table
  Reader& reader;          // at the next bytecode byte
  std::uint64_t loaded = 0;  // wide, so no input can make the count wrap
  std::uint32_t depth = 0;
};

// Decodes `script_size` loaded bytes from the reader into top-level tokens.
// The tokens must add up to exactly that size.
PResult<std::vector<Token>> decode_script(const Package& package, Reader& reader,
                                          std::uint32_t script_size);

// Decodes one token with everything nested in it.
PResult<Token> decode_expression(ScriptDecoder& decoder);

// Appends parameter tokens to `token.args`, up to and including the 0x16 end
// token.
PResult<void> decode_parameter_list(ScriptDecoder& decoder, Token& token);

}  // namespace qv7::package
