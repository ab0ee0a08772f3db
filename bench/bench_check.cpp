// The whole-folder check over a generated game folder of about 200 packages
// of 500 exports each: exports checked per second and the process's peak
// resident memory. Every map package holds objects of script classes, a few
// of them its own, so the class chains keep reaching into the two large
// script packages, as the maps of a real game do.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "temp_folder.h"
#include "assets/loader.h"
#include "package/check.h"
#include "package/set.h"
#include "support/file_bytes.h"
#include "support/native_mesh_writer.h"
#include "support/native_writer.h"
#include "support/script_package.h"

namespace {

namespace fs = std::filesystem;
using qv7::testing::ByteVec;
using qv7::testing::ByteWriter;
using qv7::testing::ObjRef;
using qv7::testing::ScriptPackageWriter;

constexpr int kEngineClasses = 400;
constexpr int kFunctionsPerEngineClass = 3;
constexpr int kStatementsPerFunction = 60;
constexpr int kMapPackages = 200;
constexpr int kCommonClasses = 5;     // used by every map
constexpr int kOwnClassesPerMap = 5;  // met first in that map
// Five shared classes and five for each of 200 maps make 1,005. Map 199 takes the last ones,
// Thing1000 to Thing1004, so this must grow with the map count or maps would import classes that
// don't exist.
constexpr int kGameClasses = kCommonClasses + kMapPackages * kOwnClassesPerMap;
constexpr int kObjectsPerMap = 250;
constexpr int kTexturesPerMap = 150;
constexpr int kInstancesPerMap = 100;

void write_file(const fs::path& path, const ByteVec& bytes) { qv7::testing::write_file_bytes(path, bytes); }

// Cycles through three kinds of statement, 20 of each, and closes with a return. The seed goes
// into the integer constants, so functions with different seeds get different bytecode of the same
// shape.
qv7::testing::AssembledScript filler_script(ScriptPackageWriter& w, int seed) {
  qv7::testing::BytecodeAssembler a = w.assembler();
  for (int s = 0; s < kStatementsPerFunction; ++s) {
    if (s % 3 == 0) a.int_const(seed + s);
    else if (s % 3 == 1) a.vector_const(1.0f, 2.0f, static_cast<float>(s));
    else a.nothing();
  }
  a.return_nothing();
  return a.finish();
}

ByteVec engine_package() {
  ScriptPackageWriter w;
  const ObjRef object = w.import_class("Core", "Object");
  for (int c = 0; c < kEngineClasses; ++c) {
    const ObjRef cls = w.add_class({.name = fmt::format("Base{}", c), .super = object});
    for (int p = 0; p < 4; ++p) {
      w.add_property(cls, {.name = fmt::format("Value{}", p)});
    }
    for (int f = 0; f < kFunctionsPerEngineClass; ++f) {
      const ObjRef fn = w.add_function(cls, {.name = fmt::format("Act{}", f)});
      // With three functions per class, c * 10 + f is different for each function; more than ten
      // per class would make seeds repeat.
      w.set_script(fn, filler_script(w, c * 10 + f));
    }
  }
  return w.build().bytes;
}

ByteVec game_package() {
  ScriptPackageWriter w;
  for (int c = 0; c < kGameClasses; ++c) {
    // There are more game classes than base classes, so the supers wrap round: Thing0, Thing400
    // and Thing800 all derive from Base0. An object's class chain thus runs from its map through
    // BenchGame into BenchEngine.
    const ObjRef super = w.import_class("BenchEngine", fmt::format("Base{}", c % kEngineClasses));
    const ObjRef cls = w.add_class({.name = fmt::format("Thing{}", c), .super = super});
    const ObjRef fn = w.add_function(cls, {.name = "Touch"});
    w.set_script(fn, filler_script(w, c));
  }
  return w.build().bytes;
}

// Writes 250 script objects, 150 textures and 100 mesh instances, the 500 exports of a map. The
// number of the map decides which five classes it alone uses.
ByteVec map_package(int map) {
  ScriptPackageWriter w;
  qv7::testing::PackageBuilder& b = w.builder();
  std::vector<ObjRef> classes;
  for (int k = 0; k < kCommonClasses; ++k) {
    classes.push_back(w.import_class("BenchGame", fmt::format("Thing{}", k)));
  }
  for (int k = 0; k < kOwnClassesPerMap; ++k) {
    // Skips the shared classes and the blocks of earlier maps: map 0 gets Thing5 to Thing9, map 1
    // gets Thing10 to Thing14.
    const int own = kCommonClasses + map * kOwnClassesPerMap + k;
    classes.push_back(w.import_class("BenchGame", fmt::format("Thing{}", own)));
  }
  const std::int32_t health = w.name("Health");
  for (int i = 0; i < kObjectsPerMap; ++i) {
    const qv7::testing::TagSpec tag{.name = health, .data = qv7::testing::le_i32(i)};
    // The ten classes take turns, so each gets 25 of the 250 objects.
    w.add_object(classes[static_cast<std::size_t>(i) % classes.size()], 0,
                 fmt::format("Actor{}", i), {tag});
  }

  const ObjRef texture = w.import_class("Engine", "Texture");
  const ObjRef instance = w.import_class("Engine", "StaticMeshInstance");
  const std::int32_t none = w.none();
  // The pixel buffers hold four bytes per pixel: 256 for 8 x 8 and 64 for 4 x 4. A new size has to
  // change both the buffer and the dimensions.
  const std::vector<qv7::testing::MipBytes> mips = {
      {.pixels = ByteVec(64 * 4, 0x5A), .width = 8, .height = 8},
      {.pixels = ByteVec(16 * 4, 0x5A), .width = 4, .height = 4}};
  for (int i = 0; i < kTexturesPerMap; ++i) {
    // The body comes from a callback because write_mips needs the base offset that is passed to
    // it. The callback captures by reference and may run as late as build(), so it uses only mips
    // and none, which live until the function returns, and not the loop's i.
    b.add_export({.class_ref = texture,
                  .name = b.name(fmt::format("Skin{}", i)),
                  .body_writer = [&](std::uint64_t base) {
                    ByteWriter body;
                    body.bytes(qv7::testing::property_list({}, none));
                    qv7::testing::write_mips(body, mips, base);
                    return body.take();
                  }});
  }
  qv7::assets::StaticMeshInstanceData lit;
  lit.colors.assign(24, {.b = 10, .g = 20, .r = 30, .a = 255});
  // Three bytes per light give 24 bits, the same number as the colours above.
  lit.lights = {{.light = 1, .bytes = {0xFF, 0x0F, 0x03}}, {.light = 2, .bytes = {0x01, 0, 0}}};
  for (int i = 0; i < kInstancesPerMap; ++i) {
    ByteWriter body;
    // As with the textures, an empty property list comes before the native data.
    body.bytes(qv7::testing::property_list({}, none));
    qv7::testing::write_static_mesh_instance(body, lit);
    b.add_export(
        {.class_ref = instance, .name = b.name(fmt::format("Lit{}", i)), .body = body.take()});
  }
  return w.build().bytes;
}

void write_folder(const fs::path& root) {
  // The file names have to match the package names used in the imports above, BenchEngine and
  // BenchGame, or the class chains could not be followed.
  write_file(root / "System" / "BenchEngine.u", engine_package());
  write_file(root / "System" / "BenchGame.u", game_package());
  for (int m = 0; m < kMapPackages; ++m) {
    write_file(root / "Maps" / fmt::format("Area{:03}.unr", m), map_package(m));
  }
}

// Written once per process, by a child process so that neither the peak
// memory nor the heap that the check starts with carry the generator's.
// Empty when the folder could not be written.
const fs::path& bench_folder() {
  // The lambda runs once, when folder is first initialised. The temporary folder inside it is
  // static too; an ordinary local would be destroyed on return, before the check could read the
  // files.
  static const fs::path folder = [] {
    // Removed when the process ends; the child leaves with _exit, so only
    // the parent removes it.
    static const qv7::bench::TempFolder temp;
    const fs::path& root = temp.root;
    const pid_t child = fork();
    if (child == 0) {
      write_folder(root);
      _exit(0);
    }
    int status = 0;
    // The order of the tests matters. A failed fork must stop before waitpid, where -1 would mean
    // any child, and the exit code has a meaning only after WIFEXITED, so a child killed by a
    // signal also counts as a failure.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return fs::path();
    }
    return root;
  }();
  return folder;
}

