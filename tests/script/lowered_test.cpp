// What an executable form made once per body tends to get wrong: answers
// remembered past the moment they stop being true (a call site's function
// when the object changes state, a native or override registered after the
// body first ran), bookkeeping a nested call overwrites, the exact edge of
// the runaway budget, the depth limit reached inside an operator, and
// arguments evaluated straight into the callee's frame (converted there,
// traced as passed), and state code resumed at any statement.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/eval.h"
#include "script/exec.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/vm_access.h"
#include "script_game.h"

namespace qv7::script::test {
namespace {

namespace n = native_index;

// Helper() returning an Int, with one local X, and the given body.
ObjRef add_helper(ScriptGame& g, const std::function<void(BytecodeAssembler&, ObjRef)>& body) {
  const ObjRef helper = g.function({.name = "Helper"});
  g.member(helper, testing::ret(T::Int));
  const ObjRef x = g.member(helper, {.name = "X", .type = T::Int});
  g.body(helper, [&](BytecodeAssembler& s) { body(s, x); });
  return helper;
}

// Helper(): X = 1; return X. Two statements, so its last offset is not its
// first.
ObjRef add_two_statement_helper(ScriptGame& g) {
  return add_helper(g, [](BytecodeAssembler& s, ObjRef x) {
    s.let().local(x).int_one();
    s.return_().local(x);
  });
}

// `name`(P Int) returning P.
ObjRef add_identity(ScriptGame& g, const char* name) {
  const ObjRef f = g.function({.name = name});
  const ObjRef p = g.member(f, testing::param("P", T::Int));
  g.member(f, testing::ret(T::Int));
  g.body(f, [&](BytecodeAssembler& s) { s.return_().local(p); });
  return f;
}

NativeResult forty_two(Vm&, std::optional<ObjId>, std::span<Value>) { return Value::of_int(42); }
NativeResult seven(Vm&, std::optional<ObjId>, std::span<Value>) { return Value::of_int(7); }

TEST(Lowered, OneVirtualCallSiteFollowsTheObjectsState) {
  ScriptGame g;
  auto who = [&](ObjRef owner, int answer) {
    const ObjRef f = g.w.add_function(owner, {.name = "Who"});
    g.member(f, testing::ret(T::Int));
    g.body(f, [&](BytecodeAssembler& s) { s.return_().int_const(answer); });
  };
  who(g.thing, 1);
  who(g.w.add_state(g.thing, {.name = "Red"}), 2);
  who(g.w.add_state(g.thing, {.name = "Blue"}), 3);
  const ObjRef ask = g.function({.name = "Ask"});
  g.member(ask, testing::ret(T::Int));
  g.body(ask, [&](BytecodeAssembler& s) { s.return_().virtual_call("Who").end_parms(); });
  g.load();
  const ObjId self = g.spawn();
  auto asked = [&] {
    NativeResult r = g.call("Ask", {}, self);
    return r.ok() ? debug_text(*r) : r.error().text();
  };

  ASSERT_TRUE(goto_state(*g.vm, self, g.vm->db.intern_name("Red"), Name{}).ok());
  EXPECT_EQ(asked(), debug_text(Value::of_int(2)));
  ASSERT_TRUE(goto_state(*g.vm, self, g.vm->db.intern_name("Blue"), Name{}).ok());
  EXPECT_EQ(asked(), debug_text(Value::of_int(3)));
  ASSERT_TRUE(goto_state(*g.vm, self, Name{}, Name{}).ok());
  EXPECT_EQ(asked(), debug_text(Value::of_int(1)));
  ASSERT_TRUE(goto_state(*g.vm, self, g.vm->db.intern_name("Red"), Name{}).ok());
  EXPECT_EQ(asked(), debug_text(Value::of_int(2)));
}

// The event's handler is remembered per state and class: raised by name on
// objects of two classes, in one state, another and none, it follows each.
TEST(Lowered, AnEventRaisedByNameFollowsTheObjectsStateAndClass) {
  ScriptGame g;
  auto ping = [&](ObjRef owner, int answer) {
    const ObjRef f = g.w.add_function(owner, {.name = "Ping"});
    g.body(f, [&](BytecodeAssembler& s) { s.let().instance(g.health).int_const(answer); });
  };
  ping(g.thing, 1);
  ping(g.w.add_state(g.thing, {.name = "Red"}), 2);
  const ObjRef gadget = g.w.add_class({.name = "Gadget", .super = g.thing});
  ping(gadget, 3);
  g.load();
  const ObjId thing = g.spawn();
  const EntryIndex gadget_class = g.vm->db.find_class_by_name("Gadget").value_or(0);
  const ObjId gadget_object = new_object(g.vm->db, gadget_class, g.vm->db.intern_name("G0"));
  auto pinged = [&](ObjId object) {
    g.property(object, "Health") = Value::of_int(0);
    NativeResult r = dispatch_event(*g.vm, object, "Ping", {});
    if (!r.ok()) return r.error().text();
    return debug_text(g.property(object, "Health"));
  };

  EXPECT_EQ(pinged(thing), debug_text(Value::of_int(1)));
  EXPECT_EQ(pinged(gadget_object), debug_text(Value::of_int(3)));
  ASSERT_TRUE(goto_state(*g.vm, thing, g.vm->db.intern_name("Red"), Name{}).ok());
  EXPECT_EQ(pinged(thing), debug_text(Value::of_int(2)));
  EXPECT_EQ(pinged(gadget_object), debug_text(Value::of_int(3)));
  ASSERT_TRUE(goto_state(*g.vm, thing, Name{}, Name{}).ok());
  EXPECT_EQ(pinged(thing), debug_text(Value::of_int(1)));
}

TEST(Lowered, NativesAndOverridesRegisteredAfterTheFirstRunAreCalled) {
  ScriptGame g;
  // Sum(A, B): R = A + B; return R + Inner(), where Inner() returns 0.
  const ObjRef inner = g.function({.name = "Inner"});
  g.member(inner, testing::ret(T::Int));
  g.body(inner, [](BytecodeAssembler& s) { s.return_().int_zero(); });
  const ObjRef sum = g.function({.name = "Sum"});
  const ObjRef a = g.member(sum, testing::param("A", T::Int));
  const ObjRef b = g.member(sum, testing::param("B", T::Int));
  g.member(sum, testing::ret(T::Int));
  const ObjRef r = g.member(sum, {.name = "R", .type = T::Int});
  g.body(sum, [&](BytecodeAssembler& s) {
    s.let().local(r).native(n::kAdd).local(a).local(b).end_parms();
    s.return_().native(n::kAdd).local(r).final_call(inner).end_parms().end_parms();
  });
  g.load();
  auto sum_of = [&](int x, int y) {
    NativeResult result = g.call("Sum", {Value::of_int(x), Value::of_int(y)});
    return result.ok() ? debug_text(*result) : result.error().text();
  };

  EXPECT_EQ(sum_of(2, 3), debug_text(Value::of_int(5)));
  register_override_native(*g.vm, "Thing.Inner", &seven);
  EXPECT_EQ(sum_of(2, 3), debug_text(Value::of_int(12)));
  // The assignment's operator too: the core handler is no longer the one
  // registered, so the new one runs, for the assignment and the return.
  register_native(*g.vm, "Object.Add_IntInt", &forty_two);
  EXPECT_EQ(sum_of(2, 3), debug_text(Value::of_int(42)));
}

// Both(A, B): return (A + B) + B. The inner operator reads its operands in
// place, the outer one takes the inner's result; both are remembered on the
// first run, and both must still be seen as calls once something watches
// calls: the trace shows each, the profile times each.
TEST(Lowered, OperatorsInsideAValueAreCallsOnceCallsAreWatched) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Both"});
  const ObjRef a = g.member(f, testing::param("A", T::Int));
  const ObjRef b = g.member(f, testing::param("B", T::Int));
  g.member(f, testing::ret(T::Int));
  g.body(f, [&](BytecodeAssembler& s) {
    s.return_().native(n::kAdd).native(n::kAdd).local(a).local(b).end_parms();
    s.local(b).end_parms();
  });
  g.load();
  Vm& vm = *g.vm;
  const auto both = [&] { return g.call("Both", {Value::of_int(1), Value::of_int(2)}); };
  const std::string five = debug_text(Value::of_int(5));
  ASSERT_EQ(debug_text(*both()), five);

