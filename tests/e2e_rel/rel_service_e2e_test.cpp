// REL and lead-off rows through the real worker to the local service, on
// KROC with its runway data and airport map: the entrances of 04/22 lit by
// a landing on 22 and put out behind it, as the service then serves them;
// REL.log's verdicts on a departure's roll and a crossing aircraft; the
// warning for a claimed runway whose map has no entrance for it; and the
// lead-off rows of the runway active for arrival, switched, retried after a
// failed post, and left alone under another authority. The test moves the
// aircraft and the clock and runs the host timer itself.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../automation/automation_fixture.h"
#include "automation/automation_state.h"
#include "e2e_lights/lights_fixture.h"

namespace {

using nlohmann::json;

const FakeAirport kKroc{"KROC", 43.1162225, -77.6706885, true, true, false};

class RelServiceEndToEnd : public LightsEndToEnd {
 protected:
  explicit RelServiceEndToEnd(const std::string& dataDir = std::string(VARNOKE_SOURCE_DIR) + "/data/airports")
      : LightsEndToEnd(dataDir) {}
  ~RelServiceEndToEnd() override { relLogEnabled.store(false); }

  // The plug-in on KROC with runway 22 active for arrival; `kinds` of 04/22
  // claimed for its token by KROC_TWR.
  void StartOnKroc(const std::vector<std::string>& kinds) {
    for (const std::string& kind : kinds) Claim("04/22", kind);
    FakeRunway r;
    r.airport = "KROC";
    r.ends[0] = "04";
    r.ends[1] = "22";
    r.arr[1] = true;
    r.dep[1] = true;
    host_.runways = {r};
    StartOptions options;
    options.airport = kKroc;
    Start(options);
  }

