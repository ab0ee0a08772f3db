/*
 * Drives Walker objects through state changes and state code and checks the log, the properties
 * and the runtime's tables afterwards. goto_state runs the EndState and BeginState handlers at
 * once and sets a resume point; the state's code runs only when tick_state_code is called, until
 * it ends, waits or changes state. Waits, resume points and change marks live in the Vm keyed by
 * object, so the tests read them there. Most tests go to a state, tick, and compare only the log
 * lines added since a mark.
 */
#include "script/state.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <string>
#include <vector>

#include "script/objects.h"
#include "script/vm.h"
#include "state_fixture.h"
#include "test_vm.h"

namespace qv7::script::test {
namespace {

using Lines = std::vector<std::string>;
using script::test_vm::call_native;
using script::test_vm::show;

// One step of a game running at 60 steps a second. The value is rounded to float, which shows in
// the tick counts below.
constexpr float kStep = 1.0f / 60.0f;

class States : public ::testing::Test {
 public:
  Vm& vm() { return rt.vm(); }
  // The label None stands for Begin. A failed ASSERT leaves only this helper, so the test goes on
  // with the failure recorded; tests that expect an error call goto_state themselves.
  void go(ObjId o, std::string_view state, std::string_view label = "None") {
    SResult<void> r = goto_state(vm(), o, rt.name(state), rt.name(label));
    ASSERT_TRUE(r.ok()) << r.error().text();
  }
  // Advances the state code of this one object only.
  void tick(ObjId o, float seconds = kStep) {
    SResult<void> r = tick_state_code(vm(), o, seconds);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }
  // Asks through the built-in that scripts use, while rt.state_of gives the entry.
  std::string state_name_of(ObjId o) {
    return show(call_native(vm(), "Object.GetStateName", {}, o));
  }
  // Ticks until the log gains `line`; the number of ticks, or 0 when it has
  // not appeared after `limit` ticks.
  int ticks_until(ObjId o, const std::string& line, int limit) {
    for (int i = 1; i <= limit; ++i) {
      // Taken anew for each tick, so a line logged before the call or in an earlier tick can't
      // count as found.
      const std::size_t before = vm().script_log.size();
      tick(o);
      for (const std::string& l : rt.log_since(before)) {
        if (l == line) return i;
      }
    }
    return 0;
  }

