#pragma once
// The native data of one package export, decoded without the asset cache,
// for world code that needs an export once or caches it itself.

#include <optional>
#include <span>
#include <string>

#include "assets/loader.h"
#include "package/package.h"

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

}  // namespace qv7::world
