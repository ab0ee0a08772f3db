// The expression evaluator over assembled bytecode: contexts and the
// "accessed none" line, calls by name with and without states, delegates,
// object creation, casts, short-circuit operators and unsupported opcodes.

#include "script/eval.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "script/value_debug.h"
#include "script_game.h"

namespace qv7::script::test {
namespace {

namespace n = native_index;

// Folds success and failure into one string, so a test compares a value and an error message the
// same way. Without self the function is called with no object, which the dispatch tests use on
// purpose.
std::string run_text(ScriptGame& g, const std::string& name, std::vector<Value> args = {},
                     std::optional<ObjId> self = std::nullopt) {
  NativeResult r = g.call(name, args, self);
  if (!r.ok()) return "error: " + r.error().text();
  return debug_text(*r);
}

std::string int_text(int v) { return debug_text(Value::of_int(v)); }

// Peek reads and then writes Health through Other. With Other none the read leaves L at 0, so Peek
// returns 0 + 1 = 1, the store has no target, and each of the two accesses logs one line.
TEST(Eval, AccessedNoneLogsTheStatementOffsetAndGoesOn) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Peek"});
  const ObjRef l = g.member(f, {.name = "L", .type = T::Int});
  g.member(f, testing::ret(T::Int));
  std::uint32_t store_offset = 0;
  g.body(f, [&](BytecodeAssembler& s) {
    // Twenty-eight one-byte instructions push the first assignment to offset 28, which is the
    // 0x001c in the expected log line.
    for (int i = 0; i < 28; ++i) s.nothing();
    // L = Other.Health;
    s.let().local(l).context([&](BytecodeAssembler& c) { c.instance(g.other); }, 5, 4,
                             [&](BytecodeAssembler& c) { c.instance(g.health); });
    // Other.Health = 5;
    store_offset = s.loaded();
    // The offset was taken just before this assignment began, so the log must name the start of
    // the whole statement and not the context expression inside it.
    s.let().context([&](BytecodeAssembler& c) { c.instance(g.other); }, 5, 4,
                    [&](BytecodeAssembler& c) { c.instance(g.health); });
    s.int_const(5);
    s.return_().native(n::kAdd).local(l).int_one().end_parms();
  });
  g.load();
  Vm& vm = *g.vm;
  const ObjId self = g.spawn();
  EXPECT_EQ(run_text(g, "Peek", {}, self), int_text(1));
  const std::vector<std::string> expected = {
      "Thing.Peek: accessed none (statement at 0x001c)",
      fmt::format("Thing.Peek: accessed none (statement at {:#06x})", store_offset),
  };
  EXPECT_EQ(vm.script_log, expected);

  // Through a live object both the read and the store reach it.
  const ObjId other = g.spawn("Other");
  g.property(self, "Other") = Value::of_object(other);
  g.property(other, "Health") = Value::of_int(41);
  // The read comes before the store: L takes 41 and the result is 42, while Health ends at 5.
  EXPECT_EQ(run_text(g, "Peek", {}, self), int_text(42));
  EXPECT_EQ(debug_text(g.property(other, "Health")), int_text(5));

