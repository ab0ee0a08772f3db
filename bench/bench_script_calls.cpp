// Script code end to end: assembled bytecode loaded from packages and run
// through call_function. (a) recursive Fibonacci, (b) a loop summing
// 0..10,000,000 through the core + and < natives, (c) a chain of vector
// operations, (d) property reads and writes through a context on another
// object, (e) text concatenation, (f) an event raised by name on each of
// 1,000 objects for 1,000 rounds, each handler updating two of its own
// properties and one of another object through a context, (g) a virtual call
// through a three-level class hierarchy in a loop.
//
// bench/compare_lua.sh runs (a), (b) and (f) next to the same code in Lua.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script_bench_vm.h"
#include "temp_folder.h"
#include "package/set.h"
#include "script/call.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/vm.h"
#include "support/bytecode_assembler.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "support/game_folder.h"

namespace qv7::script {
namespace {

using package::ObjRef;
using testing::BytecodeAssembler;
using T = testing::PropertyType;

// These numbers go into the assembled bytecode to say which native to call, so each has to match
// the number its native is declared under in the core package. The declarations come from
// testing::interpreter_natives in the BenchGame constructor.
constexpr std::uint16_t kAdd = 146;
constexpr std::uint16_t kSubtract = 147;
constexpr std::uint16_t kLess = 150;
constexpr std::uint16_t kConcat = 112;
constexpr std::uint16_t kAddFloat = 174;
constexpr std::uint16_t kAddVector = 215;
constexpr std::uint16_t kMultiplyVectorFloat = 212;

// The loop of (b) runs in chunks, each a call of its own from C++: one
// outermost call may start at most 10,000,000 statements, the calls it makes
// included, and each iteration takes four.
constexpr int kSumChunk = 1'000'000;
// Ten chunks of 1,000,000 cover 0 to 9,999,999. At four statements an iteration (test, two
// assignments, jump) one chunk starts about 4,000,000, well inside the limit, while a single call
// for the whole range would need 40,000,000.
constexpr int kSumChunks = 10;
// Shared by (c), (d) and (g). The longest of these loops is in Walk, where the return inside Step
// makes five statements an iteration, so about 500,000 for the call.
constexpr int kLoopCount = 100'000;
// The text grows by two characters a pass and is 4,000 long at the return, so late passes work on
// much longer operands than early ones.
constexpr int kConcatCount = 2'000;
constexpr int kTickObjects = 1'000;
constexpr int kTickRounds = 1'000;
// A quarter is exact in binary, so adding it to Energy loses nothing until the sum reaches 2^22.
constexpr float kTickDelta = 0.25f;

// `while (Counter < Limit) { body; Counter = Counter + 1; }`
void counted_loop(BytecodeAssembler& s, ObjRef counter, const std::function<void()>& limit,
                  const std::function<void()>& body) {
  auto top = s.label();
  auto done = s.label();
  // The reset sits before the top label, so the jump back does not repeat it.
  s.let().local(counter).int_zero();
  // Operands follow their operator in the stream: the call to < is opened here with the counter as
  // its first operand, limit() must then emit exactly one expression for the second, and end_parms
  // closes the call.
  s.bind(top).jump_if_not(done).native(kLess).local(counter);
  limit();
  s.end_parms();
  // The body must emit whole statements with every call closed, and must not write the counter if
  // the loop is to run Limit times.
  body();
  s.let().local(counter).native(kAdd).local(counter).int_one().end_parms();
  s.jump(top);
  // Bound right after the back jump, so a finished loop carries on with whatever the caller emits
  // next.
  s.bind(done);
}

// Builds the script packages, opens them in one Vm and creates the objects the benchmarks run on.
// The constructor first declares every class, property and function and writes the bytecode, then
// loads the packages, and only then makes objects and links them through their property slots. The
// benchmarks reach it through game(), so they share one Vm and one set of objects, and property
// values left by one iteration are the next one's starting point.
struct BenchGame {
  // Members are destroyed in reverse order, so the Vm goes first, then the package set, and the
  // folder last. Keep this order when adding members.
  bench::TempFolder folder;
  std::optional<package::PackageSet> set;
  std::unique_ptr<Vm> vm;
  EntryIndex bench_class = 0;
  ObjId self{};
  ObjId leaf{};
  std::vector<ObjId> tickers;

