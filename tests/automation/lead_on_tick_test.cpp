// The lead-on tick against the shared tables: what it takes (the worker's
// held-back names, this scope's drops) and what it leaves (posts in order,
// the lines' display state, mini windows, asks, pick windows, texts).
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>
#include <mutex>
#include <string>

#include "../state/state_fixture.h"
#include "automation/lead_on_tick.h"
#include "config/settings.h"
#include "local_frame.h"
#include "platform/sys/clock.h"
#include "state/bar_table.h"
#include "state/light_status.h"

namespace {

using nlohmann::json;


class LeadOnTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    leadOnMemory = LeadOnMemory{};
    leadShow.store(1);
    leadMiniSec.store(5);
    leadAuto.store(true);
    std::lock_guard<std::mutex> lock(stateMutex);
    StopBar bar = MakeBar("EDDF", "B1", {"07C/25C"}, true);
    bar.nodes = Row(0, -10, 0, 10, 3);
    bar.face = 90;
    barTable = {bar};
    LeadOnLine line;
    line.airport = "EDDF";
    line.bar = "B1";
    line.id = "L1";
    line.rwy = "25C";
    line.lights = Row(0, 0, -100, 0, 10);
    leadOnLines = {line};
    activeDepartureRunways = {k25C};
    barClaims = {{MakeCompositeKey("EDDF", "07C/25C"), true}};
    ownershipReceivedAt["EDDF"] = NowSeconds();
    controllerEligible = true;
    controllerCallsign = "EDDF_TWR";
    TrafficTarget dlh;
    dlh.callsign = "DLH1";
    dlh.position = At(60, 0);
    dlh.headingDeg = 270;
    dlh.origin = "EDDF";
    dlh.hasPlan = true;
    dlh.departureRunway = "25C";
    traffic_.targets = {dlh};
  }
  void TearDown() override {
    ResetSharedState();
    leadOnMemory = LeadOnMemory{};
  }

  // One evaluation with the status just in.
  void Evaluate() {
    Locked([] { return lightStatusStamps["EDDF"] = NowSeconds(); });
    documents_.clear();
    commands_.clear();
    EvaluateLeadOns(traffic_, documents_, commands_);
  }

  static void SetBar(bool on) {
    Locked([on] { return barTable[0].on = on; });
  }

  TrafficSnapshot traffic_;
  std::map<std::string, json> documents_;
  std::vector<std::pair<std::string, std::string>> commands_;
};

TEST_F(LeadOnTickTest, TheOwnDropIsSeenOnceAndLightsTheLineForTheScope) {
  Evaluate();
  SetBar(false);
  const std::uint64_t counter = Locked([] {
    recentBarClears[kB1] = SteadyNanoseconds();
    return changeCounter;
  });
  Evaluate();
  EXPECT_EQ(documents_.at("EDDF"), json({{"LEAD-L1", true}}));
  ASSERT_EQ(commands_.size(), 1u);
  Locked([&] {
    EXPECT_TRUE(recentBarClears.empty()) << "the stamp serves one evaluation";
    EXPECT_TRUE(leadOnLines[0].evalOn);
    EXPECT_EQ(leadOnLines[0].evalCode, 0);
    EXPECT_GT(changeCounter, counter);
    EXPECT_EQ(leadOnMiniWindows.count(kB1), 1u);
    EXPECT_FALSE(leadOnMiniWindows.at(kB1).shown);
    EXPECT_EQ(leadOnStatusTexts.at(kB1), "25C -> L1");
    EXPECT_EQ(leadOnSubjects.at(kB1), "DLH1");
    return 0;
  });

  // Queued for the worker: the documents, then the commands.
  QueueLightStatePosts(documents_, commands_);
  Locked([] {
    EXPECT_EQ(lightStatusOutbox.size(), 2u);
    EXPECT_EQ(lightStatusOutbox[0].body, R"({"LEAD-L1":true})");
    EXPECT_EQ(lightStatusOutbox[1].body, R"({"cut":0,"id":"LEAD-L1","on":true})");
    return 0;
  });
}

