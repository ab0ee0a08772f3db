/*
 * Opens a query by stepping a counter instead of clearing marks, and keeps separate per-thread
 * sets for triangle and model ids.
 */
#include "world/collision/visit_stamps.h"

#include <algorithm>

namespace qv7::world {

void VisitStamps::begin(std::size_t count) {
  if (stamps_.size() < count) stamps_.resize(count, 0);
  ++counter_;
  // Stamps left from before the wrap could equal a reused counter, and 0 is the mark of an id not
  // yet visited.
  if (counter_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0u);
    counter_ = 1;
  }
}

VisitStamps& primitive_visit_stamps() {
  thread_local VisitStamps stamps;
  return stamps;
}

VisitStamps& model_visit_stamps() {
  thread_local VisitStamps stamps;
  return stamps;
}

}  // namespace qv7::world
