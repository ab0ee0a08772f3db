#pragma once
// Which files of a game folder are maps, and what each map is called.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qv7::run {

// Extension "unr" in any letter case.
bool is_map_file(const std::filesystem::path& file);

// The file name without its extension, as text (bytes that are no valid
// UTF-8 replaced).
std::string map_name_of(const std::filesystem::path& file);

// The names of the map files among `files`, in their order.
std::vector<std::string> collect_map_names(std::span<const std::filesystem::path> files);

}  // namespace qv7::run
