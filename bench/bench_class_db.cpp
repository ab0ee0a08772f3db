// Indexing a synthetic script set of 1,000 classes with 30 properties and 20
// functions each (ten packages of 100 classes, super chains ten deep), as a
// program does at start-up. Packages are read once and stay in the set's
// cache, so the figure is the class database's own work: decoding exports,
// laying out slots, applying defaults.
//
// Counters: entries made, the heap the database keeps (db_heap_MB) and the
// process's peak resident size (peak_rss_MB).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "temp_folder.h"
#include "package/set.h"
#include "script/class_db.h"
#include "support/game_folder.h"
#include "support/script_library.h"

namespace qv7::script {
namespace {

using testing::PropertySpec;
using T = testing::PropertyType;
using testing::ScriptPackageWriter;

constexpr int kPackages = 10;
constexpr int kClassesPerPackage = 100;
constexpr int kPropertiesPerClass = 30;
constexpr int kFunctionsPerClass = 20;
constexpr int kChainLength = 10;

testing::BuiltPackage synthetic_package(int package_number) {
  ScriptPackageWriter w;
  const package::ObjRef object = testing::import_core_object(w);
  const package::ObjRef vector = testing::import_core_struct(w, "Vector");
  constexpr T kPlain[] = {T::Int, T::Float, T::Bool, T::Name, T::Str, T::Object, T::Byte};
  package::ObjRef previous = 0;
  for (int c = 0; c < kClassesPerPackage; ++c) {
    const package::ObjRef super = c % kChainLength == 0 ? object : previous;
    const package::ObjRef cls =
        w.add_class({.name = fmt::format("Synth{}_{}", package_number, c), .super = super});
    for (int p = 0; p < kPropertiesPerClass; ++p) {
      PropertySpec def{.name = fmt::format("P{}_{}", c, p)};
      if (p % 10 == 8) {
        def.type = T::Struct;
        def.ref = vector;
      } else if (p % 10 == 9) {
        def.type = T::Array;
        def.inner = {PropertySpec{.name = def.name, .type = T::Int}};
      } else {
        def.type = kPlain[p % 7];
      }
      w.add_property(cls, def);
    }
    for (int f = 0; f < kFunctionsPerClass; ++f) {
      testing::BytecodeAssembler a = w.assembler();
      a.return_().nothing();
      w.add_function(cls, {.name = fmt::format("F{}", f),
                           .params = {testing::param("A", T::Int),
                                      testing::param("B", T::Float)},
                           .locals = {PropertySpec{.name = "L", .type = T::Int}},
                           .script = a.finish()});
    }
    w.set_defaults(cls, {testing::TagSpec{.name = w.name(fmt::format("P{}_0", c)),
                                          .type = testing::tag_type::kInt,
                                          .data = testing::le_i32(c)}});
    previous = cls;
  }
  return w.build();
}

struct SyntheticGame : bench::TempFolder {
  SyntheticGame() {
    const testing::GameFolderBuilder game(root);
    testing::write_standard_library(game);
    for (int p = 0; p < kPackages; ++p) {
      game.package(fmt::format("System/Synth{}.u", p), synthetic_package(p).bytes);
    }
  }
};

double heap_in_use_mb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_IndexAllExports(benchmark::State& state) {
  static const SyntheticGame game;
  auto opened = package::package_set_open(game.root, std::nullopt);
  if (!opened.ok()) {
    state.SkipWithError("cannot open the synthetic game");
    return;
  }
  package::PackageSet set = std::move(*opened);
  {
    ClassDb warm(set);  // reads every package into the set's cache
    index_all_exports(warm);
  }
  double entries = 0;
  double db_heap = 0;
  for (auto _ : state) {
    const double before = heap_in_use_mb();
    auto db = std::make_unique<ClassDb>(set);
    index_all_exports(*db);
    state.PauseTiming();
    entries = static_cast<double>(db->entry_count());
    db_heap = heap_in_use_mb() - before;
    db.reset();
    state.ResumeTiming();
  }
  state.counters["entries"] = entries;
  state.counters["db_heap_MB"] = db_heap;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

BENCHMARK(BM_IndexAllExports)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::script
