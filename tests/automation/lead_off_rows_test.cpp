// Lead-off rows: which rows of this controller's bars the mode inhibits, the
// changes grouped per airport and state with their log lines, the repeat of
// a switch the service has not taken after 60 s, the worker's forget and
// echo hooks, and the tick's conditions (authority, eligibility).
#include <gtest/gtest.h>

#include <mutex>

#include "../state/state_fixture.h"
#include "automation/lead_off_rows.h"
#include "automation/ticks.h"
#include "config/settings.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/shared_state.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

StopBar Bar(const std::string& airport, const std::string& id, const std::string& runway) {
  StopBar bar;
  bar.airport = airport;
  bar.id = id;
  bar.runways = {runway};
  return bar;
}

TEST(SameRunwayName, LeadingZerosAndBlanksDoNotCount) {
  EXPECT_TRUE(SameRunwayName("09", "9"));
  EXPECT_TRUE(SameRunwayName(" 9", "09"));
  EXPECT_TRUE(SameRunwayName("09L\t", "9L"));
  EXPECT_TRUE(SameRunwayName("0", "00"));
  EXPECT_FALSE(SameRunwayName("09l", "09L"));
  EXPECT_FALSE(SameRunwayName("27", "09"));
}

// KROC's bars A1 and E on 04/22 (claimed) and F on 07/25 (another's), EDDF's
// B on 25C (claimed), with their rows.
class LeadOffRowsDecision : public ::testing::Test {
 protected:
  LeadOffRowsDecision() {
    rows_ = {{"KROC", "LO-A1-22", "A1", "22"}, {"KROC", "LO-E-22", "E", "22"}, {"KROC", "LO-E-04", "E", "04"},
             {"KROC", "LO-F-25", "F", "25"},   {"KROC", "LO-NONE", "A1", ""},  {"EDDF", "LO-B", "B", "25C"},
             {"KROC", "LO-GONE", "GONE", "22"}};
    bars_ = {Bar("KROC", "A1", "04/22"), Bar("KROC", "E", "04/22"), Bar("KROC", "F", "07/25"),
             Bar("EDDF", "B", "25C")};
    claims_ = {{MakeCompositeKey("KROC", "04/22"), true},
               {MakeCompositeKey("KROC", "07/25"), false},
               {MakeCompositeKey("EDDF", "25C"), true}};
    arrivals_ = {MakeCompositeKey("KROC", "22"), MakeCompositeKey("EDDF", "07C")};
  }

  LeadOffSwitching Switch(std::int32_t mode, std::int64_t now) {
    const LeadOffView view{rows_, bars_, claims_, arrivals_, panel_};
    return SwitchLeadOffRows(view, mode, memory_, now);
  }

  std::vector<LeadOffRow> rows_;
  std::vector<StopBar> bars_;
  std::unordered_map<std::string, bool> claims_;
  std::set<std::string> arrivals_;
  std::set<std::string> panel_;
  LeadOffMemory memory_;
};

TEST_F(LeadOffRowsDecision, EachModeSwitchesTheRowsOfThisControllersBarsGroupedPerAirportAndState) {
  struct Case {
    std::int32_t mode;
    std::vector<std::pair<std::string, std::string>> posts;  // airport, body
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0,
       {{"KROC", R"({"ids":["LO-A1-22","LO-E-22"],"on":false})"},
        {"EDDF", R"({"ids":["LO-B"],"on":true})"},
        {"KROC", R"({"ids":["LO-E-04"],"on":true})"}},
       {"lead-off KROC: 2 row(s) ON (runway active for arrival)",
        "lead-off EDDF: 1 row(s) OFF (runway not active for arrival)",
        "lead-off KROC: 1 row(s) OFF (runway not active for arrival)"}},
      {1,
       {{"EDDF", R"({"ids":["LO-B"],"on":false})"},
        {"KROC", R"({"ids":["LO-A1-22","LO-E-22","LO-E-04","LO-NONE"],"on":false})"}},
       {"lead-off EDDF: 1 row(s) ON (Lead-off: On)", "lead-off KROC: 4 row(s) ON (Lead-off: On)"}},
      {2,
       {{"EDDF", R"({"ids":["LO-B"],"on":true})"},
        {"KROC", R"({"ids":["LO-A1-22","LO-E-22","LO-E-04","LO-NONE"],"on":true})"}},
       {"lead-off EDDF: 1 row(s) OFF (Lead-off: Off)", "lead-off KROC: 4 row(s) OFF (Lead-off: Off)"}},
  };
  for (const Case& c : cases) {
    memory_ = LeadOffMemory{};
    const LeadOffSwitching s = Switch(c.mode, 100 * kSecond);
    std::vector<std::pair<std::string, std::string>> posts;
    for (const LeadOffInhibitPost& post : s.posts) posts.emplace_back(post.airport, post.body);
    EXPECT_EQ(posts, c.posts) << "mode " << c.mode;
    EXPECT_EQ(s.logLines, c.lines) << "mode " << c.mode;
    // Switched rows are remembered, and not switched again.
    EXPECT_TRUE(Switch(c.mode, 101 * kSecond).posts.empty());
  }
  EXPECT_EQ(memory_.leadOffLastSentAt.at(MakeCompositeKey("KROC", "LO-E-04")), 100 * kSecond);
}

