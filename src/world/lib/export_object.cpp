/*
 * Several ways of naming an export (script object, package name and index, package reference) are
 * reduced to a loaded package and an index, and meet in decode_export_native_at. That checks the
 * index, finds the class chain and calls read_export_object for the two decoding stages: the
 * export first, then its native data. Nothing is cached here.
 */
#include "world/lib/export_object.h"

#include "package/object.h"
#include "script/vm.h"

namespace qv7::world {

std::optional<assets::NativeData> read_export_object(const package::Package& package,
                                                     std::size_t export_index,
                                                     std::span<const std::string> class_chain) {
  package::PResult<package::DecodedExport> decoded =
      package::decode_export(package, export_index, class_chain);
  if (!decoded.ok()) return std::nullopt;
  package::PResult<std::optional<assets::NativeData>> data =
      assets::decode_export_native(package, export_index, *decoded);
  if (!data.ok()) return std::nullopt;
  // Success can still carry an empty optional, when the class has no native data; the caller sees
  // none either way.
  return std::move(*data);
}

namespace {

// None past the package's exports (any 64-bit index may come in).
std::optional<ExportNative> decode_export_native_at(package::PackageSet& set, package::SharedPackage package,
                                                    std::uint64_t export_index) {
  // The range is checked on the 64-bit value, before the cast to size_t could shorten it to a
  // valid-looking index.
  if (!package || export_index >= package->exports.size()) return std::nullopt;
  const auto index = static_cast<std::size_t>(export_index);
  const package::ClassChain chain = package::class_of_export(set, *package, index);
  std::optional<assets::NativeData> data = read_export_object(*package, index, *chain);
  if (!data) return std::nullopt;
  // The package travels with the data, which keeps it loaded for resolving references later.
  return ExportNative{std::move(package), index, std::move(*data)};
}

}  // namespace

std::optional<ExportNative> read_object_export(script::Vm& vm, script::ObjId object) {
  return read_object_export_parts(vm, object).native;
}

ObjectExportRead read_object_export_parts(script::Vm& vm, script::ObjId object) {
  // An id past the object table reads as an object without a package.
  if (object.index >= vm.db.objects.size()) return {};
  const std::optional<script::PackageKey> key = vm.db.objects.at(object).export_key;
  if (!key) return {};
  package::PackageSet& set = vm.db.packages();
  package::PResult<package::SharedPackage> package = package::package_set_load(set, key->package_name());
  if (!package.ok()) return {};
  // From here package_loaded is true whatever the decoding gives, so an empty native means a
  // lasting failure.
  return {true, decode_export_native_at(set, *package, key->export_index)};
}

std::optional<ExportNative> read_named_export(script::Vm& vm, std::string_view package_name,
                                              std::uint64_t export_index) {
  package::PackageSet& set = vm.db.packages();
  package::PResult<package::SharedPackage> package = package::package_set_load(set, package_name);
  if (!package.ok()) return std::nullopt;
  return decode_export_native_at(set, *package, export_index);
}

std::optional<ExportNative> read_package_ref(package::PackageSet& set, const package::SharedPackage& package,
                                             package::ObjRef ref) {
  // Reference 0 means no object.
  if (ref == 0 || !package) return std::nullopt;
  auto resolved = package::resolve_package_ref(set, package, ref);
  if (!resolved) return std::nullopt;
  // The resolved pair names the package that holds the export, which may differ from the one the
  // reference was read in.
  return decode_export_native_at(set, std::move(resolved->first), resolved->second);
}

}  // namespace qv7::world
