#pragma once
// Report rows sorted by a count or a time: descending and stable, so rows
// with equal keys keep the order they were collected in (key order when
// taken from an ordered map; callers that read a hash table collect in
// ascending key order first, so equal rows always print alike).

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace qv7::run {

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

// What an error-log line counts under: the text after its first space (so
// lines that differ only in their first word, the erring object, share
// it); a line without a space is its own kind.
inline std::string_view error_kind(std::string_view line) {
  const std::size_t space = line.find(' ');
  return space == std::string_view::npos ? line : line.substr(space + 1);
}

}  // namespace qv7::run
