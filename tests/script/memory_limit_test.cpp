// Script calls at the memory budget: whichever way the storage is asked for
// (a quick leaf body's copy, a statement of the executor, a native's
// result, a callee's frame), the call of the function that asked fails with
// the budget's error, every frame on the way is given back, nothing stays
// charged, and the runtime goes on as before. A failed allocation ends its
// call the same way.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <new>
#include <string>
#include <vector>

#include "script/memory_budget.h"
#include "script/vm_access.h"
#include "script_game.h"
#include "support/scoped_memory_budget.h"

namespace qv7::script::test {
namespace {

namespace n = native_index;
using testing::ScopedMemoryBudget;

// Room the tests leave between what is charged and the budget.
constexpr std::int64_t kRoom = 64 << 10;
// A text longer than that room.
const std::string kBigText(2 * kRoom, 'b');

NativeResult make_big_text(Vm&, std::optional<ObjId>, std::span<Value>) {
  return Value::of_str(kBigText);
}
NativeResult fail_to_allocate(Vm&, std::optional<ObjId>, std::span<Value>) {
  throw std::bad_alloc();
}

// Thing's functions:
//   Leaf(T):       local string S; S = T;              (a quick body)
//   CallsLeaf():   Leaf(Label); Health = 1;
//   ReadsLabel():  local string S; S = Label;          (the executor's run)
//   CallsReader(): ReadsLabel(); Health = 1;
//   Grows():      loop: Label = Label $ Label;          (a native's result)
//   CallsBig():   MakeBig();                            (a native over the budget)
//   CallsBad():   Bad();                                (a native that cannot allocate)
//   WithPair():   local Pair P; (a struct local, copied into each frame)
//   CallsPair():  WithPair();
class MemoryLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    const ObjRef pair = g.w.add_struct(g.thing, {.name = "Pair"});
    g.w.add_property(pair, {.name = "A", .type = T::Str});
    g.w.add_property(pair, {.name = "B", .type = T::Str});

    const ObjRef leaf = g.function({.name = "Leaf"});
    const ObjRef t = g.member(leaf, testing::param("T", T::Str));
    const ObjRef s = g.member(leaf, {.name = "S", .type = T::Str});
    g.body(leaf, [&](BytecodeAssembler& a) {
      a.let().local(s).local(t);
      a.return_nothing();
    });
    const ObjRef calls_leaf = g.function({.name = "CallsLeaf"});
    g.body(calls_leaf, [&](BytecodeAssembler& a) {
      a.final_call(leaf).instance(g.label).end_parms();
      a.let().instance(g.health).int_one();
      a.return_nothing();
    });
    const ObjRef reads_label = g.function({.name = "ReadsLabel"});
    const ObjRef r = g.member(reads_label, {.name = "S", .type = T::Str});
    g.body(reads_label, [&](BytecodeAssembler& a) {
      a.let().local(r).instance(g.label);
      a.return_nothing();
    });
    const ObjRef calls_reader = g.function({.name = "CallsReader"});
    g.body(calls_reader, [&](BytecodeAssembler& a) {
      a.final_call(reads_label).end_parms();
      a.let().instance(g.health).int_one();
      a.return_nothing();
    });
    const ObjRef grows = g.function({.name = "Grows"});
    g.body(grows, [&](BytecodeAssembler& a) {
      const auto top = a.label();
      a.bind(top);
      a.let().instance(g.label).native(n::kConcat).instance(g.label).instance(g.label).end_parms();
      a.jump(top);
    });
    const ObjRef make_big = g.w.add_function(
        g.thing, {.name = "MakeBig", .flags = testing::func_flag::kNative, .return_type = testing::ret(T::Str)});
    const ObjRef calls_big = g.function({.name = "CallsBig"});
    g.body(calls_big, [&](BytecodeAssembler& a) {
      a.final_call(make_big).end_parms();
      a.return_nothing();
    });
    const ObjRef bad = g.w.add_function(g.thing, {.name = "Bad", .flags = testing::func_flag::kNative});
    const ObjRef calls_bad = g.function({.name = "CallsBad"});
    g.body(calls_bad, [&](BytecodeAssembler& a) {
      a.final_call(bad).end_parms();
      a.return_nothing();
    });
    const ObjRef with_pair = g.function({.name = "WithPair"});
    g.member(with_pair, {.name = "P", .type = T::Struct, .ref = pair});
    g.body(with_pair, [&](BytecodeAssembler& a) { a.return_nothing(); });
    const ObjRef calls_pair = g.function({.name = "CallsPair"});
    g.body(calls_pair, [&](BytecodeAssembler& a) {
      a.final_call(with_pair).end_parms();
      a.return_nothing();
    });
    g.load();
    register_native(*g.vm, "Thing.MakeBig", &make_big_text);
    register_native(*g.vm, "Thing.Bad", &fail_to_allocate);
    thing = g.spawn();
  }

