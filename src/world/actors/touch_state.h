#pragma once
// The touching bookkeeping of the running level: which actors touch which,
// and the grid the touch pass sorts actors into. Held in World::touch.

namespace qv7::world {

// Filled by the touch bookkeeping; empty until that lands.
struct TouchState {};

}  // namespace qv7::world
