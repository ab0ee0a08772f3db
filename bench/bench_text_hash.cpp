// What the keyed hash costs where texts from outside are looked up: the name
// table and an ini file, each beside the same work over std::hash, the
// unkeyed hash those maps used before (kept here only, for the comparison).
//
//   BM_InternNames/Table           100,000 distinct names into a new NameTable
//   BM_InternNames<Keyed|Std>      the same steps over the table's two maps,
//                                  with each hash
//   BM_FindNames/Table/0, /1       10,000 interned texts looked up with find:
//                                  /0 as interned, /1 in capitals (the exact
//                                  spelling misses, the lower-cased one hits)
//   BM_FindNames<Keyed|Std>/0, /1  the same over the two maps
//   BM_IniLookups/File             10,000 keys (1,000 sections of 10) read
//                                  with ini_get
//   BM_IniLookups<Keyed|Std>       the same over a section map with each hash
//   BM_HashText<Keyed|Std>/n       one text of n bytes hashed
//
// The rows over the maps alone repeat the table's and the reader's steps so
// that the hash is the only difference; the Table and File rows time the
// real code, which hashes with the keyed hash.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/ini.h"
#include "core/keyed_hash.h"
#include "core/text.h"
#include "script/name_table.h"

namespace qv7::bench_text_hash {
namespace {

constexpr int kInternedNames = 100'000;
constexpr int kLookedUpTexts = 10'000;
constexpr int kIniSections = 1'000;
constexpr int kKeysPerSection = 10;

// The hash of these maps before they were keyed.
struct StdTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using Keyed = core::KeyedTextHash;
using Std = StdTextHash;

// Names shaped like a game's: a property, class or object word and a number.
std::vector<std::string> distinct_names(int count) {
  static constexpr std::string_view kStems[] = {"bCollideActors", "Location", "DrawScale3D",
                                                "PlayerStart",    "Mover",    "TriggerEvent",
                                                "AmbientSound",   "Tag",      "StaticMeshActor"};
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    names.push_back(fmt::format("{}{}", kStems[static_cast<std::size_t>(i) % std::size(kStems)], i));
  }
  return names;
}

std::vector<std::string> in_capitals(const std::vector<std::string>& texts) {
  std::vector<std::string> upper;
  upper.reserve(texts.size());
  for (const std::string& text : texts) upper.push_back(core::ascii_upper(text));
  return upper;
}

// The name table's indexes and steps with a chosen hash.
template <class Hash>
class NameIndexes {
 public:
  NameIndexes() { intern("None"); }

  std::uint32_t intern(std::string_view text) {
    if (auto it = exact_.find(text); it != exact_.end()) return it->second;
    std::string lowered = core::ascii_lower(text);
    std::uint32_t name = 0;
    if (auto it = lower_.find(lowered); it != lower_.end()) {
      name = it->second;
    } else {
      name = static_cast<std::uint32_t>(names_.size());
      names_.emplace_back(text);
      lower_.emplace(std::move(lowered), name);
    }
    exact_.emplace(std::string(text), name);
    return name;
  }
  std::optional<std::uint32_t> find(std::string_view text) const {
    if (auto it = exact_.find(text); it != exact_.end()) return it->second;
    if (auto it = lower_.find(core::ascii_lower(text)); it != lower_.end()) return it->second;
    return std::nullopt;
  }

 private:
  using Map = std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>>;
  std::vector<std::string> names_;
  Map lower_;
  Map exact_;
};

template <class Table>
void intern_all(benchmark::State& state) {
  const std::vector<std::string> names = distinct_names(kInternedNames);
  for (auto _ : state) {
    Table table;
    for (const std::string& name : names) benchmark::DoNotOptimize(table.intern(name));
  }
  state.SetItemsProcessed(state.iterations() * kInternedNames);
}

template <class Table>
void find_all(benchmark::State& state) {
  const std::vector<std::string> names = distinct_names(kLookedUpTexts);
  Table table;
  for (const std::string& name : names) table.intern(name);
  const std::vector<std::string> texts = state.range(0) == 0 ? names : in_capitals(names);
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(table.find(text));
  }
  state.SetItemsProcessed(state.iterations() * kLookedUpTexts);
}

