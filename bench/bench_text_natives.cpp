// The text natives over long texts, called from script code as a level
// calls them: (a) Mid(S, I, 1) for every I of a text of N bytes, (b) one
// InStr on a text of N a's for 64 KiB a's and a b (the worst case of a plain
// search), (c) a text of N bytes built by appending one character at a
// time. Each should take time in proportion to N. Then the byte-level work
// the natives pay the work meter for (one unit per
// kTextBytesPerWorkUnit bytes): counting the characters of a text of
// two-byte characters and the worst-case search, per byte.
//
// No target: the figures show that the loops are linear and what a unit of
// text work costs next to a statement (bench_script_calls' loops).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/set.h"
#include "script/call.h"
#include "script/script_text.h"
#include "script/vm.h"
#include "script_bench_vm.h"
#include "support/bytecode_assembler.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "temp_folder.h"

namespace qv7::script {
namespace {

using package::ObjRef;
using testing::BytecodeAssembler;
using T = testing::PropertyType;

constexpr std::uint16_t kTextLen = 125;
constexpr std::uint16_t kTextInStr = 126;
constexpr std::uint16_t kTextMid = 127;
constexpr std::uint16_t kTextConcat = 112;
constexpr std::uint16_t kTextAdd = 146;
constexpr std::uint16_t kTextLess = 150;
constexpr std::size_t kNeedleBytes = 64 * 1024;

struct TextGame {
  bench::TempFolder folder;
  std::optional<package::PackageSet> set;
  std::unique_ptr<Vm> vm;
  EntryIndex cls = 0;

  TextGame() {
    testing::CoreLibrary core = testing::core_library();
    for (const testing::NativeDecl& d : testing::interpreter_natives(core.vector)) {
      testing::add_native(core.writer, core.object, d);
    }
    using testing::param;
    testing::add_native(
        core.writer, core.object,
        {"InStr", kTextInStr, 0, {param("S", T::Str), param("T", T::Str)}, testing::ret(T::Int)});
    testing::add_native(core.writer, core.object,
                        {"Mid", kTextMid, 0, {param("S", T::Str), param("I", T::Int), param("J", T::Int)},
                         testing::ret(T::Str)});
    testing::ScriptPackageWriter w;
    const ObjRef object = testing::import_core_object(w);
    const ObjRef text_class = w.add_class({.name = "TextBench", .super = object});
    auto body = [&](ObjRef f, const std::function<void(BytecodeAssembler&)>& write) {
      BytecodeAssembler a = w.assembler();
      write(a);
      w.set_script(f, a.finish());
    };
    // `while (I < Limit) { body; I = I + 1; }` from I = 0.
    auto counted = [](BytecodeAssembler& s, ObjRef i, const std::function<void()>& limit,
                      const std::function<void()>& step) {
      auto top = s.label();
      auto done = s.label();
      s.let().local(i).int_zero();
      s.bind(top).jump_if_not(done).native(kTextLess).local(i);
      limit();
      s.end_parms();
      step();
      s.let().local(i).native(kTextAdd).local(i).int_one().end_parms();
      s.jump(top);
      s.bind(done);
    };

    // (a) Walk(S): C = Mid(S, I, 1) for I = 0 .. Len(S) - 1.
    const ObjRef walk = w.add_function(text_class, {.name = "Walk"});
    const ObjRef s = w.add_property(walk, testing::param("S", T::Str));
    const ObjRef wi = w.add_property(walk, {.name = "I", .type = T::Int});
    const ObjRef c = w.add_property(walk, {.name = "C", .type = T::Str});
    body(walk, [&](BytecodeAssembler& a) {
      counted(a, wi, [&] { a.native(kTextLen).local(s).end_parms(); },
              [&] { a.let().local(c).native(kTextMid).local(s).local(wi).int_one().end_parms(); });
      a.return_nothing();
    });

    // (b) Find(S, T): return InStr(S, T).
    const ObjRef find = w.add_function(text_class, {.name = "Find"});
    const ObjRef fs = w.add_property(find, testing::param("S", T::Str));
    const ObjRef ft = w.add_property(find, testing::param("T", T::Str));
    w.add_property(find, testing::ret(T::Int));
    body(find, [&](BytecodeAssembler& a) {
      a.return_().native(kTextInStr).local(fs).local(ft).end_parms();
    });

    // (c) Build(N): S = S $ "x", N times; return Len(S).
    const ObjRef build = w.add_function(text_class, {.name = "Build"});
    const ObjRef n = w.add_property(build, testing::param("N", T::Int));
    w.add_property(build, testing::ret(T::Int));
    const ObjRef bi = w.add_property(build, {.name = "I", .type = T::Int});
    const ObjRef bs = w.add_property(build, {.name = "S", .type = T::Str});
    body(build, [&](BytecodeAssembler& a) {
      counted(a, bi, [&] { a.local(n); },
              [&] { a.let().local(bs).native(kTextConcat).local(bs).string_const("x").end_parms(); });
      a.return_().native(kTextLen).local(bs).end_parms();
    });

    vm = bench::open_bench_scripts(folder, core, w, "TextBench", set);
    cls = vm->db.find_class_by_name("TextBench").value_or(0);
  }

  EntryIndex function(const char* name) {
    return vm->db.entry(cls).functions.at(vm->db.intern_name(name));
  }
};

TextGame& text_game() {
  static TextGame g;
  return g;
}

void run_text_call(benchmark::State& state, const char* name, const std::vector<Value>& args) {
  TextGame& g = text_game();
  const EntryIndex f = g.function(name);
  for (auto _ : state) {
    std::vector<Value> call_args = args;
    NativeResult r = call_function(*g.vm, f, std::nullopt, call_args);
    if (!r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MidOverText(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  run_text_call(state, "Walk", {Value::of_str(std::string(bytes, 'a'))});
}
BENCHMARK(BM_MidOverText)->Arg(16 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_InStrWorstCase(benchmark::State& state) {
  run_text_call(state, "Find",
                {Value::of_str(std::string(static_cast<std::size_t>(state.range(0)), 'a')),
                 Value::of_str(std::string(kNeedleBytes, 'a') + "b")});
}
BENCHMARK(BM_InStrWorstCase)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_AppendOneCharacter(benchmark::State& state) {
  run_text_call(state, "Build", {Value::of_int(static_cast<std::int32_t>(state.range(0)))});
}
BENCHMARK(BM_AppendOneCharacter)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The work a text native pays for, per byte.
void BM_CountWideCharacters(benchmark::State& state) {
  std::string text;
  while (text.size() < (1u << 20)) text += "\xC3\xA9";
  for (auto _ : state) benchmark::DoNotOptimize(count_chars(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CountWideCharacters)->Unit(benchmark::kMicrosecond);

void BM_FindBytesWorstCase(benchmark::State& state) {
  const std::string text(1u << 20, 'a');
  const std::string needle = std::string(kNeedleBytes, 'a') + "b";
  for (auto _ : state) benchmark::DoNotOptimize(find_bytes(text, needle));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FindBytesWorstCase)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::script
