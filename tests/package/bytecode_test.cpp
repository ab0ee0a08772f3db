// Script bytecode decoding: assembled scripts decode to the token trees,
// loaded sizes and offsets they were written with, and malformed scripts fail
// with the exact messages and offsets.

#include "package/bytecode.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/overload.h"
#include "support/bytecode_assembler.h"

namespace qv7::package {
namespace {

using testing::AssembledScript;
using testing::BytecodeAssembler;
using testing::ByteVec;
namespace op = testing::op;

// Not zero, so that a script offset and a file offset can never pass for one another in an
// expected message.
constexpr std::uint64_t kScriptBase = 0x100;  // file offset of the first bytecode byte

// Built once, on the first call, and shared by the tests through a reference. The order of the
// names matters: the constants below are their positions, and the expected trees print those
// positions, so Foo shows as N:1. A new name belongs at the end of the list.
const Package& names_package() {
  static const Package p = [] {
    Package pkg;
    for (const char* n : {"None", "Foo", "Bar", "Label1", "Label2"}) pkg.names.push_back({n, 0});
    return pkg;
  }();
  return p;
}
constexpr std::int32_t kNone = 0, kFoo = 1, kBar = 2, kLabel1 = 3, kLabel2 = 4;

// op@offset[operands](args) with operands O:ref N:name u8: u16: i: f: "text"
// {name:offset ...}, and nNNN for native calls.
std::string render(const Token& t) {
  std::string out = fmt::format("{:02x}@{}", t.op, t.offset);
  if (t.native) out += fmt::format(" n{}", *t.native);
  // Operands are printed ahead of the arguments wherever the script stores them. A context token,
  // for example, has its u16 and u8 between its two arguments, at offsets 2 to 4, yet renders as
  // 19@0[u16:5 u8:4](17@1 01@5[O:1]).
  if (!t.operands.empty()) {
    out += '[';
    for (std::size_t i = 0; i < t.operands.size(); ++i) {
      if (i) out += ' ';
      out += std::visit(
          core::Overload{
              [](const operand::Obj& o) { return fmt::format("O:{}", o.value); },
              [](const operand::Name& o) { return fmt::format("N:{}", o.value); },
              [](const operand::U8& o) { return fmt::format("u8:{}", o.value); },
              [](const operand::U16& o) { return fmt::format("u16:{}", o.value); },
              [](const operand::I32& o) { return fmt::format("i:{}", o.value); },
              [](const operand::F32& o) { return fmt::format("f:{}", o.value); },
              [](const operand::Str& o) { return fmt::format("\"{}\"", o.value); },
              [](const operand::Labels& o) {
                std::string s = "{";
                for (const auto& l : o.value) {
                  // The text starts as "{", so a size above 1 means that a label has already been
                  // written and a space is due.
                  if (s.size() > 1) s += ' ';
                  s += fmt::format("{}:{}", l.name, l.offset);
                }
                return s + "}";
              },
          },
          t.operands[i]);
    }
    out += ']';
  }
  if (!t.args.empty()) {
    out += '(';
    for (std::size_t i = 0; i < t.args.size(); ++i) {
      if (i) out += ' ';
      out += render(t.args[i]);
    }
    out += ')';
  }
  return out;
}

std::string render(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    // A rendered token has at least its op and offset, so an empty text can only mean that this is
    // the first token.
    if (!out.empty()) out += " | ";
    out += render(t);
  }
  return out;
}

// The size is the script's size once loaded, as a header would declare it, and not the number of
// bytes passed in. The two differ as soon as a compact operand appears, so the malformed cases
// pass it by hand.
PResult<std::vector<Token>> decode(const ByteVec& bytes, std::uint32_t size) {
  Reader r(Bytes(bytes), kScriptBase);
  return decode_script(names_package(), r, size);
}

PResult<std::vector<Token>> decode(const AssembledScript& s) { return decode(s.bytes, s.loaded_size); }

// A script that decodes although it should have failed yields its tree in angle brackets. The
// comparison then fails and shows what was decoded, instead of reading an error that the result
// does not hold.
std::string error_text(const PResult<std::vector<Token>>& result) {
  return result.ok() ? "<decoded: " + render(*result) + ">" : result.error().text();
}

// One script and what must come of it. The loaded size is worked out by hand and counts an object
// or name reference as four bytes, however few its compact form takes in the file: a local with
// reference 64 loads as 1 + 4 = 5 bytes, so the token after it is at offset 5.
struct FormCase {
  const char* label;
  std::function<void(BytecodeAssembler&)> write;
  std::uint32_t loaded;
  const char* tree;
};

TEST(Bytecode, TokenFormsDecodeToTheirTreesAndLoadedSizes) {
  // Callbacks that write a single one-byte expression, for the assembler calls that take a list of
  // expressions.
  const auto one = [](BytecodeAssembler& a) { a.int_one(); };
  const auto self = [](BytecodeAssembler& a) { a.self(); };
  const std::vector<FormCase> cases = {
      {"empty script", [](auto&) {}, 0, ""},
      {"return nothing-expression", [](auto& a) { a.return_().nothing(); }, 2, "04@0(0b@1)"},
      {"two-byte local counts 4", [](auto& a) { a.local(64).nothing(); }, 6, "00@0[O:64] | 0b@5"},
      {"five-byte compact counts 4", [](auto& a) { a.op(op::kInstanceVariable).obj(-3, 5); }, 5,
       "01@0[O:-3]"},
      {"variables",
       [](auto& a) {
         a.default_var(2).op(op::kInstanceVariable03).obj(3).op(op::kInstanceVariable29).obj(-1);
       },
       15, "02@0[O:2] | 03@5[O:3] | 29@10[O:-1]"},
      {"extended native", [](auto& a) { a.native_extended(0x105).end_parms(); }, 3,
       "61@0 n261(16@2)"},
      {"direct native", [&](auto& a) { a.native(0x70).params({one}); }, 3, "70@0 n112(26@1 16@2)"},
      {"highest extended native", [](auto& a) { a.native(0xFFF).end_parms(); }, 3,
       "6f@0 n4095(16@2)"},
      {"virtual and global calls",
       [](auto& a) { a.virtual_call("Foo").end_parms().global_call("Bar").end_parms(); }, 12,
       "1b@0[N:1](16@5) | 38@6[N:2](16@11)"},
      {"final and delegate calls",
       [](auto& a) { a.final_call(7).end_parms().delegate_call(2, "Foo").end_parms(); }, 16,
       "1c@0[O:7](16@5) | 43@6[O:2 N:1](16@15)"},
      {"number constants",
       [](auto& a) { a.int_const(-2).float_const(0.5f).byte_const(7).int_const_byte(9).int_zero(); },
       15, "1d@0[i:-2] | 1e@5[f:0.5] | 24@10[u8:7] | 2c@12[u8:9] | 25@14"},
      {"other constants",
       [](auto& a) {
         a.bool_true().bool_false().no_object().self().object_const(-1).name_const("Bar");
       },
       14, "27@0 | 28@1 | 2a@2 | 17@3 | 20@4[O:-1] | 21@9[N:2]"},
      {"vector and rotator", [](auto& a) { a.vector_const(1, 2, 3).rotator_const(4, 5, 6); }, 26,
       "23@0[f:1 f:2 f:3] | 22@13[i:4 i:5 i:6]"},
      {"latin-1 string", [](auto& a) { a.string_const("Hi"); }, 4, "1f@0[\"Hi\"]"},
      {"latin-1 high byte", [](auto& a) { a.string_const("\xc3\xa9"); }, 3, "1f@0[\"\xc3\xa9\"]"},
      {"utf-16 string with a pair", [](auto& a) { a.unicode_string_const("a\xf0\x9f\x98\x80"); }, 9,
       "34@0[\"a\xf0\x9f\x98\x80\"]"},
      {"utf-16 unpaired high surrogate", [](auto& a) { a.unicode_units({0xD800, 'x'}); }, 7,
       "34@0[\"\xef\xbf\xbdx\"]"},
      {"let and jumps",
       [](auto& a) {
         // Both jumps are written before their target is known and are patched when the label is
         // bound. The conditional jump takes 3 bytes and its condition 1, the assignment 1 + 5 +
         // 1, the second jump 3, so the label lands at 14 and both operands read 14.
         auto end = a.label();
         a.jump_if_not(end).bool_true();
         a.let().local(1).int_one();
         a.jump(end);
         a.bind(end).stop();
       },
       15, "07@0[u16:14](27@3) | 0f@4(00@5[O:1] 26@10) | 06@11[u16:14] | 08@14"},
      {"switch and cases",
       [](auto& a) {
         // The first case points at the next one: 2 bytes of switch, 5 of local, 3 of case, 1 of
         // value and 1 of body put it at offset 12. The default case is the same token with 65535
         // as its operand, and no expression follows it.
         auto next = a.label();
         a.switch_(4).local(1);
         a.case_(next).int_one();
         a.nothing();
         a.bind(next).default_case();
         a.nothing();
       },
       16, "05@0[u8:4](00@2[O:1]) | 0a@7[u16:12](26@10) | 0b@11 | 0a@12[u16:65535] | 0b@15"},
      {"label table of two labels",
       [](auto& a) {
         // The table starts at 2, after two one-byte statements. An entry loads as 4 bytes of name
         // and 4 of offset, and the closing None entry counts as well, so the total is 2 + 1 + 3 *
         // 8 = 27. The closing entry does not appear among the decoded labels.
         auto l1 = a.label(), l2 = a.label();
         a.bind(l1).stop();
         a.bind(l2).nothing();
         a.label_table({{kLabel1, l1}, {kLabel2, l2}}, kNone);
       },
       27, "08@0 | 0b@1 | 0c@2[{3:0 4:1}]"},
      {"goto label", [](auto& a) { a.goto_label().name_const("Foo"); }, 6, "0d@0(21@1[N:1])"},
      {"context", [](auto& a) { a.context([](auto& b) { b.self(); }, 5, 4, [](auto& b) { b.instance(1); }); },
       10, "19@0[u16:5 u8:4](17@1 01@5[O:1])"},
      {"class context",
       [](auto& a) { a.class_context([](auto& b) { b.self(); }, 5, 4, [](auto& b) { b.instance(1); }); },
       10, "12@0[u16:5 u8:4](17@1 01@5[O:1])"},
      {"iterator",
       [](auto& a) {
         // The end offset is stored after the iterated call: the op is at 0, the call at 1 to 6,
         // the operand at 7 and 8. That is why the next statement is at 9 and the label, bound
         // after two one-byte statements, at 11.
         auto end = a.label();
         a.iterator([](auto& b) { b.global_call("Foo").end_parms(); }, end);
         a.iterator_next().iterator_pop();
         a.bind(end);
       },
       11, "2f@0[u16:11](38@1[N:1](16@6)) | 31@9 | 30@10"},
      {"array forms",
       [](auto& a) {
         a.dyn_array_length().local(1);
         a.dyn_array_element().local(1).int_one();
         a.array_element().local(2).int_zero();
       },
       20, "37@0(00@1[O:1]) | 10@6(00@7[O:1] 26@12) | 1a@13(00@14[O:2] 25@19)"},
      {"dynamic array insert and remove",
       [](auto& a) {
         a.dyn_array_insert().local(1).int_zero().int_one();
         a.dyn_array_remove().local(1).int_zero().int_one();
       },
       16, "40@0(00@1[O:1] 25@6 26@7) | 41@8(00@9[O:1] 25@14 26@15)"},
      {"new", [](auto& a) { a.new_().no_object().no_object().no_object().no_object(); }, 5,
       "11@0(2a@1 2a@2 2a@3 2a@4)"},
      {"casts",
       [](auto& a) { a.metacast(3).self().dynamic_cast_(3).self().primitive_cast(5).int_one(); }, 15,
       "13@0[O:3](17@5) | 2e@6[O:3](17@11) | 39@12[u8:5](26@14)"},
      {"struct forms",
       [&](auto& a) {
         // A struct comparison has exactly two operands and no end-of-parameters token, unlike the
         // calls above. The first one runs from 10 to 16, 5 bytes for the op and its reference and
         // 1 for each side, and the next token follows at 17.
         a.struct_member(4).local(1);
         a.struct_eq(5).emit({self, self});
         a.struct_ne(5).emit({self, self});
       },
       24, "36@0[O:4](00@5[O:1]) | 32@10[O:5](17@15 17@16) | 33@17[O:5](17@22 17@23)"},
      {"delegate assignment", [](auto& a) { a.let_delegate().local(1).delegate_value("Foo"); }, 11,
       "45@0(00@1[O:1] 44@6[N:1])"},
      {"statements",
       [](auto& a) {
         // The skip token's u16 is an operand like the others: the skipped expression still
         // becomes its argument, at offset 10, and is not jumped over.
         a.assert_(12).bool_true();
         a.line_number(7);
         a.skip(3).int_one();
         a.discard().int_one();
         a.bool_var().local(1);
         a.let_bool().bool_var().local(1).bool_true();
         a.return_nothing();
       },
       28,
       "09@0[u16:12](27@3) | 15@4[u16:7] | 18@7[u16:3](26@10) | 0e@11(26@12) | 2d@13(00@14[O:1]) | "
       "14@19(2d@20(00@21[O:1]) 27@26) | 3a@27"},
      {"forms the runtime leaves unsupported",
       [](auto& a) {
         // These tokens must still be decoded at their full width, or the offsets of whatever
         // follows would be wrong. The last one has three integers and a byte, so it spans 1 + 12
         // + 1 = 14 bytes, from 18 to 32.
         a.op(op::kUnsupported35).f32(1).f32(2);
         a.op(op::kUnsupported3B).nothing().nothing().nothing();
         a.op(0x3E).nothing().nothing().nothing();
         a.op(op::kUnsupported3F);
         a.op(op::kUnsupported42).i32(1).i32(2).i32(3).u8(4);
       },
       32, "35@0[f:1 f:2] | 3b@9(0b@10 0b@11 0b@12) | 3e@13(0b@14 0b@15 0b@16) | 3f@17 | 42@18[i:1 i:2 i:3 u8:4]"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The assembler looks names up in this builder, while the decoder checks them against
    // names_package(). Adding the same names in the same order gives both the same indices;
    // otherwise "Foo" could be written as one index and expected as another.
    testing::PackageBuilder names;
    for (const auto& n : names_package().names) names.name(n.name);
    BytecodeAssembler a(&names);
    c.write(a);
    const AssembledScript script = a.finish();
    // Compares the assembler's own count with the hand-worked one before the decoder is given it,
    // so a counting mistake in the assembler shows up as such and not as a decoding failure.
    EXPECT_EQ(script.loaded_size, c.loaded);
    Reader r(Bytes(script.bytes), kScriptBase);
    auto tokens = decode_script(names_package(), r, script.loaded_size);
    // A failed assertion leaves the whole test, as there would be no tokens to render. The rows
    // after it are then not run.
    ASSERT_TRUE(tokens.ok()) << tokens.error().text();
    EXPECT_EQ(render(*tokens), c.tree);
    EXPECT_EQ(r.remaining(), 0u);  // every byte written was read, nothing more
  }
}

struct BytecodeErrorCase {
  const char* label;
  ByteVec bytes;
  std::uint32_t size;
  const char* message;
};

// The messages give two positions that advance differently: the script offset counts loaded bytes,
// the file offset bytes read. For the bad label name, one op and an 8-byte entry give script
// offset 9, while the file has moved by 1 + 1 + 4 = 6 bytes, to 0x106. An unknown token is
// reported just past its op byte, hence 0x1 for the first row. A statement that begins inside the
// declared size is decoded whole, and the total is compared afterwards, which gives the two
// overrun messages.
TEST(Bytecode, MalformedScriptsFailWithTheirMessages) {
  const std::vector<BytecodeErrorCase> cases = {
      {"unknown 0x2b", {0x2B}, 1, "bytecode at script offset 0x1 (file 0x101): unknown token 0x2b"},
      {"unknown 0x46 after a token", {0x0B, 0x46}, 2,
       "bytecode at script offset 0x2 (file 0x102): unknown token 0x46"},
      {"unknown 0x5f nested", {0x04, 0x5F}, 2,
       "bytecode at script offset 0x2 (file 0x102): unknown token 0x5f"},
      {"name index past the table", {0x21, 0x05}, 5,
       "bytecode at script offset 0x1 (file 0x102): bad name index 5"},
      {"negative name index", {0x21, 0x81}, 5,
       "bytecode at script offset 0x1 (file 0x102): bad name index -1"},
      {"label name past the table", {0x0C, 0x09, 0, 0, 0, 0}, 9,
       "bytecode at script offset 0x9 (file 0x106): bad label name 9"},
      {"data ends inside an operand", {0x1D, 1, 2}, 5, "unexpected end of data at 0x101 (needed 4 bytes)"},
      {"data ends inside a string", {0x1F, 'a'}, 3, "unexpected end of data at 0x102 (needed 1 bytes)"},
      {"data ends inside a utf-16 string", {0x34, 'a', 0, 0}, 5,
       "unexpected end of data at 0x103 (needed 2 bytes)"},
      {"data ends before the script size", {0x0B}, 2, "unexpected end of data at 0x101 (needed 1 bytes)"},
      {"over-long compact index", {0x00, 0x40, 0x80, 0x80, 0x80, 0x80}, 5,
       "compact index too long at 0x106"},
      {"last token overruns the size by 3", {0x1D, 1, 0, 0, 0}, 2,
       "script decoded to 0x5 loaded bytes, header says 0x2"},
      {"overrun by a nested token", {0x0B, 0x04, 0x0B}, 2,
       "script decoded to 0x3 loaded bytes, header says 0x2"},
  };
  for (const BytecodeErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(error_text(decode(c.bytes, c.size)), c.message);
  }
}

// The count leaves out the end token, which comes on top of it.
AssembledScript native_with_params(std::size_t count) {
  BytecodeAssembler a;
  a.native(0x70);
  for (std::size_t i = 0; i < count; ++i) a.int_one();
  a.end_parms();
  return a.finish();
}

// Writes one token per level, the innermost being the expression that ends the chain, so the loop
// starts at 1. Each token is one byte, which puts the deepest at offset levels - 1.
AssembledScript nested_returns(std::size_t levels) {
  BytecodeAssembler a;
  for (std::size_t i = 1; i < levels; ++i) a.return_();
  a.nothing();
  return a.finish();
}

TEST(Bytecode, ParameterAndNestingLimits) {
  auto params64 = decode(native_with_params(64));
  ASSERT_TRUE(params64.ok()) << params64.error().text();
  // The end token is kept as the last argument: 64 parameters and 1 end token make 65.
  EXPECT_EQ((*params64)[0].args.size(), 65u);
  EXPECT_EQ((*params64)[0].args.back().op, op::kEndParms);
  // The op and 65 one-byte parameters are 66 bytes, or 0x42, so the failure comes before the end
  // token is read.
  EXPECT_EQ(error_text(decode(native_with_params(65))),
            "bytecode at script offset 0x42 (file 0x142): runaway parameter list");

  auto deep512 = decode(nested_returns(512));
  ASSERT_TRUE(deep512.ok()) << deep512.error().text();
  const Token* t = &(*deep512)[0];
  std::size_t depth = 1;
  // Follows the first argument down; a return has a single argument, so this path passes through
  // all levels.
  for (; !t->args.empty(); t = &t->args[0]) ++depth;
  EXPECT_EQ(depth, 512u);
  EXPECT_EQ(t->offset, 511u);
  // Levels 1 to 512 occupy offsets 0 to 0x1FF. The error is raised at 0x200, before the token of
  // level 513 is read.
  EXPECT_EQ(error_text(decode(nested_returns(513))),
            "bytecode at script offset 0x200 (file 0x300): expression nesting too deep");
}

TEST(Bytecode, DepthStartsAgainForEachStatement) {
  // Two statements of 512 levels each: the limit is per statement.
  AssembledScript one = nested_returns(512);
  // The bytes can be repeated as they are because they hold no jump or label offset that would
  // have to move with the second copy.
  ByteVec twice = one.bytes;
  twice.insert(twice.end(), one.bytes.begin(), one.bytes.end());
  auto tokens = decode(twice, 2 * one.loaded_size);
  ASSERT_TRUE(tokens.ok()) << tokens.error().text();
  EXPECT_EQ(tokens->size(), 2u);
  EXPECT_EQ((*tokens)[1].offset, 512u);
}

TEST(Bytecode, AssemblerRawBytesAndLabels) {
  // Raw bytes count what the caller declares, so a test can make the header
  // size lie by exactly the amount it wants.
  BytecodeAssembler a;
  a.nothing().raw({0x1D, 1, 0, 0, 0});
  AssembledScript honest = a.finish();
  EXPECT_EQ(honest.loaded_size, 6u);
  EXPECT_TRUE(decode(honest).ok());
  BytecodeAssembler liar;
  liar.nothing().raw({0x1D, 1, 0, 0, 0}, 2);
  // The first token counts 1 and the raw bytes are declared as 2, so the size says 3, while the
  // integer constant really loads as 5 bytes and decoding ends at 6.
  EXPECT_EQ(error_text(decode(liar.finish())), "script decoded to 0x6 loaded bytes, header says 0x3");

  // A forward jump is patched once its label is bound; an unbound one is a
  // mistake in the test and throws.
  BytecodeAssembler jumps;
  auto target = jumps.label();
  jumps.jump(target).nothing();
  EXPECT_THROW((void)jumps.finish(), std::logic_error);
  // The same assembler goes on after the throw, so a failed finish() must leave its bytes and its
  // pending jump as they were.
  jumps.bind(target).stop();
  EXPECT_EQ(jumps.offset_of(target), 4u);
  // The jump takes 3 bytes and the next token 1, so the target is 4, stored low byte first.
  EXPECT_EQ(jumps.finish().bytes, (ByteVec{op::kJump, 4, 0, op::kNothing, op::kStop}));
}

}  // namespace
}  // namespace qv7::package
