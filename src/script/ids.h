#pragma once
// The three index types that script values carry. Each wraps a u32 in a type
// of its own so that a name, an object and a class-database entry can never be
// passed for one another; all three are compared and hashed as numbers.

#include <compare>
#include <cstddef>
#include <cstdint>

#include "core/fast_hash.h"

namespace qv7::script {

// An entry of the runtime's name table; Name 0 is "None" and stands for no
// name wherever a name is optional.
struct Name {
  std::uint32_t index = 0;

  constexpr bool is_none() const { return index == 0; }
  friend constexpr auto operator<=>(Name, Name) = default;
};

inline constexpr Name kNoneName{0};

// A script object in the runtime's object table.
struct ObjId {
  std::uint32_t index = 0;
  friend constexpr auto operator<=>(ObjId, ObjId) = default;
};

// An entry of the class database: a class, struct, state or function.
struct StructId {
  std::uint32_t index = 0;
  friend constexpr auto operator<=>(StructId, StructId) = default;
};

// A value slot: of a function's frame, an object, the class defaults or a
// struct's members.
using SlotIndex = std::size_t;
// The index of a top-level statement of compiled code.
using StatementIndex = std::size_t;

// The engine's multiplicative hash over the wrapped index, for maps keyed by
// any of the three.
struct IdHash {
  template <class Id>
  std::size_t operator()(Id id) const {
    return core::FastHash{}(id.index);
  }
};

}  // namespace qv7::script
