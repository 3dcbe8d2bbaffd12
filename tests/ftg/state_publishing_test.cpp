// The scope's FTG state document: its members, the 40 drafts it carries at
// most, the standard route being composed, and the 4 s between two builds.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "../state/state_fixture.h"
#include "config/settings.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/session/upkeep.h"
#include "ftg/status/state_publishing.h"
#include "ftg/status/std_route_summary.h"
#include "platform/sys/clock.h"
#include "state/shared_state.h"
#include "support/fake_host.h"

namespace {

using nlohmann::json;

// The send fields stay at their defaults, and every draft carries the revision "p-1", which the
// tests below look for as "rev".
FtgDraft DraftOf(std::vector<std::int32_t> edges, double endM, std::int32_t createdAt) {
  FtgDraft draft;
  draft.edges = std::move(edges);
  draft.endM = endM;
  draft.netRev = "p-1";
  draft.createdAt = createdAt;
  return draft;
}

// The whole text is compared, so member order counts: nlohmann::json keeps object keys sorted,
// which puts ahead before behind before roll. With no drafts and a null summary, neither "staged"
// nor "std" may appear, not even empty.
TEST(FtgStateDocument, CarriesTheWindowSettingsAlone) {
  EXPECT_EQ(BuildFtgStateDocument({true, 250, 30}, {}, nullptr), R"({"ahead":250,"behind":30,"roll":true})");
  EXPECT_EQ(BuildFtgStateDocument({false, 600, 0}, {}, nullptr), R"({"ahead":600,"behind":0,"roll":false})");
}

TEST(FtgStateDocument, StagesTheDraftsWithTheirEndsRounded) {
  // The map has no fixed order, so the loop below tells the staged entries apart by callsign
  // instead of by position.
  const std::unordered_map<std::string, FtgDraft> drafts{{"KROC|ASA1", DraftOf({3, 4}, -1.0, 1700000000)},
                                                         {"KROC|ASA2", DraftOf({5}, 12.4, 7)},
                                                         {"KROC|ASA3", DraftOf({6}, 12.5, 8)},
                                                         {"NOKEY", DraftOf({7}, 1, 9)}};
  const json document = json::parse(BuildFtgStateDocument({true, 250, 30}, drafts, nullptr));
  ASSERT_EQ(document["staged"].size(), 3u) << "the key without a flight is left out";
  for (const json& staged : document["staged"]) {
    const std::string cs = staged["cs"];
    EXPECT_EQ(staged["icao"], "KROC");
    EXPECT_EQ(staged["rev"], "p-1");
    if (cs == "ASA1") {
      // An endM of -1 means the draft has no end to report, so the member is left out altogether.
      EXPECT_EQ(staged.dump(), R"({"cs":"ASA1","icao":"KROC","ids":[3,4],"rev":"p-1","ts":1700000000})");
    } else if (cs == "ASA2") {
      // 12.4 goes down to 12 and 12.5 up to 13. Comparing the dumped text also shows that the
      // rounded value is still written as a floating-point number.
      EXPECT_EQ(staged["endM"].dump(), "12.0");
    } else {
      EXPECT_EQ(staged["endM"].dump(), "13.0");
    }
  }
}

TEST(FtgStateDocument, StagesFortyOfFortyOneDrafts) {
  std::unordered_map<std::string, FtgDraft> drafts;
  for (int i = 0; i < 41; ++i) drafts["KROC|ASA" + std::to_string(i)] = DraftOf({i}, -1, i);
  // Only the count is checked; which of the 41 is left out is not pinned down here.
  EXPECT_EQ(json::parse(BuildFtgStateDocument({true, 250, 30}, drafts, nullptr))["staged"].size(), 40u);
}

TEST(FtgStateDocument, NamesTheStandardRouteBeingComposed) {
  FtgStdRouteSummary route;
  route.icao = "KROC";
  route.callsign = "ASA1";
  route.id = 3;
  route.name = "F to 28";
  route.netRev = "p-1";
  route.joinPicked = true;
  route.join = "2";
  // No end is set yet, so "endPicked" is false and there is no "end" member.
  EXPECT_EQ(json::parse(BuildFtgStateDocument({true, 250, 30}, {}, &route))["std"].dump(),
            R"({"cs":"ASA1","endPicked":false,"icao":"KROC","id":3,"join":"2","joinPicked":true,"manual":false,)"
            R"("name":"F to 28","rev":"p-1"})");
  // joinPicked stays true here, which shows that the "join" member depends on the optional text
  // and not on the flag.
  route.join.reset();
  route.endPicked = true;
  route.end = "no hold";
  const json document = json::parse(BuildFtgStateDocument({true, 250, 30}, {}, &route));
  EXPECT_FALSE(document["std"].contains("join"));
  EXPECT_EQ(document["std"]["end"], "no hold");
}

TEST(FtgStateDocument, TextThatIsNoUtf8IsReplacedNotRefused) {
  // The byte 0xFF never occurs in UTF-8, and nlohmann's dump throws on such text by default. The
  // result must hold U+FFFD, the bytes EF BF BD, in its place.
  const std::unordered_map<std::string, FtgDraft> drafts{{"KROC|AB\xff", DraftOf({1}, -1, 1)}};
  const json document = json::parse(BuildFtgStateDocument({true, 250, 30}, drafts, nullptr));
  EXPECT_EQ(document["staged"][0]["cs"], "AB\xEF\xBF\xBD");
}

// The scope is built from the host, so host_ has to be declared before scope_. ftgAhead is a
// global that one test changes, so the destructor puts it back for the tests that follow.
class FtgStatePublishing : public ::testing::Test {
 protected:
  FtgStatePublishing() : scope_(host_) { ResetSharedState(); }
  ~FtgStatePublishing() override {
    ftgAhead = 250;
    ResetSharedState();
  }
  // Returns a copy made while stateMutex is still held, so callers can compare it without the
  // lock.
  static std::string Published() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgStateJson;
  }
  FakeHost host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
};