  void Claim(const std::string& runway, const std::string& kind) const {
    service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", runway}, {"kind", kind}, {"token", "T1"},
                  {"callsign", "KROC_TWR"}});
  }

  // Runs the host timer until the product log has `line`.
  bool TickUntilLog(const std::string& line) {
    return WaitFor([&] {
      Tick();
      const std::vector<std::string> lines = LogLines(line);
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  }

  // Runs the host timer until REL judges traffic on 04/22: its runways are
  // chosen, and the runway data has brought the field elevation. The claim
  // list can bring the runways first, and an aircraft flown before the
  // elevation is in would be judged only from where it is when it comes.
  bool TickUntilRelJudges0422() {
    return TickUntilLog("REL runways: KROC/04 KROC/22") && WaitFor([&] {
             Tick();
             return automationState.rel.publishedElevations.count("KROC") > 0;
           });
  }

  // Runs the host timer until the last REL runway list logged is `line`.
  bool TickUntilRelRunways(const std::string& line) {
    return WaitFor([&] {
      Tick();
      const std::vector<std::string> lines = LogLines("REL runways");
      return !lines.empty() && lines.back() == line;
    });
  }

  void Put(const std::string& callsign, double along, double cross, double relative, double knots, double height = 0,
           const std::string& groundState = "") {
    std::erase_if(host_.targets, [&](const FakeTarget& t) { return t.callsign == callsign; });
    FakeTarget t;
    t.callsign = callsign;
    const LatLon p = PlaceOn(r22_, along, cross);
    t.lat = p.lat;
    t.lon = p.lon;
    t.altitude = static_cast<int>(std::lround(kKrocElevationFt + height));
    t.groundSpeed = static_cast<int>(std::lround(knots));
    t.heading = static_cast<int>(std::lround(std::fmod(r22_.bearing + relative + 720.0, 360.0)));
    if (!groundState.empty()) {
      t.hasFlightPlan = true;
      t.plan.origin = "KROC";
      t.plan.destination = "KBOS";
      t.plan.groundState = groundState;
    }
    host_.targets.push_back(t);
  }
  void Remove(const std::string& callsign) {
    std::erase_if(host_.targets, [&](const FakeTarget& t) { return t.callsign == callsign; });
  }
  static void MoveClock(double seconds) { AdvanceClockForTest(static_cast<std::int64_t>(seconds * 1e9)); }

  // The REL states the service received, each post's body, in order.
  std::vector<json> RelPosts() const {
    std::vector<json> bodies;
    for (const json& request : service_.RequestsTo("POST", "/api/status/KROC")) {
      const json body = json::parse(request["body"].get<std::string>());
      if (body.is_object() && !body.empty() && body.begin().key().starts_with("REL-")) bodies.push_back(body);
    }
    return bodies;
  }

  // Every light-status post as it came, with its time and answer.
  std::string StatusPostTrail() const {
    std::string trail;
    for (const json& request : service_.RequestsTo("POST", "/api/status/KROC")) {
      trail += std::to_string(request.value("t", 0.0)) + " " + std::to_string(request.value("status", 0)) + " " +
               request.value("body", "") + "\n";
    }
    return trail;
  }

  std::vector<json> LeadOffPosts() const { return service_.RequestsTo("POST", "/api/lead/KROC/inhibit"); }

  // Runs the host timer until the rows that failed once went again and the
  // service's answer to them was booked.
  bool TickUntilRowsSwitchedAgain() {
    return WaitFor([&] {
             Tick();
             return LeadOffPosts().size() >= 2;
           }) &&
           WaitForLog("lead-off KROC: switched again after 1 failure(s)");
  }

  std::string RelLog() const {
    std::ifstream in(log_.folder().File("REL.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  const AutomationRunway r22_ = KrocDirection("04/22", "22");
};

TEST_F(RelServiceEndToEnd, ALandingLightsTheEntrancesOf0422AndTheyGoOutBehindIt) {
  StartOnKroc({"bar", "rel"});
  ASSERT_TRUE(TickUntilRelJudges0422());

  // A 3° approach at 140 kt touching down 300 m in, braking at 2 m/s² to
  // 15 kt and turning off at 1800 m. Every timer call is a second.
  double along = -4000, knots = 140;
  while (along < 1950) {
    const double height = std::max(0.0, (300.0 - along) * std::tan(3.0 * kDegToRad) * 3.28084);
    if (along < 1800) {
      Put("JBU401", along, 0, 0, knots, height);
    } else {
      Put("JBU401", along, 40 + (along - 1800), -60, 15);
    }
    Tick();
    if (!LogLines("REL KROC -> ON:").empty() && LogLines("REL KROC/E-22 -> ON (served)").empty()) {
      // Lit: held where it is until the plug-in sees the service show it.
      ASSERT_TRUE(WaitFor([&] {
        Tick();
        return !LogLines("REL KROC/E-22 -> ON (served)").empty();
      })) << service_.RequestTrail();
    }
    MoveClock(1);
    along += knots * 0.514444;
    if (along > 300) knots = std::max(15.0, knots - 2.0 / 0.514444);
  }
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return !LogLines("REL KROC/A-04 -> OFF (served)").empty();
  })) << service_.RequestTrail();
  // Everything queued has gone once the outbox is empty and a pass began.
  ASSERT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
  WaitForPasses(2, "KROC");

  // One post lit the seven entrances together; seven more put them out one
  // by one behind the aircraft, the threshold's first, the far end's last.
  // One post lit the seven entrances together; the later ones put them out
  // behind the aircraft, each once, the threshold's first, the far end's
  // last.
  const std::vector<json> posts = RelPosts();
  ASSERT_GE(posts.size(), 2u) << service_.RequestTrail();
  EXPECT_EQ(posts[0], json({{"REL-A-04", true}, {"REL-A-22", true}, {"REL-A1", true}, {"REL-A3", true},
                            {"REL-C-22", true}, {"REL-E-22", true}, {"REL-N", true}}))
      << ::testing::PrintToString(LogLines("REL ")) << StatusPostTrail();
  std::vector<std::string> outs;
  for (std::size_t i = 1; i < posts.size(); ++i)
    for (const auto& [name, on] : posts[i].items()) {
      EXPECT_FALSE(on.get<bool>()) << name;
      outs.push_back(name);
    }
  ASSERT_EQ(outs.size(), 7u) << ::testing::PrintToString(posts);
  EXPECT_EQ(std::set<std::string>(outs.begin(), outs.end()).size(), 7u);
  EXPECT_TRUE(outs[0] == "REL-A-22" || outs[0] == "REL-C-22") << outs[0];
  EXPECT_TRUE(posts.back().contains("REL-A-04")) << posts.back();
  EXPECT_EQ(LogLines("REL KROC -> ON:"), (std::vector<std::string>{"REL KROC -> ON: A-04 A-22 A1 A3 C-22 E-22 N"}));
  // The service took them all: every entrance is dark again.
  const json lights = service_.state()["airports"]["KROC"]["lights"];
  for (const char* name : {"REL-A-04", "REL-A-22", "REL-A1", "REL-A3", "REL-C-22", "REL-E-22", "REL-N"})
    EXPECT_EQ(lights.value(name, true), false) << name;
}

TEST_F(RelServiceEndToEnd, RelLogGivesTheVerdictsOnADeparturesRollAndACrossing) {
  StartOnKroc({"bar", "rel"});
  ASSERT_TRUE(TickUntilRelJudges0422());
  ASSERT_TRUE(plugin_->OnChatCommand(".vrn logrel"));

  // A departure cleared on 22 rolls from the threshold, accelerating at
  // 2 m/s²; a taxiing aircraft crosses at 1000 m meanwhile, at 35 kt.
  double depAlong = 20, depSpeed = 0;
  for (int second = 0; second < 12; ++second) {
    Put("DAL1", depAlong, 0, 0, depSpeed / 0.514444, 0, "DEPA");
    Put("N512RC", 1000, 60 - 18 * second, 90, 35);
    Tick();
    MoveClock(1);
    depAlong += depSpeed + 1.0;
    depSpeed += 2.0;
  }
  ASSERT_TRUE(plugin_->OnChatCommand(".vrn logrel"));
  const std::string log = RelLog();
  EXPECT_NE(log.find("] REL tick (2 tgt)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  TGT DAL1     22        s="), std::string::npos) << log;
  // The roll: the entrances ahead are hot while it cannot clear them within
  // the margin, the one at the threshold behind it clear.
  EXPECT_NE(log.find("  KROC A1 ON  * <- DAL1  [roll tExit="), std::string::npos) << log;
  EXPECT_NE(log.find("  KROC A-04 ON "), std::string::npos) << log;
  // The crossing at N (986 m down 22), judged first in the frame of 04:
  // hot as it comes up to the strip, and while it is on it.
  EXPECT_NE(log.find("  KROC N ON  * <- N512RC  [entering tIn="), std::string::npos) << log;
  EXPECT_NE(log.find("  KROC N ON    <- N512RC  [crossing t=14"), std::string::npos) << log;
  EXPECT_NE(log.find("] hot\n"), std::string::npos) << log;
}

// KROC's data with the map's REL anchors of 07/25 taken out.
struct KrocWithout0725Anchors {
  KrocWithout0725Anchors() {
    const std::filesystem::path from = std::filesystem::path(VARNOKE_SOURCE_DIR) / "data/airports/KROC";
    const std::filesystem::path to = std::filesystem::path(data_.path()) / "KROC";
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from))
      std::filesystem::copy_file(entry.path(), to / entry.path().filename());
    json holds = ReadJsonFile((to / "holds.json").string());
    json& anchors = holds["relAnchors"];
    anchors.erase(std::remove_if(anchors.begin(), anchors.end(),
                                 [](const json& a) { return a["runways"] == json::array({"07/25"}); }),
                  anchors.end());
    WriteFileOrDie((to / "holds.json").string(), holds.dump());
  }
  TempDir data_;
};

