// What the service tells the plug-in about itself, end to end: the
// configuration every 5 min, the lead-on tuning every 10 min and the
// pilot-client roster every 15 s, each read without a token and applied
// whole, with its log line when the revision changed.
#include "service_steps_fixture.h"

#include <regex>

namespace {

using nlohmann::json;

class PlugInConfigEndToEnd : public ServiceStepsEndToEnd {
 protected:
  static EsConfig HeldConfig() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return esConfig;
  }
  static LeadOnTuning HeldTuning() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return leadOnTuning;
  }
};

TEST_F(PlugInConfigEndToEnd, FirstPassReadsEachOnceAndLaterOnesOnlyAfterTheirPeriods) {
  service_.act({{"action", "config"},
                {"rev", "c1"},
                {"config", {{"leadOffAuthority", "panel"}, {"statePushSec", 10}, {"groundUpload", false}}}});
  service_.act({{"action", "leadparams"}, {"rev", "t1"}, {"params", {{"reachM", 600}}}});
  service_.act({{"action", "pilots"}, {"callsigns", {"DLH1", "BAW2"}}, {"ftgCapable", {"DLH1"}}});
  StartAndWaitForFirstPass("T1");

  ASSERT_TRUE(WaitForLog("es config rev c1: leadOffAuthority=panel statePushSec=10 groundUpload=0 menu=0"));
  ASSERT_TRUE(WaitForLog(
      "lead-on tuning rev t1: reach 600  side 100  cone 80  maxGs 45  atBar 150  close 1.0  move 2  ahead 55/60m"));
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(pilotClientCallsigns, (std::unordered_set<std::string>{"DLH1", "BAW2"}));
    EXPECT_EQ(ftgCapableCallsigns, (std::unordered_set<std::string>{"DLH1"}));
    EXPECT_EQ(esConfig.statePushSec, 10);
    EXPECT_EQ(leadOnTuning.reachM, 600);
  }
  // The token goes with none of them.
  for (const char* path : {"/api/es/config", "/api/es/leadparams", "/api/varnoke-active"}) {
    for (const json& request : service_.RequestsTo("GET", path)) {
      EXPECT_EQ(request["headers"].count("authorization"), 0u) << path;
    }
  }

  struct Stage {
    std::int64_t advance;  // seconds, then 15 s more
    std::size_t config;
    std::size_t tuning;
  } stages[] = {{15, 1, 1}, {270, 2, 1}, {285, 3, 2}};  // the clock at +30, +315, +615 s
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.advance);
    AdvanceAndWaitForWholePass(stage.advance);
    EXPECT_EQ(Count("GET", "/api/es/config"), stage.config);
    EXPECT_EQ(Count("GET", "/api/es/leadparams"), stage.tuning);
  }
  EXPECT_GE(Count("GET", "/api/varnoke-active"), 7u);
  // The same revisions again: no second line.
  EXPECT_EQ(LogLines("es config rev").size(), 1u);
  EXPECT_EQ(LogLines("lead-on tuning rev").size(), 1u);
}

// A quiet worker (no token: nothing to read at every pass) sleeps from one
// due step to the next; the clock runs here from pass to pass as the worker
// planned them, as real time would. The roster wakes it when it is due, not
// the state push after that: a Retry-After that puts it out of step with the
// pushes is waited out to the second, and the read after it comes 15 s
// later (sharing a pass with a push due within a second after).
TEST_F(PlugInConfigEndToEnd, AQuietWorkerReadsTheRosterWhenItIsDueNotWithTheNextPush) {
  StartAndWaitForFirstPass("");
  service_.addFault({{"method", "GET"}, {"path", "/api/varnoke-active"}, {"count", 1}, {"status", 503},
                     {"headers", {{"Retry-After", "17"}}}});
  // The times the passes that read the roster were planned for.
  std::vector<std::int64_t> readAt;
  for (int pass = 0; readAt.size() < 3; ++pass) {
    ASSERT_LT(pass, 40) << "the roster is not read";
    const std::uint64_t since = service_.lastSeq();
    const std::int64_t at = RunToNextPlannedPass();
    if (Count("GET", "/api/varnoke-active", since) > 0) readAt.push_back(at);
  }
  ASSERT_EQ(service_.RequestsTo("GET", "/api/varnoke-active").at(1)["status"], 503);
  const double waited = static_cast<double>(readAt[1] - readAt[0]) / kSecond;
  const double period = static_cast<double>(readAt[2] - readAt[1]) / kSecond;
  EXPECT_GE(waited, 17.0);
  EXPECT_LT(waited, 18.0) << "the read after the service's wait waited for a push";
  EXPECT_GE(period, 15.0);
  EXPECT_LT(period, 16.5) << "the roster waited for a push";
}