  vm.set_trace_filter("add_intint");
  ::testing::internal::CaptureStderr();
  NativeResult traced = both();
  const std::string trace = ::testing::internal::GetCapturedStderr();
  vm.set_trace_filter(std::nullopt);
  ASSERT_TRUE(traced.ok()) << traced.error().text();
  EXPECT_EQ(debug_text(*traced), five);
  EXPECT_EQ(trace, fmt::format("call: .Object.Add_IntInt({}, {})\ncall: .Object.Add_IntInt({}, {})\n",
                               debug_text(Value::of_int(1)), debug_text(Value::of_int(2)),
                               debug_text(Value::of_int(3)), debug_text(Value::of_int(2))));

  vm.set_profiling(true);
  NativeResult profiled = both();
  vm.set_profiling(false);
  ASSERT_TRUE(profiled.ok()) << profiled.error().text();
  EXPECT_EQ(debug_text(*profiled), five);
  EXPECT_EQ(vm.native_timings[vm.native_index_map.at(n::kAdd)].calls, 2u);
}

// Bump(): Health = Health + 1, one compiled body run by two runtimes over
// the same package, each after one registration of its own (an unrelated
// native in the first, a replacement for the operator in the second). The
// operator the body remembers in one runtime is not taken for the other.
TEST(Lowered, ARememberedOperatorBelongsToTheRuntimeThatFoundIt) {
  ScriptGame first;
  ScriptGame second;
  for (ScriptGame* g : {&first, &second}) {
    const ObjRef bump = g->function({.name = "Bump"});
    g->body(bump, [&](BytecodeAssembler& s) {
      s.let().instance(g->health).native(n::kAdd).instance(g->health).int_one().end_parms();
    });
    g->load();
  }
  register_native(*first.vm, "Thing.Unused", &seven);
  register_native(*second.vm, "Object.Add_IntInt", &forty_two);
  const EntryIndex entry = first.function_entry("Bump");
  ASSERT_EQ(entry, second.function_entry("Bump"));
  const SharedCode code = get_compiled_code(*first.vm, entry);

  auto bump = [&](ScriptGame& g, ObjId self) {
    CallFrame frame{.locals = {}, .extras = {}, .self_object = self,
                    .function = entry};
    const SResult<ExecOutcome> r = execute_statements(*g.vm, *code, frame, 0);
    return r.ok() ? debug_text(g.property(self, "Health")) : r.error().text();
  };
  const ObjId mine = first.spawn();
  const ObjId theirs = second.spawn();
  // The first run finds the operator through a call; the second remembers it.
  EXPECT_EQ(bump(first, mine), debug_text(Value::of_int(1)));
  EXPECT_EQ(bump(first, mine), debug_text(Value::of_int(2)));
  EXPECT_EQ(bump(second, theirs), debug_text(Value::of_int(42)));
  EXPECT_EQ(bump(first, mine), debug_text(Value::of_int(3)));
}

// Tail(): X = 1; X = X + 1, ending without a return: its last statements
// call nothing, so the executor may run them without recording each one as
// it goes, and must still leave the record at the last.
ObjRef add_plain_tail_helper(ScriptGame& g) {
  return add_helper(g, [](BytecodeAssembler& s, ObjRef x) {
    s.let().local(x).int_one();
    s.let().local(x).native(n::kAdd).local(x).int_one().end_parms();
  });
}

TEST(Lowered, AccessedNoneAfterANestedCallShowsTheCalleesOffset) {
  const struct {
    const char* name;
    ObjRef (*add_helper)(ScriptGame&);
  } cases[] = {
      {"callee ends on a return", &add_two_statement_helper},
      {"callee ends on statements that call nothing", &add_plain_tail_helper},
  };
  for (const auto& c : cases) {
    ScriptGame g;
    const ObjRef helper = c.add_helper(g);
    // Poke(): Health = Helper() + Other.Health, with Other None.
    const ObjRef poke = g.function({.name = "Poke"});
    g.body(poke, [&](BytecodeAssembler& s) {
      s.let().instance(g.health).native(n::kAdd).final_call(helper).end_parms();
      s.context([&](BytecodeAssembler& o) { o.instance(g.other); }, 5, 4,
                [&](BytecodeAssembler& m) { m.instance(g.health); });
      s.end_parms();
    });
    g.load();
    const ObjId self = g.spawn();
    ASSERT_TRUE(g.call("Poke", {}, self).ok()) << c.name;

    const SharedCode callee = get_compiled_code(*g.vm, g.function_entry("Helper"));
    const std::vector<std::string> expected{
        fmt::format("Thing.Poke: accessed none (statement at {:#06x})", callee->offsets.back())};
    EXPECT_EQ(g.vm->script_log, expected) << c.name;
    EXPECT_NE(callee->offsets.back(), 0u) << c.name;
  }
}

// Set(): Other.<property> = <value>. The place is resolved before the value
// runs, so "accessed none" shows Set's own offset even when the value calls
// a function; without an object nothing is stored.
TEST(Lowered, AnAssignmentThroughAContextResolvesItsObjectFirst) {
  struct Case {
    const char* name;
    bool has_other;
    bool assigns_health;  // Health = Helper(), else Other = Self
  };
  const std::vector<Case> cases = {
      {"a call into None", false, true},
      {"a call into Other", true, true},
      {"Self into None", false, false},
      {"Self into Other", true, false},
  };
  for (const Case& c : cases) {
    ScriptGame g;
    const ObjRef helper = add_two_statement_helper(g);
    const ObjRef set = g.function({.name = "Set"});
    g.body(set, [&](BytecodeAssembler& s) {
      s.let().context([&](BytecodeAssembler& o) { o.instance(g.other); }, 5, 4,
                      [&](BytecodeAssembler& m) { m.instance(c.assigns_health ? g.health : g.other); });
      if (c.assigns_health) {
        s.final_call(helper).end_parms();
      } else {
        s.self();
      }
    });
    g.load();
    const ObjId self = g.spawn("Thing0");
    const ObjId other = g.spawn("Thing1");
    if (c.has_other) g.property(self, "Other") = Value::of_object(other);
    ASSERT_TRUE(g.call("Set", {}, self).ok()) << c.name;

    const SharedCode code = get_compiled_code(*g.vm, g.function_entry("Set"));
    std::vector<std::string> log;
    if (!c.has_other) {
      log.push_back(fmt::format("Thing.Set: accessed none (statement at {:#06x})",
                                code->offsets.front()));
    }
    EXPECT_EQ(g.vm->script_log, log) << c.name;
    const Value expected_health = Value::of_int(c.has_other && c.assigns_health ? 1 : 0);
    const Value expected_other =
        c.has_other && !c.assigns_health ? Value::of_object(self) : Value::none_object();
    EXPECT_EQ(debug_text(g.property(other, "Health")), debug_text(expected_health)) << c.name;
    EXPECT_EQ(debug_text(g.property(other, "Other")), debug_text(expected_other)) << c.name;
  }
}

// Count(K): I = 0; while (I < K) I = I + 1; return. K rounds take 3K + 3
// statements.
TEST(Lowered, TheRunawayBudgetEndsTheRunAtItsExactEdge) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Count"});
  const ObjRef k = g.member(f, testing::param("K", T::Int));
  const ObjRef i = g.member(f, {.name = "I", .type = T::Int});
  g.body(f, [&](BytecodeAssembler& s) {
    auto top = s.label();
    auto done = s.label();
    s.let().local(i).int_zero();
    s.bind(top).jump_if_not(done).native(n::kLess).local(i).local(k).end_parms();
    s.let().local(i).native(n::kAdd).local(i).int_one().end_parms();
    s.jump(top);
    s.bind(done).return_nothing();
  });
  g.load();
  constexpr std::int32_t kLastRoundsThatFit = static_cast<std::int32_t>((kRunawayBudget - 1 - 3) / 3);
  static_assert(3 * static_cast<std::uint64_t>(kLastRoundsThatFit) + 3 == kRunawayBudget - 1);

