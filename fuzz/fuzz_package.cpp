// libFuzzer target: package parsing, the naming services, tagged property
// lists, export decoding and script bytecode decoding. Any input must end in
// a result or a PackageError.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes builder packages and every package
// of the demo game there as the seed corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_seeds.h"

#include "package/bytecode.h"
#include "package/object.h"
#include "package/package.h"
#include "package/props.h"
#include "support/package_builder.h"
#include "support/sample_packages.h"
#include "support/sample_scripts.h"

using namespace qv7;

namespace {

const package::Package& fixed_names() {
  static const package::Package names = [] {
    package::Package p;
    for (const char* n : {"None", "DrawScale", "Vector", "Prop", "Palette"}) p.names.push_back({n, 0});
    return p;
  }();
  return names;
}

void read_list(const package::Package& p, package::Reader r) {
  auto tags = package::read_property_list(p, r);
  if (!tags.ok()) return;
  for (const package::Tag& t : *tags) {
    (void)package::tag_object_ref(t);
    (void)package::tag_f32(t);
    (void)package::find_tag(p, *tags, package::name_text(p, t.name), t.array_index);
  }
}

// The bytes as one script: the first two bytes give its loaded size.
void decode_raw_script(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::uint32_t script_size = data[0] | (std::uint32_t{data[1]} << 8);
  package::Reader r(package::Bytes(data + 2, size - 2));
  auto tokens = package::decode_script(fixed_names(), r, script_size);
  if (!tokens.ok()) (void)tokens.error().text();
}

// Decodes the export under its own class name and under the choices an
// input cannot reach through that name alone.
void decode_export_all_ways(const package::Package& p, std::size_t i) {
  const std::string own(package::export_class_name(p, i));
  for (const char* fallback : {"Object", "Class", "Function", "State", "Struct", "Texture"}) {
    const std::vector<std::string> chain{own, fallback};
    auto decoded = package::decode_export(p, i, chain);
    if (!decoded.ok()) (void)decoded.error().text();
  }
  package::Reader r = package::export_reader(p, i);
  auto tokens = package::decode_script(p, r, static_cast<std::uint32_t>(r.remaining()));
  if (!tokens.ok()) (void)tokens.error().text();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return 0;
  using fuzzing::write_seed;
  testing::PackageBuilder reordered = testing::sample_package_builder();
  reordered.table_order({testing::Table::Exports, testing::Table::Names, testing::Table::Imports});
  write_seed(*seeds, "sample.utx", testing::sample_package().bytes);
  write_seed(*seeds, "reordered.utx", reordered.build().bytes);
  write_seed(*seeds, "every_tag.u", testing::every_tag_package().bytes);
  write_seed(*seeds, "large.u", testing::large_package(60, 20).bytes);
  write_seed(*seeds, "scripts.u", testing::script_sample_package().bytes);
  // Hundreds of exports sharing one name of many kilobytes: each path lookup
  // compared the long text once per export until names were compared once.
  testing::PackageBuilder shared_name;
  const std::int32_t long_name = shared_name.name(std::string(10000, 'n'));
  for (int k = 0; k < 300; ++k) shared_name.add_export({.name = long_name});
  write_seed(*seeds, "shared_name.u", shared_name.build().bytes);
  fuzzing::write_demo_package_seeds(*seeds, fuzzing::DemoPackages::All);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The raw input as a property list, against a fixed name table.
  read_list(fixed_names(), package::Reader(package::Bytes(data, size)));
  decode_raw_script(data, size);

  auto parsed = package::parse_package("Fuzz", "Fuzz.u", std::vector<std::uint8_t>(data, data + size));
  if (!parsed.ok()) {
    (void)parsed.error().text();
    return 0;
  }
  const package::Package& p = *parsed;
  for (std::size_t i = 0; i < p.imports.size(); ++i) {
    (void)package::outer_package_name(p, i);
    (void)package::object_path(p, package::import_ref(i));
  }
  for (std::size_t i = 0; i < p.exports.size(); ++i) {
    (void)package::export_class_name(p, i);
    (void)package::export_class_package_name(p, i);
    (void)package::find_export_by_path(p, package::object_path(p, package::export_ref(i)));
    read_list(p, package::export_reader(p, i));
    decode_export_all_ways(p, i);
  }
  return 0;
}