// The tick keeps the map's bars and lines from one tick to the next: what
// changes in the tables under the same keys must still reach it.
TEST_F(LeadOnTickTest, WhatChangesUnderTheSameKeysReachesTheNextTick) {
  // The line leads onto a runway end nobody departs from: nothing to light.
  Locked([] { return leadOnLines[0].rwy = "07C"; });
  Evaluate();
  SetBar(false);
  Evaluate();
  Locked([] {
    EXPECT_FALSE(leadOnLines[0].evalOn);
    return 0;
  });

  Locked([] { return leadOnLines[0].rwy = "25C"; });
  Evaluate();
  EXPECT_EQ(documents_.at("EDDF"), json({{"LEAD-L1", true}})) << "onto the departure runway now";

  Locked([] { return leadOnLines[0].inop = true; });
  Evaluate();
  EXPECT_EQ(documents_.at("EDDF"), json({{"LEAD-L1", false}})) << "out of service: dark";
  Locked([] {
    EXPECT_FALSE(leadOnLines[0].evalOn);
    return 0;
  });
}

// The tick keeps its map while the tables' stamp stays: every way of
// writing them must reach the next tick. Each case puts the bar out of the
// evaluation or the line behind another bar, then mends it through one way
// of writing; the next tick must light the line again.
TEST_F(LeadOnTickTest, EveryWayOfWritingTheTablesReachesTheNextTick) {
  const auto mendedBar = [] {
    StopBar bar = barTable.Read()[0];
    bar.noentry = false;
    return bar;
  };
  const auto mendedLine = [] {
    LeadOnLine line = leadOnLines.Read()[0];
    line.bar = "B1";
    return line;
  };
  const struct {
    const char* name;
    bool spoilsBar;  // else the line
    std::function<void()> mend;
  } writes[] = {
      {"bar by index", true, [] { barTable[0].noentry = false; }},
      {"bar in front", true, [] { barTable.front().noentry = false; }},
      {"bar at the back", true, [] { barTable.back().noentry = false; }},
      {"bar found to edit", true, [] { EditStopBar(barTable, "EDDF", "B1")->noentry = false; }},
      {"bar table edited", true, [] { barTable.Edit()[0].noentry = false; }},
      {"bar table assigned", true, [&] { barTable = std::vector<StopBar>{mendedBar()}; }},
      {"bar replaced", true,
       [&] {
         const StopBar bar = mendedBar();
         barTable.erase(barTable.begin());
         barTable.insert(barTable.end(), bar);
       }},
      {"airport's bars replaced", true, [&] { ReplaceAirportBars(barTable, "EDDF", {mendedBar()}); }},
      {"line by index", false, [] { leadOnLines[0].bar = "B1"; }},
      {"line in front", false, [] { leadOnLines.front().bar = "B1"; }},
      {"line at the back", false, [] { leadOnLines.back().bar = "B1"; }},
      {"lines edited", false, [] { leadOnLines.Edit()[0].bar = "B1"; }},
      {"lines assigned", false, [&] { leadOnLines = std::vector<LeadOnLine>{mendedLine()}; }},
      {"line put back", false,
       [&] {
         const LeadOnLine line = mendedLine();
         leadOnLines.clear();
         leadOnLines.push_back(line);
       }},
  };
  SetBar(false);
  for (const auto& write : writes) {
    Locked([&] {
      if (write.spoilsBar) {
        barTable.Edit()[0].noentry = true;
      } else {
        leadOnLines.Edit()[0].bar = "B9";
      }
      return 0;
    });
    Evaluate();
    EXPECT_FALSE(Locked([] { return leadOnLines.Read()[0].evalOn; })) << write.name;
    Locked([&] {
      write.mend();
      return 0;
    });
    Evaluate();
    EXPECT_TRUE(Locked([] { return leadOnLines.Read()[0].evalOn; })) << write.name;
  }
}

// The tick's own writes (the lines' drawn state) leave the stamp: the map is
// kept from tick to tick while nothing else writes.
TEST_F(LeadOnTickTest, TheTicksOwnDrawingKeepsTheMap) {
  SetBar(false);
  const std::uint64_t stamp = Locked([] { return mapTablesStamp; });
  Evaluate();
  ASSERT_TRUE(Locked([] { return leadOnLines.Read()[0].evalOn; }));
  Evaluate();
  EXPECT_EQ(Locked([] { return mapTablesStamp; }), stamp) << "drawing the line lit moved the stamp";
}