class RelWarningEndToEnd : public KrocWithout0725Anchors, public RelServiceEndToEnd {
 protected:
  RelWarningEndToEnd() : RelServiceEndToEnd(data_.path()) {}

  int Warnings() const {
    const std::string text = "REL: no published REL geometry for KROC RWY 07/25 - nothing will light there.";
    int count = 0;
    for (const FakeChatLine& line : host_.chat) {
      if (line.text != text) continue;
      ++count;
      EXPECT_EQ(line.handler, "Varnoke");
      EXPECT_EQ(FlagsOf(line), (Flags5{true, true, false, true, false}));
    }
    return count;
  }
};

TEST_F(RelWarningEndToEnd, AClaimWithoutEntrancesIsToldOnceAndAgainAfterANewClaim) {
  StartOnKroc({"rel"});
  ASSERT_TRUE(TickUntilRelRunways("REL runways: KROC/04 KROC/22"));
  EXPECT_EQ(Warnings(), 0);
  Claim("07/25", "rel");
  ASSERT_TRUE(TickUntilRelRunways("REL runways: KROC/04 KROC/22 KROC/07 KROC/25"));
  Tick(5);
  EXPECT_EQ(Warnings(), 1) << ::testing::PrintToString(Chat());

  // Released and claimed again.
  service_.act({{"action", "release"}, {"icao", "KROC"}, {"runway", "07/25"}, {"kind", "rel"}, {"token", "T1"}});
  ASSERT_TRUE(TickUntilRelRunways("REL runways: KROC/04 KROC/22"));
  Tick(3);
  EXPECT_EQ(Warnings(), 1);
  Claim("07/25", "rel");
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return Warnings() == 2;
  })) << ::testing::PrintToString(Chat());
  Tick(3);
  EXPECT_EQ(Warnings(), 2);
}

const char* const kRowsOf22 = R"({"ids":["LO-A-04-22","LO-A1-22","LO-A2-22","LO-A3-22","LO-E-22-22"],"on":false})";

