/*
 * Checks how command-line words become script values and how the call command reports the function
 * it ran. Word parsing is tested directly, while the command is run whole through run_runner and
 * judged by its exit code, output and error text. For that, write_calc_game assembles Core, Engine
 * and Game packages whose function bodies are written as bytecode, and the CallCommand fixture
 * builds this folder once before its tests. Elapsed times are masked before comparing, but
 * statement counts are not, so a change to a function body also changes the expected numbers.
 */
#include "run/call_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "run/value_text_parse.h"
#include "script/value_debug.h"
#include "support/bytecode_assembler.h"
#include "support/demo_game.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "support/temp_dir.h"
#include "support/temp_game_folder.h"
#include "tool_harness.h"

namespace qv7::run {
namespace {

using script::Value;
using testing::ToolOutcome;
using testing::run_runner;

// A word is an Int if it is a whole number in the 32-bit range, a Float if it is any other number,
// a Bool for true or false in any case, and text otherwise. Nothing is trimmed and no word is
// refused: " 5" and "0x10" stay text, and 1e39, too large for a float, becomes infinity.
TEST(CallArgs, WordsBecomeIntFloatBoolOrText) {
  struct Case {
    std::string word;
    std::string debug;
  };
  const std::vector<Case> cases = {
      {"42", "Int(42)"},
      {"-7", "Int(-7)"},
      {"+3", "Int(3)"},
      {"007", "Int(7)"},
      {"-0", "Int(0)"},
      {"2147483647", "Int(2147483647)"},
      {"-2147483648", "Int(-2147483648)"},
      {"2147483648", "Float(2147483600.0)"},
      {"-2147483649", "Float(-2147483600.0)"},
      {"99999999999999999999", "Float(1e20)"},
      {"1.5", "Float(1.5)"},
      {"1e3", "Float(1000.0)"},
      {"2E-2", "Float(0.02)"},
      {".5", "Float(0.5)"},
      {"5.", "Float(5.0)"},
      {"-.25e+1", "Float(-2.5)"},
      {"0.1", "Float(0.1)"},
      {"1e39", "Float(inf)"},
      {"-1e999999999999999999999", "Float(-inf)"},
      {"1e-50", "Float(0.0)"},
      {"0.000000000000000000000000000000000000000000000000001", "Float(0.0)"},
      {"INF", "Float(inf)"},
      {"-Infinity", "Float(-inf)"},
      {"true", "Bool(true)"},
      {"TRUE", "Bool(true)"},
      {"False", "Bool(false)"},
      {"yes", "Str(\"yes\")"},
      {"", "Str(\"\")"},
      {"+", "Str(\"+\")"},
      {"-", "Str(\"-\")"},
      {".", "Str(\".\")"},
      {"1e", "Str(\"1e\")"},
      {"e3", "Str(\"e3\")"},
      {"1.2.3", "Str(\"1.2.3\")"},
      {" 5", "Str(\" 5\")"},
      {"0x10", "Str(\"0x10\")"},
      {"infinit", "Str(\"infinit\")"},
      {"nan(1)", "Str(\"nan(1)\")"},
      {"++1", "Str(\"++1\")"},
      // Script texts are UTF-8: a byte that is not becomes U+FFFD.
      {"caf\xE9", "Str(\"caf\xEF\xBF\xBD\")"},
  };
  for (const Case& c : cases) {
    // Comparing the debug text checks the type and the value in one step.
    EXPECT_EQ(script::debug_text(parse_value_text(c.word)), c.debug) << "word: " << c.word;
  }
}

// The debug text shows rounded digits such as 2147483600.0, so the exact value is checked here.
// 2147483648 is a power of two and fits a float exactly; -2147483649 does not and goes to its
// neighbour -2147483648.
TEST(CallArgs, BeyondTheIntRangeIsTheNearestFloat) {
  EXPECT_EQ(parse_value_text("2147483648").as_float(), 2147483648.0f);
  EXPECT_EQ(parse_value_text("-2147483649").as_float(), -2147483648.0f);
}

TEST(CallArgs, NanInAnyCaseIsAFloat) {
  for (const std::string word : {"nan", "NaN", "-NAN", "+nan"}) {
    const Value v = parse_value_text(word);
    // NaN is unequal to itself, so the type is checked first and the value with isnan instead of a
    // comparison.
    ASSERT_TRUE(v.is(script::ValueTag::Float)) << word;
    EXPECT_TRUE(std::isnan(v.as_float())) << word;
  }
}

TEST(CallArgs, FloatsRoundStraightToTheNearestFloat) {
  // Halfway between two floats after a detour through double would round
  // the other way: 1 + 2^-24 + 2^-60 is just above the midpoint.
  const Value v = parse_value_text("1.00000005960464477539930798");
  ASSERT_TRUE(v.is(script::ValueTag::Float));
  EXPECT_EQ(v.as_float(), std::nextafter(1.0f, 2.0f));
  // The two ends of the finite range: the largest float must not become infinity, and the smallest
  // one above zero must not become zero.
  EXPECT_EQ(parse_value_text("3.4028235e38").as_float(), std::numeric_limits<float>::max());
  EXPECT_EQ(parse_value_text("1.4e-45").as_float(), std::numeric_limits<float>::denorm_min());
}

// An empty word keeps its place as an empty text; dropping it would shift the later arguments onto
// the wrong parameters.
TEST(CallArgs, OneValuePerWordInOrder) {
  const std::vector<std::string> words = {"1", "x", "", "2.5"};
  const std::vector<Value> values = parse_call_args(words);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(script::debug_text(values[0]), "Int(1)");
  EXPECT_EQ(script::debug_text(values[1]), "Str(\"x\")");
  EXPECT_EQ(script::debug_text(values[2]), "Str(\"\")");
  EXPECT_EQ(script::debug_text(values[3]), "Float(2.5)");
}

// Native indices of the operators the test code calls, beyond those the
// standard library declares.
constexpr std::uint16_t kConcatStrStr = 112;
constexpr std::uint16_t kLessIntInt = 150;
constexpr std::uint16_t kMultiplyVectorFloat = 212;
constexpr std::uint16_t kWarn = 232;
constexpr std::uint16_t kLog = 231;
constexpr std::uint16_t kAddIntInt = 146;
constexpr std::uint16_t kSubtractIntInt = 147;
constexpr std::uint16_t kEqualEqualIntInt = 154;
// These two are codes for primitive_cast, not native indices, so they may coincide with a native's
// number.
constexpr std::uint8_t kFloatToInt = 0x44;
constexpr std::uint8_t kIntToStr = 0x53;
// Too large for int_const_byte, which takes a single byte, so the bodies emit it with int_const.
constexpr std::int32_t kMillion = 1'000'000;

using testing::BytecodeAssembler;
using testing::ObjRef;
using testing::param;
using testing::out_param;
using testing::ret;
using P = testing::PropertyType;
using Expr = BytecodeAssembler::Expr;

// Bytecode puts an operator before its operands, so an operand is passed as a function that emits
// it once the assembler gets there. The reference is captured by value because the function runs
// after this call has returned.
Expr local(ObjRef ref) {
  return [=](BytecodeAssembler& a) { a.local(ref); };
}
// Holds 0 to 255 only; a larger constant needs int_const.
Expr int_byte(std::uint8_t v) {
  return [=](BytecodeAssembler& a) { a.int_const_byte(v); };
}
Expr text(std::string t) {
  return [=](BytecodeAssembler& a) { a.string_const(t); };
}

// Core with the extra operators, and Game.u with the class Calc (whose
// functions cover arithmetic, text, casts, vectors, a loop, a switch,
// recursion, out-parameters and the script log) and its subclass CalcChild.
void write_calc_game(const testing::GameFolderBuilder& game) {
  testing::CoreLibrary core = testing::core_library();
  // A reference into core, so core has to stay alive until the package is built, and the operators
  // have to be added before that build.
  testing::ScriptPackageWriter& cw = core.writer;
  testing::add_native(cw, core.object,
                      {"Concat_StrStr", kConcatStrStr, 40, {param("A", P::Str), param("B", P::Str)},
                       ret(P::Str)});
  testing::add_native(cw, core.object,
                      {"Less_IntInt", kLessIntInt, 24, {param("A", P::Int), param("B", P::Int)},
                       ret(P::Bool)});
  testing::add_native(cw, core.object,
                      {"Multiply_VectorFloat", kMultiplyVectorFloat, 16,
                       {param("A", P::Struct, core.vector), param("B", P::Float)},
                       ret(P::Struct, core.vector)});
  testing::add_native(cw, core.object, {"Warn", kWarn, 0, {param("S", P::Str)}, std::nullopt});
  game.package("System/Core.u", cw.build().bytes);
  game.package("System/Engine.u", testing::engine_library().writer.build().bytes);

  testing::ScriptPackageWriter w;
  const ObjRef object = testing::import_core_object(w);
  // Game.u refers to Object and Vector as imports, so the types of its functions are those of
  // Core.u rather than copies.
  const ObjRef vector = testing::import_core_struct(w, "Vector");
  const ObjRef calc = w.add_class({.name = "Calc", .super = object});
  // Adds a function to Calc and lets the body emit its code. The references after f follow the
  // declaration: parameters first, then the return value if there is one, then the locals. SumTo
  // thus has N at f + 1, its return value at f + 2 and Total at f + 3, and a new parameter shifts
  // everything behind it.
  auto function = [&](testing::FunctionSpec def, auto&& body) {
    const ObjRef f = w.add_function(calc, def);
    BytecodeAssembler a = w.assembler();
    body(a, f);
    // Ends the bodies that run off their last statement, such as Order and Shout, where it counts
    // as a statement. Bodies that return earlier never reach it.
    a.return_nothing();
    w.set_script(f, a.finish());
  };

  function({.name = "Add", .params = {param("A", P::Int), param("B", P::Int)}, .return_type = ret(P::Int)},
           [](BytecodeAssembler& a, ObjRef f) {
             a.return_().native(kAddIntInt).params({local(f + 1), local(f + 2)});
           });
  function({.name = "Join", .params = {param("A", P::Str), param("B", P::Str)}, .return_type = ret(P::Str)},
           [](BytecodeAssembler& a, ObjRef f) {
             a.return_().native(kConcatStrStr).params({local(f + 1), local(f + 2)});
           });
  function({.name = "ToInt", .params = {param("F", P::Float)}, .return_type = ret(P::Int)},
           [](BytecodeAssembler& a, ObjRef f) { a.return_().primitive_cast(kFloatToInt).local(f + 1); });
  function({.name = "Describe", .params = {param("I", P::Int)}, .return_type = ret(P::Str)},
           [](BytecodeAssembler& a, ObjRef f) {
             // The cast is itself an operand: the concatenation takes the text "n=" and the number
             // turned into text, so 1 gives "n=1".
             a.return_().native(kConcatStrStr).params(
                 {text("n="), [=](BytecodeAssembler& b) { b.primitive_cast(kIntToStr).local(f + 1); }});
           });
  function({.name = "Scale", .params = {param("S", P::Float)}, .return_type = ret(P::Struct, vector)},
           [](BytecodeAssembler& a, ObjRef f) {
             a.return_().native(kMultiplyVectorFloat).params(
                 {[](BytecodeAssembler& b) { b.vector_const(1, 2, 3); }, local(f + 1)});
           });
  // SumTo(N) = 0 + 1 + ... + (N - 1).
  function({.name = "SumTo", .params = {param("N", P::Int)}, .return_type = ret(P::Int),
            .locals = {{.name = "Total", .type = P::Int}, {.name = "I", .type = P::Int}}},
           [](BytecodeAssembler& a, ObjRef f) {
             const ObjRef n = f + 1, total = f + 3, i = f + 4;
             auto loop = a.label(), done = a.label();
             a.bind(loop).jump_if_not(done).native(kLessIntInt).params({local(i), local(n)});
             a.let().local(total).native(kAddIntInt).params({local(total), local(i)});
             a.let().local(i).native(kAddIntInt).params({local(i), int_byte(1)});
             a.jump(loop);
             a.bind(done).return_().local(total);
           });
  function({.name = "Classify", .params = {param("K", P::Int)}, .return_type = ret(P::Str)},
           [](BytecodeAssembler& a, ObjRef f) {
             // A case that does not match jumps to the label of the next one, so the later answers
             // cost one statement more each: 3 for zero, 4 for one and 5 for many.
             auto one = a.label(), other = a.label();
             a.switch_(4).local(f + 1);
             a.case_(one).int_zero();
             a.return_().string_const("zero");
             a.bind(one).case_(other).int_one();
             a.return_().string_const("one");
             a.bind(other).default_case();
             a.return_().string_const("many");
           });
  // Depth(N) = N == 0 ? 0 : Depth(N - 1) + 1: N + 1 nested bodies.
  function({.name = "Depth", .params = {param("N", P::Int)}, .return_type = ret(P::Int)},
           [](BytecodeAssembler& a, ObjRef f) {
             auto recurse = a.label();
             // Each body runs two statements, this test and a return. Depth(249) has 250 bodies
             // and so 500 statements; Depth(250) fails in this test of its 251st body, which makes
             // 501.
             a.jump_if_not(recurse).native(kEqualEqualIntInt).params({local(f + 1), int_byte(0)});
             a.return_().int_zero();
             a.bind(recurse).return_().native(kAddIntInt).params(
                 {[=](BytecodeAssembler& b) {
                    // The call is found by name and its argument is evaluated in the caller's
                    // frame, so f + 1 here is still the N of the calling body.
                    b.virtual_call("Depth").params(
                        {[=](BytecodeAssembler& c) {
                          c.native(kSubtractIntInt).params({local(f + 1), int_byte(1)});
                        }});
                  },
                  int_byte(1)});
           });
  // Order(A, B, out Lo, out Hi).
  function({.name = "Order",
            .params = {param("A", P::Int), param("B", P::Int), out_param("Lo", P::Int),
                       out_param("Hi", P::Int)}},
           [](BytecodeAssembler& a, ObjRef f) {
             const ObjRef pa = f + 1, pb = f + 2, lo = f + 3, hi = f + 4;
             auto swapped = a.label();
             // Equal numbers also take the jump, which does no harm since both branches then store
             // the same pair.
             a.jump_if_not(swapped).native(kLessIntInt).params({local(pa), local(pb)});
             a.let().local(lo).local(pa);
             a.let().local(hi).local(pb);
             // Without this return the first branch would run on into the second and store the
             // pair the other way round.
             a.return_nothing();
             a.bind(swapped).let().local(lo).local(pb);
             a.let().local(hi).local(pa);
           });
  function({.name = "Shout", .params = {param("S", P::Str)}},
           [](BytecodeAssembler& a, ObjRef f) {
             a.native(kLog).params({local(f + 1)});
             // The two calls are statements of their own whose results nobody uses. The log line
             // is written before the warning, and the test expects them in that order.
             a.native(kWarn).params({[=](BytecodeAssembler& b) {
               b.native(kConcatStrStr).params({local(f + 1), text("!")});
             }});
           });
  // SumRange(From, To) = From + ... + (To - 1), in 4 (To - From) + 3
  // statements.
  function({.name = "SumRange", .params = {param("From", P::Int), param("To", P::Int)},
            .return_type = ret(P::Int), .locals = {{.name = "Total", .type = P::Int}}},
           [](BytecodeAssembler& a, ObjRef f) {
             const ObjRef from = f + 1, to = f + 2, total = f + 4;
             auto loop = a.label(), done = a.label();
             // Unlike SumTo, the total is set to zero explicitly, and that is one of the three
             // statements outside the rounds, along with the last test and the return.
             a.let().local(total).int_zero();
             a.bind(loop).jump_if_not(done).native(kLessIntInt).params({local(from), local(to)});
             a.let().local(total).native(kAddIntInt).params({local(total), local(from)});
             // From doubles as the loop counter. It is this call's own parameter, so the Base of a
             // calling SumTens keeps its value.
             a.let().local(from).native(kAddIntInt).params({local(from), int_byte(1)});
             a.jump(loop);
             a.bind(done).return_().local(total);
           });
  // SumTens() = 0 + ... + 9,999,999 (wrapped to an Int), as ten SumRange
  // calls of a million numbers each.
  function({.name = "SumTens", .return_type = ret(P::Int),
            .locals = {{.name = "Total", .type = P::Int}, {.name = "J", .type = P::Int},
                       {.name = "Base", .type = P::Int}}},
           [](BytecodeAssembler& a, ObjRef f) {
             const ObjRef total = f + 2, j = f + 3, base = f + 4;
             const Expr million = [](BytecodeAssembler& b) { b.int_const(kMillion); };
             auto loop = a.label(), done = a.label();
             a.let().local(total).int_zero();
             a.let().local(j).int_zero();
             a.let().local(base).int_zero();
             a.bind(loop).jump_if_not(done).native(kLessIntInt).params({local(j), int_byte(10)});
             // The range leaves out its upper end, so call J covers Base to Base + 999,999 and the
             // next one starts right behind it. The sum passes the 32-bit limit on the way and has
             // to wrap rather than stop.
             a.let().local(total).native(kAddIntInt).params(
                 {local(total), [=](BytecodeAssembler& b) {
                    b.virtual_call("SumRange").params(
                        {local(base), [=](BytecodeAssembler& c) {
                           c.native(kAddIntInt).params({local(base), million});
                         }});
                  }});
             a.let().local(base).native(kAddIntInt).params({local(base), million});
             a.let().local(j).native(kAddIntInt).params({local(j), int_byte(1)});
             a.jump(loop);
             a.bind(done).return_().local(total);
           });
  // Forever(): SumRange(0, 1000000) for ever, each call within its budget.
  function({.name = "Forever"}, [](BytecodeAssembler& a, ObjRef) {
    // A round costs 4,000,005 statements: the call, the 4,000,003 inside it and the jump. The
    // limit of 50,000,000 is therefore met during the thirteenth call.
    auto loop = a.label();
    a.bind(loop).virtual_call("SumRange").params(
        {[](BytecodeAssembler& b) { b.int_zero(); }, [](BytecodeAssembler& b) { b.int_const(kMillion); }});
    a.jump(loop);
  });
  // Has no functions of its own, so whatever is called on it must come from Calc.
  w.add_class({.name = "CalcChild", .super = calc});
  game.package("System/Game.u", w.build().bytes);
}

// Timings differ from run to run.
std::string mask_duration(const std::string& text) {
  // The pattern takes in the word before the duration and the closing bracket, so only that time
  // is replaced and the count in front of it stays exact. The expression is static so that it is
  // compiled once.
  static const std::regex kDuration(R"(statements, [0-9.]+(s|ms|µs|ns)\))");
  return std::regex_replace(text, kDuration, "statements, <time>)");
}

class CallCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Building the packages once is enough because the tests only call functions from the folder
    // and never change it. The folder is held by a pointer so that it is removed when the suite
    // ends and not at program exit.
    game_ = new testing::TempGameFolder();
    write_calc_game(game_->game());
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }

