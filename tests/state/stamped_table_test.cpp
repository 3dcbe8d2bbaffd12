// The shared tables' stamp: whatever writes a table moves it, whatever only
// reads leaves it, so a copy kept by the stamp is never stale and is not
// thrown away for nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/bar_table.h"
#include "state/light_status.h"
#include "state/stamped_table.h"
#include "state_fixture.h"

namespace {

// One row of the table below: an action on a table, and whether the stamp must differ once it has
// run.
struct Access {
  const char* name;
  // The parameter is not const, but the two reading rows take `const auto&`. Without that const,
  // `t[1]` could pick the writing operator[], which the "element" row expects to move the stamp.
  std::function<void(StampedTable<StopBar>&)> apply;
  bool moves;
};

TEST(StampedTable, EveryWriteMovesTheStampAndNoReadDoes) {
  const std::vector<Access> accesses = {
      {"assign", [](auto& t) { t = std::vector<StopBar>{MakeBar("EDDF", "B9", {})}; }, true},
      {"assign a table", [](auto& t) {
         // The second table gets a counter of its own, so only the assignment into `t` can move
         // the stamp under test.
         std::uint64_t other = 0;
         StampedTable<StopBar> copy(other);
         t = copy;
       }, true},
      {"element", [](auto& t) { t[0].face = 90; }, true},
      {"front", [](auto& t) { t.front().lvp = 2; }, true},
      {"back", [](auto& t) { t.back().runways.clear(); }, true},
      {"clear", [](auto& t) { t.clear(); }, true},
      {"push", [](auto& t) { t.push_back(MakeBar("EDDF", "B9", {})); }, true},
      {"emplace", [](auto& t) { t.emplace_back(); }, true},
      {"erase", [](auto& t) { t.erase(t.begin()); }, true},
      {"erase a range", [](auto& t) { t.erase(t.begin(), t.end()); }, true},
      {"insert", [](auto& t) { t.insert(t.end(), MakeBar("EDDF", "B9", {})); }, true},
      {"insert a range", [](auto& t) {
         const std::vector<StopBar> more = {MakeBar("EDDF", "B9", {})};
         t.insert(t.end(), more.begin(), more.end());
       }, true},
      {"edit", [](auto& t) { t.Edit()[1].nodes.clear(); }, true},
      {"edit a found bar", [](auto& t) { EditStopBar(t, "EDDF", "B2")->noentry = true; }, true},
      {"look for a bar to edit that is not there", [](auto& t) { EXPECT_EQ(EditStopBar(t, "EDDF", "X"), nullptr); },
       false},
      {"read", [](const auto& t) {
         int count = 0;
         for (const StopBar& bar : t) count += bar.on ? 1 : 0;
         EXPECT_EQ(count, 0);
         EXPECT_EQ(t[1].id, "B2");
         EXPECT_EQ(t.Read().size(), 2u);
         EXPECT_NE(FindStopBar(t, "EDDF", "B1"), nullptr);
       }, false},
      {"copy out", [](const auto& t) {
         const std::vector<StopBar> copy = t;
         EXPECT_EQ(copy.size(), 2u);
       }, false},
  };
  for (const Access& access : accesses) {
    // Each row gets a fresh table and counter, so an erase or clear in one row cannot shorten the
    // table the next row indexes.
    std::uint64_t stamp = 7;
    StampedTable<StopBar> table(stamp);
    table.Edit() = {MakeBar("EDDF", "B1", {"25C"}), MakeBar("EDDF", "B2", {"25C"})};
    // Taken after the fill, because Edit() is itself a write and has already moved the counter on
    // from 7.
    const std::uint64_t before = stamp;
    access.apply(table);
    // Only a difference is asked for, not a distance, so a write may move the stamp by more than
    // one.
    EXPECT_EQ(stamp != before, access.moves) << access.name;
    // Holds after the assignment rows too: a table stays bound to the counter it was built with.
    EXPECT_EQ(table.Stamp(), stamp) << access.name;
  }
}

TEST(StampedTable, TablesSharingAStampMoveItTogether) {
  std::uint64_t stamp = 0;
  StampedTable<StopBar> bars(stamp);
  StampedTable<LeadOnLine> lines(stamp);
  bars.push_back(MakeBar("EDDF", "B1", {}));
  lines.push_back(LeadOnLine{});
  // One step for each push_back, counted in the same variable: 0 to 1 for the bar, 1 to 2 for the
  // line.
  EXPECT_EQ(stamp, 2u);
  EXPECT_EQ(bars.Stamp(), lines.Stamp());
}

// A poll answer that repeats what the table holds must not throw away what
// was kept by the stamp; one that changes a bar must.
TEST(StampedTable, AnAirportsBlockReplacedMovesTheStampOnlyWhenItChanged) {
  std::uint64_t stamp = 0;
  StampedTable<StopBar> table(stamp);
  // M1 stands between B1 and B2 on purpose, so that EDDF's bars begin as two separate runs.
  table = std::vector<StopBar>{MakeBar("EDDF", "B1", {"25C"}), MakeBar("EDDM", "M1", {}),
                               MakeBar("EDDF", "B2", {"25C"})};
  const std::vector<StopBar> before = table.Read();

  // The table keeps its stamp in this variable, so setting it to 0 by hand lets "moved" be read as
  // greater than 0.
  stamp = 0;
  ReplaceAirportBars(table, "EDDM", {MakeBar("EDDM", "M1", {})});
  EXPECT_EQ(stamp, 0u) << "the same block";
  EXPECT_EQ(table.Read(), before);

  // EDDF's bars stand apart: gathering them into one block is a change.
  ReplaceAirportBars(table, "EDDF", {MakeBar("EDDF", "B1", {"25C"}), MakeBar("EDDF", "B2", {"25C"})});
  EXPECT_GT(stamp, 0u) << "the block gathered";
  stamp = 0;
  ReplaceAirportBars(table, "EDDF", {MakeBar("EDDF", "B1", {"25C"}), MakeBar("EDDF", "B2", {"25C"})});
  EXPECT_EQ(stamp, 0u) << "gathered already";

  const struct {
    const char* name;
    std::vector<StopBar> block;
  } changes[] = {
      {"a bar lit", {MakeBar("EDDF", "B1", {"25C"}, true), MakeBar("EDDF", "B2", {"25C"})}},
      {"a bar's runway", {MakeBar("EDDF", "B1", {"07C"}), MakeBar("EDDF", "B2", {"25C"})}},
      {"a bar gone", {MakeBar("EDDF", "B1", {"25C"})}},
      {"a bar more", {MakeBar("EDDF", "B1", {"25C"}), MakeBar("EDDF", "B2", {"25C"}), MakeBar("EDDF", "B3", {})}},
      {"the order", {MakeBar("EDDF", "B2", {"25C"}), MakeBar("EDDF", "B1", {"25C"})}},
      {"a new airport", {}},
  };
  for (const auto& change : changes) {
    table = std::vector<StopBar>{MakeBar("EDDF", "B1", {"25C"}), MakeBar("EDDF", "B2", {"25C"})};
    // Zeroed after the assignment, which moves the stamp as well; what is counted is the
    // replacement alone.
    stamp = 0;
    // The empty block marks the row for an airport the table does not hold yet: it becomes LOWW
    // with the single bar W1, while the other rows replace EDDF's block.
    const std::string airport = change.block.empty() ? "LOWW" : "EDDF";
    std::vector<StopBar> block = change.block;
    if (block.empty()) block = {MakeBar("LOWW", "W1", {})};
    ReplaceAirportBars(table, airport, block);
    EXPECT_GT(stamp, 0u) << change.name;
  }
}

}  // namespace
