#pragma once
// Ini: one parsed .ini text. Sections (names trimmed and ASCII-lower-cased)
// each hold their key and value entries in reading order; a repeated key
// gives several entries. Section and key arguments of the queries are
// compared without regard to ASCII case and are never trimmed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/keyed_hash.h"
#include "core/result.h"

namespace qv7::core {

struct IniEntry {
  std::string lower_key;  // what every key match compares against
  std::string key;        // as written (trimmed): used for listing and writing
  std::string value;

  bool operator==(const IniEntry&) const = default;
};

struct Ini {
  // No order of sections is kept (the keyed hash's order changes from run to
  // run); only the writer sorts them.
  KeyedTextMap<std::vector<IniEntry>> sections;

  bool operator==(const Ini&) const = default;
};

// File bytes to text: a UTF-16 byte-order mark (either order) selects
// UTF-16, a UTF-8 mark is dropped, and the rest is UTF-8 when all of it is
// valid, else ISO 8859-1 as a whole.
std::string decode_ini_text(std::span<const std::uint8_t> bytes);
// Never fails: lines that are neither section headers nor key lines are skipped.
Ini parse_ini(std::string_view text);

// The ini format sets no size of its own; what bounds a file is what reading
// it costs. One is held as bytes, then as text (UTF-16 grows by half, Latin-1
// up to double), then as entries that keep each key twice and each value
// once: some seven times its size at the worst. Real settings and
// localisation files run from kilobytes to a few hundred, so 16 MiB is far
// above any of them and keeps the worst near 110 MB.
inline constexpr std::uint64_t kMaxIniFileBytes = std::uint64_t{16} << 20;
// A file that cannot be read, or is not a regular file of at most
// kMaxIniFileBytes bytes, gives the file system's error.
Result<Ini, FileError> load_ini_file(const std::filesystem::path& path);

// The value of the last matching entry, so that a repeated key's last
// occurrence wins. Results borrow the Ini's texts.
std::optional<std::string_view> ini_get(const Ini& ini, std::string_view section,
                                        std::string_view key);
std::vector<std::string_view> ini_get_all(const Ini& ini, std::string_view section,
                                          std::string_view key);
// (key as written, value) of every entry of the section, in order.
std::vector<std::pair<std::string_view, std::string_view>> ini_section_entries(
    const Ini& ini, std::string_view section);

// Changes the last matching entry, or appends a new one keeping the key's
// letter case; the value is stored exactly as given.
void ini_set(Ini& ini, std::string_view section, std::string_view key, std::string_view value);
// Every key the source gives replaces all of the target's entries for it
// (the source's entries go to the end of the section); keys only the target
// has keep their place.
void ini_merge(Ini& target, const Ini& source);
// Sections in byte order of their names, each as "[name]", its "key=value"
// lines and an empty line. Nothing is quoted or escaped.
std::string ini_to_text(const Ini& ini);

}  // namespace qv7::core
