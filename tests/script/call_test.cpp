// Calls through call_function over assembled bytecode: natives, nesting
// depth, argument binding and adaptation, out-parameters, the trace, the
// counting mode for missing natives, profiling and override natives.

#include "script/call.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "script/memory_budget.h"
#include "script/value_debug.h"
#include "support/scoped_memory_budget.h"
#include "script_game.h"

namespace qv7::script::test {
namespace {

namespace n = native_index;

// Assembles small script functions into bytecode, runs them through the call path and compares
// results, written-back arguments and errors, mostly as debug text. Each test declares its
// functions and members, fills in the bodies, loads the game and only then calls, since calls need
// the loaded entries. Many tests also check that call_depth is back at 0, because a depth left
// behind would shorten the recursion allowed to later calls. This first test nests operators in
// prefix form: each native precedes its operands and is closed by its own end_parms, giving 10 + 4
// * 2 - 1 = 17.
TEST(Call, ArithmeticThroughCoreNatives) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Calc"});
  const ObjRef a = g.member(f, testing::param("A", T::Int));
  const ObjRef b = g.member(f, testing::param("B", T::Int));
  g.member(f, testing::ret(T::Int));
  // return A + B * 2 - 1
  g.body(f, [&](BytecodeAssembler& s) {
    s.return_().native(n::kSubtract).native(n::kAdd).local(a);
    s.native(n::kMultiply).local(b).int_const(2).end_parms().end_parms();
    s.int_one().end_parms();
  });
  g.load();
  std::vector<Value> args{Value::of_int(10), Value::of_int(4)};
  NativeResult r = g.call("Calc", args);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(debug_text(*r), debug_text(Value::of_int(17)));
  // Write-back: the bound arguments hold the parameters' final values.
  EXPECT_EQ(debug_text(args[0]), debug_text(Value::of_int(10)));
  EXPECT_EQ(g.vm->call_depth, 0u);
}

// Deep(N): if (N != 0) return Deep(N - 1) + 1; return 0; the innermost body
// calls nothing, since at the limit not even a native may run.
class Depth : public ::testing::Test {
 protected:
  void SetUp() override {
    const ObjRef f = g.function({.name = "Deep"});
    const ObjRef nn = g.member(f, testing::param("N", T::Int));
    g.member(f, testing::ret(T::Int));
    g.body(f, [&](BytecodeAssembler& s) {
      // The label is used before it is bound: the jump to the final return is emitted first and
      // its target is fixed by bind() below.
      auto base = s.label();
      s.jump_if_not(base).local(nn);
      s.return_().native(n::kAdd);
      // The function calls itself through its own reference, which is why it is declared before
      // its body is assembled. The first end_parms closes the subtraction, the second the call.
      s.final_call(f).native(n::kSubtract).local(nn).int_one().end_parms().end_parms();
      s.int_one().end_parms();
      s.bind(base).return_().int_zero();
    });
    g.load();
  }
  ScriptGame g;
};

TEST_F(Depth, TwoHundredFiftyOneBodiesRunAndTheNextCallFails) {
  // N runs from 250 down to 0, which is 251 bodies. Each level but the innermost adds 1, so the
  // result equals N.
  NativeResult ok = g.call("Deep", {Value::of_int(250)});  // 251 bodies
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(debug_text(*ok), debug_text(Value::of_int(250)));
  EXPECT_EQ(g.vm->call_depth, 0u);

  // One more level asks for a 252nd body. The error must pass through all the open frames, and
  // each has to give its depth back on the way out.
  NativeResult deep = g.call("Deep", {Value::of_int(251)});
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), ScriptError::recursion());
  EXPECT_EQ(deep.error().text(), "infinite script recursion");
  EXPECT_EQ(g.vm->call_depth, 0u);
}

