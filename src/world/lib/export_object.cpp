#include "world/lib/export_object.h"

#include "package/object.h"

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
  return std::move(*data);
}

}  // namespace qv7::world
