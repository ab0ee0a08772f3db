/*
 * Decodes compiled script into a tree of tokens. decode_script asks decode_expression for one
 * statement after another; that function reads an opcode and lets run_program follow the opcode's
 * entry in a table of operand programs, or reads a native call's parameters. Both paths come back
 * to decode_expression for nested tokens. A single ScriptDecoder goes through all of it, and every
 * read must advance both the reader, which counts file bytes, and `loaded`, which counts bytes in
 * memory. The first error ends the whole decode.
 */
#include "package/bytecode.h"

#include "core/text.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "package/ascii.h"

namespace qv7::package {
namespace {

// What an opcode reads after its opcode byte, one letter per step:
//   O object (compact, 4 loaded)   N name (compact, 4 loaded)
//   1 u8   2 u16   4 i32   F f32   e nested token   p parameter list
//   s Latin-1 string   u UTF-16 string   L label table
//   c case: a u16, then a nested token unless the u16 is the default mark
// Null entries are opcodes with no meaning of their own: native calls from
// 0x60 up, unknown tokens below.
constexpr std::array<const char*, 0x46> kOperandPrograms = {
    "O",    "O",    "O",    "O",    "e",    "1e",   "2",    "2e",    // 0x00
    "",     "2e",   "c",    "",     "L",    "e",    "e",    "ee",    // 0x08
    "ee",   "eeee", "e21e", "Oe",   "ee",   "2",    "",     "",      // 0x10
    "2e",   "e21e", "ee",   "Np",   "Op",   "4",    "F",    "s",     // 0x18
    "O",    "N",    "444",  "FFF",  "1",    "",     "",     "",      // 0x20
    "",     "O",    "",     nullptr, "1",   "e",    "Oe",   "e2",    // 0x28
    "",     "",     "Oee",  "Oee",  "u",    "FF",   "Oe",   "e",     // 0x30
    "Np",   "1e",   "",     "eee",  "eee",  "eee",  "eee",  "",      // 0x38
    "eee",  "eee",  "4441", "ONp",  "N",    "ee",                    // 0x40
};

constexpr std::uint16_t kDefaultCaseMark = 0xFFFF;
constexpr std::uint32_t kObjectLoadedSize = 4;
constexpr std::uint32_t kNameLoadedSize = 4;
constexpr std::uint32_t kLabelEntryLoadedSize = 8;
constexpr int kExtendedNativeShift = 8;

// Both positions tell where decoding stood when the problem was noticed, not where the token
// began. Errors raised by the reader itself pass through QV7_TRY without this prefix.
core::Err<PackageError> wrapped(const ScriptDecoder& d, std::string_view message) {
  return format_error(fmt::format("bytecode at script offset {:#x} (file {:#x}): {}", d.loaded,
                                  d.reader.absolute_pos(), message));
}

PResult<operand::Name> read_name(ScriptDecoder& d) {
  QV7_TRY(std::int32_t index, d.reader.read_compact_index());
  // The index is checked here so that later lookups in the name table can use the stored value
  // directly. It is signed in the file, and the cast below relies on this check having passed.
  if (!is_name_index(d.package, index)) return wrapped(d, fmt::format("bad name index {}", index));
  d.loaded += kNameLoadedSize;
  return operand::Name{static_cast<std::uint32_t>(index)};
}

PResult<operand::Str> read_latin1_string(ScriptDecoder& d) {
  std::string text;
  for (;;) {
    QV7_TRY(std::uint8_t byte, d.reader.read_u8());
    d.loaded += 1;
    // The terminator is counted before the loop ends but not stored, so "AB" adds 3 to `loaded`.
    if (byte == 0) break;
    core::append_utf8(text, byte);  // ISO 8859-1: the byte is the code point
  }
  return operand::Str{std::move(text)};
}

PResult<operand::Str> read_utf16_string(ScriptDecoder& d) {
  // Units are gathered first and converted together, because a character outside the basic plane
  // is split over two of them.
  std::vector<std::uint16_t> units;
  for (;;) {
    QV7_TRY(std::uint16_t unit, d.reader.read_u16());
    d.loaded += 2;
    if (unit == 0) break;
    units.push_back(unit);
  }
  return operand::Str{core::utf16_to_string(units)};
}

PResult<operand::Labels> read_label_table(ScriptDecoder& d) {
  operand::Labels labels;
  for (;;) {
    QV7_TRY(std::int32_t index, d.reader.read_compact_index());
    QV7_TRY(std::uint32_t offset, d.reader.read_u32());
    // The end entry is counted too, and its offset is read even though it is dropped: a table with
    // one label adds 16 to `loaded`.
    d.loaded += kLabelEntryLoadedSize;
    if (!is_name_index(d.package, index)) return wrapped(d, fmt::format("bad label name {}", index));
    const auto name = static_cast<std::uint32_t>(index);
    if (ascii_iequals(name_text(d.package, name), "None")) break;
    labels.value.push_back({name, offset});
  }
  return labels;
}

// Reads the operands and nested tokens one opcode's program asks for.
PResult<void> run_program(ScriptDecoder& d, Token& token, std::string_view program) {
  // Operands and nested tokens go to separate lists, so their order relative to each other is
  // lost. The program "e21e" leaves a U16 and a U8 in `operands` and two tokens in `args`; whoever
  // reads the tree needs the opcode to put them back in sequence.
  for (const char step : program) {
    switch (step) {
      case 'O': {
        QV7_TRY(std::int32_t ref, d.reader.read_compact_index());
        d.loaded += kObjectLoadedSize;
        token.operands.emplace_back(operand::Obj{ref});
        break;
      }
      case 'N': {
        QV7_TRY(operand::Name name, read_name(d));
        token.operands.emplace_back(name);
        break;
      }
      case '1': {
        QV7_TRY(std::uint8_t v, d.reader.read_u8());
        d.loaded += 1;
        token.operands.emplace_back(operand::U8{v});
        break;
      }
      case '2': {
        QV7_TRY(std::uint16_t v, d.reader.read_u16());
        d.loaded += 2;
        token.operands.emplace_back(operand::U16{v});
        break;
      }
      case '4': {
        QV7_TRY(std::int32_t v, d.reader.read_i32());
        d.loaded += 4;
        token.operands.emplace_back(operand::I32{v});
        break;
      }
      case 'F': {
        QV7_TRY(float v, d.reader.read_f32());
        d.loaded += 4;
        token.operands.emplace_back(operand::F32{v});
        break;
      }
      case 'e': {
        QV7_TRY(Token nested, decode_expression(d));
        token.args.push_back(std::move(nested));
        break;
      }
      case 'p':
        QV7_TRY_VOID(decode_parameter_list(d, token));
        break;
      case 's': {
        QV7_TRY(operand::Str text, read_latin1_string(d));
        token.operands.emplace_back(std::move(text));
        break;
      }
      case 'u': {
        QV7_TRY(operand::Str text, read_utf16_string(d));
        token.operands.emplace_back(std::move(text));
        break;
      }
      case 'L': {
        QV7_TRY(operand::Labels labels, read_label_table(d));
        token.operands.emplace_back(std::move(labels));
        break;
      }
      case 'c': {
        QV7_TRY(std::uint16_t next, d.reader.read_u16());
        d.loaded += 2;
        // The mark is stored as well, so a default case can be told by its operand and by having
        // no nested token.
        token.operands.emplace_back(operand::U16{next});
        if (next != kDefaultCaseMark) {
          QV7_TRY(Token nested, decode_expression(d));
          token.args.push_back(std::move(nested));
        }
        break;
      }
      default:
        break;
    }
  }
  return {};
}

}  // namespace

PResult<std::vector<Token>> decode_script(const Package& package, Reader& reader,
                                          std::uint32_t script_size) {
  ScriptDecoder d{package, reader};
  std::vector<Token> tokens;
  // The size is tested only between statements, so the last one may run past the end; the
  // comparison after the loop catches that. A size of zero reads nothing and gives an empty list.
  while (d.loaded < script_size) {
    d.depth = 0;
    QV7_TRY(Token token, decode_expression(d));
    tokens.push_back(std::move(token));
  }
  if (d.loaded != script_size) {
    return format_error(fmt::format("script decoded to {:#x} loaded bytes, header says {:#x}",
                                    d.loaded, script_size));
  }
  return tokens;
}

PResult<Token> decode_expression(ScriptDecoder& d) {
  // A top-level token has depth 1, so the 512th level is accepted and the 513th refused. Error
  // returns leave the depth raised, which does no harm in decode_script because it stops at the
  // first error.
  if (++d.depth > kMaxExpressionDepth) return wrapped(d, "expression nesting too deep");
  Token token;
  // Taken before the opcode byte is counted, so that jump targets, which use the same measure, can
  // be matched to the token they point at.
  token.offset = static_cast<std::uint32_t>(d.loaded);
  QV7_TRY(std::uint8_t op, d.reader.read_u8());
  d.loaded += 1;
  token.op = op;

  // An empty program means an opcode without operands, while a null entry falls through to the
  // tests below. Opcode 0x2B is null and lies under the native range, so it ends as an unknown
  // token, as do 0x46 to 0x5F.
  if (op < kOperandPrograms.size() && kOperandPrograms[op] != nullptr) {
    QV7_TRY_VOID(run_program(d, token, kOperandPrograms[op]));
  } else if (op >= opcode::kExtendedNativeFirst && op <= opcode::kExtendedNativeLast) {
    QV7_TRY(std::uint8_t low, d.reader.read_u8());
    d.loaded += 1;
    // The low four bits of the opcode become the high part of the index: bytes 0x61 0x23 give (1
    // << 8) | 0x23 = 0x123. The largest index this form can hold is 0xFFF.
    token.native = static_cast<std::uint16_t>(((op - opcode::kExtendedNativeFirst)
                                               << kExtendedNativeShift) | low);
    QV7_TRY_VOID(decode_parameter_list(d, token));
  } else if (op >= opcode::kFirstDirectNative) {
    // From 0x70 up the opcode byte is itself the index, so no second byte is read.
    token.native = op;
    QV7_TRY_VOID(decode_parameter_list(d, token));
  } else {
    return wrapped(d, fmt::format("unknown token {:#04x}", op));
  }
  --d.depth;
  return token;
}

PResult<void> decode_parameter_list(ScriptDecoder& d, Token& token) {
  for (;;) {
    QV7_TRY(Token param, decode_expression(d));
    // Noted before the move, since `param` must not be read afterwards. The end token is kept in
    // `args`, so a call without arguments still has one entry.
    const bool end = param.op == opcode::kEndParms;
    token.args.push_back(std::move(param));
    if (end) return {};
    // Tested after the end check, so 64 parameters followed by the end token pass with 65 entries,
    // while a 65th parameter fails.
    if (token.args.size() > kMaxParameters) return wrapped(d, "runaway parameter list");
  }
}

}  // namespace qv7::package
