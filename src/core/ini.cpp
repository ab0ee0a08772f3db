/*
 * Turns the bytes of an .ini file into entries grouped by section, answers lookups on them, merges
 * one set over another and writes them back as text. Loading is a chain: bytes are read, decoded
 * to one string, then parsed line by line into owned copies. Section names and match keys are
 * stored in lower case, so a query lowers its arguments once and compares plain strings. The order
 * of entries within a section carries meaning: single lookups and edits search from the back,
 * listing and writing go from the front.
 */
#include "core/ini.h"

#include <algorithm>
#include <unordered_set>

#include "core/text.h"

namespace qv7::core {
namespace {

// The size test must come first: std::equal reads as many bytes as the mark has, past the end of a
// shorter file.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Null means the section is absent, while a header without keys gives an empty list. The pointer
// borrows from the Ini.
const std::vector<IniEntry>* find_section(const Ini& ini, std::string_view section) {
  const auto it = ini.sections.find(ascii_lower(section));
  return it == ini.sections.end() ? nullptr : &it->second;
}

}  // namespace

std::string decode_ini_text(std::span<const std::uint8_t> bytes) {
  if (starts_with_bytes(bytes, {0xFF, 0xFE})) return utf16_bytes_to_string(bytes.subspan(2), false);
  if (starts_with_bytes(bytes, {0xFE, 0xFF})) return utf16_bytes_to_string(bytes.subspan(2), true);
  // The mark is dropped but not relied on: the remaining bytes are still checked, and fall back to
  // Latin-1 when they are not valid UTF-8.
  if (starts_with_bytes(bytes, {0xEF, 0xBB, 0xBF})) bytes = bytes.subspan(3);
  const std::string_view text = as_chars(bytes);
  if (is_valid_utf8(text)) return std::string(text);
  return latin1_to_string(bytes);
}

Ini parse_ini(std::string_view text) {
  Ini ini;
  std::vector<IniEntry>* current = nullptr;
  std::string current_name;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim_white(text.substr(start, end - start));
    // Advanced before any `continue`, so skipped lines move on too. After a last line without a
    // newline it is one past the size, which ends the loop.
    start = end + 1;

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.size() > 1 && line.back() == ']') {
      current_name = ascii_lower(trim_white(line.substr(1, line.size() - 2)));
      // A header seen again finds the same list, so its later keys append to the earlier ones.
      current = &ini.sections[current_name];
      continue;
    }
    // Splits at the first "=" only: "a=b=c" gives key "a" and value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_white(line.substr(0, eq));
    std::string_view value = trim_white(line.substr(eq + 1));
    // Trimming came before this, so blanks inside the quotes survive. One pair is removed; a lone
    // quote is too short to match and stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Keys ahead of any header go to the section with the empty name, created only when such a key
    // appears.
    if (current == nullptr) current = &ini.sections[current_name];
    current->push_back({ascii_lower(key), std::string(key), std::string(value)});
  }
  return ini;
}

Result<Ini, FileError> load_ini_file(const std::filesystem::path& path) {
  QV7_TRY(const std::vector<std::uint8_t> bytes, read_file_bytes(path, kMaxIniFileBytes));
  return parse_ini(decode_ini_text(bytes));
}

std::optional<std::string_view> ini_get(const Ini& ini, std::string_view section,
                                        std::string_view key) {
  const std::vector<IniEntry>* entries = find_section(ini, section);
  if (entries == nullptr) return std::nullopt;
  const std::string lower_key = ascii_lower(key);
  // Walks backwards, so the first match found is the last one written.
  for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
    if (it->lower_key == lower_key) return std::string_view(it->value);
  }
  return std::nullopt;
}

std::vector<std::string_view> ini_get_all(const Ini& ini, std::string_view section,
                                          std::string_view key) {
  std::vector<std::string_view> values;
  const std::vector<IniEntry>* entries = find_section(ini, section);
  if (entries == nullptr) return values;
  const std::string lower_key = ascii_lower(key);
  for (const IniEntry& entry : *entries) {
    if (entry.lower_key == lower_key) values.push_back(entry.value);
  }
  return values;
}

std::vector<std::pair<std::string_view, std::string_view>> ini_section_entries(
    const Ini& ini, std::string_view section) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  const std::vector<IniEntry>* entries = find_section(ini, section);
  if (entries == nullptr) return pairs;
  pairs.reserve(entries->size());
  for (const IniEntry& entry : *entries) pairs.emplace_back(entry.key, entry.value);
  return pairs;
}

void ini_set(Ini& ini, std::string_view section, std::string_view key, std::string_view value) {
  std::vector<IniEntry>& entries = ini.sections[ascii_lower(section)];
  std::string lower_key = ascii_lower(key);
  // Edits the entry ini_get would return. Earlier duplicates keep their values, and the edited
  // entry keeps its own key spelling.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->lower_key == lower_key) {
      it->value = std::string(value);
      return;
    }
  }
  entries.push_back({std::move(lower_key), std::string(key), std::string(value)});
}

void ini_merge(Ini& target, const Ini& source) {
  if (&target == &source) return;  // merging an Ini over itself changes nothing
  for (const auto& [name, source_entries] : source.sections) {
    // Creates the section even when the source's is empty, so bare headers carry over.
    std::vector<IniEntry>& entries = target.sections[name];
    if (source_entries.empty()) continue;
    // All source keys are gathered before anything is erased, so the source's own repeats survive.
    // With target x=1, y=2, x=3 and source x=8, x=9 the result is y=2, x=8, x=9.
    std::unordered_set<std::string_view, KeyedTextHash> replaced;
    for (const IniEntry& entry : source_entries) replaced.insert(entry.lower_key);
    std::erase_if(entries, [&](const IniEntry& entry) { return replaced.contains(entry.lower_key); });
    entries.insert(entries.end(), source_entries.begin(), source_entries.end());
  }
}

std::string ini_to_text(const Ini& ini) {
  std::vector<const std::string*> names;
  names.reserve(ini.sections.size());
  // Sorting pointers avoids copying the names; they stay valid because the map is not changed
  // here.
  for (const auto& section : ini.sections) names.push_back(&section.first);
  std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
    return std::string_view(*a) < std::string_view(*b);  // byte order, shorter prefix first
  });
  std::string out;
  for (const std::string* name : names) {
    // The empty name is written as "[]", which parse_ini reads back as the same section.
    out += '[';
    out += *name;
    out += "]\n";
    for (const IniEntry& entry : ini.sections.at(*name)) {
      out += entry.key;
      out += '=';
      out += entry.value;
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

}  // namespace qv7::core
