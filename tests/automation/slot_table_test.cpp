// Values kept by dense slot and found by key: a new set of keys moves every
// value to its key's new slot, and hands over those whose key is gone.
#include "automation/slot_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A key's slot is its place in the list, because Add runs in that order.
std::shared_ptr<const SlotKeys> Keys(const std::vector<std::string>& keys) {
  auto made = std::make_shared<SlotKeys>();
  for (const std::string& key : keys) made->Add(key);
  return made;
}

// An ordered map makes the comparison independent of which slot holds which key.
std::map<std::string, int> Held(const SlotTable<int>& table) {
  std::map<std::string, int> held;
  for (const auto& [key, value] : table) held.emplace(key, value);
  return held;
}

TEST(SlotTable, ValuesFollowTheirKeysToNewSlotsAndThoseWhoseKeyLeftAreHandedOver) {
  const auto abc = Keys({"a", "b", "c"});
  ASSERT_EQ(abc->Find("c"), 2u);
  SlotTable<int> table(abc);
  table[0] = 1;
  table[2] = 3;
  EXPECT_EQ(Held(table), (std::map<std::string, int>{{"a", 1}, {"c", 3}}));
  EXPECT_FALSE(table.Find(std::string("b")));

  std::map<std::string, int> gone;
  auto collect = [&](const std::string& key, int value) { gone.emplace(key, value); };
  // Here a moves from slot 0 to 2 and c from 2 to 0, so neither may overwrite the other on the
  // way. The key b leaves too, but it held no value, so nothing is handed over.
  const auto cda = Keys({"c", "d", "a"});
  table.Rekey(cda, collect);
  EXPECT_TRUE(gone.empty());
  EXPECT_EQ(table.at("a"), 1);
  EXPECT_EQ(*table.Find(0u), 3) << "c now first";
  EXPECT_FALSE(table.Has(1));

  // The key d has no value in table, so its absence here does not break equality.
  SlotTable<int> same(Keys({"a", "c"}));
  same[0] = 1;
  same[1] = 3;
  EXPECT_EQ(table, same) << "the same keys and values in other slots";
  same[1] = 4;
  EXPECT_FALSE(table == same);

  table.Rekey(Keys({"d"}), collect);
  EXPECT_EQ(gone, (std::map<std::string, int>{{"a", 1}, {"c", 3}}));
  EXPECT_TRUE(table.empty());
}

TEST(SlotTable, ATableOfFlagsHandsOutAReferenceAndErasesWhatItsTestPicks) {
  SlotTable<bool> flags(Keys({"a", "b", "c"}));
  // A bool& cannot bind to a proxy such as std::vector<bool> returns, so this line also checks the
  // storage.
  bool& a = flags[0];
  a = true;
  flags[1] = false;
  flags[2] = true;
  EXPECT_TRUE(flags.at("a"));
  // Slot 2 goes by its number, slot 1 by its value: a stored false is still an entry.
  flags.EraseIf([](std::uint32_t slot, bool value) { return slot == 2 || !value; });
  EXPECT_EQ(flags.size(), 1u);
  EXPECT_TRUE(flags.Has(0));
  EXPECT_TRUE(flags.Erase(0));
  EXPECT_FALSE(flags.Erase(0));
  EXPECT_EQ(flags.count("a"), 0u);
}

}  // namespace
