// Bytecode and export decoding: a long script of mixed statements (the
// size of a big game class's state code), and every export of the script
// sample package, the work class loading repeats for each script export.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "package/bytecode.h"
#include "package/object.h"
#include "support/bytecode_assembler.h"
#include "support/sample_scripts.h"

namespace {

using qv7::testing::BytecodeAssembler;

// Two benchmarks time the package decoder on input held in memory. One assembles a script of
// repeated jumps and assignments once, keeps its bytes beside a matching name table, and decodes
// the whole of it per iteration. The other parses a sample package first, then decodes its exports
// one after another. Setup stays outside the timed loops, so the figures cover decoding and the
// handling of its results.
constexpr int kStatements = 20000;

struct LongScript {
  qv7::package::Package names;
  qv7::testing::AssembledScript script;
};

const LongScript& long_script() {
  static const LongScript s = [] {
    LongScript out;
    qv7::testing::PackageBuilder builder;
    builder.name("None");
    BytecodeAssembler a(&builder);
    // Each round emits a conditional jump and the assignment it skips, so 20,000 rounds make
    // 40,000 statements.
    for (int i = 0; i < kStatements; ++i) {
      auto next = a.label();
      a.jump_if_not(next).native(0x97).params({[](auto& b) { b.local(3); }, [i](auto& b) { b.int_const(i); }});
      a.let().instance(5).virtual_call("Compute").params({[](auto& b) { b.float_const(1.5f); },
                                                          [](auto& b) { b.string_const("step"); }});
      a.bind(next);
    }
    out.script = a.finish();
    // The order matters: None was added first and is 0, Compute follows as 1 at the first virtual
    // call. Another name used in the loop would need its entry here too.
    out.names.names = {{"None", 0}, {"Compute", 0}};  // as the builder numbered them
    return out;
  }();
  return s;
}

void BM_DecodeLongScript(benchmark::State& state) {
  const LongScript& s = long_script();
  for (auto _ : state) {
    qv7::package::Reader r{qv7::package::Bytes(s.script.bytes)};
    auto tokens = qv7::package::decode_script(s.names, r, s.script.loaded_size);
    if (!tokens.ok()) state.SkipWithError(tokens.error().text().c_str());
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.script.bytes.size()));
}
BENCHMARK(BM_DecodeLongScript)->Unit(benchmark::kMillisecond);

void BM_DecodeEveryScriptExport(benchmark::State& state) {
  auto p = qv7::package::parse_package("Sample", "Sample.u", qv7::testing::script_sample_package().bytes);
  if (!p.ok()) {
    state.SkipWithError(p.error().text().c_str());
    return;
  }
  std::vector<std::vector<std::string>> chains;
  // Built before timing, with chains[i] belonging to export i.
  for (std::size_t i = 0; i < p->exports.size(); ++i) {
    chains.push_back({std::string(qv7::package::export_class_name(*p, i)), "Object"});
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < p->exports.size(); ++i) {
      auto d = qv7::package::decode_export(*p, i, chains[i]);
      benchmark::DoNotOptimize(d);
    }
  }
  // Items are exports, not passes: 10 iterations over 30 exports would count as 300.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p->exports.size()));
}
BENCHMARK(BM_DecodeEveryScriptExport)->Unit(benchmark::kMicrosecond);

}  // namespace