  // The call's error, the depth and the budget's mode checked to be back
  // as they were.
  std::string failure(const std::string& function) {
    NativeResult r = g.call(function, {}, thing);
    EXPECT_EQ(g.vm->call_depth, 0u);
    EXPECT_FALSE(script_memory_armed());
    return r.ok() ? std::string("(no error)") : r.error().text();
  }
  std::string limit_in(const std::string& function) {
    return fmt::format("script memory limit of {} bytes reached in Thing.{}", script_memory_budget(),
                       function);
  }

  ScriptGame g;
  ObjId thing;
};

TEST_F(MemoryLimit, TheFunctionWhoseStatementPassedItFails) {
  // The first calls build what calls keep for good (signatures with their
  // prepared locals).
  for (const char* f : {"CallsLeaf", "CallsReader", "CallsBig"}) ASSERT_TRUE(g.call(f, {}, thing).ok());
  g.property(thing, "Health") = Value::of_int(0);
  g.property(thing, "Label") = Value::of_str(kBigText);
  const std::int64_t start = script_memory_used();
  const auto text_copies = [](std::int64_t copies) {
    return copies * static_cast<std::int64_t>(kBigText.size() + 1);
  };
  struct Case {
    const char* caller;
    const char* failing;      // the function whose statement fails
    std::int64_t copies_fit;  // of the text, within the budget
  };
  // The callee's own body catches its copy (Leaf's argument is copied in,
  // then copied again): the caller's next statement never runs. A native's
  // result past the budget fails its caller once it is back.
  for (const Case& c : {Case{"CallsLeaf", "Leaf", 1}, Case{"CallsReader", "ReadsLabel", 0},
                        Case{"CallsBig", "CallsBig", 0}}) {
    const ScopedMemoryBudget budget(start + text_copies(c.copies_fit) + kRoom);
    EXPECT_EQ(failure(c.caller), limit_in(c.failing));
    EXPECT_EQ(g.property(thing, "Health").as_int(), 0);
    EXPECT_EQ(script_memory_used(), start);
  }
}

TEST_F(MemoryLimit, AJoinInALoopStopsAtIt) {
  g.property(thing, "Label") = Value::of_str("x");
  const ScopedMemoryBudget budget(script_memory_used() + kRoom);
  EXPECT_EQ(failure("Grows"), limit_in("Grows"));
  EXPECT_LT(g.property(thing, "Label").as_str().size(), static_cast<std::size_t>(kRoom));
}

TEST_F(MemoryLimit, NativesOutsideScriptCodeOnlyCount) {
  ASSERT_TRUE(g.call("MakeBig", {}, thing).ok());
  const std::int64_t before = script_memory_used();
  const ScopedMemoryBudget budget(before);
  std::vector<Value> none;
  NativeResult r = call_function(*g.vm, g.function_entry("MakeBig"), thing, none);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->as_str(), kBigText);
  EXPECT_TRUE(script_memory_exceeded());
  r = Value();
  EXPECT_EQ(script_memory_used(), before);
}

TEST_F(MemoryLimit, AFrameWhoseLocalsCannotBeCopiedIsGivenBack) {
  {
    // Not a byte to spare: copying the struct local into the callee's
    // frame fails the caller's statement.
    const std::int64_t start = script_memory_used();
    const ScopedMemoryBudget budget(start);
    EXPECT_EQ(failure("CallsPair"), limit_in("CallsPair"));
    EXPECT_EQ(script_memory_used(), start);
  }
  // The locals stack took the window back: the same call now runs.
  NativeResult r = g.call("CallsPair", {}, thing);
  EXPECT_TRUE(r.ok()) << r.error().text();
}

TEST_F(MemoryLimit, AFailedAllocationEndsTheCallWithALogLine) {
  EXPECT_EQ(failure("CallsBad"), "out of memory in Thing.CallsBad");
  ASSERT_EQ(g.vm->script_log.size(), 1u);
  EXPECT_EQ(g.vm->script_log[0], "Thing.CallsBad: out of memory (an allocation failed)");
  // And the runtime goes on.
  NativeResult r = g.call("CallsLeaf", {}, thing);
  EXPECT_TRUE(r.ok()) << r.error().text();
}

}  // namespace
}  // namespace qv7::script::test
