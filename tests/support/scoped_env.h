#pragma once
// ScopedEnv: sets or unsets one environment variable for the life of the
// guard and puts the old state back afterwards, so that no test depends on
// the developer's environment or leaks into the next test. Both changes
// forget the cached switch reads (core/env.h), which the engine keeps for a
// whole run, so that the code under test sees the switch as the guard left it.

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/env.h"

namespace qv7::testing {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = std::string(old);
    apply(value);
  }
  ~ScopedEnv() { apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
    core::reset_env_cache();
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Many ScopedEnv guards as one: the names in `unset` unset, then the pairs
// in `set` set. They are undone last to first, so a name both unset and
// set comes back as it was.
class ScopedEnvs {
 public:
  using Pair = std::pair<std::string, std::string>;
  using Pairs = std::vector<Pair>;
  explicit ScopedEnvs(std::initializer_list<Pair> set = {}) : ScopedEnvs({}, Pairs(set)) {}
  explicit ScopedEnvs(const Pairs& set) : ScopedEnvs({}, set) {}
  ScopedEnvs(std::span<const char* const> unset, const Pairs& set) {
    for (const char* name : unset) guards_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    for (const auto& [name, value] : set) guards_.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  ~ScopedEnvs() {
    while (!guards_.empty()) guards_.pop_back();
  }
  ScopedEnvs(const ScopedEnvs&) = delete;
  ScopedEnvs& operator=(const ScopedEnvs&) = delete;

 private:
  std::vector<std::unique_ptr<ScopedEnv>> guards_;
};

}  // namespace qv7::testing
