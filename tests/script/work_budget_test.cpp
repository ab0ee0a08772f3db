// The runaway budget as work: one budget for an outermost call and every
// call nested in it (a callback a native raises included), a work period
// shared by the outermost calls made during it, and the text natives'
// charges for the bytes they read. Most cases run inside a small work
// period, so that a budget runs out after thousands of statements rather
// than ten million; the budget of a single call is the period's then, and
// exec_test.cpp and lowered_test.cpp hold the ten-million edge itself.

#include "script/work_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script_game.h"

namespace qv7::script::test {
namespace {

namespace n = native_index;

constexpr std::uint16_t kLenIndex = 125;
constexpr std::uint16_t kInStrIndex = 126;

TEST(WorkBudget, AChargeLeavesTheUnitTheNextStatementTakes) {
  const struct {
    std::uint64_t left;
    std::uint64_t units;
    std::uint64_t after;
  } cases[] = {
      {100, 0, 100}, {100, 10, 90}, {100, 99, 1}, {100, 100, 1},
      {100, 1000, 1}, {1, 5, 1},   {0, 5, 0},    {0, 0, 0},
  };
  for (const auto& c : cases) {
    WorkBudget budget;
    budget.left = c.left;
    budget.charge(c.units);
    EXPECT_EQ(budget.left, c.after) << c.left << " - " << c.units;
  }
}

// Each outermost call of a period starts with what the period has left, or
// the per-call budget when that is less; a spent period still grants the
// one unit the first statement fails on; after the period a call gets the
// whole per-call budget again.
TEST(WorkBudget, APeriodSharesItsUnitsAmongTheOutermostCalls) {
  WorkBudget budget;
  {
    const WorkPeriod period(budget, 250);
    budget.start_outermost_call();
    EXPECT_EQ(budget.left, 250u);
    budget.left -= 100;
    budget.start_outermost_call();
    EXPECT_EQ(budget.left, 150u);
    budget.left = 0;  // spent by a runaway
    budget.start_outermost_call();
    EXPECT_EQ(budget.left, 1u);
    budget.start_outermost_call();
    EXPECT_EQ(budget.left, 1u);
  }
  budget.start_outermost_call();
  EXPECT_EQ(budget.left, kRunawayBudget);

  const WorkPeriod large(budget, 3 * kRunawayBudget);
  budget.start_outermost_call();
  EXPECT_EQ(budget.left, kRunawayBudget);
}

// Counts K rounds of three statements in the property Health; with the
// assignment before and the test and return after, K rounds take 3K + 3.
void add_counter(ScriptGame& g, const char* name) {
  const ObjRef f = g.function({.name = name});
  const ObjRef k = g.member(f, testing::param("K", T::Int));
  g.body(f, [&](BytecodeAssembler& s) {
    auto top = s.label();
    auto done = s.label();
    s.let().instance(g.health).int_zero();
    s.bind(top).jump_if_not(done).native(n::kLess).instance(g.health).local(k).end_parms();
    s.let().instance(g.health).native(n::kAdd).instance(g.health).int_one().end_parms();
    s.jump(top);
    s.bind(done).return_nothing();
  });
}

// Twice(K): Count(K); Count(K).
void add_twice(ScriptGame& g) {
  const ObjRef f = g.function({.name = "Twice"});
  const ObjRef k = g.member(f, testing::param("K", T::Int));
  g.body(f, [&](BytecodeAssembler& s) {
    s.virtual_call("Count").local(k).end_parms();
    s.virtual_call("Count").local(k).end_parms();
    s.return_nothing();
  });
}

constexpr std::uint64_t kPeriod = 3000;
// Rounds of Count that take just over half of kPeriod.
constexpr std::int32_t kHalfRounds = 510;

// The nested calls take from their caller's budget, on the quick path and
// the reference one: one Count fits, two in one call do not, and the
// second fails at the exact statement where the budget runs out, naming
// itself. Two outermost calls of one Count each share the period the same
// way.
TEST(WorkBudget, NestedCallsTakeFromTheirCallersBudget) {
  ScriptGame g;
  add_counter(g, "Count");
  add_twice(g);
  g.load();
  const ObjId self = g.spawn();
  for (const Executor executor : {Executor::Lowered, Executor::TreeWalker}) {
    g.vm->set_executor(executor);
    {
      const WorkPeriod period(g.vm->work, kPeriod);
      const std::uint64_t before = g.vm->statements_executed;
      NativeResult r = g.call("Twice", {Value::of_int(kHalfRounds)}, self);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), ScriptError::runtime("runaway loop in Thing.Count"));
      EXPECT_EQ(g.vm->statements_executed - before, kPeriod);
      // Twice's first statement, then one Count and the statements the
      // budget still held for the second.
      EXPECT_EQ(arg_int(g.property(self, "Health")), (kPeriod - 1 - (3 * kHalfRounds + 3) - 1 - 1) / 3);
    }
    {
      const WorkPeriod period(g.vm->work, kPeriod);
      ASSERT_TRUE(g.call("Count", {Value::of_int(kHalfRounds)}, self).ok());
      NativeResult second = g.call("Count", {Value::of_int(kHalfRounds)}, self);
      ASSERT_FALSE(second.ok());
      EXPECT_EQ(second.error(), ScriptError::runtime("runaway loop in Thing.Count"));
    }
    // Outside a period each outermost call starts afresh.
    ASSERT_TRUE(g.call("Twice", {Value::of_int(kHalfRounds)}, self).ok());
    EXPECT_EQ(g.vm->call_depth, 0u);
  }
}