  // A full log takes no more lines.
  g.property(self, "Other") = Value::none_object();
  // Padding the log with empty lines to the cap leaves no room for the two lines this call would
  // add; the result is still 1, so a full log does not stop the script.
  vm.script_log.resize(Vm::kScriptLogCap);
  EXPECT_EQ(run_text(g, "Peek", {}, self), int_text(1));
  EXPECT_EQ(vm.script_log.size(), Vm::kScriptLogCap);
}

// Who() is 1 in Thing and 2 in its state Busy.
class Dispatch : public ::testing::Test {
 protected:
  // The functions, the state and the delegate property are all added before load(), and the
  // objects are spawned after it. The property refers to who, so that function has to be added
  // first.
  void SetUp() override {
    const ObjRef who = g.function({.name = "Who"});
    g.member(who, testing::ret(T::Int));
    g.body(who, [](BytecodeAssembler& s) { s.return_().int_const(1); });
    const ObjRef busy = g.w.add_state(g.thing, {.name = "Busy"});
    const ObjRef busy_who = g.w.add_function(busy, {.name = "Who"});
    g.member(busy_who, testing::ret(T::Int));
    g.body(busy_who, [](BytecodeAssembler& s) { s.return_().int_const(2); });
    on_event = g.w.add_property(g.thing, {.name = "OnEvent", .type = T::Delegate, .ref = who});

    add("ByVirtual", [](BytecodeAssembler& s) { s.return_().virtual_call("Who").end_parms(); });
    add("ByGlobal", [](BytecodeAssembler& s) { s.return_().global_call("Who").end_parms(); });
    add("ByMissing", [](BytecodeAssembler& s) { s.return_().virtual_call("Nope").end_parms(); });
    add("ByDelegate", [&](BytecodeAssembler& s) {
      s.return_().delegate_call(on_event, "Who").end_parms();
    });
    const ObjRef bind = g.function({.name = "Bind"});
    g.body(bind, [&](BytecodeAssembler& s) { s.let().instance(on_event).delegate_value("Who"); });
    g.load();
    self = g.spawn();
    busy_object = g.spawn("Busy0");
    g.vm->db.objects.at(busy_object).state = g.state_entry("Busy");
  }
  // Must be called before load(). The Int return slot matters to the delegate test, where a call
  // that yields Empty comes back as 0.
  void add(const std::string& name, const std::function<void(BytecodeAssembler&)>& write) {
    const ObjRef f = g.function({.name = name});
    g.member(f, testing::ret(T::Int));
    g.body(f, write);
  }
  ScriptGame g;
  ObjRef on_event = 0;
  ObjId self, busy_object;
};

TEST_F(Dispatch, VirtualCallsSeeTheStateAndGlobalCallsSkipIt) {
  EXPECT_EQ(run_text(g, "ByVirtual", {}, self), int_text(1));
  EXPECT_EQ(run_text(g, "ByVirtual", {}, busy_object), int_text(2));
  EXPECT_EQ(run_text(g, "ByGlobal", {}, busy_object), int_text(1));
  // With no object there is nothing to look Who up on, and both kinds of call fail with an error
  // instead of the log line that a none context gives.
  EXPECT_EQ(run_text(g, "ByVirtual"), "error: no function Who for this object");
  EXPECT_EQ(run_text(g, "ByGlobal"), "error: no function Who for this object");
  EXPECT_EQ(run_text(g, "ByMissing", {}, self), "error: no function Nope for this object");
}

// A delegate with neither object nor name falls back to the name in the call node, looked up on
// the receiver. Once a name is set there is no fallback: a missing object or an unknown function
// gives Empty without an error. A bound object is searched with its own state, so busy_object
// answers 2.
TEST_F(Dispatch, DelegatesCallTheirObjectOrFallBackToTheNodesFunction) {
  Vm& vm = *g.vm;
  const Name who = vm.db.intern_name("Who");
  struct Case {
    Value delegate;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Value::of_delegate(std::nullopt, kNoneName), int_text(1)},  // the receiver's own Who
      {Value::of_delegate(busy_object, who), int_text(2)},
      {Value::of_delegate(std::nullopt, who), int_text(0)},  // nobody to call: Empty
      {Value::of_delegate(self, vm.db.intern_name("Nope")), int_text(0)},
  };
  for (const Case& c : cases) {
    g.property(self, "OnEvent") = c.delegate;
    EXPECT_EQ(run_text(g, "ByDelegate", {}, self), c.expected) << debug_text(c.delegate);
  }
  // The last case left a delegate to Nope in OnEvent, so the match proves that Bind replaced it.
  // The bytecode gives only the name Who; the object is the one running Bind.
  ASSERT_TRUE(g.call("Bind", {}, self).ok());
  EXPECT_EQ(debug_text(g.property(self, "OnEvent")),
            debug_text(Value::of_delegate(self, who)));
}

