// The lowered executor against the tree walker: every function and state
// body of the shared test packages and of the demo game runs once under each,
// in a Vm of its own over the same packages, and everything a run makes
// observable (result, arguments after the call, error text, outcome and
// resume point, script log, statement count, the record of where execution
// stopped, object properties) must come out the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "class_db_fixture.h"
#include "package/set.h"
#include "script/call.h"
#include "script/call_frame.h"
#include "script/call_internal.h"
#include "script/class_loading.h"
#include "script/eval.h"
#include "script/exec.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "script_game.h"
#include "state_fixture.h"
#include "support/demo_game.h"
#include "support/sample_scripts.h"
#include "support/state_library.h"
#include "support/temp_dir.h"
#include "test_vm.h"

namespace qv7::script {
namespace {

// A runtime over a game folder, with one executor.
struct DiffVm {
  std::optional<package::PackageSet> set;
  std::unique_ptr<Vm> vm;

  DiffVm(const std::filesystem::path& root, Executor executor) {
    auto opened = package::package_set_open(root, std::string_view("int"));
    if (!opened.ok()) {
      ADD_FAILURE() << opened.error().text();
      return;
    }
    set.emplace(std::move(*opened));
    ClassDb db(*set);
    index_all_exports(db);
    vm = std::make_unique<Vm>(vm_new(std::move(db)));
    vm->set_executor(executor);
  }
};

// The bodies worth running: every script function and state of every class,
// with the class its object is made of, in entry order.
struct Body {
  EntryIndex owner = 0;
  EntryIndex entry = 0;
};

std::vector<Body> bodies_of(const ClassDb& db) {
  std::vector<Body> bodies;
  for (EntryIndex c = 0; c < db.entries.size(); ++c) {
    const ClassDbEntry& cls = db.entries[c];
    if (cls.kind != EntryKind::Class) continue;
    std::vector<EntryIndex> found;
    for (const auto& [name, f] : cls.functions) found.push_back(f);
    for (const auto& [name, s] : cls.states) {
      found.push_back(s);
      for (const auto& [fname, f] : db.entries[s].functions) found.push_back(f);
    }
    std::sort(found.begin(), found.end());
    for (const EntryIndex e : found) {
      const ClassDbEntry& body = db.entries[e];
      if (body.is_native_function() || body.script->empty()) continue;
      bodies.push_back(Body{c, e});
    }
  }
  return bodies;
}

std::string object_text(Vm& vm, ObjId object) {
  const std::vector<Value>* values = vm.db.objects.at(object).live_values();
  if (values == nullptr) return "-";
  return vm.db.value_list_to_strings(*values).empty()
             ? ""
             : fmt::format("{}", fmt::join(vm.db.value_list_to_strings(*values), ", "));
}

// What one run made observable, as text lines.
std::string observe(Vm& vm, const std::string& name, const std::string& outcome,
                    std::uint64_t statements, ObjId object) {
  return fmt::format("{}\n  {}\n  statements {} at {} offset {:#x} depth {}\n  log [{}]\n  self [{}]",
                     name, outcome, statements, vm.current_statement, vm.current_offset,
                     vm.call_depth, fmt::join(vm.script_log, " | "), object_text(vm, object));
}

std::string run_function(Vm& vm, const Body& body) {
  const ObjId self = new_object(vm.db, body.owner, vm.db.intern_name("Subject"));
  std::vector<Value> args;
  for (const ParamInfo& p : function_signature(vm, body.entry).params) {
    args.push_back(default_value_of(p.type, vm.db));
  }
  vm.script_log.clear();
  const std::uint64_t before = vm.statements_executed;
  const NativeResult r = call_function(vm, body.entry, self, args);
  const std::string outcome =
      r.ok() ? fmt::format("= {} args [{}]", test_vm::show(*r),
                           fmt::join(vm.db.value_list_to_strings(args), ", "))
             : "error: " + r.error().text();
  return observe(vm, function_full_name(vm.db, body.entry), outcome,
                 vm.statements_executed - before, self);
}

// A state body run from each of its statements in turn, as a resumed run
// starts.
std::vector<std::string> run_state(Vm& vm, const Body& body) {
  std::vector<std::string> lines;
  const SharedCode code = get_compiled_code(vm, body.entry);
  for (StatementIndex start = 0; start <= code->size(); ++start) {
    const ObjId self = new_object(vm.db, body.owner, vm.db.intern_name("Subject"));
    CallFrame frame;
    const std::vector<Value>& defaults = vm.db.entry(body.entry).defaults;
    open_locals(vm, frame, defaults, defaults.size());
    const FrameCloser closer{vm, frame};
    frame.self_object = self;
    frame.function = body.entry;
    vm.script_log.clear();
    const std::uint64_t before = vm.statements_executed;
    const SResult<ExecOutcome> r = execute_statements(vm, *code, frame, start);
    std::string outcome;
    if (!r.ok()) {
      outcome = "error: " + r.error().text();
    } else if (const auto* suspended = std::get_if<ExecSuspended>(&*r)) {
      outcome = fmt::format("suspended, resume at {}", suspended->resume);
    } else {
      outcome = "finished";
    }
    vm.latent_waits.clear();
    vm.state_changed.clear();
    lines.push_back(observe(vm, fmt::format("{} from {}", function_full_name(vm.db, body.entry), start),
                            outcome, vm.statements_executed - before, self));
  }
  return lines;
}

std::vector<std::string> run_everything(const std::filesystem::path& root, Executor executor) {
  DiffVm d(root, executor);
  std::vector<std::string> lines;
  if (!d.vm) return lines;
  Vm& vm = *d.vm;
  for (const Body& body : bodies_of(vm.db)) {
    if (vm.db.entry(body.entry).kind == EntryKind::State) {
      for (std::string& line : run_state(vm, body)) lines.push_back(std::move(line));
    } else {
      lines.push_back(run_function(vm, body));
    }
  }
  return lines;
}

void expect_same_runs(const std::filesystem::path& root) {
  const std::vector<std::string> tree = run_everything(root, Executor::TreeWalker);
  const std::vector<std::string> lowered = run_everything(root, Executor::Lowered);
  ASSERT_EQ(tree.size(), lowered.size());
  EXPECT_FALSE(tree.empty());
  for (std::size_t i = 0; i < tree.size(); ++i) EXPECT_EQ(lowered[i], tree[i]);
}

TEST(Differential, SamplePackageBodies) {
  test::GameDb game;
  game.add_standard_library();
  game.add("System/Sample.u", qv7::testing::script_sample_package());
  expect_same_runs(game.folder.root());
}

TEST(Differential, StateFixtureBodies) {
  qv7::testing::TempGameFolder folder;
  qv7::testing::write_state_library(folder.game());
  folder->package("System/Walk.u", test::walk_package().bytes);
  expect_same_runs(folder.root());
}

// Calls with out-parameters whose out arguments are locals, properties of
// the running object, an element of a static array, an omitted argument
// and the same property twice, of a script function and of a native, with
// a call that fails before anything is written back.
TEST(Differential, OutArgumentBodies) {
  namespace n = test::native_index;
  using test::BytecodeAssembler;
  using test::ObjRef;
  using test::T;
  test::ScriptGame g;
  const ObjRef bump = g.function({.name = "Bump"});
  const ObjRef bump_a = g.member(bump, testing::out_param("A", T::Int));
  const ObjRef bump_b = g.member(bump, testing::param("B", T::Int));
  g.member(bump, testing::ret(T::Int));
  g.body(bump, [&](BytecodeAssembler& s) {
    s.let().local(bump_a).native(n::kAdd).local(bump_a).local(bump_b).end_parms();
    s.return_().local(bump_a);
  });
  const ObjRef fails = g.function({.name = "Fails"});
  const ObjRef fails_a = g.member(fails, testing::out_param("A", T::Int));
  g.body(fails, [&](BytecodeAssembler& s) {
    s.let().local(fails_a).int_const(9);
    s.op(testing::op::kUnsupported35).f32(0).f32(0);
  });

  const ObjRef on_local = g.function({.name = "OnLocal"});
  g.member(on_local, testing::ret(T::Int));
  const ObjRef l = g.member(on_local, {.name = "L", .type = T::Int});
  g.body(on_local, [&](BytecodeAssembler& s) {
    s.let().local(l).int_const(3);
    s.final_call(bump).local(l).int_const(4).end_parms();
    s.native(n::kPreIncrement).local(l).end_parms();
    s.return_().native(n::kAdd).local(l).final_call(bump).local(l).local(l).end_parms().end_parms();
  });
  const ObjRef on_property = g.function({.name = "OnProperty"});
  g.member(on_property, testing::ret(T::Int));
  g.body(on_property, [&](BytecodeAssembler& s) {
    s.let().instance(g.health).int_const(5);
    s.final_call(bump).instance(g.health).int_const(2).end_parms();
    s.final_call(bump).instance(g.health).instance(g.health).end_parms();
    s.native(n::kPreIncrement).instance(g.health).end_parms();
    s.final_call(bump).array_element().int_one().instance(g.slots).int_const(6).end_parms();
    s.final_call(bump).nothing().int_const(7).end_parms();
    s.return_().instance(g.health);
  });
  const ObjRef on_failure = g.function({.name = "OnFailure"});
  const ObjRef f = g.member(on_failure, {.name = "F", .type = T::Int});
  g.body(on_failure, [&](BytecodeAssembler& s) {
    s.let().local(f).int_one();
    s.let().instance(g.health).int_const(2);
    s.final_call(fails).instance(g.health).end_parms();
    s.return_nothing();
  });
  g.load();
  expect_same_runs(g.game.folder.root());
}

TEST(Differential, DemoGameBodies) {
  qv7::testing::TempDir dir;
  ASSERT_TRUE(qv7::testing::write_demo_game(dir.path()));
  expect_same_runs(dir.path());
}

}  // namespace
}  // namespace qv7::script