TEST_F(FtgStatePublishing, BuildsAtOnceThenAtMostEveryFourSeconds) {
  PublishFtgState(plugin_);
  EXPECT_EQ(Published(), R"({"ahead":250,"behind":30,"roll":true})");
  ftgAhead = 400;
  AdvanceClockForTest(3'500'000'000);
  PublishFtgState(plugin_);
  EXPECT_EQ(Published(), R"({"ahead":250,"behind":30,"roll":true})") << "3.5 s later";
  // 3.5 s and 0.5 s bring this call to 4 s after the first build, where a new one is due. The call
  // that came too early must not restart the wait, or only 0.5 s would have passed.
  AdvanceClockForTest(500'000'000);
  PublishFtgState(plugin_);
  EXPECT_EQ(Published(), R"({"ahead":400,"behind":30,"roll":true})");
}

}  // namespace

namespace {

// The route build and the join candidates are globals, so they are cleared both before and after
// the test.
class StdRouteSummary : public ::testing::Test {
 protected:
  StdRouteSummary() {
    ResetRouteBuild();
    ClearJoinCandidates();
  }
  ~StdRouteSummary() override {
    ResetRouteBuild();
    ClearJoinCandidates();
  }
};

// One build is filled in step by step, and each check relies on what the earlier steps left set.
TEST_F(StdRouteSummary, SaysHowTheComposedRouteJoinsAndEnds) {
  EXPECT_FALSE(SummariseStdRouteBuild()) << "nothing composed";
  ftgRouteBuild.routeId = 4;
  ftgRouteBuild.icao = "KROC";
  EXPECT_FALSE(SummariseStdRouteBuild()) << "for no flight";
  ftgRouteBuild.callsign = "ASA1";
  ftgRouteBuild.routeName = "F2 to 28";
  ftgRouteBuild.netRev = "p-1";
  std::optional<FtgStdRouteSummary> summary = SummariseStdRouteBuild();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->id, 4);
  EXPECT_EQ(summary->name, "F2 to 28");
  EXPECT_FALSE(summary->join);

  joinCandidates.resize(1);
  EXPECT_EQ(SummariseStdRouteBuild()->join, "on the route") << "one candidate without edges";
  joinCandidates[0].edges = {5};
  joinCandidates.resize(3);
  // The index counts from 0 and the text from 1, so index 1 reads "2". With three candidates,
  // index 3 is one past the last.
  joinPicked = 1;
  EXPECT_EQ(SummariseStdRouteBuild()->join, "2");
  joinPicked = 3;
  EXPECT_FALSE(SummariseStdRouteBuild()->join) << "no candidate picked";
  // A valid pick is restored first, so that "manual" is seen to replace what would otherwise be
  // "2".
  joinPicked = 1;
  ftgRouteBuild.routeVias = {"n1"};
  summary = SummariseStdRouteBuild();
  EXPECT_EQ(summary->join, "manual") << "vias win over a picked candidate";
  EXPECT_TRUE(summary->manual);

  ftgRouteBuild.endChosen = true;
  ftgRouteBuild.holds.resize(2);
  ftgRouteBuild.holds[1].barLabel = "F-28";
  ftgRouteBuild.holdIndex = 1;
  EXPECT_EQ(SummariseStdRouteBuild()->end, "F-28");
  // Two holds make 1 the last valid index. Both 2 and -1 must give the text "no hold" and not an
  // unset end, as endChosen is still true.
  ftgRouteBuild.holdIndex = 2;
  EXPECT_EQ(SummariseStdRouteBuild()->end, "no hold") << "out of range";
  ftgRouteBuild.holdIndex = -1;
  EXPECT_EQ(SummariseStdRouteBuild()->end, "no hold");
}

}  // namespace
