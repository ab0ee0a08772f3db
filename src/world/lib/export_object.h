#pragma once
// The native data of one package export, decoded without the asset cache,
// for world code that needs an export once or caches it itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assets/loader.h"
#include "package/package.h"
#include "package/set.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Decodes export `export_index` of `package` with its class chain (class
// names, nearest first, as package::class_of_export gives them) and returns
// its native data, owned by the caller. None, silently, when the export
// does not decode, its class has no native data decoder, or the native data
// does not decode. Every call decodes afresh. `export_index` must be below
// the export count.
std::optional<assets::NativeData> read_export_object(const package::Package& package,
                                                     std::size_t export_index,
                                                     std::span<const std::string> class_chain);

// A decoded export together with where it came from, so that the references
// inside its data can be resolved in its own package.
struct ExportNative {
  package::SharedPackage package;
  std::size_t export_index = 0;
  assets::NativeData data;
};

// The native data of the export behind a script object: its package loaded
// by name through the package set, the export's class found and the export
// decoded. None when the object does not come from a package, the package
// does not load or the export does not decode.
std::optional<ExportNative> read_object_export(script::Vm& vm, script::ObjId object);

// read_object_export with its two failures told apart, for callers that
// remember failures: `package_loaded` is false when the object does not
// come from a package or its package does not load (a later call may still
// succeed); with it true and no `native`, the export is past the package's
// exports or does not decode, which stays so for the whole run.
struct ObjectExportRead {
  bool package_loaded = false;
  std::optional<ExportNative> native{};
};
ObjectExportRead read_object_export_parts(script::Vm& vm, script::ObjId object);

// The same for the export of that index in the package of that name (the
// set's lookup ignores ASCII case). None when the package does not load,
// the index is past its exports or the export does not decode.
std::optional<ExportNative> read_named_export(script::Vm& vm, std::string_view package_name,
                                              std::uint64_t export_index);

// The same for an object reference of `package`, resolved through the set.
// None for reference 0 and for one that does not resolve or decode.
std::optional<ExportNative> read_package_ref(package::PackageSet& set,
                                             const package::SharedPackage& package,
                                             package::ObjRef ref);

}  // namespace qv7::world
