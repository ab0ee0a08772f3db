// The runaway budget at its real size: ten million statements for each run
// of a body, nested or not, and for each resumption of state code, with the
// work meter's bucket (fifty million units) far enough above it that
// ordinary code never meets the bucket first. Tens of millions of
// statements a case: these run where the code is optimised, and
// work_budget_test.cpp holds the same rules on a small bucket in every
// build.

#include "script/work_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "script/eval.h"
#include "script/exec.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script_game.h"

namespace qv7::script::test {
namespace {

namespace n = native_index;

constexpr std::uint16_t kLenNativeIndex = 125;
constexpr std::int32_t kAMillion = 1'000'000;

// Skips the test where the code is not optimised.
#ifdef NDEBUG
#define QV7_ONLY_OPTIMISED()
#else
#define QV7_ONLY_OPTIMISED() GTEST_SKIP() << "tens of millions of statements; run in the optimised build"
#endif

// Spin(): an endless loop. SumRange(From, To): From + ... + (To - 1) in
// 4 (To - From) + 3 statements. SumTens(): ten SumRange calls of a million
// numbers each. LenLoop(S): X = Len(S) a million times, 4,000,003
// statements.
class RunawayBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    const ObjRef spin = g.function({.name = "Spin"});
    g.body(spin, [](BytecodeAssembler& s) {
      auto top = s.label();
      s.bind(top).jump(top);
    });

    const ObjRef range = g.function({.name = "SumRange"});
    const ObjRef from = g.member(range, testing::param("From", T::Int));
    const ObjRef to = g.member(range, testing::param("To", T::Int));
    g.member(range, testing::ret(T::Int));
    const ObjRef total = g.member(range, {.name = "Total", .type = T::Int});
    g.body(range, [&](BytecodeAssembler& s) {
      auto top = s.label();
      auto done = s.label();
      s.let().local(total).int_zero();
      s.bind(top).jump_if_not(done).native(n::kLess).local(from).local(to).end_parms();
      s.let().local(total).native(n::kAdd).local(total).local(from).end_parms();
      s.let().local(from).native(n::kAdd).local(from).int_one().end_parms();
      s.jump(top);
      s.bind(done).return_().local(total);
    });

    const ObjRef tens = g.function({.name = "SumTens"});
    g.member(tens, testing::ret(T::Int));
    const ObjRef sum = g.member(tens, {.name = "Sum", .type = T::Int});
    const ObjRef base = g.member(tens, {.name = "Base", .type = T::Int});
    g.body(tens, [&](BytecodeAssembler& s) {
      auto top = s.label();
      auto done = s.label();
      s.let().local(sum).int_zero();
      s.let().local(base).int_zero();
      s.bind(top).jump_if_not(done).native(n::kLess).local(base).int_const(10 * kAMillion).end_parms();
      s.let().local(sum).native(n::kAdd).local(sum);
      s.virtual_call("SumRange").local(base).native(n::kAdd).local(base).int_const(kAMillion).end_parms();
      s.end_parms().end_parms();
      s.let().local(base).native(n::kAdd).local(base).int_const(kAMillion).end_parms();
      s.jump(top);
      s.bind(done).return_().local(sum);
    });

    const ObjRef len_loop = g.function({.name = "LenLoop"});
    const ObjRef text = g.member(len_loop, testing::param("S", T::Str));
    g.member(len_loop, testing::ret(T::Int));
    const ObjRef i = g.member(len_loop, {.name = "I", .type = T::Int});
    const ObjRef x = g.member(len_loop, {.name = "X", .type = T::Int});
    g.body(len_loop, [&](BytecodeAssembler& s) {
      auto top = s.label();
      auto done = s.label();
      s.let().local(i).int_zero();
      s.bind(top).jump_if_not(done).native(n::kLess).local(i).int_const(kAMillion).end_parms();
      s.let().local(x).native(kLenNativeIndex).local(text).end_parms();
      s.let().local(i).native(n::kAdd).local(i).int_one().end_parms();
      s.jump(top);
      s.bind(done).return_().local(x);
    });
    g.load();
  }

  ScriptGame g;
};

