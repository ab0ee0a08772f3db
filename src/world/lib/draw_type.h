#pragma once
// The values of an actor's DrawType byte that the engine's own code tells
// apart.

#include <cstdint>

namespace qv7::world {

inline constexpr std::uint8_t kDrawTypeSprite = 1;
inline constexpr std::uint8_t kDrawTypeMesh = 2;
inline constexpr std::uint8_t kDrawTypeStaticMesh = 8;

}  // namespace qv7::world