  std::uint64_t before = g.vm->statements_executed;
  NativeResult fits = g.call("Count", {Value::of_int(kLastRoundsThatFit)});
  ASSERT_TRUE(fits.ok()) << fits.error().text();
  EXPECT_EQ(g.vm->statements_executed - before, kRunawayBudget - 1);

  before = g.vm->statements_executed;
  NativeResult over = g.call("Count", {Value::of_int(kLastRoundsThatFit + 1)});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), ScriptError::runtime("runaway loop in Thing.Count"));
  EXPECT_EQ(g.vm->statements_executed - before, kRunawayBudget);
  // The statement refused is the loop's jump back; the record still shows
  // the one before it, the counter's step.
  EXPECT_EQ(g.vm->current_statement, 2u);
}

// Down(N): if (N < 1) return 0; return Down(N - 1) + 1. The innermost body
// compares, so at the limit its operator is refused like any native.
TEST(Lowered, AnOperatorAtTheDepthLimitFailsWithRecursion) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Down"});
  const ObjRef nn = g.member(f, testing::param("N", T::Int));
  g.member(f, testing::ret(T::Int));
  g.body(f, [&](BytecodeAssembler& s) {
    auto recurse = s.label();
    s.jump_if_not(recurse).native(n::kLess).local(nn).int_one().end_parms();
    s.return_().int_zero();
    s.bind(recurse).return_().native(n::kAdd);
    s.final_call(f).native(n::kSubtract).local(nn).int_one().end_parms().end_parms();
    s.int_one().end_parms();
  });
  g.load();

  NativeResult below = g.call("Down", {Value::of_int(kMaxCallDepth - 2)});
  ASSERT_TRUE(below.ok()) << below.error().text();
  EXPECT_EQ(debug_text(*below), debug_text(Value::of_int(kMaxCallDepth - 2)));

  NativeResult at = g.call("Down", {Value::of_int(kMaxCallDepth - 1)});
  ASSERT_FALSE(at.ok());
  EXPECT_EQ(at.error(), ScriptError::recursion());
  EXPECT_EQ(g.vm->call_depth, 0u);
}

