#include "core/paged_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qv7::core {
namespace {

struct Id {
  std::uint32_t index = 0;
};

TEST(PagedMap, EntriesAcrossPageBoundsStayApart) {
  PagedMap<Id, std::string> map;
  EXPECT_EQ(map.find(Id{0}), nullptr);  // no page at all
  // Both sides of the first page bounds, and one far past the others.
  const std::uint32_t keys[] = {0, 63, 64, 127, 128, 100000};
  for (const std::uint32_t k : keys) map[Id{k}] = std::to_string(k);
  EXPECT_EQ(map.size(), std::size(keys));
  for (const std::uint32_t k : keys) {
    ASSERT_NE(map.find(Id{k}), nullptr) << k;
    EXPECT_EQ(*map.find(Id{k}), std::to_string(k));
  }
  // Absent slots of an allocated page, of a page never made, and past the
  // last page.
  for (const std::uint32_t k : {1u, 65u, 5000u, 100001u, 4000000000u}) {
    EXPECT_FALSE(map.contains(Id{k})) << k;
  }
}

TEST(PagedMap, EraseAndReinsertCountOnceAndStartFromDefault) {
  PagedMap<std::uint32_t, int> map;
  map[7] = 3;
  map[7] = 4;  // the same key again: still one entry
  map[8] = 5;
  EXPECT_EQ(map.size(), 2u);
  EXPECT_TRUE(map.erase(7));
  EXPECT_FALSE(map.erase(7));
  EXPECT_FALSE(map.erase(900));  // on no page
  EXPECT_EQ(map.size(), 1u);
  EXPECT_FALSE(map.contains(7));
  EXPECT_EQ(map.at(8), 5);  // the page's other entry is untouched
  EXPECT_EQ(map[7], 0);     // back as a default value, not the erased one
  EXPECT_EQ(map.size(), 2u);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.contains(8));
}

}  // namespace
}  // namespace qv7::core