TEST_F(PlugInConfigEndToEnd, TheConfigurationSetsThePushPeriodAndBringsTheMenuRows) {
  StartAndWaitForFirstPass("");
  const std::string site = siteUrl;
  struct Case {
    const char* name;
    json config;
    std::int32_t pushPeriod;
    std::vector<EsMenuRow> menu;
  } cases[] = {
      {"a period below the least", {{"statePushSec", 2}}, 5, {}},
      {"a period in range", {{"statePushSec", 30}}, 30, {}},
      {"a period above the most", {{"statePushSec", 600}}, 120, {}},
      {"menu rows",
       {{"menu",
         {{{"label", "Stand list"}, {"url", site + "/stands"}},
          {{"label", "elsewhere"}, {"url", "https://other.example/x"}},
          // 38 bytes, then a character of three that does not fit the 40.
          {{"label", std::string(38, 'L') + "\xE2\x9C\x93" + "!"}, {"url", site + "/long"}}}}},
       5,
       {{"Stand list", site + "/stands"}, {std::string(38, 'L'), site + "/long"}}},
  };
  int revision = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rev = "r" + std::to_string(++revision);
    service_.act({{"action", "config"}, {"rev", rev}, {"config", c.config}});
    AdvanceAndWaitForWholePass(300);
    const EsConfig config = HeldConfig();
    EXPECT_EQ(config.revision, rev);
    EXPECT_EQ(config.statePushSec, c.pushPeriod);
    EXPECT_EQ(config.menu, c.menu);
    EXPECT_EQ(LogLines("es config rev " + rev + ":").size(), 1u);
  }
}

// Only an answer that is no configuration at all (no JSON, or no object)
// leaves the one in force; one with unusable members is read member by
// member (below).
TEST_F(PlugInConfigEndToEnd, AnAnswerThatIsNoConfigurationLeavesTheOneInForce) {
  service_.act({{"action", "config"}, {"rev", "good"}, {"config", {{"statePushSec", 20}}}});
  StartAndWaitForFirstPass("");
  ASSERT_TRUE(WaitForLog("es config rev good: leadOffAuthority=scope statePushSec=20 groundUpload=1 menu=0"));
  for (const char* body : {"not json", R"(["rev", "bad"])", R"("rev")", R"({"rev": "bad", "config": {)"}) {
    SCOPED_TRACE(body);
    service_.addFault({{"method", "GET"}, {"path", "/api/es/config"}, {"count", 1}, {"status", 200}, {"body", body}});
    const std::uint64_t since = service_.lastSeq();
    AdvanceAndWaitForWholePass(300);
    ASSERT_EQ(Count("GET", "/api/es/config", since), 1u);
    EXPECT_EQ(HeldConfig().revision, "good");
    EXPECT_EQ(HeldConfig().statePushSec, 20);
  }
  EXPECT_EQ(LogLines("es config rev").size(), 1u);
}

TEST_F(PlugInConfigEndToEnd, ATuningValueOutOfRangeKeepsItsDefaultAndTheOthersAreTaken) {
  service_.act({{"action", "leadparams"},
                {"rev", "t2"},
                {"params", {{"reachM", 2000}, {"sideDeg", 120}, {"closeMs", 1.5}, {"aheadMinM", "50"}}}});
  StartAndWaitForFirstPass("");
  ASSERT_TRUE(WaitForLog(
      "lead-on tuning rev t2: reach 400  side 120  cone 80  maxGs 45  atBar 150  close 1.5  move 2  ahead 55/60m"));
  const LeadOnTuning tuning = HeldTuning();
  EXPECT_EQ(tuning.reachM, 400);
  EXPECT_EQ(tuning.sideDeg, 120);
  EXPECT_EQ(tuning.closeMs, 1.5);
  EXPECT_EQ(tuning.aheadMinM, 60);

  // A later tuning that leaves a value out puts its default back; a failed
  // read keeps the tuning in force and is asked again only 10 min later.
  service_.act({{"action", "leadparams"}, {"rev", "t3"}, {"params", {{"reachM", 800}}}});
  AdvanceAndWaitForWholePass(600);
  ASSERT_TRUE(WaitForLog(
      "lead-on tuning rev t3: reach 800  side 100  cone 80  maxGs 45  atBar 150  close 1.0  move 2  ahead 55/60m"));
  service_.addFault({{"method", "GET"}, {"path", "/api/es/leadparams"}, {"count", 1}, {"status", 503}});
  const std::size_t asked = Count("GET", "/api/es/leadparams");
  AdvanceAndWaitForWholePass(600);
  EXPECT_EQ(Count("GET", "/api/es/leadparams"), asked + 1);
  EXPECT_EQ(HeldTuning().reachM, 800);
  AdvanceAndWaitForWholePass(300);
  EXPECT_EQ(Count("GET", "/api/es/leadparams"), asked + 1);
}