  // Puts the command and the game folder in front of the words and masks the time in the output.
  // The error text is passed on as it is, since it is compared whole.
  static ToolOutcome call(std::vector<std::string> words) {
    std::vector<std::string> args = {"call", game_->root().string()};
    args.insert(args.end(), words.begin(), words.end());
    ToolOutcome o = run_runner(args);
    o.out = mask_duration(o.out);
    return o;
  }

  static testing::TempGameFolder* game_;
};

testing::TempGameFolder* CallCommand::game_ = nullptr;

TEST_F(CallCommand, ReportsResultArgumentsAndLog) {
  struct Case {
    std::vector<std::string> words;
    int code;
    std::string out;
  };
  // The arguments are listed as the function left them, after conversion to the parameter's type:
  // "2.9" arrives as Int(2), and TRUE given to an Int becomes 1. Out-parameters show their results
  // the same way, so Order turns 7, 3, 0, 0 into 7, 3, 3, 7.
  const std::vector<Case> cases = {
      {{"Calc", "Add", "2", "3"}, 0,
       "Calc.Add -> Ok(Int(5)) (1 statements, <time>)\n"
       "  arg 0 after: Int(2)\n  arg 1 after: Int(3)\n"},
      // The name is found whatever its letter case; surplus words are
      // handed over and come back untouched; a Float meets an Int parameter.
      {{"Calc", "ADD", "2.9", "-3", "x"}, 0,
       "Calc.Add -> Ok(Int(-1)) (1 statements, <time>)\n"
       "  arg 0 after: Int(2)\n  arg 1 after: Int(-3)\n  arg 2 after: Str(\"x\")\n"},
      // Missing arguments leave the parameters at their initial values.
      {{"Calc", "Add"}, 0, "Calc.Add -> Ok(Int(0)) (1 statements, <time>)\n"},
      // Functions of the parent class are found from a subclass.
      {{"CalcChild", "Add", "1", "1"}, 0,
       "Calc.Add -> Ok(Int(2)) (1 statements, <time>)\n"
       "  arg 0 after: Int(1)\n  arg 1 after: Int(1)\n"},
      {{"Calc", "Join", "ab", "\"c\\"}, 0,
       "Calc.Join -> Ok(Str(\"ab\\\"c\\\\\")) (1 statements, <time>)\n"
       "  arg 0 after: Str(\"ab\")\n  arg 1 after: Str(\"\\\"c\\\\\")\n"},
      {{"Calc", "ToInt", "-7.9"}, 0,
       "Calc.ToInt -> Ok(Int(-7)) (1 statements, <time>)\n  arg 0 after: Float(-7.9)\n"},
      {{"Calc", "ToInt", "nan"}, 0,
       "Calc.ToInt -> Ok(Int(0)) (1 statements, <time>)\n  arg 0 after: Float(NaN)\n"},
      {{"Calc", "Describe", "TRUE"}, 0,
       "Calc.Describe -> Ok(Str(\"n=1\")) (1 statements, <time>)\n  arg 0 after: Int(1)\n"},
      {{"Calc", "Scale", "2"}, 0,
       "Calc.Scale -> Ok(Struct([Float(2.0), Float(4.0), Float(6.0)])) (1 statements, <time>)\n"
       "  arg 0 after: Float(2.0)\n"},
      {{"Calc", "SumTo", "5"}, 0,
       "Calc.SumTo -> Ok(Int(10)) (22 statements, <time>)\n  arg 0 after: Int(5)\n"},
      {{"Calc", "Classify", "0"}, 0,
       "Calc.Classify -> Ok(Str(\"zero\")) (3 statements, <time>)\n  arg 0 after: Int(0)\n"},
      {{"Calc", "Classify", "1"}, 0,
       "Calc.Classify -> Ok(Str(\"one\")) (4 statements, <time>)\n  arg 0 after: Int(1)\n"},
      {{"Calc", "Classify", "7"}, 0,
       "Calc.Classify -> Ok(Str(\"many\")) (5 statements, <time>)\n  arg 0 after: Int(7)\n"},
      // 250 nested bodies run, the innermost still calling its natives; in a
      // 251st, already the comparison native is a call too deep. Runaway
      // recursion is reported in the result line with exit code 1, and the
      // argument is left Empty.
      {{"Calc", "Depth", "249"}, 0,
       "Calc.Depth -> Ok(Int(249)) (500 statements, <time>)\n  arg 0 after: Int(249)\n"},
      {{"Calc", "Depth", "250"}, 1,
       "Calc.Depth -> Err(Recursion) (501 statements, <time>)\n  arg 0 after: Empty\n"},
      {{"Calc", "Order", "7", "3", "0", "0"}, 0,
       "Calc.Order -> Ok(Empty) (4 statements, <time>)\n"
       "  arg 0 after: Int(7)\n  arg 1 after: Int(3)\n  arg 2 after: Int(3)\n  arg 3 after: Int(7)\n"},
      {{"Calc", "Shout", "hey"}, 0,
       "Calc.Shout -> Ok(Empty) (3 statements, <time>)\n  arg 0 after: Str(\"hey\")\n"
       "  log: ScriptLog: hey\n  log: ScriptWarning: hey!\n"},
      // Natives only a world registers are missing here.
      {{"Actor", "Destroy"}, 1,
       "Actor.Destroy -> Err(Unimplemented(\"Actor.Destroy\")) (0 statements, <time>)\n"},
  };
  for (const Case& c : cases) {
    const ToolOutcome o = call(c.words);
    // The second word is the function name, which tells the cases apart when a check fails.
    SCOPED_TRACE(c.words[1]);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    // A function that fails while running is reported in its result line, so the error text stays
    // empty even when the exit code is 1.
    EXPECT_EQ(o.err, "");
  }
}

