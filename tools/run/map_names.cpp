/*
 * Picks the maps out of a list of files by extension and names them, keeping the order and any
 * duplicates.
 */
#include "run/map_names.h"

#include "core/text.h"

namespace qv7::run {
namespace {

constexpr std::string_view kMapExtension = ".unr";

}  // namespace

bool is_map_file(const std::filesystem::path& file) {
  // extension() includes the dot, so the constant does too: "a.UNR" matches, "a.unr.bak" does not.
  return core::ascii_iequals(file.extension().string(), kMapExtension);
}

std::string map_name_of(const std::filesystem::path& file) {
  return core::utf8_lossy(file.stem().string());
}

std::vector<std::string> collect_map_names(std::span<const std::filesystem::path> files) {
  std::vector<std::string> names;
  for (const std::filesystem::path& file : files) {
    if (is_map_file(file)) names.push_back(map_name_of(file));
  }
  return names;
}

}  // namespace qv7::run
