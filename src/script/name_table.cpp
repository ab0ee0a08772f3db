#include "script/name_table.h"

#include "core/text.h"

#include <fmt/format.h>

#include "core/fatal.h"

namespace qv7::script {
namespace {

// Names are u32 indices.
constexpr std::size_t kMaxNames = 0xFFFFFFFFu;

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
  if (auto it = lower_index_.find(lowered); it != lower_index_.end()) {
    name = it->second;
  } else {
    if (names_.size() >= kMaxNames) core::fatal("name table full");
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