// Work far past one body's budget, spread over nested calls: ten calls of
// four million statements each complete with their sum and the count of
// every statement; calls that each stay within their budget, made for
// ever, end when the work meter's bucket is empty, the error naming the
// outermost function. Tens of millions of statements: run where the
// programs are optimised.
TEST_F(CallCommand, NestedCallsEachHaveABudgetAndTheBucketEndsThem) {
#ifndef NDEBUG
  // The programs' debug builds stop here; the cases below are run only where NDEBUG is defined.
  GTEST_SKIP() << "tens of millions of statements; run in the optimised build";
#endif
  // 0 + ... + 9,999,999, wrapped to 32 bits.
  const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(49'999'995'000'000ULL));
  // The full sum is 49,999,995,000,000. Its low 32 bits are 2,280,707,264, which reads as
  // -2,014,260,032 in a signed Int.
  const struct {
    std::vector<std::string> words;
    int code;
    std::string out;
  } cases[] = {
      // 5 statements a round of ten and 4,000,003 for each call, and the
      // three set-up statements, the final test and the return.
      {{"Calc", "SumTens"}, 0,
       "Calc.SumTens -> Ok(Int(" + std::to_string(wrapped) + ")) (40000085 statements, <time>)\n"},
      {{"Calc", "Forever"}, 1,
       "Calc.Forever -> Err(Runtime(\"runaway loop in Calc.Forever\")) (50000000 statements, <time>)\n"},
  };
  for (const auto& c : cases) {
    const ToolOutcome o = call(c.words);
    SCOPED_TRACE(c.words[1]);
    // SumTens shows that the limit of one body is not shared: it passes 40 million statements and
    // still succeeds, while Forever is stopped at 50 million.
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
}

