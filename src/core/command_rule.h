#pragma once
// The command tables of the programs: each command word with the number of
// words it needs, for the one check every program makes before dispatching.

#include <cstddef>
#include <span>
#include <string_view>

namespace qv7::core {

struct CommandRule {
  std::string_view word;
  std::size_t count;  // words needed, the command word included
  bool at_least;      // otherwise exactly
};

// The rule of the command word; null when the table has none.
inline const CommandRule* find_command_rule(std::span<const CommandRule> table,
                                            std::string_view word) {
  for (const CommandRule& rule : table) {
    if (rule.word == word) return &rule;
  }
  return nullptr;
}

// Whether a command line of `count` words fits the rule.
inline bool command_count_fits(const CommandRule& rule, std::size_t count) {
  return rule.at_least ? count >= rule.count : count == rule.count;
}

}  // namespace qv7::core
