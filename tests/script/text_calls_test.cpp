// Calls of the text natives from script code: the executor lends them the
// operands that live in the frame or the running object rather than
// copying them, and runs `S = S $ T` by appending to S where it lives. Both
// must give what the reference run gives (which copies), leave the lent
// operands as they were, and keep what the natives learned of a text.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/value_debug.h"
#include "script_game.h"

namespace qv7::script::test {
namespace {

namespace n = native_index;

constexpr std::uint16_t kLen = 125;
constexpr std::uint16_t kInStr = 126;
constexpr std::uint16_t kMid = 127;

void declare_text_natives(ScriptGame& g) {
  using testing::param;
  testing::add_native(g.core.writer, g.core.object,
                      {"InStr", kInStr, 0, {param("S", T::Str), param("T", T::Str)}, testing::ret(T::Int)});
  testing::add_native(g.core.writer, g.core.object,
                      {"Mid", kMid, 0, {param("S", T::Str), param("I", T::Int), param("J", T::Int)},
                       testing::ret(T::Str)});
}

// F(S, T), with a Str local U and an Int local N, returning a Str.
struct TextFunction {
  ObjRef s = 0, t = 0, u = 0, number = 0;
};

struct Shape {
  const char* what;
  std::function<void(BytecodeAssembler&, const ScriptGame&, const TextFunction&)> body;
  const char* expected;  // debug text of the result, or the error's text
  const char* label_after = nullptr;  // the property Label after the call, when it matters
};

using Body = BytecodeAssembler&;

// The shapes, each over S = "h\xC3\xA9llo", T = "l" and Label = "xyz".
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> kShapes = {
      {"a three-operand call on a local",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         s.return_().native(kMid).local(f.s).int_one().int_const(2).end_parms();
       },
       "Str(\"\xC3\xA9l\")"},
      {"a count left out",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         s.return_().native(kMid).local(f.s).int_const(2).nothing().end_parms();
       },
       "Str(\"llo\")"},
      {"one local given twice",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         s.let().local(f.number).native(kInStr).local(f.s).local(f.s).end_parms();
         s.return_().primitive_cast(0x53).local(f.number);
       },
       "Str(\"0\")"},
      {"an operator call assigned to a local",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         s.let().local(f.number).native(kInStr).local(f.s).local(f.t).end_parms();
         s.return_().primitive_cast(0x53).local(f.number);
       },
       "Str(\"2\")"},
      {"a length in a condition, then the local itself",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         auto short_text = s.label();
         s.jump_if_not(short_text).native(n::kLess);
         s.native(kLen).local(f.s).end_parms().int_const(9).end_parms();
         s.return_().local(f.s);
         s.bind(short_text).return_().string_const("long");
       },
       "Str(\"h\xC3\xA9llo\")"},
      {"a property lent and assigned",
       [](Body s, const ScriptGame& g, const TextFunction&) {
         s.let().instance(g.label).native(kMid).instance(g.label).int_one().int_const(5).end_parms();
         s.return_().instance(g.label);
       },
       "Str(\"yz\")", "yz"},
      {"a property searched, the position assigned to another",
       [](Body s, const ScriptGame& g, const TextFunction& f) {
         s.let().instance(g.health).native(kInStr).instance(g.label).local(f.t).end_parms();
         s.return_().instance(g.label);
       },
       "Str(\"xyz\")", "xyz"},
      {"a local joined with a constant",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         s.let().local(f.s).native(n::kConcat).local(f.s).string_const("!").end_parms();
         s.let().local(f.s).native(n::kConcat).local(f.s).local(f.t).end_parms();
         s.return_().local(f.s);
       },
       "Str(\"h\xC3\xA9llo!l\")"},
      {"a local joined with itself",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         s.let().local(f.t).native(n::kConcat).local(f.t).local(f.t).end_parms();
         s.let().local(f.t).native(n::kConcat).local(f.t).local(f.t).end_parms();
         s.return_().local(f.t);
       },
       "Str(\"llll\")"},
      {"an Int local joined with a text",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         s.let().local(f.number).native(n::kConcat).local(f.number).local(f.t).end_parms();
         s.return_().local(f.number);
       },
       "Str(\"l\")"},
      {"an empty local joined with an Int",
       [](Body s, const ScriptGame&, const TextFunction& f) {
         s.let().local(f.u).native(n::kConcat).local(f.u).int_const(5).end_parms();
         s.return_().local(f.u);
       },
       "Str(\"\")"},
      {"a property joined with itself and a local",
       [](Body s, const ScriptGame& g, const TextFunction& f) {
         s.let().instance(g.label).native(n::kConcat).instance(g.label).instance(g.label).end_parms();
         s.let().instance(g.label).native(n::kConcat).instance(g.label).local(f.s).end_parms();
         s.return_().instance(g.label);
       },
       "Str(\"xyzxyzh\xC3\xA9llo\")", "xyzxyzh\xC3\xA9llo"},
  };
  return kShapes;
}