// The class is looked up first, then the name, then the function: NoSuchClass is reported although
// Frobnicate is unknown as well. The empty output shows that no call was started, since even a
// failing call prints a result line.
TEST_F(CallCommand, MissingClassOrFunctionIsAnErrorBeforeAnyCall) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"NoSuchClass", "Frobnicate"}, "error: no such class\n"},
      // Never entered into the name table.
      {{"Calc", "Frobnicate"}, "error: no such function name\n"},
      // A name the packages use, but for a property.
      {{"Calc", "Outer", "1"}, "error: no such function\n"},
      // Actor's own function, not one of Calc's.
      {{"Calc", "Destroy"}, "error: no such function\n"},
  };
  for (const Case& c : cases) {
    const ToolOutcome o = call(c.words);
    SCOPED_TRACE(c.words[1]);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
}

// Exit code 2 marks a command line that is incomplete, apart from the 1 of a lookup or a call that
// failed.
TEST_F(CallCommand, WithoutAFunctionWordOnlyTheUsageLine) {
  const ToolOutcome o = call({"Calc"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "usage: qv7-run classes <QV7 folder> [class]\n");
}

TEST(CallCommandDemo, DemoGameFunctions) {
  testing::TempDir dir;
  // Without the game on disk every case would fail for the same reason, so the test ends here.
  ASSERT_TRUE(testing::write_demo_game(dir.path()));
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"Fib", "10"}, "DemoCounter.Fib -> Ok(Int(55)) (354 statements, <time>)\n  arg 0 after: Int(10)\n"},
      {{"Greet", "World"},
       "DemoCounter.Greet -> Ok(Str(\"Hello, World!\")) (3 statements, <time>)\n"
       "  arg 0 after: Str(\"World\")\n  log: ScriptLog: Hello, World!\n"},
      {{"Offset", "2"},
       "DemoCounter.Offset -> Ok(Struct([Float(21.0), Float(42.0), Float(63.0)])) (1 statements, <time>)\n"
       "  arg 0 after: Float(2.0)\n"},
  };
  for (const Case& c : cases) {
    // The class is the same for all cases, so their words begin with the function. The folder is
    // not the fixture's, which is why the arguments are put together here and the time is masked
    // by hand below.
    std::vector<std::string> args = {"call", dir.path().string(), "DemoCounter"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const ToolOutcome o = run_runner(args);
    EXPECT_EQ(o.code, 0) << c.words[0];
    EXPECT_EQ(mask_duration(o.out), c.out);
    EXPECT_EQ(o.err, "");
  }
}

}  // namespace
}  // namespace qv7::run
