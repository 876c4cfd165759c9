/*
 * Feeds the pointer table and the pointer set the same keys as a std::map and a std::set and
 * compares them, so that a lost, doubled or invented entry shows up as a difference.
 */
#include "model/VELPointerTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace velora::modeltest {
namespace {

TEST(VELPointerTableTest, FindsWhatItWasGivenThroughGrowthAndNothingElse) {
  // Keys from a small range, so that many repeat and collide; a part of 0
  // is a key like any other.
  std::mt19937_64 Random(7);
  std::uniform_int_distribution<std::uintptr_t> Part(0, 40);
  TVELPointerTable<int, 3> Table;
  std::map<TVELPointerTable<int, 3>::TKey, int> Expected;
  for (int I = 0; I < 20000; ++I) {
    // Of 41 * 41 * 41 = 68,921 possible keys, 20,000 draws hit some more than once, so the sums
    // also check that a repeated key finds its old value.
    const TVELPointerTable<int, 3>::TKey Key{Part(Random), Part(Random), Part(Random) * 8};
    Table[Key] += I % 7 + 1;
    Expected[Key] += I % 7 + 1;
  }
  EXPECT_EQ(Table.size(), Expected.size());
  for (const auto& [Key, Value] : Expected) {
    const int* const Found = Table.Find(Key);
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ(*Found, Value);
  }
  // 41 is one above the largest part drawn, so this key cannot be in the table.
  EXPECT_EQ(Table.Find({41, 0, 0}), nullptr);
  EXPECT_EQ(TVELPointerTable<int>().Find({0}), nullptr);
  // A new key's value starts value-initialised.
  TVELPointerTable<std::vector<int>> Lists;
  EXPECT_TRUE(Lists[{0}].empty());
  Lists[{0}].push_back(3);
  EXPECT_EQ(Lists[{0}], std::vector<int>{3});
}

TEST(VELPointerTableTest, SetHoldsEachPointerOnceAndNeverNil) {
  std::vector<int> Objects(5000);
  TVELPointerSet Set;
  std::set<const void*> Expected;
  EXPECT_TRUE(Set.empty());
  EXPECT_FALSE(Set.contains(&Objects[0]));
  for (std::size_t I = 0; I < Objects.size(); I += 3) {
    EXPECT_TRUE(Set.insert(&Objects[I]));
    Expected.insert(&Objects[I]);
  }
  // Step 6 hits every second index stored with step 3, so each insert must report a repeat.
  for (std::size_t I = 0; I < Objects.size(); I += 6) {
    EXPECT_FALSE(Set.insert(&Objects[I]));
  }
  // Null is refused like a repeat and must not change the size.
  EXPECT_FALSE(Set.insert(nullptr));
  EXPECT_FALSE(Set.contains(nullptr));
  EXPECT_EQ(Set.size(), Expected.size());
  for (std::size_t I = 0; I < Objects.size(); ++I) {
    EXPECT_EQ(Set.contains(&Objects[I]), Expected.contains(&Objects[I])) << I;
  }
  Set.clear();
  EXPECT_TRUE(Set.empty());
  EXPECT_FALSE(Set.contains(&Objects[0]));
  // After clear() the same pointer counts as new again.
  EXPECT_TRUE(Set.insert(&Objects[0]));
}

} // namespace
} // namespace velora::modeltest
