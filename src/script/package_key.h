#pragma once
// PackageKey: names one export of one package across the runtime, as the
// lower-cased package name and the export index. Every key of one package
// shares one text from the class database's pool, so keys are cheap to copy
// and compare.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/keyed_hash.h"

namespace qv7::script {

struct PackageKey {
  std::shared_ptr<const std::string> package;  // lower-cased package name
  std::uint32_t export_index = 0;

  std::string_view package_name() const {
    return package ? std::string_view(*package) : std::string_view();
  }
  friend bool operator==(const PackageKey& a, const PackageKey& b) {
    return a.export_index == b.export_index &&
           (a.package == b.package || a.package_name() == b.package_name());
  }
};

// Package names come from the game's files: keyed.
struct PackageKeyHash {
  core::KeyedTextHash text;
  std::size_t operator()(const PackageKey& key) const {
    return text(key.package_name(), key.export_index);
  }
};

}  // namespace qv7::script