// Chain(N, S): L = S $ "x"; if (N == 0) return L; return Chain(N - 1, L) $ L;
// Each frame holds a text and a static array of 200 Ints, so a few levels
// outgrow any one block of frames; the text a frame reads after its nested
// call returns must still be its own.
TEST(Call, FramesKeepTheirLocalsWhileDeeperCallsRun) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Chain"});
  const ObjRef nn = g.member(f, testing::param("N", T::Int));
  const ObjRef ss = g.member(f, testing::param("S", T::Str));
  g.member(f, testing::ret(T::Str));
  const ObjRef ll = g.member(f, PropertySpec{.name = "L", .type = T::Str});
  // The body never touches this array; it is there to make every frame large.
  g.member(f, PropertySpec{.name = "Pad", .type = T::Int, .array_dim = 200});
  g.body(f, [&](BytecodeAssembler& s) {
    auto recurse = s.label();
    // L is set before the recursion and is both passed down and read again afterwards, so a frame
    // whose storage moved or was reused would give a wrong text.
    s.let().local(ll).native(n::kConcat).local(ss).string_const("x").end_parms();
    s.jump_if_not(recurse).native(n::kEqual).local(nn).int_zero().end_parms();
    s.return_().local(ll);
    s.bind(recurse).return_().native(n::kConcat);
    s.final_call(f).native(n::kSubtract).local(nn).int_one().end_parms().local(ll).end_parms();
    // This right-hand operand is read only after the nested call has returned, which is the moment
    // the test is about.
    s.local(ll).end_parms();
  });
  g.load();
  // The deepest case runs 201 bodies, below the depth limit, so only frame storage is put under
  // strain.
  const std::vector<int> depths = {0, 1, 5, 40, 200};
  for (const int depth : depths) {
    SCOPED_TRACE(depth);
    // The same recursion, worked out here.
    std::function<std::string(int, const std::string&)> chain = [&](int k, const std::string& text) {
      // For depth 1 and "a", the outer text is "ax" and the inner "axx", so the result is "axxax".
      const std::string own = text + "x";
      return k == 0 ? own : chain(k - 1, own) + own;
    };
    NativeResult r = g.call("Chain", {Value::of_int(depth), Value::of_str("a")});
    ASSERT_TRUE(r.ok()) << r.error().text();
    // The tag is checked with ASSERT because as_str() below relies on the value being a text.
    ASSERT_TRUE(r->is(ValueTag::Str));
    EXPECT_EQ(r->as_str(), chain(depth, "a"));
    EXPECT_EQ(g.vm->call_depth, 0u);
  }
}

// Wide(N): a static local array of `dim` Ints; if (N != 0) return
// Wide(N - 1) + 1; return 0. Frames take room from the script memory
// budget, not from a cap of their own: the widest static array recurses
// without an error, and a recursion stops at the depth limit or at the
// budget, each with its own message.
TEST(Call, FramesTakeTheirRoomFromTheMemoryBudget) {
  const struct {
    const char* what;
    std::uint16_t dim;
    int depth;
    std::int64_t room;  // the budget above what is in use; 0 for the real one
    bool fails_at_budget;
    bool fails_at_depth;
  } cases[] = {
      {"the widest array, five deep", 65535, 5, 0, false, false},
      {"a wide array past the depth limit", 1000, 251, 0, false, true},
      {"the widest array past the budget", 65535, 40, std::int64_t{16} << 20, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own game, since the array's dimension is part of the function's
    // declaration.
    ScriptGame g;
    const ObjRef f = g.function({.name = "Wide"});
    const ObjRef nn = g.member(f, testing::param("N", T::Int));
    g.member(f, testing::ret(T::Int));
    g.member(f, PropertySpec{.name = "Big", .type = T::Int, .array_dim = c.dim});
    g.body(f, [&](BytecodeAssembler& s) {
      auto base = s.label();
      s.jump_if_not(base).local(nn);
      s.return_().native(n::kAdd);
      s.final_call(f).native(n::kSubtract).local(nn).int_one().end_parms().end_parms();
      s.int_one().end_parms();
      s.bind(base).return_().int_zero();
    });
    g.load();
    // Usage is measured after loading, so the room is counted on top of what the game itself
    // already holds.
    const std::int64_t used = script_memory_used();
    // The budget lasts until the end of this loop pass. A room of 0 passes the current budget back
    // in, which leaves the limit as it was.
    const testing::ScopedMemoryBudget budget(c.room != 0 ? used + c.room : script_memory_budget());
    NativeResult r = g.call("Wide", {Value::of_int(c.depth)});
    // The depth must be back at 0 for every outcome, failures included.
    EXPECT_EQ(g.vm->call_depth, 0u);
    if (c.fails_at_budget) {
      ASSERT_FALSE(r.ok());
      // The message gives the whole limit, which is the usage before the call plus the room, and
      // names the function whose frame did not fit.
      EXPECT_EQ(r.error().text(), "script memory limit of " + std::to_string(used + c.room) +
                                      " bytes reached in Thing.Wide");
    } else if (c.fails_at_depth) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), ScriptError::recursion());
    } else {
      ASSERT_TRUE(r.ok()) << r.error().text();
      EXPECT_EQ(debug_text(*r), debug_text(Value::of_int(c.depth)));
    }
  }
}

TEST_F(Depth, NativesAreRefusedAtTheLimitToo) {
  // The limit is set by hand, so no script frames are needed to reach it.
  g.vm->call_depth = kMaxCallDepth;
  std::vector<Value> args{Value::of_int(1), Value::of_int(2)};
  // The native is looked up by index and called directly, which leaves the depth check as the only
  // thing that can stop a valid addition.
  const EntryIndex add = g.vm->native_index_map.at(n::kAdd);
  NativeResult r = call_function(*g.vm, add, std::nullopt, args);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ScriptError::recursion());
  // The test raised the depth itself, so it also has to put it back.
  g.vm->call_depth = 0;
}

