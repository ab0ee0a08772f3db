#pragma once
// Where a property lives in an object's value list, as the access layer
// finds it, and the key of the World's memo of those lookups.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/fast_hash.h"
#include "script/ids.h"
#include "script/property_type.h"

namespace qv7::world {

// Whether the class has the property, and its first slot (0 when not).
// Element i of a static array is at slot + i.
struct PropertySlot {
  bool found = false;
  std::uint64_t slot = 0;
  bool operator==(const PropertySlot&) const = default;
};

// A property of a class: the class entry and the interned property name.
struct PropertyCacheKey {
  script::EntryIndex class_entry = 0;
  script::Name name;
  bool operator==(const PropertyCacheKey&) const = default;
};

// The pair hashed class first: ((class * K) rotl 5 ^ name) * K.
struct PropertyCacheKeyHash {
  std::size_t operator()(const PropertyCacheKey& key) const {
    return core::FastHash{}(
        std::pair<std::uint32_t, std::uint32_t>(key.class_entry, key.name.index));
  }
};

}  // namespace qv7::world
