// The lead-on tick against the shared tables: what it takes (the worker's
// held-back names, this scope's drops) and what it leaves (posts in order,
// the lines' display state, mini windows, asks, pick windows, texts).
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <string>

#include "../state/state_fixture.h"
#include "automation/lead_on_tick.h"
#include "config/settings.h"
#include "local_frame.h"
#include "platform/sys/clock.h"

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