// Echo(B Byte, F Float, I Int, S Str) returns nothing; its parameters come
// back through write-back.
class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    const ObjRef f = g.function({.name = "Echo"});
    g.member(f, testing::param("B", T::Byte));
    g.member(f, testing::param("F", T::Float));
    g.member(f, testing::param("I", T::Int));
    g.member(f, testing::param("S", T::Str));
    // The body does nothing, so what comes back in the arguments is just what binding made of
    // them.
    g.body(f, [](BytecodeAssembler& s) { s.return_nothing(); });
    g.load();
  }
  ScriptGame g;
};

TEST_F(Binding, ArgumentsAdaptToTheirParameterKind) {
  struct Case {
    Value arg;
    std::size_t position;
    Value expected;
  };
  // A Byte keeps the low eight bits of the truncated number: 300 - 256 = 44, and -1.5 becomes -1
  // and then 255. A Float too large for an Int stops at the maximum. Not every pair converts: a
  // Bool stays a Bool in a Float parameter, and a text stays a text in an Int one.
  const std::vector<Case> cases = {
      {Value::of_int(300), 0, Value::of_byte(44)},
      {Value::of_float(-1.5f), 0, Value::of_byte(255)},
      {Value::of_bool(true), 1, Value::of_bool(true)},
      {Value::of_int(3), 1, Value::of_float(3.0f)},
      {Value::of_byte(7), 2, Value::of_int(7)},
      {Value::of_bool(true), 2, Value::of_int(1)},
      {Value::of_float(1e10f), 2, Value::of_int(2147483647)},
      {Value::of_str("x"), 2, Value::of_str("x")},
  };
  for (const Case& c : cases) {
    // The list ends at the parameter under test; the ones before it only need something to fill
    // their places, and those after it are left out.
    std::vector<Value> args(c.position + 1);
    for (std::size_t i = 0; i < c.position; ++i) args[i] = Value::of_int(0);
    args[c.position] = c.arg;
    NativeResult r = g.call("Echo", args);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(debug_text(args[c.position]), debug_text(c.expected)) << debug_text(c.arg);
  }
}

TEST_F(Binding, MissingArgumentsKeepTheirInitialValues) {
  // One argument is given for four parameters; the other three must not make the call fail.
  std::vector<Value> args{Value::of_byte(1)};
  ASSERT_TRUE(g.call("Echo", args).ok());
  EXPECT_EQ(args.size(), 1u);  // the caller's list keeps its length
  EXPECT_EQ(debug_text(args[0]), debug_text(Value::of_byte(1)));
}

TEST_F(Binding, TheTraceShowsTheCallerArguments) {
  Vm& vm = *g.vm;
  const ObjId self = g.spawn("Thing7");
  struct Case {
    std::string filter;
    std::optional<ObjId> self;
    std::string expected;
  };
  // An empty filter lets every call through, and "G.ECH" matches across the dot of "Thing.Echo".
  // Without a self the object part before the first dot is empty. The arguments print as the
  // caller passed them: the name 'Foo' is shown although its parameter is a Float.
  const std::vector<Case> cases = {
      {"", self, "call: Thing7.Thing.Echo(Byte(1), 'Foo', Thing7, Object(None))\n"},
      {"G.ECH", std::nullopt, "call: .Thing.Echo(Byte(1), 'Foo', Thing7, Object(None))\n"},
      {"tick", self, ""},
  };
  for (const Case& c : cases) {
    // The filter is lowered before it is handed over, so a match does not depend on the case it
    // was typed in.
    vm.set_trace_filter(core::ascii_lower(c.filter));
    std::vector<Value> args{Value::of_byte(1), Value::of_name(vm.db.intern_name("Foo")),
                            Value::of_object(self), Value::none_object()};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(g.call("Echo", args, c.self).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.filter;
  }
  // Tracing is switched off again once the cases are done.
  vm.set_trace_filter(std::nullopt);
}

// Bump(out A Int, Fail Bool): A = A + 1; if (Fail) <unsupported opcode>.
// Caller(Fail Bool): Bump(Health, Fail).
TEST(Call, OutParametersAreWrittenBackOnlyAfterSuccess) {
  ScriptGame g;
  const ObjRef bump = g.function({.name = "Bump"});
  const ObjRef a = g.member(bump, testing::out_param("A", T::Int));
  const ObjRef fail = g.member(bump, testing::param("Fail", T::Bool));
  g.body(bump, [&](BytecodeAssembler& s) {
    auto done = s.label();
    // A is raised before the failing opcode is reached, so a write-back that ignored the failure
    // would be visible in the caller.
    s.let().local(a).native(n::kAdd).local(a).int_one().end_parms();
    s.jump_if_not(done).local(fail);
    s.op(testing::op::kUnsupported35).f32(0).f32(0);
    s.bind(done).return_nothing();
  });
  const ObjRef caller = g.function({.name = "Caller"});
  const ObjRef caller_fail = g.member(caller, testing::param("Fail", T::Bool));
  g.body(caller, [&](BytecodeAssembler& s) {
    // The out argument is the object's own Health property, so a successful call changes the
    // object and not a temporary value.
    s.final_call(bump).instance(g.health).local(caller_fail).end_parms();
  });
  g.load();
  const ObjId self = g.spawn();
  g.property(self, "Health") = Value::of_int(5);

  ASSERT_TRUE(g.call("Caller", {Value::of_bool(false)}, self).ok());
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(6)));

  NativeResult failed = g.call("Caller", {Value::of_bool(true)}, self);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "unimplemented: opcode 0x35");
  // Health went from 5 to 6 in the first call. It stays 6 here, although the callee had already
  // computed 7 in its own A.
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(6)));

  // Called directly, a failed call leaves the bound arguments Empty.
  std::vector<Value> args{Value::of_int(1), Value::of_bool(true)};
  ASSERT_FALSE(g.call("Bump", args).ok());
  // The values were moved into the failed call and are not returned, so a caller must not reuse
  // its argument list after an error.
  EXPECT_EQ(debug_text(args[0]), "Empty");
  EXPECT_EQ(g.vm->call_depth, 0u);
}