// Pass(): return Echo(<argument>), where Echo(P) returns its parameter P of
// the case's kind. The argument arrives converted to P's kind; the trace
// shows it as the caller passed it (an omitted one as its kind's default).
TEST(Lowered, ArgumentsPassedFromScriptAreConvertedInTheCalleesFrame) {
  struct Case {
    T kind;
    std::function<void(BytecodeAssembler&)> argument;
    Value expected;
    Value traced;
  };
  const std::vector<Case> cases = {
      {T::Float, [](BytecodeAssembler& s) { s.int_const(3); }, Value::of_float(3.0f),
       Value::of_int(3)},
      {T::Int, [](BytecodeAssembler& s) { s.float_const(2.75f); }, Value::of_int(2),
       Value::of_float(2.75f)},
      {T::Byte, [](BytecodeAssembler& s) { s.int_const(258); }, Value::of_byte(2),
       Value::of_int(258)},
      {T::Bool, [](BytecodeAssembler& s) { s.int_const(5); }, Value::of_bool(true),
       Value::of_int(5)},
      {T::Int, [](BytecodeAssembler& s) { s.byte_const(7); }, Value::of_int(7),
       Value::of_byte(7)},
      {T::Float, [](BytecodeAssembler& s) { s.nothing(); }, Value::of_float(0.0f),
       Value::of_float(0.0f)},
  };
  for (const Case& c : cases) {
    ScriptGame g;
    const ObjRef echo = g.function({.name = "Echo"});
    const ObjRef p = g.member(echo, testing::param("P", c.kind));
    g.member(echo, testing::ret(c.kind));
    g.body(echo, [&](BytecodeAssembler& s) { s.return_().local(p); });
    const ObjRef pass = g.function({.name = "Pass"});
    g.member(pass, testing::ret(c.kind));
    g.body(pass, [&](BytecodeAssembler& s) {
      s.return_().final_call(echo);
      c.argument(s);
      s.end_parms();
    });
    g.load();
    const std::string expected = debug_text(c.expected);

    NativeResult plain = g.call("Pass");
    ASSERT_TRUE(plain.ok()) << plain.error().text();
    EXPECT_EQ(debug_text(*plain), expected) << expected;

    g.vm->set_trace_filter("echo");
    ::testing::internal::CaptureStderr();
    NativeResult traced = g.call("Pass");
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(traced.ok()) << traced.error().text();
    EXPECT_EQ(debug_text(*traced), expected);
    EXPECT_EQ(trace, fmt::format("call: .Thing.Echo({})\n", debug_text(c.traced))) << expected;
  }
}

