#include "script/name_table.h"

#include "core/text.h"

#include <fmt/format.h>

#include "core/fatal.h"

namespace qv7::script {
namespace {

// Names are u32 indices.
constexpr std::size_t kMaxNames = 0xFFFFFFFFu;

// What one text kept by the table costs beside its bytes: its terminator,
// the string itself and its share of a hash-map node.
constexpr std::int64_t kNameEntryOverhead = 65;

std::int64_t entry_bytes(std::string_view text) {
  return static_cast<std::int64_t>(text.size()) + kNameEntryOverhead;
}

}  // namespace

NameTable::NameTable() { intern("None"); }

std::optional<Name> NameTable::find_lower(std::string_view text, std::string& lowered) const {
  if (!exact_index_.empty()) {
    if (auto it = exact_index_.find(text); it != exact_index_.end()) return it->second;
  }
  lowered = core::ascii_lower(text);
  if (auto it = lower_index_.find(lowered); it != lower_index_.end()) return it->second;
  return std::nullopt;
}

Name NameTable::intern(std::string_view text) {
  if (auto it = exact_index_.find(text); it != exact_index_.end()) return it->second;
  std::string lowered = core::ascii_lower(text);
  Name name;
  // Names are never freed, so each new text is charged for good: a
  // script that makes names from long texts runs into the memory budget
  // (in script code, before anything is added).
  if (auto it = lower_index_.find(lowered); it != lower_index_.end()) {
    charge_.add(entry_bytes(text));
    name = it->second;
  } else {
    if (names_.size() >= kMaxNames) core::fatal("name table full");
    charge_.add(3 * entry_bytes(text));
    name = Name{static_cast<std::uint32_t>(names_.size())};
    names_.emplace_back(text);
    lower_index_.emplace(std::move(lowered), name);
  }
  exact_index_.emplace(std::string(text), name);
  return name;
}

std::optional<Name> NameTable::find(std::string_view text) const {
  std::string lowered;
  return find_lower(text, lowered);
}

const std::string& NameTable::text(Name name) const {
  if (name.index >= names_.size()) {
    core::fatal(fmt::format("name index {} outside the name table of {}", name.index,
                            names_.size()));
  }
  return names_[name.index];
}

std::string_view NameTable::text_or_bad(Name name) const {
  return name.index < names_.size() ? std::string_view(names_[name.index]) : kBadNameText;
}

}  // namespace qv7::script
