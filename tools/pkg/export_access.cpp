/*
 * Opens a package together with its set, decodes exports with the class chain taken from a set,
 * and gives bounded access to raw bytes.
 */
#include "pkg/export_access.h"

#include "package/load_warnings.h"

namespace qv7::pkg {

TextResult<GamePackage> open_game_package(const std::string& game_folder,
                                          std::string_view package_name, std::ostream& err) {
  GamePackage opened;
  // The set comes first because the package is loaded through it.
  QV7_TRY(opened.set, with_text(package::open_game_warning_of_failures(game_folder, err)));
  QV7_TRY(opened.package, package::load_named_package(opened.set, package_name));
  return opened;
}

package::PResult<package::DecodedExport> decode_with_chain(package::PackageSet& set,
                                                           const package::Package& package,
                                                           std::size_t export_index) {
  const package::ClassChain chain = package::class_of_export(set, package, export_index);
  return package::decode_export(package, export_index, *chain);
}

package::Reader native_reader(const package::DecodedExport& decoded) {
  return package::Reader(decoded.rest, decoded.rest_offset);
}

std::optional<package::Bytes> file_bytes(const package::Package& package, std::uint64_t offset,
                                         std::uint64_t length) {
  const std::uint64_t size = package.data.size();
  // Written without `offset + length`, which could wrap. In a 100-byte file, offset 90 leaves room
  // for 10, so length 20 gives none; offset 100 with length 0 gives an empty range.
  if (offset > size || length > size - offset) return std::nullopt;
  return package::Bytes(package.data).subspan(offset, length);
}

}  // namespace qv7::pkg
