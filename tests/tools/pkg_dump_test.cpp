// The object reports of qv7-pkg (dump, hex, disasm, natives) over game
// folders laid out from builder packages. Long reports are compared with
// golden files; run with QV7_WRITE_GOLDEN=1 to rewrite them after a
// deliberate change, then review the diff.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pkg/disasm_command.h"
#include "pkg/hex_command.h"
#include "support/byte_writer.h"
#include "support/package_builder.h"
#include "support/sample_scripts.h"
#include "support/script_package.h"
#include "support/tag_writer.h"
#include "support/temp_game_folder.h"
#include "tool_harness.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::expect_golden;
using testing::run_pkg;
using testing::BytecodeAssembler;
using testing::ByteVec;
using testing::ByteWriter;
using testing::ObjRef;
using testing::PropertyType;
using testing::ScriptPackageWriter;
using testing::TagSpec;
namespace tag_type = testing::tag_type;
namespace func_flag = testing::func_flag;

// A script package of two classes. Thing has defaults of several types (one
// without bytes), class code, a scripted function full of constants, native
// and non-native functions, a state with a label table and a function, and a
// function nested one level deeper still.
ByteVec game_package() {
  // The order of the calls fixes the export numbers: an object must be added before anything can
  // name it as outer, parameter or operand, so scripts that mention such references are assembled
  // afterwards and attached with set_script.
  ScriptPackageWriter w;
  const ObjRef object = w.import_class("Core", "Object");
  testing::ClassSpec thing_class;
  thing_class.name = "Thing";
  thing_class.super = object;
  thing_class.class_flags = 0x21;
  // The bool carries its value in bool_value and has no data, while the other entries bring
  // encoded bytes. Nothing is a string tag with zero bytes, and Spots sets element 2 without
  // elements 0 and 1.
  thing_class.defaults = {
      {.name = w.name("bAwake"), .type = tag_type::kBool, .bool_value = true},
      {.name = w.name("Count"), .type = tag_type::kInt, .data = testing::le_i32(-2)},
      {.name = w.name("Speed"), .type = tag_type::kFloat, .data = testing::le_f32(1.5f)},
      {.name = w.name("Title"),
       .type = tag_type::kStr,
       .data = ByteWriter().fstring("Hello, world!").take()},
      {.name = w.name("Nothing"), .type = tag_type::kStr, .data = {}},
      {.name = w.name("Spots"),
       .type = tag_type::kInt,
       .data = testing::le_i32(3),
       .array_index = 2},
  };
  {
    // The class script goes into the spec before add_class, unlike the function scripts below,
    // since it refers to no object of the class.
    BytecodeAssembler a = w.assembler();
    a.line_number(7).stop();
    thing_class.script = a.finish();
  }
  const ObjRef thing = w.add_class(thing_class);
  const ObjRef health = w.add_property(thing, {.name = "Health", .type = PropertyType::Int});

  const ObjRef heal =
      w.add_function(thing, {.name = "Heal",
                             .params = {testing::param("Amount", PropertyType::Float)},
                             .return_type = testing::ret(PropertyType::Bool)});
  {
    BytecodeAssembler a = w.assembler();
    // The writer adds a function's parameters right after the function itself, so the reference
    // one above Heal is Amount. Anything added between the two would shift it.
    const ObjRef amount = heal + 1;
    // Three floats that are awkward to print: one too large for a short decimal form, one that is
    // no number and one negative.
    a.let().local(amount).float_const(1e20f);
    a.let().local(amount).float_const(std::numeric_limits<float>::quiet_NaN());
    a.let().local(amount).float_const(-0.5f);
    // The tab, quotes and backslashes make the listing show how string operands are escaped.
    a.discard().virtual_call("Say").params(
        {[](auto& b) { b.string_const("tab\there \"q\" back\\slash"); }});
    a.discard().native(0).params({[](auto& b) { b.int_const(-5); }});
    // Reference 0 is the null object, so this call has one operand that names nothing and one that
    // names the Health property.
    a.discard().global_call("Use").params(
        {[](auto& b) { b.object_const(0); }, [&](auto& b) { b.instance(health); }});
    a.return_().bool_true();
    w.set_script(heal, a.finish());
  }
  w.add_function(thing, {.name = "Abs",
                         .flags = func_flag::kNative,
                         .native_index = 186,
                         .params = {testing::param("A", PropertyType::Float)},
                         .return_type = testing::ret(PropertyType::Float)});
  // Log is native but has no fixed index, so the natives list shows it with index 0, precedence 16
  // and flags 0x401, and leaves it out of the fixed-index count.
  w.add_function(thing,
                 {.name = "Log", .flags = func_flag::kNative | 0x1, .operator_precedence = 16});
  // A fixed index without the native flag is no native function.
  w.add_function(thing, {.name = "Pretend", .native_index = 300});

  const ObjRef idle = w.add_state(thing, {.name = "Idle", .auto_state = true});
  {
    BytecodeAssembler a = w.assembler();
    // Both labels are created unbound and get their offsets from bind. Begin sits before the
    // line-number token and Loop after it, so the table below holds two different offsets.
    auto begin = a.label(), loop = a.label();
    a.bind(begin).line_number(1);
    a.bind(loop).global_call("Sleep").params({[](auto& b) { b.float_const(0.25f); }});
    // The jump names its target instead of giving an offset, so it depends on the label table
    // having an entry called Loop.
    a.goto_label().name_const("Loop");
    a.stop();
    a.label_table({{w.name("Begin"), begin}, {w.name("Loop"), loop}}, w.none());
    w.set_script(idle, a.finish());
  }
  const ObjRef tick = w.add_function(idle, {.name = "Tick"});
  {
    BytecodeAssembler a = w.assembler();
    a.return_nothing();
    w.set_script(tick, a.finish());
  }
  const ObjRef deep = w.add_function(tick, {.name = "Deep"});
  {
    BytecodeAssembler a = w.assembler();
    a.return_nothing();
    w.set_script(deep, a.finish());
  }

  // Other has no script and no stack of its own, which lets the disassembly test check that a
  // class without code still gets its functions listed.
  const ObjRef other = w.add_class({.name = "Other", .super = object, .has_stack = false});
  const ObjRef run_fn = w.add_function(other, {.name = "Run"});
  {
    BytecodeAssembler a = w.assembler();
    a.return_().int_one();
    w.set_script(run_fn, a.finish());
  }
  return w.build().bytes;
}