// Reach(): its body reads Far, a local of another function whose slot lies
// past Reach's own frame (X and the return value). Far reads as an empty
// value wherever it stands: an operand of a condition, of an assignment, of
// a return or of an operator inside a call's argument. The lowered executor
// tests the frame's size once per operator or statement rather than once
// per operand, and must still take every such read the slow way.
TEST(Lowered, ALocalPastTheFrameReadsEmptyWhereverItStands) {
  struct Case {
    const char* shape;
    std::function<void(BytecodeAssembler&, ObjRef far, ObjRef x, ObjRef id)> body;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"if (Far < 1) return 5; return 6",
       [](BytecodeAssembler& s, ObjRef far, ObjRef, ObjRef) {
         auto other = s.label();
         s.jump_if_not(other).native(n::kLess).local(far).int_one().end_parms();
         s.return_().int_const(5);
         s.bind(other).return_().int_const(6);
       },
       5},
      {"if (Far) return 5; return 6",
       [](BytecodeAssembler& s, ObjRef far, ObjRef, ObjRef) {
         auto other = s.label();
         s.jump_if_not(other).local(far);
         s.return_().int_const(5);
         s.bind(other).return_().int_const(6);
       },
       6},
      {"X = 3 + Far; return X",
       [](BytecodeAssembler& s, ObjRef far, ObjRef x, ObjRef) {
         s.let().local(x).native(n::kAdd).int_const(3).local(far).end_parms();
         s.return_().local(x);
       },
       3},
      {"X = 4; X = Far; return X",
       [](BytecodeAssembler& s, ObjRef far, ObjRef x, ObjRef) {
         s.let().local(x).int_const(4);
         s.let().local(x).local(far);
         s.return_().local(x);
       },
       0},
      {"return Far - X",
       [](BytecodeAssembler& s, ObjRef far, ObjRef x, ObjRef) {
         s.let().local(x).int_const(2);
         s.return_().native(n::kSubtract).local(far).local(x).end_parms();
       },
       -2},
      {"return Far", [](BytecodeAssembler& s, ObjRef far, ObjRef, ObjRef) { s.return_().local(far); },
       0},
      {"return Id(Far + 4) + 1",
       [](BytecodeAssembler& s, ObjRef far, ObjRef, ObjRef id) {
         s.return_().native(n::kAdd);
         s.final_call(id).native(n::kAdd).local(far).int_const(4).end_parms().end_parms();
         s.int_one().end_parms();
       },
       5},
      {"return (Far * 2 + 7) + Id(1)",
       [](BytecodeAssembler& s, ObjRef far, ObjRef, ObjRef id) {
         s.return_().native(n::kAdd).native(n::kAdd);
         s.native(n::kMultiply).local(far).int_const(2).end_parms().int_const(7).end_parms();
         s.final_call(id).int_one().end_parms().end_parms();
       },
       8},
  };
  for (const Case& c : cases) {
    ScriptGame g;
    const ObjRef big = g.function({.name = "Big"});
    std::vector<ObjRef> big_locals;
    for (const char* local : {"A", "B", "C", "Far"}) {
      big_locals.push_back(g.member(big, {.name = local, .type = T::Int}));
    }
    const ObjRef far = big_locals.back();
    // Big leaves its values where Reach's frame ends, so that a read past
    // that end would find them rather than an empty slot.
    g.body(big, [&](BytecodeAssembler& s) {
      for (const ObjRef local : big_locals) s.let().local(local).int_const(9);
      s.return_nothing();
    });
    const ObjRef id = add_identity(g, "Id");
    const ObjRef reach = g.function({.name = "Reach"});
    g.member(reach, testing::ret(T::Int));
    const ObjRef x = g.member(reach, {.name = "X", .type = T::Int});
    g.body(reach, [&](BytecodeAssembler& s) { c.body(s, far, x, id); });
    g.load();

    std::vector<std::string> results;
    for (const Executor executor : {Executor::Lowered, Executor::TreeWalker}) {
      g.vm->set_executor(executor);
      // Twice: the first run finds the operators' natives, the second
      // takes what it remembered.
      for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(g.call("Big").ok());
        NativeResult r = g.call("Reach");
        results.push_back(r.ok() ? debug_text(*r) : r.error().text());
      }
    }
    for (const std::string& result : results) {
      EXPECT_EQ(result, debug_text(Value::of_int(c.expected))) << c.shape;
    }
  }
}