// Adapts the assets decoder to the callback that check_package takes. Success has to be tested
// before value() is read: an error becomes Failed with its text, a false value means no decoder
// for the layout, and a true one means decoded.
qv7::package::NativeOutcome decode_native(std::string_view layout, const qv7::package::Package& p,
                                          qv7::package::Reader& reader) {
  auto decoded = qv7::assets::decode_native(layout, p, reader);
  if (!decoded.ok()) return {qv7::package::NativeOutcomeKind::Failed, decoded.error().text()};
  if (!decoded.value()) return {qv7::package::NativeOutcomeKind::NoDecoder, {}};
  return {qv7::package::NativeOutcomeKind::Decoded, {}};
}

// This is a high-water mark that never falls during the process, so benchmarks run earlier are
// included in it. A reading of 524288 KiB gives 512.
double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // reported in KiB on Linux
}

void BM_CheckFolder(benchmark::State& state) {
  const fs::path& folder = bench_folder();
  if (folder.empty()) {
    state.SkipWithError("cannot write the generated folder");
    return;
  }
  // Read after the folder exists and before the first check, so that the final peak can be set
  // against what the process had already reached.
  const double rss_before = peak_rss_mib();
  std::uint64_t exports = 0;
  std::uint64_t problems = 0;
  for (auto _ : state) {
    // Each iteration opens its own set, so packages loaded by the one before are not reused and
    // opening the folder is part of the time.
    auto set = qv7::package::open_game(folder);
    if (!set.ok()) {
      state.SkipWithError("cannot open the generated folder");
      return;
    }
    std::ostringstream progress;
    const qv7::package::CheckReport report =
        qv7::package::check_package(*set, std::nullopt, decode_native, false, progress);
    // Exports add up over all iterations, because the rate divides them by the total time.
    // Problems are assigned afresh, so the count is that of the last iteration.
    exports += report.exports;
    problems = report.failed.size();
    // Leftover bytes count as problems along with errors. Only whether the sum is zero matters,
    // since any problem turns the result into an error below.
    for (const auto& [key, entry] : report.classes) problems += entry.errors + entry.with_leftover;
    benchmark::DoNotOptimize(report);
  }
  if (problems != 0) state.SkipWithError("the generated folder has problems");
  state.counters["exports"] = benchmark::Counter(static_cast<double>(exports),
                                                 benchmark::Counter::kIsRate);
  state.counters["peak_rss_mib"] = peak_rss_mib();
  state.counters["rss_before_mib"] = rss_before;
}
// The iteration count is fixed at three, so the library does not choose one from the elapsed time.
BENCHMARK(BM_CheckFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// One parse of each script package: what every reload after a cache clear costs.
void BM_LoadScriptPackages(benchmark::State& state) {
  auto set = qv7::package::open_game(bench_folder());
  if (!set.ok()) {
    state.SkipWithError("cannot open the generated folder");
    return;
  }
  for (auto _ : state) {
    for (std::string_view name : {"BenchEngine", "BenchGame"}) {
      auto loaded = qv7::package::package_set_load(*set, name);
      if (!loaded.ok()) state.SkipWithError("cannot load a script package");
      benchmark::DoNotOptimize(loaded);
    }
    // Without this the next iteration would find both packages in the cache and measure a lookup
    // instead of a parse. The clearing itself is timed as well.
    qv7::package::package_set_clear_cache(*set);
  }
}
BENCHMARK(BM_LoadScriptPackages)->Unit(benchmark::kMillisecond);

}  // namespace
