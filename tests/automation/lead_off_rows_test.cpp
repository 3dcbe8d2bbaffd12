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
  const std::int64_t before = SteadyNanoseconds() - kSecond;
  Locked([] { ForgetLeadOffRowSwitches("KROC", {"LO-A2-22"}); });
  // A map read before the switch that shows the row as wanted does not stand
  // for it: the switch may never have landed.
  Locked([&] { NoteServedLeadOffRows(leadOffRows, {}, {{"KROC", before}}); });
  UpdateLeadOffRows();
  const std::vector<LeadOffInhibitPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"ids":["LO-A2-22"],"on":false})");
}

// What the airport map says of a row counts only when it was read after the
// row's latest switch was taken: the worker keeps a map for a minute, and
// one read before the switch would undo it without a word.
TEST_F(LeadOffTick, TheMapsWordCountsOnlyWhenReadAfterTheSwitchWasTaken) {
  const std::string a1 = MakeCompositeKey("KROC", "LO-A1-22");
  const std::string a2 = MakeCompositeKey("KROC", "LO-A2-22");
  const std::set<std::string> bothInhibited = {a1, a2};
  // Never switched by this scope: the map's word counts whenever it was read.
  Locked([&] { NoteServedLeadOffRows(leadOffRows, bothInhibited, {{"KROC", 1}}); });
  EXPECT_TRUE(Locked([&] { return leadOffMemory.leadOffKnown.at(a1) && leadOffMemory.leadOffKnown.at(a2); }));

  const std::int64_t readBefore = SteadyNanoseconds();
  UpdateLeadOffRows();
  const std::vector<LeadOffInhibitPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"ids":["LO-A1-22","LO-A2-22"],"on":false})");
  EXPECT_GT(posts[0].decidedAt, 0);

  struct Case {
    const char* what;
    std::int64_t readAfterDecision;  // ns after the switch was decided; < 0: before it
    bool taken;
    bool counts;
  };
  const Case cases[] = {
      {"a map read before the switch, a minute later", -1, true, false},
      {"a map read while the switch was still on its way", 1, false, false},
      {"a map read after the switch was decided, before its answer came", 1, true, false},
      {"a map read after the switch was taken", 3 * kSecond, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Locked([&] {
      leadOffMemory.leadOffKnown[a1] = false;
      leadOffMemory.leadOffKnown[a2] = false;
      leadOffMemory.leadOffTakenAt.clear();
      if (c.taken) NoteLeadOffRowsTaken("KROC", {"LO-A1-22", "LO-A2-22"}, posts[0].decidedAt,
                                        posts[0].decidedAt + 2 * kSecond);
    });
    AdvanceClockForTest(60 * kSecond);
    const std::int64_t readAt = c.readAfterDecision < 0 ? readBefore : posts[0].decidedAt + c.readAfterDecision;
    Locked([&] { NoteServedLeadOffRows(leadOffRows, bothInhibited, {{"KROC", readAt}}); });
    EXPECT_EQ(Locked([&] { return leadOffMemory.leadOffKnown.at(a1); }), c.counts);
    // A map of another airport says nothing of these rows.
    Locked([&] { leadOffMemory.leadOffKnown.erase(a2); });
    Locked([&] { NoteServedLeadOffRows(leadOffRows, bothInhibited, {{"EDDF", readAt + kSecond}}); });
    EXPECT_FALSE(Locked([&] { return leadOffMemory.leadOffKnown.count(a2) > 0; }));
  }
  // The map held before was read before the switch was taken: it is to be
  // read again.
  EXPECT_EQ(Locked([] { return LatestLeadOffSwitchTaken("KROC"); }), posts[0].decidedAt + 2 * kSecond);
  EXPECT_EQ(Locked([] { return LatestLeadOffSwitchTaken("EDDF"); }), 0);

  // An answer to an older switch does not speak for a newer one of the row.
  Locked([&] {
    leadOffMemory.leadOffTakenAt.clear();
    leadOffMemory.leadOffSentAt[a2] = posts[0].decidedAt + kSecond;
    NoteLeadOffRowsTaken("KROC", {"LO-A1-22", "LO-A2-22"}, posts[0].decidedAt, posts[0].decidedAt + 2 * kSecond);
  });
  EXPECT_TRUE(Locked([&] { return leadOffMemory.leadOffTakenAt.count(a1) == 1; }));
  EXPECT_TRUE(Locked([&] { return leadOffMemory.leadOffTakenAt.count(a2) == 0; }));
}

// The recipe of a row lit long ago and a map read before it: a change of
// the arrival runway, and the mode stepped to "Off", still switch it off.
TEST_F(LeadOffTick, ARowLitLongAgoGoesDarkWhenTheRunwayOrTheModeWantsIt) {
  const std::string a1 = MakeCompositeKey("KROC", "LO-A1-22");
  const std::string a2 = MakeCompositeKey("KROC", "LO-A2-22");
  for (const bool byMode : {false, true}) {
    SCOPED_TRACE(byMode ? "mode Off" : "runway 04");
    Locked([] {
      leadOffMemory = LeadOffMemory{};
      activeArrivalRunways = {MakeCompositeKey("KROC", "22")};
    });
    const std::int64_t mapRead = SteadyNanoseconds();  // lists both rows inhibited
    Locked([&] { NoteServedLeadOffRows(leadOffRows, {a1, a2}, {{"KROC", mapRead}}); });
    AdvanceClockForTest(kSecond);
    UpdateLeadOffRows();
    const std::vector<LeadOffInhibitPost> lit = TakePosts();
    ASSERT_EQ(lit.size(), 1u);
    Locked([&] {
      NoteLeadOffRowsTaken("KROC", {"LO-A1-22", "LO-A2-22"}, lit[0].decidedAt, SteadyNanoseconds());
    });
    // Long after, passes still install the map held from before.
    AdvanceClockForTest(30 * kSecond);
    Locked([&] { NoteServedLeadOffRows(leadOffRows, {a1, a2}, {{"KROC", mapRead}}); });
    if (byMode) {
      Locked([] { ForgetAllLeadOffSwitches(); });
      Locked([&] { NoteServedLeadOffRows(leadOffRows, {a1, a2}, {{"KROC", mapRead}}); });
      leadOffMode.store(2);
    } else {
      Locked([] { activeArrivalRunways = {MakeCompositeKey("KROC", "04")}; });
    }
    UpdateLeadOffRows();
    leadOffMode.store(0);
    const std::vector<LeadOffInhibitPost> dark = TakePosts();
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_EQ(dark[0].body, R"({"ids":["LO-A1-22","LO-A2-22"],"on":true})");
  }
}

// A mode change forgets what the service showed, not when this scope
// switched: every row is decided afresh, and a map older than a switch still
// does not count.
TEST_F(LeadOffTick, AModeChangeDecidesEveryRowAfresh) {
  UpdateLeadOffRows();
  const std::vector<LeadOffInhibitPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  Locked([] { ForgetAllLeadOffSwitches(); });
  EXPECT_TRUE(Locked([] { return leadOffMemory.leadOffKnown.empty() && leadOffMemory.leadOffSentAt.size() == 2; }));
  leadOffMode.store(2);
  UpdateLeadOffRows();
  leadOffMode.store(0);
  const std::vector<LeadOffInhibitPost> off = TakePosts();
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].body, R"({"ids":["LO-A1-22","LO-A2-22"],"on":true})");
}

}  // namespace