// Runs Spin (an endless loop) through call_function and drops its error,
// as the world's events drop theirs.
NativeResult drop_spin(Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  const ClassDbEntry& thing = vm.db.entry(*vm.db.find_class_by_name("Thing"));
  (void)call_function(vm, thing.functions.at(vm.db.intern_name("Spin")), self, {});
  return Value();
}

// A callback a native raises is inside the caller's call: once it has
// spent the budget, the caller's next statement fails too, rather than the
// empty budget wrapping round to a full one.
TEST(WorkBudget, ACallbackSpendsTheCallersBudget) {
  ScriptGame g;
  const ObjRef spin = g.function({.name = "Spin"});
  g.body(spin, [](BytecodeAssembler& s) {
    auto top = s.label();
    s.bind(top).jump(top);
  });
  testing::add_native(g.w, g.thing, {"DropSpin", 0, 0, {}, std::nullopt});
  const ObjRef outer = g.function({.name = "Outer"});
  g.body(outer, [&](BytecodeAssembler& s) {
    s.virtual_call("DropSpin").end_parms();
    s.let().instance(g.health).int_one();
    s.return_nothing();
  });
  g.load();
  register_native(*g.vm, "Thing.DropSpin", &drop_spin);
  const ObjId self = g.spawn();
  const WorkPeriod period(g.vm->work, kPeriod);
  NativeResult r = g.call("Outer", {}, self);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ScriptError::runtime("runaway loop in Thing.Outer"));
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(0)));
}

// Spin(S, T): X = Len(S) (or InStr(S, T)) for ever; the game loaded.
void load_text_spinner(ScriptGame& g, bool search) {
  testing::add_native(g.core.writer, g.core.object,
                      {"InStr", kInStrIndex, 0, {testing::param("S", T::Str), testing::param("T", T::Str)},
                       testing::ret(T::Int)});
  const ObjRef f = g.function({.name = "Spin"});
  const ObjRef text = g.member(f, testing::param("S", T::Str));
  const ObjRef needle = g.member(f, testing::param("T", T::Str));
  const ObjRef x = g.member(f, {.name = "X", .type = T::Int});
  g.body(f, [&](BytecodeAssembler& s) {
    auto top = s.label();
    s.bind(top).let().local(x);
    if (search) {
      s.native(kInStrIndex).local(text).local(needle).end_parms();
    } else {
      s.native(kLenIndex).local(text).end_parms();
    }
    s.jump(top);
  });
  g.load();
}

// A text native pays for the bytes it reads: a loop over the length of a
// long text of two-byte characters, or a search through a long text, ends
// after far fewer statements than the period holds (each round, of two
// statements, reads the whole text). An ASCII text is looked at once, and
// after that its length costs nothing.
TEST(WorkBudget, TextNativesPayForTheBytesTheyRead) {
  constexpr std::size_t kBytes = 4096;
  constexpr std::uint64_t kTextPeriod = 200'000;
  constexpr std::uint64_t kUnits = text_work_units(kBytes);
  std::string wide;
  for (std::size_t i = 0; i < kBytes / 2; ++i) wide += "\xC3\xA9";
  const struct {
    const char* what;
    bool search;
    std::string text;
    std::uint64_t fewest;  // statements
    std::uint64_t most;
  } cases[] = {
      {"the length of a wide text", false, wide, 0, 2 * kTextPeriod / kUnits},
      {"a search that fails at the end", true, std::string(kBytes, 'a'), 0, 2 * kTextPeriod / kUnits},
      // Looked at twice: the call site's first call finds the native and
      // gives it a copy, whose form is not kept (and whose making is paid
      // for as well).
      {"the length of an ASCII text", false, std::string(kBytes, 'a'),
       kTextPeriod - 2 * kUnits - kBytes / kMadeBytesPerWorkUnit - 2,
       kTextPeriod},
  };
  for (const auto& c : cases) {
    ScriptGame g;
    load_text_spinner(g, c.search);
    const WorkPeriod period(g.vm->work, kTextPeriod);
    const std::uint64_t before = g.vm->statements_executed;
    NativeResult r =
        g.call("Spin", {Value::of_str(c.text), Value::of_str(std::string(64, 'a') + "b")});
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), ScriptError::runtime("runaway loop in Thing.Spin")) << c.what;
    const std::uint64_t statements = g.vm->statements_executed - before;
    EXPECT_GE(statements, c.fewest) << c.what;
    EXPECT_LE(statements, c.most) << c.what;
  }
}

