// Compiling one function body of 2,000 statements (assignments of native
// calls on locals and instance properties, conditional jumps, virtual calls
// and constants) against a loaded class database, as the virtual machine
// does on a function's first call. References resolve through the database
// on every compilation, so the figure includes that lookup work.
//
// Counter: statements compiled per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_folder.h"
#include "package/set.h"
#include "script/class_db.h"
#include "script/compile.h"
#include "support/game_folder.h"
#include "support/script_library.h"

namespace qv7::script {
namespace {

using testing::BytecodeAssembler;
using testing::PropertySpec;
using T = testing::PropertyType;

constexpr int kRounds = 500;  // four statements each
constexpr std::uint16_t kAddIntInt = 146;

testing::BuiltPackage body_package() {
  testing::ScriptPackageWriter w;
  const package::ObjRef cls = w.add_class({.name = "Bench", .super = testing::import_core_object(w)});
  const package::ObjRef health = w.add_property(cls, {.name = "Health", .type = T::Int});
  const package::ObjRef body = w.add_function(cls, {.name = "Body"});
  const package::ObjRef a_param = w.add_property(body, testing::param("A", T::Int));
  const package::ObjRef l = w.add_property(body, PropertySpec{.name = "L", .type = T::Int});
  BytecodeAssembler a = w.assembler();
  for (int i = 0; i < kRounds; ++i) {
    auto skip = a.label();
    a.let().local(l).native(kAddIntInt).params(
        {[&](BytecodeAssembler& s) { s.local(a_param); }, [&](BytecodeAssembler& s) { s.instance(health); }});
    a.jump_if_not(skip).bool_true();
    a.discard().virtual_call("Body").params({[&](BytecodeAssembler& s) { s.int_const(i); }});
    a.bind(skip).let().instance(health).vector_const(1, 2, 3);
  }
  a.return_nothing();
  w.set_script(body, a.finish());
  return w.build();
}

struct CompileGame : bench::TempFolder {
  CompileGame() {
    const testing::GameFolderBuilder game(root);
    testing::write_standard_library(game);
    game.package("System/Bench.u", body_package().bytes);
  }
};

void BM_CompileBody(benchmark::State& state) {
  static const CompileGame game;
  auto opened = package::package_set_open(game.root, std::nullopt);
  if (!opened.ok()) {
    state.SkipWithError("cannot open the bench game");
    return;
  }
  package::PackageSet set = std::move(*opened);
  ClassDb db(set);
  index_all_exports(db);
  const std::optional<EntryIndex> cls = db.find_class_by_name("Bench");
  const auto body = cls ? db.entry(*cls).functions.find(db.intern_name("Body"))
                        : db.entry(0).functions.end();
  if (!cls || body == db.entry(*cls).functions.end()) {
    state.SkipWithError("no Bench.Body");
    return;
  }
  const EntryIndex entry = body->second;
  const NativeIndexMap natives = build_native_index_map(db);
  std::size_t statements = 0;
  for (auto _ : state) {
    const SharedCode code = compile_entry(db, natives, entry);
    statements += code->size();
    benchmark::DoNotOptimize(code.get());
  }
  state.counters["statements_per_s"] =
      benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CompileBody)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::script