  // The framework builds a new fixture for each test, so each starts with its own runtime and an
  // empty log.
  StateRuntime rt;
};

TEST_F(States, LeavingAndEnteringRunEndStateThenBeginStateInTheirStates) {
  const ObjId o = rt.walker();
  go(o, "Idle");
  // Only the handler has logged. Idle.Begin belongs to the state code and would need a tick.
  EXPECT_EQ(rt.log_since(0), (Lines{logged("Idle.BeginState")}));
  EXPECT_EQ(rt.state_of(o), rt.state("Idle"));

  const std::size_t mark = vm().script_log.size();
  go(o, "Run");
  EXPECT_EQ(rt.log_since(mark), (Lines{logged("Idle.EndState"), logged("Run.BeginState")}));
  // EndState ran before the change, BeginState after it.
  EXPECT_EQ(show(rt.property(o, "SeenLeaving")), show(Value::of_name(rt.name("Idle"))));
  // Each handler stored what GetStateName gave it while it ran, which proves the order of change
  // and handlers, not just the order of the log lines.
  EXPECT_EQ(show(rt.property(o, "SeenEntering")), show(Value::of_name(rt.name("Run"))));
  EXPECT_EQ(show(call_native(vm(), "Object.GetLastStateName", {}, o)),
            show(Value::of_name(rt.name("Idle"))));
}

TEST_F(States, EmptyHandlersAreNotCalled) {
  const ObjId o = rt.walker();
  go(o, "Run");
  // Run's EndState and Still's BeginState do nothing: no statement runs.
  const std::uint64_t before = vm().statements_executed;
  // Run's BeginState does run statements, so the count is taken after entering Run and covers only
  // the two empty handlers.
  go(o, "Still");
  EXPECT_EQ(vm().statements_executed, before);
  // None is no state to look up: going there leaves the object without one, and Still becomes its
  // last state.
  go(o, "None");
  EXPECT_EQ(vm().statements_executed, before);
  EXPECT_EQ(rt.state_of(o), std::nullopt);
  EXPECT_EQ(state_name_of(o), show(Value::of_name(kNoneName)));
  EXPECT_EQ(show(call_native(vm(), "Object.GetLastStateName", {}, o)),
            show(Value::of_name(rt.name("Still"))));
}

TEST_F(States, SameStateRestartsCodeWithoutEventsAndCancelsTheWait) {
  const ObjId o = rt.walker();
  go(o, "Idle");
  // The detour makes Run the last state. Restarting Idle must keep it; recording Idle as its own
  // predecessor would fail the check below.
  go(o, "Run");
  go(o, "Idle");
  tick(o);  // Begin runs up to the Sleep
  ASSERT_TRUE(vm().latent_waits.contains(o));

  const std::size_t mark = vm().script_log.size();
  go(o, "Idle");
  EXPECT_EQ(rt.log_since(mark), Lines{});
  EXPECT_FALSE(vm().latent_waits.contains(o));
  // A restart is still marked as a change, although neither handler ran.
  EXPECT_TRUE(vm().state_changed.contains(o));
  EXPECT_EQ(show(call_native(vm(), "Object.GetLastStateName", {}, o)),
            show(Value::of_name(rt.name("Run"))));
  tick(o);
  EXPECT_EQ(rt.log_since(mark), (Lines{logged("Idle.Begin")}));
}

TEST_F(States, AutoEntersTheFirstDeclaredAutoState) {
  const ObjId o = rt.walker();
  go(o, "auto");
  // Away is automatic too, but Home is declared first.
  EXPECT_EQ(rt.state_of(o), rt.state("Home"));

  // Actor declares no automatic state: nothing happens at all.
  const ObjId plain = rt.object_of("Actor", "Actor0");
  go(plain, "Auto");
  EXPECT_EQ(rt.state_of(plain), std::nullopt);
  EXPECT_FALSE(vm().state_changed.contains(plain));
  EXPECT_EQ(vm().script_log, Lines{});
}

TEST_F(States, MissingStateLogsAndChangesNothing) {
  const ObjId o = rt.walker("Walker7");
  go(o, "Idle");
  tick(o);
  // Entering Idle set the mark; it is cleared so that the last check sees only what the failed
  // change did.
  vm().state_changed.clear();
  // A copy, taken while the code sleeps, to show that the failed change did not move the place
  // where it resumes.
  const ResumePoint point = vm().resume_points.at(o);

  go(o, "Nowhere");
  EXPECT_EQ(vm().script_log.back(), "Walker7: no state Nowhere");
  EXPECT_EQ(rt.state_of(o), rt.state("Idle"));
  EXPECT_TRUE(vm().latent_waits.contains(o));
  EXPECT_EQ(vm().resume_points.at(o).statement, point.statement);
  EXPECT_FALSE(vm().state_changed.contains(o));
}

TEST_F(States, LabelsAreFoundInParentStates) {
  const ObjId o = rt.walker();
  go(o, "Child", "Patrol");
  // The resume point names the state whose code holds the label, because Patrol is in Parent's
  // code and not in Child's.
  EXPECT_EQ(vm().resume_points.at(o).entry, rt.state("Parent"));
  tick(o);
  EXPECT_EQ(vm().script_log.back(), logged("Parent.Patrol"));

  // The object is in Child already, so this is a restart in the same state with another label.
  go(o, "Child");  // label None: Begin, the child's own
  tick(o);
  EXPECT_EQ(vm().script_log.back(), logged("Child.Begin"));

  // A label nowhere in the chain: the state changes, no code runs.
  go(o, "Idle", "Nowhere");
  EXPECT_EQ(rt.state_of(o), rt.state("Idle"));
  // Idle's own Begin is not used in place of the unknown label.
  EXPECT_FALSE(vm().resume_points.contains(o));
}

TEST_F(States, IsInStateMatchesTheStateAndWhatItExtends) {
  const ObjId o = rt.walker();
  auto in = [&](std::string_view s) {
    return show(call_native(vm(), "Object.IsInState", {Value::of_name(rt.name(s))}, o));
  };
  // The object has no state yet, so nothing matches.
  EXPECT_EQ(in("Child"), "Bool(false)");
  go(o, "Child");
  EXPECT_EQ(in("Child"), "Bool(true)");
  EXPECT_EQ(in("Parent"), "Bool(true)");
  EXPECT_EQ(in("Idle"), "Bool(false)");
  // None is not matched by running out of parent states.
  EXPECT_EQ(in("None"), "Bool(false)");
}

TEST_F(States, SleepResumesInTheStepItRunsOut) {
  const ObjId o = rt.walker();
  go(o, "Idle");
  tick(o);  // logs Idle.Begin and sleeps one second
  // The tick that started the sleep is not counted. Taking the float 1/60 from 1 sixty times
  // leaves a trace above zero through rounding, so 60 steps are not quite enough and the code
  // wakes in the 61st.
  EXPECT_EQ(ticks_until(o, logged("Idle.Woke"), 100), 61);
  EXPECT_FALSE(vm().latent_waits.contains(o));
  EXPECT_FALSE(vm().resume_points.contains(o));  // the code has ended

  // Idle is restarted at another label after its code has ended, which needs no change of state.
  go(o, "Idle", "Nap");
  tick(o);  // Sleep(0)
  // Even a sleep of zero seconds ends the current step; the code goes on in the next one.
  EXPECT_EQ(ticks_until(o, logged("Idle.Napped"), 5), 1);
}

TEST_F(States, NamedWaitsHoldUntilCompleted) {
  const ObjId o = rt.walker();
  go(o, "Idle", "Wait");
  tick(o);
  ASSERT_TRUE(vm().latent_waits.contains(o));
  // 300 steps are five seconds: time alone does not end a named wait.
  EXPECT_EQ(ticks_until(o, logged("Idle.Done"), 300), 0);

  // Completing the wait runs no code itself; the next tick carries on after FinishAnim.
  complete_latent_wait(vm(), o);
  EXPECT_EQ(ticks_until(o, logged("Idle.Done"), 1), 1);

  // A sleeping object is not woken by completing a named wait.
  go(o, "Idle");
  tick(o);
  complete_latent_wait(vm(), o);
  ASSERT_TRUE(vm().latent_waits.contains(o));
  EXPECT_TRUE(std::holds_alternative<LatentWait::Sleep>(vm().latent_waits.at(o).wait));
}

TEST_F(States, StateTraceLines) {
  // Has to be set before the first change, since a line is written when the change happens.
  vm().trace_states = true;
  const ObjId o = rt.walker();
  go(o, "Still");
  go(o, "Run");
  go(o, "None");
  go(o, "Nowhere");  // not a change: no trace line
  // The trace line for Run comes before Run.BeginState: it is written before the new state's
  // handler runs. The message about the missing state does not depend on tracing.
  EXPECT_EQ(vm().script_log, (Lines{"state: Walker0 None -> Some(\"Still\")",
                          "state: Walker0 Some(\"Still\") -> Some(\"Run\")",
                          logged("Run.BeginState"), "state: Walker0 Some(\"Run\") -> None",
                          "Walker0: no state Nowhere"}));
}

TEST_F(States, EventsRunOnlyNonEmptyHandlersStateFirst) {
  const ObjId o = rt.walker();
  // An event without a handler is no error; it gives the same empty value as the empty handler
  // below.
  EXPECT_EQ(show(dispatch_event(vm(), o, "NoSuchEvent", {}).value()), "Empty");
  const std::uint64_t before = vm().statements_executed;
  EXPECT_EQ(show(dispatch_event(vm(), o, "Quiet", {}).value()), "Empty");
  EXPECT_EQ(vm().statements_executed, before);

  EXPECT_EQ(show(dispatch_event(vm(), o, "ping", {}).value()), "Int(7)");
  EXPECT_EQ(vm().script_log.back(), logged("Ping"));
  // Idle has its own Ping, which replaces the class's, so the result changes from 7 to 8.
  go(o, "Idle");
  EXPECT_EQ(show(dispatch_event(vm(), o, "Ping", {}).value()), "Int(8)");
}

TEST_F(States, ErrorsOfHandlersAndStateCode) {
  const ObjId o = rt.walker();
  // A failing BeginState leaves the change done.
  SResult<void> entered = goto_state(vm(), o, rt.name("Broken"), kNoneName);
  ASSERT_FALSE(entered.ok());
  EXPECT_EQ(entered.error().text(), "unimplemented: Walker.Missing");
  EXPECT_EQ(rt.state_of(o), rt.state("Broken"));
  // The code fails and does not continue.
  SResult<void> ran = tick_state_code(vm(), o, kStep);
  // The code did start: the resume point was set even though BeginState had failed.
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error().text(), "unimplemented: Walker.Missing");
  EXPECT_FALSE(vm().resume_points.contains(o));

