/*
 * The defaulted destructor and moves handle every field of World in turn.
 */
#include "world/lib/world.h"

namespace qv7::world {

World::~World() = default;
World::World(World&&) = default;
World& World::operator=(World&&) = default;

}  // namespace qv7::world
