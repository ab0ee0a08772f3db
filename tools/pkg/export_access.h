#pragma once
// What the export commands of qv7-pkg share: one package of a game folder
// opened by name, exports decoded with their class chains, and readers over
// the native data that follows an export's property list.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/result.h"
#include "package/object.h"
#include "package/package.h"
#include "package/set.h"

namespace qv7::pkg {

// A fallible step of a command: its error is the text after "error: ".
template <class T>
using TextResult = core::Result<T, std::string>;

template <class T>
TextResult<T> with_text(package::PResult<T> result) {
  if (!result.ok()) return core::Err{result.error().text()};
  return std::move(result).value();
}

// The game folder's package set and one package loaded from it. The set
// stays open beside the package, for the class chains of its exports.
struct GamePackage {
  package::PackageSet set;
  package::SharedPackage package;
};

// The named package's failure is the command's; another package that the
// set cannot load is named on `err`, once.
TextResult<GamePackage> open_game_package(const std::string& game_folder,
                                          std::string_view package_name, std::ostream& err);

// Export `export_index` (below the export count) decoded with its class chain.
package::PResult<package::DecodedExport> decode_with_chain(package::PackageSet& set,
                                                           const package::Package& package,
                                                           std::size_t export_index);

// A reader over the bytes the export decoder left unread, whose offsets are
// file offsets.
package::Reader native_reader(const package::DecodedExport& decoded);

// `length` bytes of the package file from `offset`; none when the range does
// not lie inside the file.
std::optional<package::Bytes> file_bytes(const package::Package& package, std::uint64_t offset,
                                         std::uint64_t length);

}  // namespace qv7::pkg
