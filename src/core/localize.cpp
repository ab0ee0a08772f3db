/*
 * Finds a translated text by trying one language's file after another. For each language,
 * localize() looks in the config's loc_cache under the file name; on a miss it walks the System
 * folder, parses what it finds and stores the result there. An empty optional in the cache stands
 * for a file that could not be found or loaded.
 */
#include "core/localize.h"

#include <vector>

#include "core/switch_text.h"
#include "core/file_io.h"
#include "core/text.h"

namespace qv7::core {
namespace {

// Walks the relative name piece by piece from the System folder, matching
// each piece against a real directory listing. Nothing but listed entries
// can be reached, so ".." and absolute names never leave the folder.
std::optional<std::filesystem::path> find_localisation_file(const std::filesystem::path& system_dir,
                                                            std::string_view file_name) {
  std::vector<std::string_view> pieces;
  for (std::string_view piece : split_list(file_name, "\\/")) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  // Without this return, a name that is empty or made only of separators would yield the System
  // folder itself.
  if (pieces.empty()) return std::nullopt;
  std::filesystem::path current = system_dir;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool last = i + 1 == pieces.size();
    const auto entries = list_directory(current);
    if (!entries) return std::nullopt;
    bool found = false;
    for (const DirEntry& entry : *entries) {
      // The last piece must be a file and every earlier one a folder, so an entry of the wrong
      // kind is passed over even when its name matches.
      if (entry.is_directory == last || !ascii_iequals(entry.name, pieces[i])) continue;
      current = entry.path;
      found = true;
      break;
    }
    if (!found) return std::nullopt;
  }
  return current;
}

std::optional<Ini> load_localisation_file(const std::filesystem::path& system_dir,
                                          std::string_view file_name) {
  const auto path = find_localisation_file(system_dir, file_name);
  if (!path) return std::nullopt;
  auto ini = load_ini_file(*path);
  if (!ini.ok()) return std::nullopt;
  return std::move(ini).value();
}

}  // namespace

std::vector<std::string_view> localisation_languages(const GameConfig& config) {
  std::vector<std::string_view> languages{config.language};
  for (std::string_view more : {kDefaultLanguage, std::string_view(config.ini_language)}) {
    bool seen = false;
    // The comparison is exact: "int" and "INT" would count as two languages.
    for (std::string_view have : languages) seen = seen || have == more;
    if (!seen) languages.push_back(more);
  }
  return languages;
}

std::optional<std::string> localize(GameConfig& config, std::string_view package,
                                    std::string_view section, std::string_view key) {
  // Lowered so that differently cased spellings of one package share a cache entry.
  const std::string lower_package = ascii_lower(package);
  for (std::string_view language : localisation_languages(config)) {
    std::string file_name = lower_package;
    file_name += '.';
    file_name += language;
    auto it = config.loc_cache.find(file_name);
    if (it == config.loc_cache.end()) {
      auto ini = load_localisation_file(config.system_dir, file_name);
      it = config.loc_cache.emplace(std::move(file_name), std::move(ini)).first;
    }
    // A file that failed to load is skipped like a missing one, and the next language is tried.
    if (!it->second) continue;
    if (auto value = ini_get(*it->second, section, key)) return std::string(*value);
  }
  return std::nullopt;
}

}  // namespace qv7::core
