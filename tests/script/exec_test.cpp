// The statement executor over assembled bytecode: loops built from jumps,
// switch and case, labels, assertions, foreach over iterator natives, the
// runaway budget and the suspension of state code.

#include "script/exec.h"

#include <gtest/gtest.h>

#include "script/eval.h"
#include "script/value_debug.h"
#include "script_game.h"

namespace qv7::script::test {
namespace {

namespace n = native_index;

Value run(ScriptGame& g, const std::string& name, std::vector<Value> args,
          std::optional<ObjId> self = std::nullopt) {
  NativeResult r = g.call(name, args, self);
  if (!r.ok()) {
    ADD_FAILURE() << name << ": " << r.error().text();
    return Value();
  }
  return *r;
}

TEST(Exec, WhileLoopFromJumps) {
  ScriptGame g;
  // SumTo(N): I = 0; S = 0; while (I < N) { S = S + I; I = I + 1; } return S;
  const ObjRef f = g.function({.name = "SumTo"});
  const ObjRef nn = g.member(f, testing::param("N", T::Int));
  g.member(f, testing::ret(T::Int));
  const ObjRef i = g.member(f, {.name = "I", .type = T::Int});
  const ObjRef sum = g.member(f, {.name = "S", .type = T::Int});
  g.body(f, [&](BytecodeAssembler& s) {
    auto top = s.label();
    auto done = s.label();
    s.let().local(i).int_zero();
    s.let().local(sum).int_zero();
    s.bind(top).jump_if_not(done).native(n::kLess).local(i).local(nn).end_parms();
    s.let().local(sum).native(n::kAdd).local(sum).local(i).end_parms();
    s.let().local(i).native(n::kAdd).local(i).int_one().end_parms();
    s.jump(top);
    s.bind(done).return_().local(sum);
  });
  g.load();
  EXPECT_EQ(debug_text(run(g, "SumTo", {Value::of_int(101)})), debug_text(Value::of_int(5050)));
  EXPECT_EQ(debug_text(run(g, "SumTo", {Value::of_int(0)})), debug_text(Value::of_int(0)));
}

TEST(Exec, ConditionsTakeTheTruthOfTheirValue) {
  ScriptGame g;
  // Truth(V): if (V) return 1; return 0;  V is untyped: a Str parameter keeps
  // whatever kind it is passed.
  const ObjRef f = g.function({.name = "Truth"});
  const ObjRef v = g.member(f, testing::param("V", T::Str));
  g.member(f, testing::ret(T::Int));
  g.body(f, [&](BytecodeAssembler& s) {
    auto no = s.label();
    s.jump_if_not(no).local(v);
    s.return_().int_one();
    s.bind(no).return_().int_zero();
  });
  g.load();
  const ObjId o = g.spawn();
  const std::vector<std::pair<Value, int>> cases = {
      {Value::of_float(1.0f), 0}, {Value::of_str("x"), 0},  {Value(), 0},
      {Value::vector(1, 1, 1), 0}, {Value::of_byte(2), 1},   {Value::of_int(-1), 1},
      {Value::of_object(o), 1},   {Value::none_object(), 0},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(debug_text(run(g, "Truth", {value})), debug_text(Value::of_int(expected)))
        << debug_text(value);
  }
}

// Switches: numbers match across Byte and Int, texts ignore letter case, the
// default case always enters, and a nested switch replaces the value that
// later case labels of the outer switch compare with.
TEST(Exec, SwitchAndCase) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Pick"});
  const ObjRef i = g.member(f, testing::param("I", T::Int));
  const ObjRef text = g.member(f, testing::param("S", T::Str));
  g.member(f, testing::ret(T::Int));
  // switch (I) {
  //   case Byte 3: return 1;
  //   case 5: switch (S) { case "In": return 2; }   // falls into the next label
  //   case "NESTED": return 3;                       // compares with S now
  //   case Float 7.0: return 4;                      // never equals an Int
  //   default: return 9;
  // }
  g.body(f, [&](BytecodeAssembler& s) {
    auto c5 = s.label(), nested = s.label(), c7 = s.label(), other = s.label(),
         inner_end = s.label();
    s.switch_(4).local(i);
    s.case_(c5).byte_const(3);
    s.return_().int_const(1);
    s.bind(c5).case_(nested).int_const(5);
    s.switch_(0).local(text);
    s.case_(inner_end).string_const("In");
    s.return_().int_const(2);
    s.bind(inner_end).bind(nested).case_(c7).string_const("NESTED");
    s.return_().int_const(3);
    s.bind(c7).case_(other).float_const(7.0f);
    s.return_().int_const(4);
    s.bind(other).default_case();
    s.return_().int_const(9);
  });
  g.load();
  struct Case {
    int i;
    std::string s;
    int expected;
  };
  const std::vector<Case> cases = {
      {3, "", 1}, {5, "iN", 2}, {5, "nested", 3}, {5, "x", 9}, {7, "", 9}, {8, "nested", 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_text(run(g, "Pick", {Value::of_int(c.i), Value::of_str(c.s)})),
              debug_text(Value::of_int(c.expected)))
        << c.i << " " << c.s;
  }
}

TEST(Exec, LabelsAndAssertions) {
  ScriptGame g;
  // Jumps(L): assert(false) at line 12; goto L; return 1; There: return 2;
  const ObjRef f = g.function({.name = "Jumps"});
  const ObjRef l = g.member(f, testing::param("L", T::Name));
  g.member(f, testing::ret(T::Int));
  g.body(f, [&](BytecodeAssembler& s) {
    auto there = s.label();
    s.assert_(12).bool_false();
    s.goto_label().local(l);
    s.return_().int_const(1);
    s.bind(there).return_().int_const(2);
    s.label_table({{g.w.name("There"), there}}, g.w.none());
  });
  g.load();
  Vm& vm = *g.vm;
  EXPECT_EQ(debug_text(run(g, "Jumps", {Value::of_name(vm.db.intern_name("there"))})),
            debug_text(Value::of_int(2)));
  // A missing label ends the run: the return value stays Int 0.
  EXPECT_EQ(debug_text(run(g, "Jumps", {Value::of_name(vm.db.intern_name("Nowhere"))})),
            debug_text(Value::of_int(0)));
  EXPECT_EQ(debug_text(run(g, "Jumps", {Value::of_int(3)})), debug_text(Value::of_int(0)));
  const std::vector<std::string> expected = {
      "Thing.Jumps: assertion failed at line 12", "Thing.Jumps: assertion failed at line 12",
      "Thing.Jumps: no label Nowhere",            "Thing.Jumps: assertion failed at line 12",
      "Thing.Jumps: no label None",
  };
  EXPECT_EQ(vm.script_log, expected);
}

TEST(Exec, AnEndlessLoopRunsOutOfBudget) {
  ScriptGame g;
  const ObjRef f = g.function({.name = "Spin"});
  g.body(f, [&](BytecodeAssembler& s) {
    auto top = s.label();
    s.bind(top).jump(top);
  });
  g.load();
  const std::uint64_t before = g.vm->statements_executed;
  NativeResult r = g.call("Spin");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ScriptError::runtime("runaway loop in Thing.Spin"));
  EXPECT_EQ(g.vm->statements_executed - before, kRunawayBudget);
  EXPECT_EQ(g.vm->call_depth, 0u);
}