TEST_F(LeadOnTickTest, AStaleStampOfAClearIsNotTakenForOne) {
  Evaluate();
  SetBar(false);
  Locked([] { return recentBarClears[kB1] = SteadyNanoseconds() - 61'000'000'000; });
  Evaluate();
  Locked([] {
    EXPECT_EQ(leadOnMiniWindows.count(kB1), 0u);
    EXPECT_TRUE(recentBarClears.empty()) << "older than 60 s: dropped";
    return 0;
  });
}

TEST_F(LeadOnTickTest, TheNamesTheWorkerHeldBackComeBackWithoutTheirPrefix) {
  SetBar(false);
  Evaluate();
  Locked([] {
    heldLeadOnKeys = {MakeCompositeKey("EDDF", "LEAD-L1"), MakeCompositeKey("EDDF", "REL-R1"),
                      MakeCompositeKey("EDDF", "LEAD-")};
    return 0;
  });
  Evaluate();
  EXPECT_EQ(documents_.at("EDDF"), json({{"LEAD-L1", true}})) << "sent again though unchanged";
  EXPECT_TRUE(Locked([] { return heldLeadOnKeys.empty(); }));
  Evaluate();
  EXPECT_TRUE(documents_.empty());
}

TEST_F(LeadOnTickTest, TheBarBackClosesWhatTheAutomationOpened) {
  SetBar(false);
  Evaluate();
  pickWindows = {{"EDDF", "B1", 0, 0, {}, 1}};
  Locked([] { return leadOnMiniWindows[kB1] = LeadOnMiniWindow{std::numeric_limits<std::int64_t>::max(), true, false}; });
  AddLeadOnAsk(Locked([] { return barTable[0]; }));
  SetBar(true);
  Evaluate();
  EXPECT_TRUE(pickWindows.empty()) << "opened for an ask";
  EXPECT_TRUE(leadOnAsks.empty());
  EXPECT_EQ(Locked([] { return leadOnMiniWindows.count(kB1); }), 0u);

  // What the controller's click opened stays.
  SetBar(false);
  Evaluate();
  pickWindows = {{"EDDF", "B1", 0, 0, {}, 0}};
  Locked([] { return leadOnMiniWindows[kB1] = LeadOnMiniWindow{std::numeric_limits<std::int64_t>::max(), true, true}; });
  SetBar(true);
  Evaluate();
  EXPECT_EQ(pickWindows.size(), 1u);
  EXPECT_EQ(Locked([] { return leadOnMiniWindows.count(kB1); }), 1u);
}

TEST_F(LeadOnTickTest, AnAmbiguousOwnDropAsksAndTheBarsTextsGoWithTheBar) {
  Locked([] {
    leadOnLines[0].rwy = "";
    LeadOnLine second = leadOnLines[0];
    second.id = "L2";
    leadOnLines.push_back(second);
    return 0;
  });
  traffic_.targets[0].origin = "KJFK";
  Evaluate();
  SetBar(false);
  Locked([] { return recentBarClears[kB1] = SteadyNanoseconds(); });
  Evaluate();
  ASSERT_EQ(leadOnAsks.size(), 1u);
  EXPECT_EQ(leadOnAsks[0].name, kB1);
  Locked([] {
    EXPECT_TRUE(leadOnMiniWindows.at(kB1).shown) << "pinned for the pick";
    EXPECT_EQ(leadOnStatusTexts.count(kB1), 1u);
    barTable.clear();
    return 0;
  });
  Evaluate();
  Locked([] {
    EXPECT_TRUE(leadOnStatusTexts.empty());
    EXPECT_TRUE(leadOnSubjects.empty());
    return 0;
  });
}

// A drop of a bar whose every line is out of service leaves nothing to pick:
// no ask, whether the lines are chosen by hand or by themselves; the status
// says why.
TEST_F(LeadOnTickTest, AnOwnDropOfABarWhoseLinesAreAllOutOfServiceAsksNothing) {
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    leadAuto.store(automatic);
    Locked([] {
      leadOnLines[0].inop = true;
      leadOnAsks.clear();
      leadOnMiniWindows.clear();
      return 0;
    });
    SetBar(true);
    Evaluate();
    SetBar(false);
    Locked([] { return recentBarClears[kB1] = SteadyNanoseconds(); });
    Evaluate();
    EXPECT_TRUE(leadOnAsks.empty());
    EXPECT_TRUE(documents_.empty()) << "no line switched";
    Locked([] {
      EXPECT_EQ(leadOnStatusTexts.at(kB1), "every lead-on line at this bar is out of service");
      EXPECT_FALSE(leadOnMiniWindows.count(kB1) && leadOnMiniWindows.at(kB1).shown) << "pinned for a pick";
      return 0;
    });
  }
}

TEST_F(LeadOnTickTest, WithoutLinesThereIsNothingToDo) {
  EXPECT_TRUE(HasLeadOnWork());
  Locked([] {
    leadOnLines.clear();
    return 0;
  });
  EXPECT_FALSE(HasLeadOnWork());
  Locked([] { return heldLeadOnKeys.insert(MakeCompositeKey("EDDF", "LEAD-L1")).second; });
  EXPECT_TRUE(HasLeadOnWork());
}

}  // namespace