// 0 + ... + 9,999,999, wrapped to 32 bits as Int arithmetic wraps.
const std::int32_t kSumOfTenMillion =
    static_cast<std::int32_t>(static_cast<std::uint32_t>(49'999'995'000'000ULL));

TEST_F(RunawayBudget, EachBodyHasItsOwnBudget) {
  QV7_ONLY_OPTIMISED();
  // 128 two-byte characters: 256 bytes that every Len reads again.
  std::string wide;
  for (int k = 0; k < 128; ++k) wide += "\xC3\xA9";
  const struct {
    const char* function;
    std::vector<Value> args;
    std::optional<std::string> error;
    std::string result;
    std::uint64_t statements;
  } cases[] = {
      // The statement that finds the budget spent is counted and fails.
      {"Spin", {}, "runaway loop in Thing.Spin", "", kRunawayBudget},
      // Four statements a round of ten, and 4,000,003 for each call; the two
      // set-up statements, the final test and the return.
      {"SumTens", {}, std::nullopt, debug_text(Value::of_int(kSumOfTenMillion)),
       4 * 10 + 10 * 4'000'003 + 4},
      // What Len charges for its bytes goes to the bucket only.
      {"LenLoop", {Value::of_str(wide)}, std::nullopt, debug_text(Value::of_int(128)), 4'000'003},
  };
  const ObjId self = g.spawn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    std::vector<Value> args = c.args;
    const std::uint64_t before = g.vm->statements_executed;
    const NativeResult r = g.call(c.function, args, self);
    EXPECT_EQ(g.vm->statements_executed - before, c.statements);
    EXPECT_EQ(g.vm->call_depth, 0u);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), ScriptError::runtime(*c.error));
    } else {
      ASSERT_TRUE(r.ok()) << r.error().text();
      EXPECT_EQ(debug_text(*r), c.result);
    }
  }
}

// State code that counts Health to 3,000,000, waits, then counts on to
// 6,000,000: each run (the first and the resumed one) takes some nine
// million statements, together far past one budget, and each has a full
// budget of its own.
TEST(RunawayBudgetStates, ResumedStateCodeHasAFullBudget) {
  QV7_ONLY_OPTIMISED();
  constexpr std::int32_t kHalf = 3 * kAMillion;
  ScriptGame g;
  testing::add_native(g.w, g.thing, {"Wait", 0, 0, {}, std::nullopt});
  const ObjRef busy = g.w.add_state(g.thing, {.name = "Busy"});
  g.body(busy, [&](BytecodeAssembler& s) {
    const auto count_to = [&](std::int32_t last) {
      auto top = s.label();
      auto done = s.label();
      s.bind(top).jump_if_not(done).native(n::kLess).instance(g.health).int_const(last).end_parms();
      s.let().instance(g.health).native(n::kAdd).instance(g.health).int_one().end_parms();
      s.jump(top);
      s.bind(done);
    };
    s.let().instance(g.health).int_zero();
    count_to(kHalf);
    s.virtual_call("Wait").end_parms();
    count_to(2 * kHalf);
    s.stop();
  });
  g.load();
  Vm& vm = *g.vm;
  register_native(vm, "Thing.Wait", &start_wait);
  const EntryIndex state = g.state_entry("Busy");
  const SharedCode code = get_compiled_code(vm, state);
  const ObjId self = g.spawn();
  CallFrame frame{.locals = {}, .extras = {}, .self_object = self, .function = state};

  const std::uint64_t before = vm.statements_executed;
  const SResult<ExecOutcome> first = execute_statements(vm, *code, frame, 0);
  ASSERT_TRUE(first.ok()) << first.error().text();
  const auto* suspended = std::get_if<ExecSuspended>(&*first);
  ASSERT_NE(suspended, nullptr);
  EXPECT_EQ(vm.statements_executed - before, 3u * kHalf + 3);
  vm.latent_waits.clear();
  const SResult<ExecOutcome> second = execute_statements(vm, *code, frame, suspended->resume);
  ASSERT_TRUE(second.ok()) << second.error().text();
  EXPECT_TRUE(std::holds_alternative<ExecFinished>(*second));
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(2 * kHalf)));
  EXPECT_EQ(vm.statements_executed - before, 6u * kHalf + 5);
}

}  // namespace
}  // namespace qv7::script::test
