#pragma once
// Where a property lives in an object's value list, as the access layer
// finds it.

#include <cstdint>

namespace qv7::world {

// Whether the class has the property, and its first slot (0 when not).
// Element i of a static array is at slot + i.
struct PropertySlot {
  bool found = false;
  std::uint64_t slot = 0;
  bool operator==(const PropertySlot&) const = default;
};

}  // namespace qv7::world