IteratorResult three_rows(Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  EXPECT_EQ(args.size(), 2u);
  IteratorRows rows;
  for (int i = 1; i <= 3; ++i) rows.push_back({Value::of_int(i), Value::of_object(self)});
  (void)vm;
  return rows;
}

IteratorResult exec_no_rows(Vm&, std::optional<ObjId>, std::span<Value>) { return IteratorRows{}; }

// Each(): foreach Rows(I, O) Health = Health + I; then AfterSlots = I and
// Other = O. Rows is an iterator native of Thing.
class Foreach : public ::testing::Test {
 protected:
  void SetUp() override {
    const ObjRef rows = testing::add_native(
        g.w, g.thing,
        {"Rows", 0, 0, {testing::out_param("I", T::Int), testing::out_param("O", T::Object, g.thing)},
         std::nullopt});
    const ObjRef f = g.function({.name = "Each"});
    const ObjRef i = g.member(f, {.name = "I", .type = T::Int});
    const ObjRef o = g.member(f, {.name = "O", .type = T::Object, .ref = g.thing});
    g.body(f, [&](BytecodeAssembler& s) {
      auto end = s.label();
      s.let().local(o).self();
      s.iterator([&](BytecodeAssembler& c) { c.final_call(rows).local(i).local(o).end_parms(); },
                 end);
      s.let().instance(g.health).native(n::kAdd).instance(g.health).local(i).end_parms();
      s.iterator_next();
      s.iterator_pop();
      s.bind(end).let().instance(g.after_slots).local(i);
      s.let().instance(g.other).local(o);
    });
    g.load();
    self = g.spawn();
  }
  ScriptGame g;
  ObjId self;
};