TEST_F(LeadOffRowsDecision, ARunwayActiveForArrivalAsNineLightsTheRowsOf09) {
  rows_ = {{"EDDF", "LO-09", "B", "09"}};
  arrivals_ = {MakeCompositeKey("EDDF", "9")};
  const LeadOffSwitching s = Switch(0, 0);
  ASSERT_EQ(s.posts.size(), 1u);
  EXPECT_EQ(s.posts[0].body, R"({"ids":["LO-09"],"on":false})");
}

TEST_F(LeadOffRowsDecision, KnownRowsRestAndAnUnansweredSwitchGoesAgainAfterAMinute) {
  Switch(0, 100 * kSecond);
  const std::string a1 = MakeCompositeKey("KROC", "LO-A1-22");
  // The map says the service still has the row inhibited.
  memory_.leadOffKnown[a1] = true;
  EXPECT_TRUE(Switch(0, 159 * kSecond).posts.empty()) << "within the minute";
  const LeadOffSwitching again = Switch(0, 160 * kSecond);
  ASSERT_EQ(again.posts.size(), 1u);
  EXPECT_EQ(again.posts[0].body, R"({"ids":["LO-A1-22"],"on":false})");
  // A row the service has as wanted is never switched; one the panel
  // drives is left alone.
  memory_.leadOffKnown[a1] = false;
  panel_ = {MakeCompositeKey("KROC", "LO-E-04")};
  memory_.leadOffKnown[MakeCompositeKey("KROC", "LO-E-04")] = false;
  EXPECT_TRUE(Switch(0, 500 * kSecond).posts.empty());
}

// The tick against the shared tables, and the worker's hooks.
class LeadOffTick : public ::testing::Test {
 protected:
  LeadOffTick() {
    ResetSharedState();
    std::lock_guard<std::mutex> lock(stateMutex);
    leadOffRows = {{"KROC", "LO-A1-22", "A1", "22"}, {"KROC", "LO-A2-22", "A2", "22"}};
    barTable = {Bar("KROC", "A1", "04/22"), Bar("KROC", "A2", "04/22")};
    barClaims[MakeCompositeKey("KROC", "04/22")] = true;
    activeArrivalRunways = {MakeCompositeKey("KROC", "22")};
    controllerEligible = true;
  }
  ~LeadOffTick() override { ResetSharedState(); }

  static std::vector<LeadOffInhibitPost> TakePosts() {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<LeadOffInhibitPost> posts(leadOffInhibitOutbox.begin(), leadOffInhibitOutbox.end());
    leadOffInhibitOutbox.clear();
    return posts;
  }

  ProductLogScope log_;
};

TEST_F(LeadOffTick, OnlyWithTheScopesAuthorityAndAnEligibleController) {
  for (const char* authority : {"panel", "off"}) {
    Locked([&] { esConfig.leadOffAuthority = authority; });
    UpdateLeadOffRows();
    EXPECT_TRUE(TakePosts().empty()) << authority;
  }
  Locked([] {
    esConfig.leadOffAuthority = "scope";
    controllerEligible = false;
  });
  UpdateLeadOffRows();
  EXPECT_TRUE(TakePosts().empty());
  EXPECT_TRUE(Locked([] { return leadOffMemory.leadOffLastSent.empty(); })) << "nothing remembered";

  Locked([] { controllerEligible = true; });
  UpdateLeadOffRows();
  const std::vector<LeadOffInhibitPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"ids":["LO-A1-22","LO-A2-22"],"on":false})");
  EXPECT_EQ(log_.Lines("lead-off"), (std::vector<std::string>{"lead-off KROC: 2 row(s) ON (runway active for arrival)"}));
}

TEST_F(LeadOffTick, AFailedSwitchIsForgottenAndSentAgainAtTheNextTick) {
  UpdateLeadOffRows();
  ASSERT_EQ(TakePosts().size(), 1u);
  UpdateLeadOffRows();
  EXPECT_TRUE(TakePosts().empty());
  Locked([] { ForgetLeadOffRowSwitches("KROC", {"LO-A2-22"}); });
  UpdateLeadOffRows();
  const std::vector<LeadOffInhibitPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"ids":["LO-A2-22"],"on":false})");
}

TEST_F(LeadOffTick, TheMapsWordCountsEightSecondsAfterASwitchAndAModeChangeSwitchesAfresh) {
  UpdateLeadOffRows();
  TakePosts();
  const std::string a1 = MakeCompositeKey("KROC", "LO-A1-22");
  // A map read just after the switch still lists the rows as inhibited:
  // too early to count.
  Locked([&] { NoteServedLeadOffRows(leadOffRows, {a1, MakeCompositeKey("KROC", "LO-A2-22")}); });
  EXPECT_FALSE(Locked([&] { return leadOffMemory.leadOffKnown.at(a1); }));
  AdvanceClockForTest(8 * kSecond);
  Locked([&] { NoteServedLeadOffRows(leadOffRows, {a1}); });
  EXPECT_TRUE(Locked([&] { return leadOffMemory.leadOffKnown.at(a1); }));
  EXPECT_FALSE(Locked([&] { return leadOffMemory.leadOffKnown.at(MakeCompositeKey("KROC", "LO-A2-22")); }));
  EXPECT_TRUE(Locked([] { return leadOffMemory.leadOffSentAt.empty(); }));

  // The mode changes to "Off": every row is switched afresh.
  Locked([] { ForgetAllLeadOffSwitches(); });
  leadOffMode.store(2);
  UpdateLeadOffRows();
  leadOffMode.store(0);
  const std::vector<LeadOffInhibitPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"ids":["LO-A1-22","LO-A2-22"],"on":true})");
}

}  // namespace