TEST_F(PlugInConfigEndToEnd, ServiceTextsReachTheLogCleanedAndCapped) {
  const std::string forged = "\n2024-01-01 00:00:00 UTC  forged line";
  service_.act({{"action", "config"}, {"rev", "c" + forged + std::string(3000, 'x')}, {"config", json::object()}});
  service_.act({{"action", "leadparams"}, {"rev", "t" + forged}, {"params", json::object()}});
  StartAndWaitForFirstPass("");
  ASSERT_TRUE(WaitFor([&] { return LogLines("es config rev").size() == 1 && LogLines("lead-on tuning rev").size() == 1; }));
  EXPECT_TRUE(LogLines("forged").empty()) << "a forged log line";
  const std::string config = LogLines("es config rev")[0];
  EXPECT_LT(config.size(), 300u);
  EXPECT_NE(config.find("c2024-01-01 00:00:00 UTC  forged linexxx"), std::string::npos) << config;
  EXPECT_EQ(LogLines("lead-on tuning rev t2024-01-01 00:00:00 UTC  forged line: reach 400").size(), 1u);
  // The held revision is the service's own, to be sent back as it came.
  EXPECT_EQ(HeldConfig().revision, "c" + forged + std::string(3000, 'x'));
}

}  // namespace

namespace {

// An answer far beyond what its kind can be (a configuration of 3 MB) is a
// failed read: not applied, and not read further than its cap.
TEST_F(PlugInConfigEndToEnd, AnAnswerBeyondTheCapOfItsKindIsAFailedRead) {
  service_.act({{"action", "config"},
                {"rev", "big"},
                {"config", {{"statePushSec", 30}, {"pad", std::string(3 * 1024 * 1024, 'x')}}}});
  StartAndWaitForFirstPass("");
  EXPECT_EQ(Count("GET", "/api/es/config"), 1u);
  EXPECT_EQ(HeldConfig().statePushSec, 5);
  EXPECT_TRUE(LogLines("es config rev big").empty());
  // The log says why: the cap and the size.
  ASSERT_TRUE(WaitFor([&] { return !LogLines("HTTPS GET /api/es/config: ").empty(); }));
  const std::vector<std::string> lines = LogLines("HTTPS GET /api/es/config: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("HTTPS GET /api/es/config: answer of (more than )?\\d+ bytes.* "
                                                    "is over its cap of 262144 bytes - not read")))
      << lines[0];
}

}  // namespace

namespace {

// Each member of the configuration is read by its own rule: an authority of
// the wrong type keeps "scope" and is logged as refused, and the push period
// beside it is still taken and paces the pushes.
TEST_F(PlugInConfigEndToEnd, AnUnusableMemberKeepsItsDefaultAndThePeriodBesideItIsTaken) {
  service_.act({{"action", "config"}, {"rev", "c9"}, {"config", {{"leadOffAuthority", 1}, {"statePushSec", 30}}}});
  StartAndWaitForFirstPass("T1");
  ASSERT_TRUE(WaitForLog("es config rev c9: leadOffAuthority=scope statePushSec=30 groundUpload=1 menu=0"));
  EXPECT_EQ(LogLines("es config rev c9: refused"),
            std::vector<std::string>{"es config rev c9: refused leadOffAuthority - their defaults hold"});
  EXPECT_EQ(HeldConfig().statePushSec, 30);
  ASSERT_TRUE(WaitForRequests("POST", "/api/es/state", 1, 0)) << "no first push";
  // The pass after the first push; then 10 s on: within the 30 s, no push.
  WaitForPasses(1);
  std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(10 * kSecond);
  WaitForPasses(2);
  EXPECT_EQ(Count("POST", "/api/es/state", since), 0u) << "pushed within the period";
  since = service_.lastSeq();
  AdvanceClockForTest(21 * kSecond);
  EXPECT_TRUE(WaitForRequests("POST", "/api/es/state", 1, since)) << "no push after the period";
}

}  // namespace