// A package of raw exports: the constant whose next field names export 11,
// and a texture whose native data stays undecoded.
ByteVec raw_package() {
  testing::PackageBuilder b;
  const std::int32_t none = b.name("None");
  const ObjRef core = b.add_import("Core", "Package", "Core");
  const ObjRef const_class = b.add_import("Core", "Class", "Const", core);
  const ObjRef engine = b.add_import("Core", "Package", "Engine");
  const ObjRef texture_class = b.add_import("Core", "Class", "Texture", engine);

  ByteWriter c;
  // The body is an empty property list (just the None name), super field 0, next field 12 and the
  // string. References to exports count from 1, so 12 means export 11, which this package of three
  // exports does not hold. That makes 1 + 1 + 1 + 3 = 6 bytes, the string taking a length byte,
  // the digit and a terminating zero.
  c.compact(none).compact(0).compact(12).fstring("3");
  b.add_export({.class_ref = const_class, .name = b.name("Answer"), .body = c.take()});

  ByteVec tex = testing::property_list(
      {{.name = b.name("USize"), .type = tag_type::kInt, .data = testing::le_i32(64)}}, none);
  // The values wrap after 0xff, so byte i of the first 256 equals its own offset and a row of the
  // dump can be checked at sight. The last 44 bytes lie beyond what the dump shows.
  for (int i = 0; i < 300; ++i) tex.push_back(static_cast<std::uint8_t>(i));
  b.add_export({.class_ref = texture_class, .name = b.name("Big"), .body = tex});

  // Sixty bytes whose floats include 1.0, NaN and infinity.
  ByteWriter raw;
  raw.f32(1.0f)
      .f32(std::numeric_limits<float>::quiet_NaN())
      .f32(-std::numeric_limits<float>::infinity());
  // Twelve bytes of floats and these 48 make 60, with the byte at offset n >= 12 holding n + 4.
  // The last one, at 0x3b, is 0x3f.
  for (int i = 0; i < 48; ++i) raw.u8(static_cast<std::uint8_t>(0x10 + i));
  b.add_export({.class_ref = texture_class, .name = b.name("Raw"), .body = raw.take()});
  return b.build().bytes;
}