  // A failing EndState leaves the object where it was, wait included.
  vm().latent_waits.insert_or_assign(o, LatentWait{LatentWait::Sleep{5.0f}});
  // EndState runs before anything is changed or cancelled, so its error can stop the move with the
  // state and the wait intact. Broken's code never sleeps, which is why the wait is put in by
  // hand.
  SResult<void> left = goto_state(vm(), o, rt.name("Idle"), kNoneName);
  ASSERT_FALSE(left.ok());
  EXPECT_EQ(rt.state_of(o), rt.state("Broken"));
  EXPECT_TRUE(vm().latent_waits.contains(o));
}

TEST_F(States, GotoStateFromStateCodeEndsTheRunAndStartsTheNewCode) {
  const ObjId o = rt.walker();
  go(o, "Right");
  tick(o);  // sleeps 0.05 s
  int steps = 0;
  // The limit of 10 keeps a change that never comes from looping forever.
  while (rt.state_of(o) == rt.state("Right") && steps < 10) {
    tick(o);
    ++steps;
  }
  // 0.05 s at 60 steps a second is 3 steps, and the GotoState runs in the step that ends the
  // sleep.
  EXPECT_EQ(steps, 3);
  // Left's BeginState ran inside that same step, while its code has not started.
  EXPECT_EQ(show(rt.property(o, "Count")), "Int(1)");
  // Left's code starts on the next step and sleeps.
  EXPECT_FALSE(vm().latent_waits.contains(o));
  tick(o);
  EXPECT_TRUE(vm().latent_waits.contains(o));
}

// A few hundred objects cycling through state code for 1,000 steps: the
// bookkeeping and the heap stay the same size once the cycle is warm.
TEST_F(States, LongRunDoesNotGrow) {
  constexpr int kObjects = 300;
  std::vector<ObjId> objects;
  for (int i = 0; i < kObjects; ++i) {
    objects.push_back(rt.walker("Soak" + std::to_string(i)));
    // Half the objects start in each state, so waits of both lengths are pending together.
    go(objects.back(), i % 2 == 0 ? "Left" : "Right");
  }
  struct Sizes {
    std::size_t waits, resumes, changed, last, functions, empties, log;
    std::size_t heap;
  };
  auto measure = [&] {
    Sizes s{vm().latent_waits.size(),   vm().resume_points.size(), vm().state_changed.size(),
            vm().last_states.size(),    vm().function_cache.size(), vm().empty_functions.size(),
            vm().script_log.size(),     0};
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Bytes in use, known only with glibc and without the address sanitizer. Elsewhere heap stays
    // 0 in both measurements and its comparison passes without telling anything.
    s.heap = mallinfo2().uordblks;
#endif
    return s;
  };
  Sizes at100{};
  for (int step = 1; step <= 1000; ++step) {
    for (ObjId o : objects) tick(o);
    // One round takes about 11 steps: 9 for the 0.15 s of sleep and one to start each state's
    // code. By step 100 every object has been round several times and the caches hold what the
    // cycle needs.
    if (step == 100) at100 = measure();
  }
  const Sizes at1000 = measure();
  // An object has at most one entry in each of these tables. Their exact size depends on the
  // moment in the cycle, so only the bound is checked, while the tables below must not change at
  // all.
  EXPECT_LE(at1000.waits, static_cast<std::size_t>(kObjects));
  EXPECT_LE(at1000.resumes, static_cast<std::size_t>(kObjects));
  EXPECT_LE(at1000.changed, static_cast<std::size_t>(kObjects));
  EXPECT_EQ(at1000.last, at100.last);
  EXPECT_EQ(at1000.functions, at100.functions);
  EXPECT_EQ(at1000.empties, at100.empties);
  // Left and Right log nothing, so a single line would mean a message nobody expected.
  EXPECT_EQ(at1000.log, 0u);
  // Maps keep their buckets; only the nodes of waits and resume points come
  // and go, so a little slack covers the phase of the cycle.
  constexpr std::size_t kSlackBytes = 64 * 1024;
  EXPECT_LE(at1000.heap, at100.heap + kSlackBytes);
  // Every object went round the cycle many times.
  EXPECT_GT(rt.property(objects[0], "Count").as_int(), 50);
}

// The built-ins without a calling object and with odd arguments.
TEST(StateBuiltins, WithoutAnObject) {
  Vm vm = script::test_vm::make_test_vm();
  // Without an object most built-ins do nothing or give a neutral value instead of failing.
  EXPECT_EQ(show(call_native(vm, "Object.GotoState", {Value::of_name(kNoneName)})), "Empty");
  EXPECT_EQ(show(call_native(vm, "Object.IsInState", {Value::of_name(kNoneName)})),
            "Bool(false)");
  EXPECT_EQ(show(call_native(vm, "Object.GetStateName", {})), show(Value::of_name(kNoneName)));
  EXPECT_EQ(show(call_native(vm, "Object.GetLastStateName", {})), show(Value::of_name(kNoneName)));
  EXPECT_EQ(show(call_native(vm, "Object.Enable", {Value::of_name(kNoneName)})), "Empty");
  EXPECT_EQ(show(call_native(vm, "Object.Disable", {})), "Empty");
  std::vector<Value> args{Value::of_float(1.0f)};
  // Called directly because the check needs the NativeResult with its error. Sleep can't be a
  // quiet no-op here: a wait is stored under an object, and there is none.
  NativeResult slept = script::test_vm::find_native(vm, "Actor.Sleep")(vm, std::nullopt, args);
  ASSERT_FALSE(slept.ok());
  EXPECT_EQ(slept.error(), ScriptError::runtime("Sleep without an object"));
}

TEST(StateBuiltins, SleepSecondsFromAnyNumber) {
  Vm vm = script::test_vm::make_test_vm();
  const ObjId o = script::test_vm::add_test_object(vm, script::test_vm::kTestActorClass);
  struct Case {
    Value given;
    float seconds;
  };
  // Ints and bytes are converted; anything that is not a number counts as 0, even a string that
  // reads like one, such as "5".
  const std::vector<Case> cases = {{Value::of_float(0.25f), 0.25f},
                                   {Value::of_int(3), 3.0f},
                                   {Value::of_byte(2), 2.0f},
                                   {Value::of_str("5"), 0.0f},
                                   {Value(), 0.0f}};
  for (const Case& c : cases) {
    // The same object is used throughout, so each call also has to replace the wait left by the
    // case before.
    call_native(vm, "Actor.Sleep", {c.given}, o);
    const auto* sleep = std::get_if<LatentWait::Sleep>(&vm.latent_waits.at(o).wait);
    ASSERT_NE(sleep, nullptr);
    // Exact comparison works because float holds 0.25, 3, 2 and 0 without rounding.
    EXPECT_EQ(sleep->seconds, c.seconds) << show(c.given);
  }
  // A Sleep replaces a named wait.
  vm.latent_waits.insert_or_assign(o, LatentWait{LatentWait::Other{"move"}});
  call_native(vm, "Actor.Sleep", {Value::of_int(1)}, o);
  EXPECT_TRUE(std::holds_alternative<LatentWait::Sleep>(vm.latent_waits.at(o).wait));
}

}  // namespace
}  // namespace qv7::script::test