  BenchGame() {
    testing::CoreLibrary core = testing::core_library();
    // The natives have to be in the core package before open_bench_scripts receives it below.
    for (const testing::NativeDecl& d : testing::interpreter_natives(core.vector)) {
      testing::add_native(core.writer, core.object, d);
    }
    testing::ScriptPackageWriter w;
    const ObjRef object = testing::import_core_object(w);
    const ObjRef vector = testing::import_core_struct(w, "Vector");
    const ObjRef cls = w.add_class({.name = "Bench", .super = object});
    const ObjRef health = w.add_property(cls, {.name = "Health", .type = T::Int});
    // Typed as the class itself, so that Poke can reach Health on a second Bench object.
    const ObjRef other = w.add_property(cls, {.name = "Other", .type = T::Object, .ref = cls});

    // Gives each function its own assembler and stores the finished code on it. Parameters and
    // locals must be declared before the call, because the code refers to them.
    auto body = [&](ObjRef f, const std::function<void(BytecodeAssembler&)>& write) {
      BytecodeAssembler a = w.assembler();
      write(a);
      w.set_script(f, a.finish());
    };

    // (a) Fib(N): if (N < 2) return N; return Fib(N - 1) + Fib(N - 2);
    const ObjRef fib = w.add_function(cls, {.name = "Fib"});
    const ObjRef n = w.add_property(fib, testing::param("N", T::Int));
    w.add_property(fib, testing::ret(T::Int));
    body(fib, [&](BytecodeAssembler& s) {
      auto recurse = s.label();
      // Fib(2) finds 2 < 2 false and jumps to the recursion, giving Fib(1) + Fib(0) = 1 + 0.
      s.jump_if_not(recurse).native(kLess).local(n).int_const(2).end_parms();
      s.return_().local(n);
      s.bind(recurse).return_().native(kAdd);
      // The first end_parms closes the subtraction and the second the call to Fib. The addition
      // stays open for the second call and is closed after it.
      s.final_call(fib).native(kSubtract).local(n).int_one().end_parms().end_parms();
      s.final_call(fib).native(kSubtract).local(n).int_const(2).end_parms().end_parms();
      s.end_parms();
    });

    // (b) SumRange(From): sums From .. From + kSumChunk - 1.
    const ObjRef range = w.add_function(cls, {.name = "SumRange"});
    const ObjRef from = w.add_property(range, testing::param("From", T::Int));
    w.add_property(range, testing::ret(T::Int));
    const ObjRef i = w.add_property(range, {.name = "I", .type = T::Int});
    const ObjRef end = w.add_property(range, {.name = "End", .type = T::Int});
    const ObjRef sum = w.add_property(range, {.name = "S", .type = T::Int});
    body(range, [&](BytecodeAssembler& s) {
      auto top = s.label();
      auto done = s.label();
      s.let().local(sum).int_zero();
      s.let().local(i).local(from);
      s.let().local(end).native(kAdd).local(from).int_const(kSumChunk).end_parms();
      s.bind(top).jump_if_not(done).native(kLess).local(i).local(end).end_parms();
      s.let().local(sum).native(kAdd).local(sum).local(i).end_parms();
      s.let().local(i).native(kAdd).local(i).int_one().end_parms();
      s.jump(top);
      s.bind(done).return_().local(sum);
    });
    // (c) Vectors(): V = V * 0.5 + W, kLoopCount times.
    const ObjRef vectors = w.add_function(cls, {.name = "Vectors"});
    const ObjRef vi = w.add_property(vectors, {.name = "I", .type = T::Int});
    const ObjRef v = w.add_property(vectors, {.name = "V", .type = T::Struct, .ref = vector});
    body(vectors, [&](BytecodeAssembler& s) {
      // The first pass gives (4.5, 6, 7.5), and further passes settle towards twice W, (8, 10,
      // 12), so the values stay bounded however long the loop runs.
      s.let().local(v).vector_const(1, 2, 3);
      counted_loop(
          s, vi, [&] { s.int_const(kLoopCount); },
          [&] {
            s.let().local(v).native(kAddVector);
            s.native(kMultiplyVectorFloat).local(v).float_const(0.5f).end_parms();
            s.vector_const(4, 5, 6).end_parms();
          });
    });

    // (d) Poke(): Other.Health = Other.Health + 1, kLoopCount times.
    const ObjRef poke = w.add_function(cls, {.name = "Poke"});
    const ObjRef pi = w.add_property(poke, {.name = "I", .type = T::Int});
    body(poke, [&](BytecodeAssembler& s) {
      // Emits the expression Other.Health. It serves both as the target of the assignment and as
      // the operand read, so each pass goes through the context twice.
      auto other_health = [&](BytecodeAssembler& c) {
        c.context([&](BytecodeAssembler& o) { o.instance(other); }, 5, 4,
                  [&](BytecodeAssembler& m) { m.instance(health); });
      };
      counted_loop(
          s, pi, [&] { s.int_const(kLoopCount); },
          [&] {
            s.let();
            other_health(s);
            s.native(kAdd);
            other_health(s);
            s.int_one().end_parms();
          });
    });

    // (e) Concat(): S = S $ "ab", kConcatCount times.
    const ObjRef concat = w.add_function(cls, {.name = "Concat"});
    w.add_property(concat, testing::ret(T::Str));
    const ObjRef ci = w.add_property(concat, {.name = "I", .type = T::Int});
    const ObjRef text = w.add_property(concat, {.name = "S", .type = T::Str});
    body(concat, [&](BytecodeAssembler& s) {
      counted_loop(
          s, ci, [&] { s.int_const(kConcatCount); },
          [&] { s.let().local(text).native(kConcat).local(text).string_const("ab").end_parms(); });
      s.return_().local(text);
    });

    // (f) Tick(DeltaTime): Energy = Energy + DeltaTime; Count = Count + 1;
    // Next.Energy = Next.Energy + DeltaTime.
    const ObjRef ticker = w.add_class({.name = "Ticker", .super = object});
    const ObjRef energy = w.add_property(ticker, {.name = "Energy", .type = T::Float});
    const ObjRef count = w.add_property(ticker, {.name = "Count", .type = T::Int});
    const ObjRef next = w.add_property(ticker, {.name = "Next", .type = T::Object, .ref = ticker});
    const ObjRef tick = w.add_function(ticker, {.name = "Tick"});
    const ObjRef delta = w.add_property(tick, testing::param("DeltaTime", T::Float));
    // Each call writes to two objects. As Next links the tickers in a ring, one round raises every
    // Energy by 0.5: 0.25 from the object's own handler and 0.25 from its predecessor's.
    body(tick, [&](BytecodeAssembler& s) {
      s.let().instance(energy).native(kAddFloat).instance(energy).local(delta).end_parms();
      s.let().instance(count).native(kAdd).instance(count).int_one().end_parms();
      auto next_energy = [&](BytecodeAssembler& c) {
        c.context([&](BytecodeAssembler& o) { o.instance(next); }, 5, 4,
                  [&](BytecodeAssembler& m) { m.instance(energy); });
      };
      s.let();
      next_energy(s);
      s.native(kAddFloat);
      next_energy(s);
      s.local(delta).end_parms();
    });

    // (g) Walk(): S = S + Step(I), kLoopCount times, where Step is declared
    // in Base, overridden in Middle, and called on a Leaf.
    const ObjRef base = w.add_class({.name = "Base", .super = object});
    const ObjRef base_step = w.add_function(base, {.name = "Step"});
    w.add_property(base_step, testing::param("X", T::Int));
    w.add_property(base_step, testing::ret(T::Int));
    // Returns 0 where the override returns X + 1, so Walk's result shows which version ran.
    body(base_step, [&](BytecodeAssembler& s) { s.return_().int_zero(); });
    const ObjRef middle = w.add_class({.name = "Middle", .super = base});
    // Naming base_step as super ties this function to the one it overrides, so Base's version has
    // to be added first.
    const ObjRef middle_step = w.add_function(middle, {.name = "Step", .super = base_step});
    const ObjRef x = w.add_property(middle_step, testing::param("X", T::Int));
    w.add_property(middle_step, testing::ret(T::Int));
    body(middle_step, [&](BytecodeAssembler& s) {
      s.return_().native(kAdd).local(x).int_one().end_parms();
    });
    // Declares no Step of its own, so a call on a Leaf has to end at the one inherited from
    // Middle.
    w.add_class({.name = "Leaf", .super = middle});
    const ObjRef walk = w.add_function(base, {.name = "Walk"});
    w.add_property(walk, testing::ret(T::Int));
    const ObjRef wi = w.add_property(walk, {.name = "I", .type = T::Int});
    const ObjRef ws = w.add_property(walk, {.name = "S", .type = T::Int});
    body(walk, [&](BytecodeAssembler& s) {
      s.let().local(ws).int_zero();
      counted_loop(
          s, wi, [&] { s.int_const(kLoopCount); },
          [&] {
            // The addition is left open after its first operand. The virtual call supplies the
            // second, and the last end_parms closes the addition.
            s.let().local(ws).native(kAdd).local(ws);
            s.virtual_call("Step").local(wi).end_parms();
            s.end_parms();
          });
      s.return_().local(ws);
    });

    // The packages must be complete by now: everything above only describes them, and everything
    // below needs the loaded classes.
    vm = bench::open_bench_scripts(folder, core, w, "Bench", set);
    bench_class = vm->db.find_class_by_name("Bench").value_or(0);
    self = new_object(vm->db, bench_class, vm->db.intern_name("Bench0"));
    const ObjId target = new_object(vm->db, bench_class, vm->db.intern_name("Bench1"));
    std::vector<Value>& values = *vm->db.objects.at(self).live_values();
    const PropertyRecord* other_record =
        vm->db.entry_property(bench_class, vm->db.intern_name("Other"));
    // Only Bench0 gets an Other, which is enough because Poke is run on Bench0 alone.
    values.at(other_record->slot) = Value::of_object(target);

    const EntryIndex ticker_class = vm->db.find_class_by_name("Ticker").value_or(0);
    for (int k = 0; k < kTickObjects; ++k) {
      tickers.push_back(
          new_object(vm->db, ticker_class, vm->db.intern_name("Ticker" + std::to_string(k))));
    }
    const PropertyRecord* next_record =
        vm->db.entry_property(ticker_class, vm->db.intern_name("Next"));
    // A second pass, because each object points at one created after it. The modulo closes the
    // ring: index 999 links to index 0.
    for (std::size_t k = 0; k < tickers.size(); ++k) {
      vm->db.objects.at(tickers[k]).live_values()->at(next_record->slot) =
          Value::of_object(tickers[(k + 1) % tickers.size()]);
    }
    const EntryIndex leaf_class = vm->db.find_class_by_name("Leaf").value_or(0);
    leaf = new_object(vm->db, leaf_class, vm->db.intern_name("Leaf0"));
  }

