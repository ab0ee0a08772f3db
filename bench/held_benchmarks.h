#pragma once
// Every bench_*.cpp file is one set of benchmarks. The sets are compiled
// together into one program, qv7-bench, and each old per-file program name
// is a link to it that runs its own set. Google Benchmark registers every
// benchmark of a program while statics are initialised; here the
// registering macros hand their benchmark to hold() instead, tagged with
// the file that defines it, and main() registers only the set the program
// name asks for. The build includes this header ahead of every benchmark
// source.

#include <benchmark/benchmark.h>

namespace qv7::bench {

// Keeps `benchmark` (configured by the calls chained after the macro) until
// main() decides whether its set runs. `file` is the defining source's path.
::benchmark::internal::Benchmark* hold(const char* file, ::benchmark::internal::Benchmark* benchmark);

}  // namespace qv7::bench

#undef BENCHMARK
#define BENCHMARK(...)                     \
  BENCHMARK_PRIVATE_DECLARE(_benchmark_) = \
      ::qv7::bench::hold(__FILE__, new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__))

#undef BENCHMARK_CAPTURE
#define BENCHMARK_CAPTURE(func, test_case_name, ...)                                \
  BENCHMARK_PRIVATE_DECLARE(func) = ::qv7::bench::hold(                             \
      __FILE__, new ::benchmark::internal::FunctionBenchmark(#func "/" #test_case_name, \
                                                             [](::benchmark::State& st) { func(st, __VA_ARGS__); }))

#undef BENCHMARK_TEMPLATE1
#define BENCHMARK_TEMPLATE1(n, a)      \
  BENCHMARK_PRIVATE_DECLARE(n) =       \
      ::qv7::bench::hold(__FILE__, new ::benchmark::internal::FunctionBenchmark(#n "<" #a ">", n<a>))

#undef BENCHMARK_TEMPLATE2
#define BENCHMARK_TEMPLATE2(n, a, b)   \
  BENCHMARK_PRIVATE_DECLARE(n) =       \
      ::qv7::bench::hold(__FILE__, new ::benchmark::internal::FunctionBenchmark(#n "<" #a "," #b ">", n<a, b>))

#undef BENCHMARK_TEMPLATE
#define BENCHMARK_TEMPLATE(n, ...)     \
  BENCHMARK_PRIVATE_DECLARE(n) =       \
      ::qv7::bench::hold(__FILE__,     \
                         new ::benchmark::internal::FunctionBenchmark(#n "<" #__VA_ARGS__ ">", n<__VA_ARGS__>))

// Fixture benchmarks (BENCHMARK_F, BENCHMARK_REGISTER_F and their template
// forms) all register through this one.
#undef BENCHMARK_PRIVATE_REGISTER_F
#define BENCHMARK_PRIVATE_REGISTER_F(TestName) \
  BENCHMARK_PRIVATE_DECLARE(TestName) = ::qv7::bench::hold(__FILE__, new TestName())