// A script package whose one scripted function holds an opcode that does
// not decode.
ByteVec broken_package() {
  // Fine decodes and stands ahead of Bad, so a command that printed as it went would have output
  // to show before the failure. Bad also has the native flag and an index, so only its undecodable
  // script can keep it out of the natives list.
  ScriptPackageWriter w;
  const ObjRef cls = w.add_class({.name = "Broken", .super = w.import_class("Core", "Object")});
  BytecodeAssembler good = w.assembler();
  good.return_nothing();
  w.add_function(cls, {.name = "Fine", .script = good.finish()});
  BytecodeAssembler bad = w.assembler();
  bad.raw({testing::op::kUnknown2B});
  w.add_function(
      cls, {.name = "Bad", .flags = func_flag::kNative, .native_index = 5, .script = bad.finish()});
  return w.build().bytes;
}

// The test framework builds a new fixture for each test, so each one gets its own game folder, and
// packages that a test adds do not reach the others.
class PkgObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // Commands find a package by its file name without the extension and without regard to case,
    // so this one answers to Game, game and GAME.
    game_->package("System/Game.u", game_package());
    game_->package("System/Sample.u", testing::script_sample_package().bytes);
    game_->package("Textures/Raw.utx", raw_package());
  }
  std::string root() const { return game_.root().string(); }

  testing::TempGameFolder game_;
};

TEST_F(PkgObjects, DumpMatchesGoldenFiles) {
  struct Case {
    std::string package;
    std::vector<std::string> paths;
    std::string golden;
  };
  const Case cases[] = {
      {"Game",
       {"Thing", "Thing.Heal", "Thing.Abs", "Thing.Idle", "Thing.Idle.Tick"},
       "dump_game.txt"},
      {"Sample",
       {"Sample.Pos", "Sample.EMode", "Sample.MaxSpeed", "Sample.Where", "Sample.Lookup",
        "Sample.OnDone", "Sample.Kind", "Sample.ScriptText", "Sample0", "Gone", "Sample.Heal"},
       "dump_sample.txt"},
      {"raw", {"Answer", "Big"}, "dump_raw.txt"},
  };
  // The reports of one package are joined, each under a line with its command, so that one golden
  // file covers them all and a difference can be traced to its object.
  for (const Case& c : cases) {
    std::string all;
    for (const std::string& path : c.paths) {
      const ToolOutcome o = run_pkg({"dump", root(), c.package, path});
      EXPECT_EQ(o.code, 0) << path;
      EXPECT_EQ(o.err, "") << path;
      all += "$ dump " + c.package + " " + path + "\n" + o.out;
    }
    expect_golden(all, c.golden);
  }
}

