// The runaway budget and the work meter: a body's own budget for its
// statements, and the bucket every statement, text native and storage made
// takes from. Most cases hold a small bucket, so that it runs out after
// thousands of statements rather than fifty million; exec_test.cpp and
// lowered_test.cpp hold the ten-million edge of a body's budget, and
// runaway_budget_test.cpp the budgets at their real sizes.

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

TEST(WorkMeter, AChargeLeavesTheUnitTheNextStatementTakes) {
  const struct {
    std::uint64_t left;
    std::uint64_t units;
    std::uint64_t after;
  } cases[] = {
      {100, 0, 100}, {100, 10, 90}, {100, 99, 1}, {100, 100, 1},
      {100, 1000, 1}, {1, 5, 1},   {0, 5, 0},    {0, 0, 0},
  };
  for (const auto& c : cases) {
    WorkMeter meter;
    meter.left = c.left;
    meter.charge(c.units);
    EXPECT_EQ(meter.left, c.after) << c.left << " - " << c.units;
  }
}

// Outside a level every outermost call finds the bucket full; once a level
// holds it, calls draw on what is left and only a tick tops it up, never
// past the top. A tick of a world that never loaded as a level holds the
// bucket full.
TEST(WorkMeter, ALevelHoldsTheBucketAndTicksTopItUp) {
  WorkMeter meter;
  meter.left = 7;
  meter.start_outermost_call(3);
  EXPECT_EQ(meter.left, kWorkBucketUnits);
  EXPECT_EQ(meter.outermost, 3u);

  const struct {
    std::uint64_t left;
    std::uint64_t after_top_up;
  } cases[] = {
      {0, kWorkRefillUnits},
      {1, kWorkRefillUnits + 1},
      {kWorkBucketUnits - kWorkRefillUnits, kWorkBucketUnits},
      {kWorkBucketUnits - 1, kWorkBucketUnits},
      {kWorkBucketUnits, kWorkBucketUnits},
  };
  for (const auto& c : cases) {
    meter.hold_full();
    EXPECT_EQ(meter.left, kWorkBucketUnits);
    meter.left = c.left;
    meter.start_outermost_call(4);
    EXPECT_EQ(meter.left, c.left);
    meter.top_up();
    EXPECT_EQ(meter.left, c.after_top_up) << c.left;
  }

  WorkMeter by_hand;
  by_hand.left = 0;
  by_hand.top_up();
  EXPECT_TRUE(by_hand.held);
  EXPECT_EQ(by_hand.left, kWorkBucketUnits);
}

// A bucket of `units` held as a level holds it.
void hold_bucket(Vm& vm, std::uint64_t units) {
  vm.work.hold_full();
  vm.work.left = units;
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

constexpr std::uint64_t kBucket = 3000;
// Rounds of Count that take just over half of kBucket.
constexpr std::int32_t kHalfRounds = 510;

// The nested calls draw on the bucket their outermost call draws on, on
// the quick path and the reference one: one Count fits, two in one call do
// not, and the second stops at the exact statement where the bucket runs
// out, the error naming the outermost call. Two outermost calls of one
// Count each share the bucket the same way.
TEST(WorkMeter, NestedCallsDrawOnOneBucket) {
  ScriptGame g;
  add_counter(g, "Count");
  add_twice(g);
  g.load();
  const ObjId self = g.spawn();
  for (const Executor executor : {Executor::Lowered, Executor::TreeWalker}) {
    g.vm->set_executor(executor);
    hold_bucket(*g.vm, kBucket);
    const std::uint64_t before = g.vm->statements_executed;
    NativeResult r = g.call("Twice", {Value::of_int(kHalfRounds)}, self);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), ScriptError::runtime("runaway loop in Thing.Twice"));
    EXPECT_EQ(g.vm->statements_executed - before, kBucket);
    // Twice's first statement, then one Count and the statements the
    // bucket still held for the second.
    EXPECT_EQ(arg_int(g.property(self, "Health")), (kBucket - 1 - (3 * kHalfRounds + 3) - 1 - 1) / 3);

    hold_bucket(*g.vm, kBucket);
    ASSERT_TRUE(g.call("Count", {Value::of_int(kHalfRounds)}, self).ok());
    NativeResult second = g.call("Count", {Value::of_int(kHalfRounds)}, self);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), ScriptError::runtime("runaway loop in Thing.Count"));
    // A spent bucket fails the next call at its first statement.
    const std::uint64_t spent = g.vm->statements_executed;
    NativeResult third = g.call("Twice", {Value::of_int(1)}, self);
    ASSERT_FALSE(third.ok());
    EXPECT_EQ(third.error(), ScriptError::runtime("runaway loop in Thing.Twice"));
    EXPECT_EQ(g.vm->statements_executed - spent, 1u);

    // Outside a level each outermost call finds the bucket full.
    g.vm->work.held = false;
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
// emptied the bucket, the caller's next statement fails too, rather than
// the empty bucket wrapping round to a full one.
TEST(WorkMeter, ACallbackDrawsOnTheCallersBucket) {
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
  hold_bucket(*g.vm, kBucket);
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
// after far fewer statements than the bucket holds (each round, of two
// statements, reads the whole text). An ASCII text is looked at once, and
// after that its length costs nothing.
TEST(WorkMeter, TextNativesPayForTheBytesTheyRead) {
  constexpr std::size_t kBytes = 4096;
  constexpr std::uint64_t kTextBucket = 200'000;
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
      {"the length of a wide text", false, wide, 0, 2 * kTextBucket / kUnits},
      {"a search that fails at the end", true, std::string(kBytes, 'a'), 0, 2 * kTextBucket / kUnits},
      // Looked at twice: the call site's first call finds the native and
      // gives it a copy, whose form is not kept (and whose making is paid
      // for as well).
      {"the length of an ASCII text", false, std::string(kBytes, 'a'),
       kTextBucket - 2 * kUnits - kBytes / kMadeBytesPerWorkUnit - 2,
       kTextBucket},
  };
  for (const auto& c : cases) {
    ScriptGame g;
    load_text_spinner(g, c.search);
    hold_bucket(*g.vm, kTextBucket);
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
// and the bucket gives units for what it makes. A scalar copy costs its
// statement only.
TEST(WorkMeter, CopiesPayForTheStorageTheyMake) {
  constexpr std::size_t kBytes = 64 * 1024;
  constexpr std::uint64_t kCopyBucket = 200'000;
  const struct {
    const char* what;
    Value value;
    std::uint64_t most;  // statements
  } cases[] = {
      {"a long text", Value::of_str(std::string(kBytes, 'a')),
       2 * kCopyBucket * kMadeBytesPerWorkUnit / kBytes},
      {"an Int", Value::of_int(7), kCopyBucket},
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
    hold_bucket(*g.vm, kCopyBucket);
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
// after a few statements a round, not a bucket's worth.
TEST(WorkMeter, TheRowsOfAForeachArePaidForWhenTheyAreMade) {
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
  hold_bucket(*g.vm, kBucket * 10);
  const std::uint64_t before = g.vm->statements_executed;
  NativeResult r = g.call("Spin", {}, g.spawn());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ScriptError::runtime("runaway loop in Thing.Spin"));
  // Four statements and kManyRows units a round.
  EXPECT_LE(g.vm->statements_executed - before, 4 * (kBucket * 10 / kManyRows + 1));
}

}  // namespace
}  // namespace qv7::script::test