// Helper() sets its return value R to 9 and ends in one of the ways a body
// ends. The value it leaves reaches the caller as the frame had it: an
// empty returned value keeps R, running off the end keeps R, any other
// value replaces it, and a function without a return value gives nothing.
// Each is asked directly, and from script inside a parameter of another
// call (its value handed straight to that slot, which starts as the
// parameter's own default) on the lowered and the reference path.
TEST(Lowered, AReturnedValueReachesTheCallerAsTheFrameLeftIt) {
  struct Case {
    const char* shape;
    std::function<void(BytecodeAssembler&, ObjRef x, ObjRef none)> end;
    std::int32_t expected;
    bool has_return_value = true;
  };
  const std::vector<Case> cases = {
      {"return (nothing)", [](BytecodeAssembler& s, ObjRef, ObjRef) { s.return_().nothing(); },
       9},
      {"return None()",
       [](BytecodeAssembler& s, ObjRef, ObjRef none) { s.return_().final_call(none).end_parms(); },
       9},
      {"end of body", [](BytecodeAssembler& s, ObjRef, ObjRef) { s.return_nothing(); }, 9},
      {"return X", [](BytecodeAssembler& s, ObjRef x, ObjRef) { s.return_().local(x); }, 0},
      {"return X + 4",
       [](BytecodeAssembler& s, ObjRef x, ObjRef) {
         s.return_().native(n::kAdd).local(x).int_const(4).end_parms();
       },
       4},
      {"return None() + 5",
       [](BytecodeAssembler& s, ObjRef, ObjRef none) {
         s.return_().native(n::kAdd).final_call(none).end_parms().int_const(5).end_parms();
       },
       5},
      {"return 6 without a return value",
       [](BytecodeAssembler& s, ObjRef, ObjRef) { s.return_().int_const(6); }, 0, false},
  };
  for (const Case& c : cases) {
    ScriptGame g;
    const ObjRef none = g.function({.name = "None"});
    g.body(none, [](BytecodeAssembler& s) { s.return_nothing(); });
    const ObjRef helper = g.function({.name = "Helper"});
    const ObjRef x = g.member(helper, {.name = "X", .type = T::Int});
    const ObjRef r = c.has_return_value ? g.member(helper, testing::ret(T::Int))
                                        : g.member(helper, {.name = "R", .type = T::Int});
    g.body(helper, [&](BytecodeAssembler& s) {
      s.let().local(r).int_const(9);
      c.end(s, x, none);
    });
    const ObjRef echo = add_identity(g, "Echo");
    const ObjRef ask = g.function({.name = "Ask"});
    g.member(ask, testing::ret(T::Int));
    g.body(ask, [&](BytecodeAssembler& s) {
      s.return_().final_call(echo).final_call(helper).end_parms().end_parms();
    });
    g.load();
    const std::string expected = debug_text(Value::of_int(c.expected));

    NativeResult direct = g.call("Helper");
    ASSERT_TRUE(direct.ok()) << direct.error().text();
    EXPECT_EQ(debug_text(*direct), c.has_return_value ? expected : debug_text(Value()))
        << c.shape;
    for (const Executor executor : {Executor::Lowered, Executor::TreeWalker}) {
      g.vm->set_executor(executor);
      // Twice: the first run classifies the call sites, the second takes
      // what it found.
      for (int run = 0; run < 2; ++run) {
        NativeResult asked = g.call("Ask");
        ASSERT_TRUE(asked.ok()) << asked.error().text();
        EXPECT_EQ(debug_text(*asked), expected) << c.shape;
      }
    }
  }
}

