// Script values on their hot paths: copying vectors and arrays of them,
// reading them back, comparing, and the script's text conversions.

#include <benchmark/benchmark.h>

#include <vector>

#include "script/casts.h"
#include "script/script_text.h"
#include "script/value.h"
#include "script/value_readers.h"

namespace qv7::script {
namespace {

// Times single operations on script values. Each function builds its input before the loop, so
// only the copy, read, comparison, conversion or lookup inside it is timed, and passes the result
// to DoNotOptimize so that the compiler cannot drop the work. The functions share no state and can
// run in any order.
void BM_CopyVector(benchmark::State& state) {
  const Value v = Value::vector(1.0f, 2.0f, 3.0f);
  for (auto _ : state) {
    Value copy = v;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyVector);

void BM_CopyArrayOfVectors(benchmark::State& state) {
  std::vector<Value> elements;
  // Elements differ only in their first component: i = 7 gives (7, 0, 1).
  for (int i = 0; i < state.range(0); ++i) elements.push_back(Value::vector(float(i), 0, 1));
  const Value array = Value::of_array(std::move(elements));
  for (auto _ : state) {
    Value copy = array;
    benchmark::DoNotOptimize(copy);
  }
  // Counts elements, not arrays: with Arg(100), each copy adds 100 items to the reported rate.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyArrayOfVectors)->Arg(100);

void BM_ArgVector(benchmark::State& state) {
  const Value v = Value::vector(1.0f, 2.0f, 3.0f);
  for (auto _ : state) {
    Vector3 out = arg_vector(v);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ArgVector);

void BM_ValuesEqualVectors(benchmark::State& state) {
  // Equal components in two separate values, so no mismatch can end the comparison early.
  const Value a = Value::vector(1.0f, 2.0f, 3.0f);
  const Value b = Value::vector(1.0f, 2.0f, 3.0f);
  for (auto _ : state) benchmark::DoNotOptimize(values_equal(a, b));
}
BENCHMARK(BM_ValuesEqualVectors);

void BM_FloatToText(benchmark::State& state) {
  float f = 123.456789f;
  for (auto _ : state) {
    std::string text = float_to_text(f);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FloatToText);

void BM_StrToFloat(benchmark::State& state) {
  // The space at each end is part of the timed input.
  const std::string text = " 1234.5678 ";
  for (auto _ : state) benchmark::DoNotOptimize(str_to_float(text));
}
BENCHMARK(BM_StrToFloat);

// Fills the namer parameter of cast_primitive with a fixed answer that ignores the id.
struct NoObjects final : ObjectNamer {
  std::string object_name(ObjId) const override { return "None"; }
};

void BM_CastVectorToText(benchmark::State& state) {
  const NameTable names;
  const NoObjects objects;
  const Value v = Value::vector(1.0f, 2.5f, -3.0f);
  for (auto _ : state) {
    SResult<Value> r = cast_primitive(names, objects, 0x58, v);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CastVectorToText);

void BM_InternKnownSpelling(benchmark::State& state) {
  NameTable names;
  // Interns Name0 to Name9999 untimed, so the loop's Name5000 is already present from its first
  // pass.
  for (int i = 0; i < 10000; ++i) names.intern("Name" + std::to_string(i));
  for (auto _ : state) benchmark::DoNotOptimize(names.intern("Name5000"));
}
BENCHMARK(BM_InternKnownSpelling);

}  // namespace
}  // namespace qv7::script