// Copy(S): T = S for ever, T a local: the copy is a plain statement (on the
// quick path were S a scalar), yet it makes a text of S's size every time,
// and the budget takes units for what it makes. A scalar copy costs its
// statement only.
TEST(WorkBudget, CopiesPayForTheStorageTheyMake) {
  constexpr std::size_t kBytes = 64 * 1024;
  constexpr std::uint64_t kCopyPeriod = 200'000;
  const struct {
    const char* what;
    Value value;
    std::uint64_t most;  // statements
  } cases[] = {
      {"a long text", Value::of_str(std::string(kBytes, 'a')),
       2 * kCopyPeriod * kMadeBytesPerWorkUnit / kBytes},
      {"an Int", Value::of_int(7), kCopyPeriod},
  };
  for (const auto& c : cases) {
    ScriptGame g;
    const ObjRef f = g.function({.name = "Copy"});
    const ObjRef source = g.member(f, testing::param("S", c.value.is(ValueTag::Str) ? T::Str : T::Int));
    const ObjRef copy = g.member(f, {.name = "C", .type = c.value.is(ValueTag::Str) ? T::Str : T::Int});
    g.body(f, [&](BytecodeAssembler& s) {
      auto top = s.label();
      s.bind(top).let().local(copy).local(source);
      s.jump(top);
    });
    g.load();
    const WorkPeriod period(g.vm->work, kCopyPeriod);
    const std::uint64_t before = g.vm->statements_executed;
    NativeResult r = g.call("Copy", {c.value});
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), ScriptError::runtime("runaway loop in Thing.Copy")) << c.what;
    const std::uint64_t statements = g.vm->statements_executed - before;
    EXPECT_LE(statements, c.most) << c.what;
    EXPECT_GE(statements, c.most / 4) << c.what;
  }
}

constexpr int kManyRows = 500;

IteratorResult many_rows(Vm&, std::optional<ObjId>, std::span<Value>) {
  IteratorRows rows(kManyRows, std::vector<Value>{Value::of_int(1)});
  return rows;
}

// Every row an iterator native makes is work, whether the loop reaches it
// or not: a loop that starts a foreach and breaks out of it at once ends
// after a few statements a round, not a period's worth.
TEST(WorkBudget, TheRowsOfAForeachArePaidForWhenTheyAreMade) {
  ScriptGame g;
  const ObjRef rows = testing::add_native(
      g.w, g.thing, {"Rows", 0, 0, {testing::out_param("I", T::Int)}, std::nullopt});
  const ObjRef f = g.function({.name = "Spin"});
  const ObjRef i = g.member(f, {.name = "I", .type = T::Int});
  g.body(f, [&](BytecodeAssembler& s) {
    auto top = s.label();
    auto out = s.label();
    auto end = s.label();
    s.bind(top).iterator([&](BytecodeAssembler& c) { c.final_call(rows).local(i).end_parms(); }, end);
    s.jump(out);
    s.iterator_next();
    s.bind(out).iterator_pop();
    s.bind(end).jump(top);
  });
  g.load();
  register_iterator_native(*g.vm, "thing.rows", &many_rows);
  const WorkPeriod period(g.vm->work, kPeriod * 10);
  const std::uint64_t before = g.vm->statements_executed;
  NativeResult r = g.call("Spin", {}, g.spawn());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ScriptError::runtime("runaway loop in Thing.Spin"));
  // Four statements and kManyRows units a round.
  EXPECT_LE(g.vm->statements_executed - before, 4 * (kPeriod * 10 / kManyRows + 1));
}

}  // namespace
}  // namespace qv7::script::test