TEST(TextCalls, LentOperandsAndJoinsInPlaceGiveTheReferenceResults) {
  for (const Shape& shape : shapes()) {
    ScriptGame g;
    declare_text_natives(g);
    const ObjRef f = g.function({.name = "F"});
    TextFunction fn;
    fn.s = g.member(f, testing::param("S", T::Str));
    fn.t = g.member(f, testing::param("T", T::Str));
    g.member(f, testing::ret(T::Str));
    fn.u = g.member(f, {.name = "U", .type = T::Str});
    fn.number = g.member(f, {.name = "N", .type = T::Int});
    g.body(f, [&](BytecodeAssembler& s) { shape.body(s, g, fn); });
    g.load();
    const ObjId self = g.spawn();
    for (const Executor executor : {Executor::Lowered, Executor::TreeWalker}) {
      g.vm->set_executor(executor);
      // Twice: the first run finds the natives, the second lends to them
      // and joins in place.
      for (int run = 0; run < 2; ++run) {
        g.property(self, "Label") = Value::of_str("xyz");
        NativeResult r = g.call("F", {Value::of_str("h\xC3\xA9llo"), Value::of_str("l")}, self);
        EXPECT_EQ(r.ok() ? debug_text(*r) : r.error().text(), shape.expected) << shape.what;
        EXPECT_EQ(debug_text(g.property(self, "Label")),
                  debug_text(Value::of_str(shape.label_after ? shape.label_after : "xyz")))
            << shape.what;
      }
    }
  }
}

// What a text native learns of a lent text stays with it: a property lent
// to Mid is ASCII afterwards, its text unchanged; one joined in place keeps
// the form its two parts give it.
TEST(TextCalls, ALentTextKeepsItsForm) {
  ScriptGame g;
  declare_text_natives(g);
  const ObjRef peek = g.function({.name = "Peek"});
  g.member(peek, testing::ret(T::Str));
  g.body(peek, [&](BytecodeAssembler& s) {
    s.return_().native(kMid).instance(g.label).int_zero().int_one().end_parms();
  });
  const ObjRef grow = g.function({.name = "Grow"});
  g.body(grow, [&](BytecodeAssembler& s) {
    s.let().instance(g.label).native(n::kConcat).instance(g.label).string_const("!").end_parms();
    s.return_nothing();
  });
  g.load();
  const ObjId self = g.spawn();
  g.property(self, "Label") = Value::of_str("abc");
  for (int run = 0; run < 2; ++run) {
    NativeResult r = g.call("Peek", {}, self);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(debug_text(*r), debug_text(Value::of_str("a")));
  }
  const Value& label = g.property(self, "Label");
  EXPECT_EQ(debug_text(label), debug_text(Value::of_str("abc")));
  EXPECT_EQ(label.text_form(), TextForm::Ascii);
  for (int run = 0; run < 2; ++run) ASSERT_TRUE(g.call("Grow", {}, self).ok());
  EXPECT_EQ(debug_text(g.property(self, "Label")), debug_text(Value::of_str("abc!!")));
  // "!" is a constant of unknown form: the join knows nothing more.
  EXPECT_NE(g.property(self, "Label").text_form(), TextForm::Wide);
}

// A join past the limit fails as the native fails, in place or not, and
// leaves the text as it was.
TEST(TextCalls, AJoinInPlacePastTheLimitLeavesTheTextAlone) {
  ScriptGame g;
  const ObjRef grow = g.function({.name = "Grow"});
  g.body(grow, [&](BytecodeAssembler& s) {
    s.let().instance(g.label).native(n::kConcat).instance(g.label).string_const("xy").end_parms();
    s.return_nothing();
  });
  g.load();
  const ObjId self = g.spawn();
  const std::string full((std::size_t{1} << 20) - 1, 'a');
  for (const Executor executor : {Executor::Lowered, Executor::TreeWalker}) {
    g.vm->set_executor(executor);
    for (int run = 0; run < 2; ++run) {
      g.property(self, "Label") = Value::of_str(full);
      NativeResult r = g.call("Grow", {}, self);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), ScriptError::runtime("text of 1048577 bytes refused (limit 1048576)"));
      EXPECT_EQ(g.property(self, "Label").as_str().size(), full.size());
    }
  }
}

}  // namespace
}  // namespace qv7::script::test
