#pragma once
// Report rows sorted by a count or a time: descending and stable, so rows
// with equal keys keep the order they were collected in (key order when
// taken from an ordered map; callers that read a hash table collect in
// ascending key order first, so equal rows always print alike).

#include <algorithm>
#include <utility>
#include <vector>

namespace qv7::core {

template <class Row, class Key>
void sort_descending_stable(std::vector<Row>& rows, Key key) {
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return key(a) > key(b); });
}

// The (key, count) pairs of an ordered map, highest count first.
template <class Map>
std::vector<std::pair<typename Map::key_type, typename Map::mapped_type>> rows_by_count(
    const Map& counts) {
  std::vector<std::pair<typename Map::key_type, typename Map::mapped_type>> rows(counts.begin(),
                                                                                 counts.end());
  sort_descending_stable(rows, [](const auto& row) { return row.second; });
  return rows;
}

}  // namespace qv7::core