// Ignores its arguments and returns a fixed value that no script body here produces, which shows
// that the native is what ran.
NativeResult call_answer_seven(Vm&, std::optional<ObjId>, std::span<Value>) {
  return Value::of_int(7);
}

TEST(Call, MissingNativesFailThenCountThenRunOnceRegistered) {
  ScriptGame g;
  testing::add_native(g.w, g.thing,
                      {"Missing", 0, 0, {testing::param("A", T::Int)}, testing::ret(T::Str)});
  testing::add_native(g.w, g.thing, {"Silent", 0, 0, {}, std::nullopt});
  g.load();
  Vm& vm = *g.vm;

  NativeResult r = g.call("Missing", {Value::of_int(1)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "unimplemented: Thing.Missing");

  // In counting mode a missing native succeeds with the default of its declared return type: an
  // empty text for Str, and Empty where no return is declared.
  vm.count_missing_natives = true;
  for (int i = 0; i < 2; ++i) {
    NativeResult counted = g.call("Missing", {Value::of_int(1)});
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(debug_text(*counted), debug_text(Value::of_str("")));
  }
  NativeResult silent = g.call("Silent");
  ASSERT_TRUE(silent.ok());
  EXPECT_EQ(debug_text(*silent), "Empty");
  // The failed call made before counting was switched on is not included, so two calls give 2.
  EXPECT_EQ(vm.missing_natives["Thing.Missing"], 2u);
  EXPECT_EQ(vm.missing_natives["Thing.Silent"], 1u);

  // Registration finds the function whatever the case of the name. The Int 7 comes back unchanged
  // even though the function declares a Str result.
  register_native(vm, "THING.missing", &call_answer_seven);
  vm.set_profiling(true);
  for (int i = 0; i < 5; ++i) {
    NativeResult now = g.call("Missing", {Value::of_int(1)});
    ASSERT_TRUE(now.ok());
    EXPECT_EQ(debug_text(*now), debug_text(Value::of_int(7)));
  }
  EXPECT_EQ(vm.native_timings[g.function_entry("Missing")].calls, 5u);
  // Once the native is registered, calls no longer reach the counter, so it keeps its earlier
  // value.
  EXPECT_EQ(vm.missing_natives["Thing.Missing"], 2u);
}

TEST(Call, AnOverrideNativeReplacesTheScriptBody) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Body"});
  g.member(f, testing::ret(T::Int));
  g.body(f, [](BytecodeAssembler& s) { s.return_().int_const(1); });
  g.load();
  Vm& vm = *g.vm;
  // Profiling is on for both calls, so the check at the end covers the script body as well as its
  // replacement.
  vm.set_profiling(true);
  EXPECT_EQ(debug_text(*g.call("Body")), debug_text(Value::of_int(1)));
  // The body has already run once by now, so the override must take effect on a function that is
  // loaded and in use.
  register_override_native(vm, "Thing.Body", &call_answer_seven);
  EXPECT_EQ(debug_text(*g.call("Body")), debug_text(Value::of_int(7)));
  // Unlike the registered native above, an override gets no entry in the native timings, even
  // though it is native code.
  EXPECT_FALSE(vm.native_timings.contains(g.function_entry("Body")));
}

}  // namespace
}  // namespace qv7::script::test