void BM_InternNamesTable(benchmark::State& state) { intern_all<script::NameTable>(state); }
template <class Hash>
void BM_InternNames(benchmark::State& state) {
  intern_all<NameIndexes<Hash>>(state);
}
BENCHMARK(BM_InternNamesTable)->Name("BM_InternNames/Table")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE1(BM_InternNames, Keyed)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE1(BM_InternNames, Std)->Unit(benchmark::kMillisecond);

void BM_FindNamesTable(benchmark::State& state) { find_all<script::NameTable>(state); }
template <class Hash>
void BM_FindNames(benchmark::State& state) {
  find_all<NameIndexes<Hash>>(state);
}
BENCHMARK(BM_FindNamesTable)->Name("BM_FindNames/Table")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE1(BM_FindNames, Keyed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE1(BM_FindNames, Std)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// (section, key) pairs of an ini text, written in mixed case as files are.
struct IniCase {
  std::string text;
  std::vector<std::pair<std::string, std::string>> lookups;
};

IniCase ini_case() {
  IniCase c;
  const std::vector<std::string> classes = distinct_names(kIniSections);
  for (const std::string& name : classes) {
    const std::string section = "Engine." + name;
    c.text += "[" + section + "]\n";
    for (int k = 0; k < kKeysPerSection; ++k) {
      const std::string key = fmt::format("Setting{}", k);
      c.text += fmt::format("{}={}\n", key, k);
      c.lookups.emplace_back(section, key);
    }
  }
  return c;
}

// The reader's sections and its lookup, with a chosen hash.
template <class Hash>
struct IniSections {
  std::unordered_map<std::string, std::vector<core::IniEntry>, Hash, std::equal_to<>> sections;

  explicit IniSections(const core::Ini& ini) : sections(ini.sections.begin(), ini.sections.end()) {}

  std::optional<std::string_view> get(std::string_view section, std::string_view key) const {
    const auto it = sections.find(core::ascii_lower(section));
    if (it == sections.end()) return std::nullopt;
    const std::string lower_key = core::ascii_lower(key);
    for (auto entry = it->second.rbegin(); entry != it->second.rend(); ++entry) {
      if (entry->lower_key == lower_key) return std::string_view(entry->value);
    }
    return std::nullopt;
  }
};

template <class Lookup>
void read_all(benchmark::State& state, const IniCase& c, const Lookup& lookup) {
  for (auto _ : state) {
    for (const auto& [section, key] : c.lookups) benchmark::DoNotOptimize(lookup(section, key));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.lookups.size()));
}

void BM_IniLookupsFile(benchmark::State& state) {
  const IniCase c = ini_case();
  const core::Ini ini = core::parse_ini(c.text);
  read_all(state, c, [&](std::string_view s, std::string_view k) { return core::ini_get(ini, s, k); });
}
template <class Hash>
void BM_IniLookups(benchmark::State& state) {
  const IniCase c = ini_case();
  const IniSections<Hash> ini(core::parse_ini(c.text));
  read_all(state, c, [&](std::string_view s, std::string_view k) { return ini.get(s, k); });
}
BENCHMARK(BM_IniLookupsFile)->Name("BM_IniLookups/File")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE1(BM_IniLookups, Keyed)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE1(BM_IniLookups, Std)->Unit(benchmark::kMicrosecond);

template <class Hash>
void BM_HashText(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'n');
  const Hash hash;
  for (auto _ : state) benchmark::DoNotOptimize(hash(std::string_view(text)));
}
BENCHMARK_TEMPLATE1(BM_HashText, Keyed)->Arg(8)->Arg(16)->Arg(32)->Arg(128);
BENCHMARK_TEMPLATE1(BM_HashText, Std)->Arg(8)->Arg(16)->Arg(32)->Arg(128);

}  // namespace
}  // namespace qv7::bench_text_hash