TEST(Eval, NewCastsAndShortCircuits) {
  ScriptGame g;
  // Stranger descends from g.object but is no ancestor of Thing, so a Thing casts to g.object and
  // gives none for Stranger.
  const ObjRef stranger = g.w.add_class({.name = "Stranger", .super = g.object});
  struct Body {
    std::string name;
    std::function<void(BytecodeAssembler&)> write;
  };
  // Serves as a probe: evaluating it ends the call with an error, so a body that returns a value
  // proves the probe was skipped.
  const auto unsupported = [](BytecodeAssembler& s) {
    s.op(testing::op::kUnsupported35).f32(0).f32(0);
  };
  const std::vector<Body> bodies = {
      {"MakeNamed", [&](auto& s) {
         // The second operand supplies the object's name and the last its class.
         s.return_().new_().nothing().string_const("Made").nothing().object_const(g.thing);
       }},
      {"MakeDefault", [&](auto& s) {
         s.return_().new_().self().nothing().nothing().object_const(g.thing);
       }},
      {"MakeNothing", [&](auto& s) {
         s.return_().new_().nothing().string_const("X").nothing().no_object();
       }},
      {"IntToStr", [](auto& s) { s.return_().primitive_cast(0x53).int_const(42); }},
      {"BadCast", [](auto& s) { s.return_().primitive_cast(0x46).int_const(42); }},
      {"AsObject", [&](auto& s) { s.return_().dynamic_cast_(g.object).self(); }},
      {"AsStranger", [&](auto& s) { s.return_().dynamic_cast_(stranger).self(); }},
      {"MetaObject", [&](auto& s) { s.return_().metacast(g.object).object_const(g.thing); }},
      {"MetaStranger", [&](auto& s) { s.return_().metacast(stranger).object_const(g.thing); }},
      {"AndFalse", [&](auto& s) {
         s.return_().native(n::kAndAnd).bool_false();
         unsupported(s);
         s.end_parms();
       }},
      {"AndFloat", [&](auto& s) {
         // A float is not taken as true, even 1.0, so the result is false although the right side
         // is true.
         s.return_().native(n::kAndAnd).float_const(1.0f).bool_true().end_parms();
       }},
      {"AndTrue", [&](auto& s) {
         s.return_().native(n::kAndAnd).bool_true();
         unsupported(s);
         s.end_parms();
       }},
      {"OrTrue", [&](auto& s) {
         // The int 2 counts as true on the left, which skips the probe.
         s.return_().native(n::kOrOr).int_const(2);
         unsupported(s);
         s.end_parms();
       }},
      {"OrFalse", [&](auto& s) {
         s.return_().native(n::kOrOr).bool_false().byte_const(1).end_parms();
       }},
      {"UnknownNative", [](auto& s) { s.return_().native(0x0FFF).end_parms(); }},
      {"NeverRuns", [&](auto& s) {
         s.return_().int_const(3);
         unsupported(s);
       }},
  };
  for (const Body& b : bodies) {
    const ObjRef f = g.function({.name = b.name});
    g.member(f, testing::ret(T::Str));  // a Str return slot keeps any kind returned
    g.body(f, b.write);
  }
  g.load();
  Vm& vm = *g.vm;
  const ObjId self = g.spawn("Self0");
  const ObjId thing_class = vm.db.entry(g.thing_entry).class_object;

  // Three creation calls follow, but MakeNothing has a none class and adds no object, so the count
  // must rise by exactly 2.
  const std::size_t objects_before = vm.db.objects.size();
  NativeResult made = g.call("MakeNamed", {}, self);
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(made->is(ValueTag::Object) && made->as_object());
  // The reference is finished with before MakeDefault adds another object to the same container.
  const ScriptObject& object = vm.db.objects.at(*made->as_object());
  EXPECT_EQ(vm.db.name_text(object.name), "Made");
  EXPECT_EQ(object.class_entry, g.thing_entry);
  NativeResult made_default = g.call("MakeDefault", {}, self);
  ASSERT_TRUE(made_default.ok() && made_default->as_object());
  EXPECT_EQ(vm.db.name_text(vm.db.objects.at(*made_default->as_object()).name), "Thing");
  EXPECT_EQ(run_text(g, "MakeNothing", {}, self), debug_text(Value::none_object()));
  EXPECT_EQ(vm.db.objects.size(), objects_before + 2);

  // AndTrue fails because a true left side makes the right one run, and UnknownNative reports its
  // index 0x0FFF in decimal, 4095.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IntToStr", debug_text(Value::of_str("42"))},
      {"BadCast", "error: unimplemented: primitive cast 0x46"},
      {"AsObject", debug_text(Value::of_object(self))},
      {"AsStranger", debug_text(Value::none_object())},
      {"MetaObject", debug_text(Value::of_object(thing_class))},
      {"MetaStranger", debug_text(Value::none_object())},
      {"AndFalse", debug_text(Value::of_bool(false))},
      {"AndFloat", debug_text(Value::of_bool(false))},
      {"AndTrue", "error: unimplemented: opcode 0x35"},
      {"OrTrue", debug_text(Value::of_bool(true))},
      {"OrFalse", debug_text(Value::of_bool(true))},
      {"UnknownNative", "error: unimplemented: native index 4095 has no declaration"},
      {"NeverRuns", int_text(3)},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(run_text(g, name, {}, self), expected) << name;
  }
}

}  // namespace
}  // namespace qv7::script::test