// The part after @ picks the export by its class, and the name matches in any case. The next field
// is printed as the bare reference 12, so a reference to no existing export does not stop the
// dump.
TEST_F(PkgObjects, DumpOfAConstantInThePrettyForm) {
  const ToolOutcome o = run_pkg({"dump", root(), "Raw", "answer@Const"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out,
            "class chain: Const > Field > Object\n"
            "flags 0x00000000, 6 bytes at 0x38\n"
            "read as Const\n"
            "Const {\n"
            "    field: FieldData {\n"
            "        super_field: ObjRef(\n"
            "            0,\n"
            "        ),\n"
            "        next: ObjRef(\n"
            "            12,\n"
            "        ),\n"
            "    },\n"
            "    value: \"3\",\n"
            "}\n");
}

TEST_F(PkgObjects, DumpShowsAtMost256UndecodedBytes) {
  const ToolOutcome o = run_pkg({"dump", root(), "Raw", "Big"});
  ASSERT_EQ(o.code, 0);
  // The count line gives the full 300 bytes even though the rows below stop at 256. The USize
  // property was decoded first and is not part of the count.
  EXPECT_NE(o.out.find("read as Texture\n  USize[0] Int 4 bytes\nUnparsed\n300 undecoded bytes:\n"),
            std::string::npos)
      << o.out;
  // Offsets in the rows count from the first undecoded byte, so 00f0 is the sixteenth and last
  // row, and a row 0100 would mean the limit was passed.
  EXPECT_NE(o.out.find("\n  00f0: f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff\n"),
            std::string::npos);
  EXPECT_TRUE(o.out.ends_with("fe ff\n"));
  EXPECT_EQ(o.out.find("0100:"), std::string::npos);
}

TEST_F(PkgObjects, ObjectLookupErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string missing_folder = root() + "/nowhere";
  // Package names are echoed as typed. Export paths start below the package, so Game.Thing finds
  // nothing in Game, and a property such as Health gets the same answer from disasm as a name that
  // does not exist.
  const Case cases[] = {
      {{"dump", root(), "GAME", "Thing.Nope"}, "error: no export Thing.Nope in GAME\n"},
      {{"hex", root(), "Game", "Game.Thing", "0", "1"}, "error: no export Game.Thing in Game\n"},
      {{"dump", root(), "Missing", "X"}, "error: package not found: Missing\n"},
      {{"disasm", root(), "Game", "Health"}, "error: no such class\n"},
      {{"disasm", root(), "Game", "Nope"}, "error: no such class\n"},
      {{"natives", missing_folder}, "error: " + missing_folder + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const ToolOutcome o = run_pkg(c.args);
    EXPECT_EQ(o.code, 1) << c.err;
    EXPECT_EQ(o.out, "") << c.err;
    EXPECT_EQ(o.err, c.err);
  }
}

TEST_F(PkgObjects, HexWindows) {
  // Raw's bytes: 1.0, NaN, -inf, then 0x10, 0x11, ...
  struct Case {
    std::string start, count;
    std::string out;
  };
  // A window is cut at the object's 60 bytes, and a start at or past the end prints nothing and
  // still succeeds. Rows begin at the start offset without rounding, the hex column is padded to
  // full width, and floats appear only for whole groups of four. The last case guards the sum of
  // start and count: 59 + (2^64 - 1) would wrap to 58, yet one byte must be shown.
  const Case cases[] = {
      {"0", "16",
       "  000000: 00 00 80 3f 00 00 c0 7f 00 00 80 ff 10 11 12 13  1.000 NaN -inf 0.000\n"},
      {"0x10", "20",
       "  000010: 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 21 22 23  "
       "0.000 0.000 0.000 0.000\n"
       "  000020: 24 25 26 27                                      0.000\n"},
      {"+58", "100", "  00003a: 3e 3f" + std::string(44, ' ') + "\n"},
      {"60", "10", ""},
      {"1000", "10", ""},
      {"0", "0", ""},
      {"0x3b", "18446744073709551615", "  00003b: 3f" + std::string(47, ' ') + "\n"},
  };
  for (const Case& c : cases) {
    const ToolOutcome o = run_pkg({"hex", root(), "raw", "Raw", c.start, c.count});
    EXPECT_EQ(o.code, 0) << c.start;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, c.out) << c.start;
  }
  // Only a lower-case 0x marks hexadecimal, so this text is read as decimal and fails at the X.
  const ToolOutcome bad = run_pkg({"hex", root(), "raw", "Raw", "0X10", "1"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "error: invalid digit found in string\n");
}

TEST(ParseOffset, AcceptsAndRejects) {
  struct Case {
    std::string text;
    std::uint64_t value;
    std::string error;
  };
  const std::string empty = "cannot parse integer from empty string";
  const std::string digit = "invalid digit found in string";
  const std::string large = "number too large to fit in target type";
  // The prefix 0x comes off first, then one plus sign may precede the digits, which is why 0x+ff
  // is 255 but +0x10 is refused. Nothing at all after the prefix counts as empty, whereas a lone
  // sign is an invalid digit. Of the last two cases, twenty nines overflow 64 bits before the x is
  // reached, while the other meets its x at the second character.
  const Case cases[] = {
      {"0", 0, ""},
      {"+17", 17, ""},
      {"0x1F", 31, ""},
      {"0x+ff", 255, ""},
      {"18446744073709551615", 18446744073709551615ull, ""},
      {"0xffffffffffffffff", 18446744073709551615ull, ""},
      {"", 0, empty},
      {"0x", 0, empty},
      {"+", 0, digit},
      {"0x+", 0, digit},
      {"-", 0, digit},
      {"-5", 0, digit},
      {"0X10", 0, digit},
      {"12 ", 0, digit},
      {"+0x10", 0, digit},
      {"0xg", 0, digit},
      {"18446744073709551616", 0, large},
      {"0x10000000000000000", 0, large},
      // The first fault in reading order is the one told.
      {"99999999999999999999x", 0, large},
      {"9x9999999999999999999", 0, digit},
  };
  for (const Case& c : cases) {
    const auto r = parse_offset(c.text);
    // An empty error text marks a case that must parse; for the rest the value column is not
    // looked at.
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(*r, c.value) << c.text;
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

TEST_F(PkgObjects, DisasmMatchesGoldenFiles) {
  struct Case {
    std::string package, class_name, golden;
  };
  const Case cases[] = {
      {"Game", "Thing", "disasm_thing.txt"},
      {"game", "*", "disasm_game_all.txt"},
      {"Sample", "*", "disasm_sample_all.txt"},
  };
  for (const Case& c : cases) {
    const ToolOutcome o = run_pkg({"disasm", root(), c.package, c.class_name});
    EXPECT_EQ(o.code, 0) << c.golden;
    EXPECT_EQ(o.err, "") << c.golden;
    expect_golden(o.out, c.golden);
  }
  // A class without script of its own still lists its functions.
  const ToolOutcome other = run_pkg({"disasm", root(), "Game", "other"});
  EXPECT_EQ(other.code, 0);
  EXPECT_EQ(other.out, "\n== Function Game.Other.Run (2 bytes)\n0000 0x04 \n0001   0x26 \n");
}

TEST_F(PkgObjects, DisasmPrintsNothingWhenAnObjectFailsToDecode) {
  // Added in this test alone, because the broken script would disturb the natives list of the
  // others.
  game_->package("System/Broken.u", broken_package());
  const ToolOutcome o = run_pkg({"disasm", root(), "Broken", "*"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  // The bad opcode is the first byte of the script, at offset 0; the offsets in the message are
  // those just after it. The file offset 0xb8 is thus 20 bytes into the object, which the dump
  // places at 0xa4.
  EXPECT_EQ(o.err, "error: bytecode at script offset 0x1 (file 0xb8): unknown token 0x2b\n");
  // The dump keeps the lines it printed before the decode failed.
  const ToolOutcome dump = run_pkg({"dump", root(), "Broken", "Broken.Bad"});
  EXPECT_EQ(dump.code, 1);
  EXPECT_EQ(dump.out,
            "class chain: Function > Struct > Field > Object\n"
            "flags 0x00000000, 27 bytes at 0xa4\n");
  EXPECT_EQ(dump.err, o.err);
  // The natives list skips the function that does not decode.
  const ToolOutcome natives = run_pkg({"natives", root()});
  EXPECT_EQ(natives.code, 0);
  EXPECT_EQ(natives.out.find("Broken"), std::string::npos);
}

TEST(TokenTree, HeadsOperandsAndIndent) {
  package::Package p;
  // The package is filled in by hand with only what the printer looks up: three names, and one
  // export called Begin, so that reference 1 prints as Pkg.Begin.
  p.name = "Pkg";
  p.names = {{"None", 0}, {"Begin", 0}, {"Loop", 0}};
  p.exports = {{.object_name = 1}};
  using namespace package;
  auto token = [](std::uint8_t op, std::optional<std::uint16_t> native, std::uint32_t offset,
                  std::vector<Operand> operands, std::vector<Token> args) {
    Token t;
    t.op = op;
    t.native = native;
    t.offset = offset;
    t.operands = std::move(operands);
    t.args = std::move(args);
    return t;
  };
  // Name 9 lies beyond the three names and must print as a placeholder, not end the listing.
  const Token inner = token(0x1b, {}, 0x12, {operand::Name{2}, operand::Name{9}}, {});
  const Token deepest = token(0x0c, {}, 0x20, {operand::Labels{{{1, 0}, {2, 0x1c}}}}, {});
  // The null reference prints as empty text, which leaves two spaces in a row in the expected
  // line. The 16-bit operand is shown in hexadecimal and the 8-bit one in decimal.
  const Token third =
      token(0x19, {}, 0x1f, {operand::Obj{0}, operand::U16{0x2a}, operand::U8{4}}, {deepest});
  // When a native index is set it replaces the opcode as the head and is written in decimal: 0x97
  // becomes 151.
  const Token second = token(0x70, 0x97, 0x10, {}, {inner, third});
  // Index 0 is still a set index, so the head reads native 0 and not 0x60. The offset 0x10000
  // needs five digits and shows that four is only the least width.
  const Token top = token(
      0x60, 0, 0x10000,
      {operand::Obj{1}, operand::I32{-3}, operand::F32{1e20f}, operand::Str{"a\"b"}}, {second});
  std::string listing;
  // Depth starts at 0 and grows by two spaces for each level of args; a token comes before its
  // arguments, and those in their given order.
  print_token_tree(p, top, 0, listing);
  EXPECT_EQ(listing,
            "10000 native 0 Pkg.Begin -3 100000000000000000000 \"a\\\"b\"\n"
            "0010   native 151 \n"
            "0012     0x1b 'Loop' '<bad name>'\n"
            "001f     0x19  0x2a 4\n"
            "0020       0x0c Begin@0x0,Loop@0x1c\n");
}

TEST_F(PkgObjects, NativesListAndSummary) {
  // Another script package, its extension in upper case, and a decoy whose
  // extension is not that of script packages.
  {
    ScriptPackageWriter w;
    const ObjRef cls = w.add_class({.name = "Extra", .super = w.import_class("Core", "Object")});
    w.add_function(cls, {.name = "Twice", .flags = func_flag::kNative, .native_index = 0x70});
    game_->package("System/Alpha.U", w.build().bytes);
    // The bytes are the same as Alpha's, so nothing but the extension can keep Decoy out; if it
    // were read, a fifth function would be listed.
    game_->package("Textures/Decoy.utx", w.build().bytes);
  }
  const ToolOutcome o = run_pkg({"natives", root()});
  EXPECT_EQ(o.code, 0);
  // The columns are path, index, operator precedence and flags. Alpha comes first although it was
  // written last, and Pretend is absent because its index 300 comes without the native flag.
  EXPECT_EQ(o.out,
            "Alpha.Extra.Twice\t112\t0\t0x00000400\n"
            "Game.Thing.Abs\t186\t0\t0x00000400\n"
            "Game.Thing.Log\t0\t16\t0x00000401\n"
            "Sample.Sample.Add\t416\t20\t0x00000400\n");
  // The summary goes to the error stream, leaving only rows on the output. Four functions are
  // counted but three have a fixed index, since Log has index 0.
  EXPECT_EQ(
      o.err,
      "4 native functions (3 with a fixed index): {\"Alpha\": 1, \"Game\": 2, \"Sample\": 1}\n");
}

// This test stands outside the fixture, whose folder already holds script packages. Finding none
// is a success with an empty list, unlike a folder that does not exist.
TEST(PkgNatives, FolderWithoutScriptPackages) {
  testing::TempGameFolder game;
  game->package("Textures/Raw.utx", raw_package());
  const ToolOutcome o = run_pkg({"natives", game.root().string()});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "0 native functions (0 with a fixed index): {}\n");
}

}  // namespace
}  // namespace qv7::pkg
