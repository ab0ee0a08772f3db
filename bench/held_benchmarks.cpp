// The benchmark program's entry: picks the set its name asks for, registers
// that set's held benchmarks, then runs as a Google Benchmark main does.

#include "held_benchmarks.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv7::bench {
namespace {

struct HeldBenchmark {
  std::string set;
  std::unique_ptr<::benchmark::internal::Benchmark> benchmark;
};

std::vector<HeldBenchmark>& held_benchmarks() {
  static std::vector<HeldBenchmark> held;
  return held;
}

// "dir/bench_vm.cpp" and "bench_vm" both name the set bench_vm.
std::string_view set_name_of(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const size_t dot = path.find('.');
  return dot == std::string_view::npos ? path : path.substr(0, dot);
}

constexpr std::string_view kProgramName = "qv7-bench";

// Registers the benchmarks of set `name` (every set when empty), in the
// order their files define them; false when no set has that name.
bool register_set(std::string_view name) {
  bool found = false;
  for (HeldBenchmark& held : held_benchmarks()) {
    if (!name.empty() && held.set != name) continue;
    ::benchmark::internal::RegisterBenchmarkInternal(held.benchmark.release());
    found = true;
  }
  return found;
}

void print_sets(std::FILE* out) {
  std::set<std::string> names;
  for (const HeldBenchmark& held : held_benchmarks()) names.insert(held.set);
  for (const std::string& name : names) std::fprintf(out, "  %s\n", name.c_str());
}

}  // namespace

::benchmark::internal::Benchmark* hold(const char* file, ::benchmark::internal::Benchmark* benchmark) {
  held_benchmarks().push_back(
      {std::string(set_name_of(file)), std::unique_ptr<::benchmark::internal::Benchmark>(benchmark)});
  return benchmark;
}

}  // namespace qv7::bench

// Run as a set's name (a link named bench_vm runs bench_vm.cpp's
// benchmarks), or as qv7-bench: every set, or the set its first argument
// names ("qv7-bench bench_vm --benchmark_filter=...").
int main(int argc, char** argv) {
  using namespace qv7::bench;
  std::string_view set = argc > 0 ? set_name_of(argv[0]) : kProgramName;
  if (set == kProgramName) {
    set = {};
    if (argc > 1 && argv[1][0] != '-') {
      set = argv[1];
      argv[1] = argv[0];
      --argc;
      ++argv;
    }
  }
  if (!register_set(set)) {
    std::fprintf(stderr, "%.*s: no benchmark set of that name; the sets are:\n", static_cast<int>(set.size()),
                 set.data());
    print_sets(stderr);
    return 2;
  }
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