TEST_F(Foreach, RunsTheBodyOncePerRowAndClearsObjectsAfterwards) {
  register_iterator_native(*g.vm, "thing.rows", &three_rows);
  ASSERT_TRUE(g.call("Each", {}, self).ok());
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(6)));
  EXPECT_EQ(debug_text(g.property(self, "AfterSlots")), debug_text(Value::of_int(3)));
  EXPECT_EQ(debug_text(g.property(self, "Other")), debug_text(Value::none_object()));
}

TEST_F(Foreach, NoRowsSkipsTheBody) {
  register_iterator_native(*g.vm, "thing.rows", &exec_no_rows);
  ASSERT_TRUE(g.call("Each", {}, self).ok());
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(0)));
  EXPECT_EQ(debug_text(g.property(self, "Other")), debug_text(Value::none_object()));
}

TEST_F(Foreach, AnUnregisteredIteratorFails) {
  // A plain native of the same name does not serve a loop.
  register_native(*g.vm, "thing.rows",
                  [](Vm&, std::optional<ObjId>, std::span<Value>) -> NativeResult {
                    return Value();
                  });
  NativeResult r = g.call("Each", {}, self);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "unimplemented: Thing.Rows");
}

TEST(Exec, StateCodeSuspendsAfterALatentStatement) {
  ScriptGame g;
  testing::add_native(g.w, g.thing, {"Wait", 0, 0, {}, std::nullopt});
  const ObjRef busy = g.w.add_state(g.thing, {.name = "Busy"});
  g.body(busy, [&](BytecodeAssembler& s) {
    s.let().instance(g.health).int_one();
    s.virtual_call("Wait").end_parms();
    s.let().instance(g.health).int_const(2);
    s.stop();
  });
  g.load();
  Vm& vm = *g.vm;
  register_native(vm, "Thing.Wait", &start_wait);
  const ObjId self = g.spawn();
  const EntryIndex state = g.state_entry("Busy");
  const SharedCode code = get_compiled_code(vm, state);

  CallFrame frame{.locals = {}, .extras = {}, .self_object = self,
                  .function = state};
  SResult<ExecOutcome> first = execute_statements(vm, *code, frame, 0);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(std::holds_alternative<ExecSuspended>(*first));
  EXPECT_EQ(std::get<ExecSuspended>(*first).resume, 2u);
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(1)));

  // A state change ends the run even while a wait is pending.
  vm.state_changed.insert(self);
  CallFrame again{.locals = {}, .extras = {}, .self_object = self,
                  .function = state};
  SResult<ExecOutcome> second = execute_statements(vm, *code, again, 2);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(std::holds_alternative<ExecFinished>(*second));
  EXPECT_FALSE(vm.state_changed.contains(self));
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(2)));
}

}  // namespace
}  // namespace qv7::script::test