TEST_F(RelServiceEndToEnd, TheLeadOffRowsOfTheArrivalRunwayAreSwitchedOnAndRetriedAfterAFailure) {
  service_.addFault({{"method", "POST"}, {"path", "/api/lead/KROC/inhibit"}, {"count", 1}, {"status", 500}});
  StartOnKroc({"bar"});
  // The map lists every row inhibited; 22 is active for arrival: its rows
  // of the bars this controller holds are switched on.
  ASSERT_TRUE(TickUntilLog("lead-off KROC: 5 row(s) ON (runway active for arrival)"));
  // Its answer booked: the service has answered it and kept the rows by then.
  ASSERT_TRUE(TickUntilRowsSwitchedAgain()) << service_.RequestTrail();
  const std::vector<json> posts = LeadOffPosts();
  EXPECT_EQ(posts[0]["status"], 500);
  EXPECT_EQ(posts[0]["body"], kRowsOf22);
  EXPECT_EQ(posts[1]["status"], 200);
  EXPECT_EQ(posts[1]["body"], kRowsOf22);
  EXPECT_EQ(LogLines("lead-off KROC"),
            (std::vector<std::string>{"lead-off KROC: 5 row(s) ON (runway active for arrival)",
                                      "lead-off KROC: 5 row(s) NOT switched (HTTP 500) - retrying",
                                      "lead-off KROC: 5 row(s) ON (runway active for arrival)",
                                      "lead-off KROC: switched again after 1 failure(s)"}));
  const json rows = service_.state()["airports"]["KROC"]["leadOffRows"];
  for (const char* row : {"LO-A-04-22", "LO-A1-22", "LO-A2-22", "LO-A3-22", "LO-E-22-22"})
    EXPECT_EQ(rows.value(row, true), false) << row;

  // Taken: nothing more goes, whatever the ticks.
  Tick(5);
  WaitForPasses(2, "KROC");
  Tick(5);
  EXPECT_EQ(LeadOffPosts().size(), 2u);
}

// A busy answer asking for an hour holds the rows back 10 s at most, as it
// holds the entrances.
TEST_F(RelServiceEndToEnd, ABusyServicesLongRetryAfterHoldsTheLeadOffRowsTenSecondsAtMost) {
  service_.addFault({{"method", "POST"}, {"path", "/api/lead/KROC/inhibit"}, {"count", 1}, {"status", 503},
                     {"headers", {{"Retry-After", "3600"}}}});
  StartOnKroc({"bar"});
  ASSERT_TRUE(TickUntilLog("lead-off KROC: 5 row(s) ON (runway active for arrival)"));
  ASSERT_TRUE(WaitForLog("lead-off KROC: 5 row(s) NOT switched (HTTP 503) - retrying")) << service_.RequestTrail();
  MoveClock(10.5);
  ASSERT_TRUE(TickUntilRowsSwitchedAgain()) << service_.RequestTrail();
  const std::vector<json> posts = LeadOffPosts();
  EXPECT_EQ(posts[0]["status"], 503);
  EXPECT_EQ(posts[1]["status"], 200);
  EXPECT_EQ(posts[1]["body"], kRowsOf22);
}

TEST_F(RelServiceEndToEnd, UnderThePanelsAuthorityTheScopeSwitchesNoLeadOffRow) {
  service_.act({{"action", "config"}, {"rev", "7"}, {"config", {{"leadOffAuthority", "panel"}}}});
  // The configuration is read once per 5 min of the process: the first
  // pass of this test reads it whatever ran before in this process.
  MoveClock(301);
  StartOnKroc({"bar"});
  ASSERT_TRUE(WaitForLog("es config rev 7: leadOffAuthority=panel statePushSec=5 groundUpload=1 menu=0"))
      << ::testing::PrintToString(LogLines("es config"));
  Tick(5);
  WaitForPasses(2, "KROC");
  Tick(5);
  EXPECT_TRUE(LeadOffPosts().empty());
  EXPECT_TRUE(LogLines("lead-off").empty());
}

// A later configuration whose "config" is no object says nothing of any
// member: the panel keeps its authority, the scope still switches no row,
// and the log says why the answer was left aside.
TEST_F(RelServiceEndToEnd, AConfigurationThatIsNoObjectLeavesTheLeadOffRowsWithThePanel) {
  service_.act({{"action", "config"}, {"rev", "7"}, {"config", {{"leadOffAuthority", "panel"}}}});
  MoveClock(301);
  StartOnKroc({"bar"});
  ASSERT_TRUE(WaitForLog("es config rev 7: leadOffAuthority=panel statePushSec=5 groundUpload=1 menu=0"));
  int revision = 8;
  for (const json& config : {json(nullptr), json::array({"panel"}), json("scope")}) {
    SCOPED_TRACE(config.dump());
    const std::string rev = std::to_string(revision++);
    service_.act({{"action", "config"}, {"rev", rev}, {"config", config}});
    MoveClock(301);
    ASSERT_TRUE(WaitFor([&] {
      Tick();
      return !LogLines("es config rev " + rev + ": ").empty();
    }));
    EXPECT_EQ(LogLines("es config rev " + rev + ": "),
              std::vector<std::string>{"es config rev " + rev +
                                       ": \"config\" is not an object - the configuration in force stays"});
    Tick(5);
    WaitForPasses(2, "KROC");
    Tick(5);
    EXPECT_TRUE(LeadOffPosts().empty());
  }
  EXPECT_TRUE(LogLines("lead-off").empty());
}

}  // namespace