// State code: Health += 1; Wait(); Health += 10; Wait(); Health += 100;
// stop. A run resumed at any statement index (as a saved game restores
// one) starts exactly there: the in-place operators run in state code too,
// each latent call suspends after itself, and a start past the end runs
// nothing.
TEST(Lowered, AStateBodyResumesAtEachOfItsStatements) {
  ScriptGame g;
  testing::add_native(g.w, g.thing, {"Wait", 0, 0, {}, std::nullopt});
  const ObjRef busy = g.w.add_state(g.thing, {.name = "Busy"});
  g.body(busy, [&](BytecodeAssembler& s) {
    auto add = [&](int amount) {
      s.let().instance(g.health).native(n::kAdd).instance(g.health).int_const(amount).end_parms();
    };
    add(1);
    s.virtual_call("Wait").end_parms();
    add(10);
    s.virtual_call("Wait").end_parms();
    add(100);
    s.stop();
  });
  g.load();
  Vm& vm = *g.vm;
  register_native(vm, "Thing.Wait", &start_wait);
  const EntryIndex state = g.state_entry("Busy");
  const SharedCode code = get_compiled_code(vm, state);
  constexpr StatementIndex kUntouched = 99;

  struct Case {
    StatementIndex start;
    std::string outcome;  // "resume at N" or "finished"
    std::int32_t health;
    std::uint64_t statements;
    StatementIndex last;
  };
  const Case cases[] = {
      {0, "resume at 2", 1, 2, 1},     {1, "resume at 2", 0, 1, 1},
      {2, "resume at 4", 10, 2, 3},    {3, "resume at 4", 0, 1, 3},
      {4, "finished", 100, 2, 5},      {5, "finished", 0, 1, 5},
      {6, "finished", 0, 0, kUntouched},
  };
  ASSERT_EQ(code->size(), 6u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const ObjId self = g.spawn();
    g.property(self, "Health") = Value::of_int(0);
    vm.latent_waits.clear();
    vm.current_statement = kUntouched;
    CallFrame frame{.locals = {}, .extras = {}, .self_object = self,
                    .function = state};
    const std::uint64_t before = vm.statements_executed;
    const SResult<ExecOutcome> r = execute_statements(vm, *code, frame, c.start);
    ASSERT_TRUE(r.ok()) << r.error().text();
    const auto* suspended = std::get_if<ExecSuspended>(&*r);
    EXPECT_EQ(suspended ? fmt::format("resume at {}", suspended->resume) : "finished", c.outcome);
    EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(c.health)));
    EXPECT_EQ(vm.statements_executed - before, c.statements);
    EXPECT_EQ(vm.current_statement, c.last);
  }
}

}  // namespace
}  // namespace qv7::script::test