  // Looks only among the functions of Bench itself, so Walk, which belongs to Base, has to be
  // looked up separately.
  EntryIndex function(const char* name) {
    const ClassDbEntry& e = vm->db.entry(bench_class);
    return e.functions.at(vm->db.intern_name(name));
  }
};

BenchGame& game() {
  // Built on the first call and kept until the program exits. The benchmarks call game() before
  // their timing loops, so the set-up is not measured.
  static BenchGame g;
  return g;
}

void run(benchmark::State& state, const char* name, std::vector<Value> args) {
  BenchGame& g = game();
  const EntryIndex f = g.function(name);
  for (auto _ : state) {
    // call_function is handed a vector it could modify, so each iteration starts from a fresh
    // copy. The copy is part of the measured time.
    std::vector<Value> call_args = args;
    NativeResult r = call_function(*g.vm, f, g.self, call_args);
    if (!r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      // The loop has to be left by hand after SkipWithError, which only marks the run as failed.
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

// The world tick's way of raising an event: by name, on every object.
void BM_ScriptTickEvents(benchmark::State& state) {
  BenchGame& g = game();
  for (auto _ : state) {
    // One iteration raises 1,000,000 events, so the milliseconds reported read directly as
    // nanoseconds per event.
    for (int round = 0; round < kTickRounds; ++round) {
      for (const ObjId object : g.tickers) {
        Value args[1] = {Value::of_float(kTickDelta)};
        NativeResult r = dispatch_event(*g.vm, object, "Tick", args);
        if (!r.ok()) {
          state.SkipWithError(r.error().text().c_str());
          // Returns because a break would leave only the innermost of the three loops.
          return;
        }
      }
    }
  }
}
BENCHMARK(BM_ScriptTickEvents)->Unit(benchmark::kMillisecond);

void BM_ScriptVirtualHierarchy(benchmark::State& state) {
  BenchGame& g = game();
  const EntryIndex base = g.vm->db.find_class_by_name("Base").value_or(0);
  const EntryIndex f = g.vm->db.entry(base).functions.at(g.vm->db.intern_name("Walk"));
  for (auto _ : state) {
    // Walk comes from Base but runs on the Leaf object, so its calls to Step are resolved from
    // Leaf. The sum of I + 1 is 5,000,050,000, which wraps to 705,082,704.
    NativeResult r = call_function(*g.vm, f, g.leaf, {});
    if (!r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ScriptVirtualHierarchy)->Unit(benchmark::kMillisecond);

// One iteration makes 242,785 calls of Fib, at two statements each, so it stays far below the
// statement limit.
void BM_ScriptFib25(benchmark::State& state) { run(state, "Fib", {Value::of_int(25)}); }
BENCHMARK(BM_ScriptFib25)->Unit(benchmark::kMillisecond);

// The chunks of 0 .. 10,000,000 one after another, summed as the script
// sums (Int, wrapping).
void BM_ScriptSumTo10M(benchmark::State& state) {
  BenchGame& g = game();
  const EntryIndex range = g.function("SumRange");
  for (auto _ : state) {
    // Unsigned, because overflow is defined to wrap there and is undefined for int. A negative
    // chunk result converts modulo 2^32, so the total matches one wrapping sum over the whole
    // range: 2,280,707,264.
    std::uint32_t total = 0;
    for (int chunk = 0; chunk < kSumChunks; ++chunk) {
      // The starts run from 0 to 9,000,000, and each call sums the 1,000,000 numbers from its
      // start.
      Value args[1] = {Value::of_int(chunk * kSumChunk)};
      NativeResult r = call_function(*g.vm, range, g.self, args);
      if (!r.ok()) {
        state.SkipWithError(r.error().text().c_str());
        return;
      }
      total += static_cast<std::uint32_t>(r->as_int());
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ScriptSumTo10M)->Unit(benchmark::kMillisecond);

void BM_ScriptVectorChain(benchmark::State& state) { run(state, "Vectors", {}); }
BENCHMARK(BM_ScriptVectorChain)->Unit(benchmark::kMillisecond);

// Each iteration adds 100,000 to the Health of Bench1, which is not reset in between.
void BM_ScriptContextProperties(benchmark::State& state) { run(state, "Poke", {}); }
BENCHMARK(BM_ScriptContextProperties)->Unit(benchmark::kMillisecond);

void BM_ScriptConcat(benchmark::State& state) { run(state, "Concat", {}); }
BENCHMARK(BM_ScriptConcat)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::script
