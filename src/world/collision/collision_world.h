#pragma once
// The level's collision store. It works on geometry and plain values only
// (no Vm), so the world owns one and everything that moves asks it.

#include <unordered_set>

#include "script/ids.h"

namespace qv7::world {

struct CollisionWorld {
  // Owners whose geometry traces pass through: destroyed actors and actors
  // that stopped colliding.
  std::unordered_set<script::ObjId, script::IdHash> disabled_owners;
};

}  // namespace qv7::world
