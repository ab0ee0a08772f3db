#pragma once
// A saved value from any of its payloads, for the save tests' tables.

#include <utility>

#include "world/save/save_game.h"

namespace qv7::world::save_test {

inline SavedValue sv(SavedValue::Payload payload) { return SavedValue{std::move(payload)}; }

}  // namespace qv7::world::save_test
