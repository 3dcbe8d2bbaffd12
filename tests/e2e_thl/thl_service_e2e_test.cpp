// The THL road through the real worker to the local service, on KROC with
// its runway data: the selection the claim makes, one command per change
// with the red's members, the hold-down before the "off", the sound of an
// anticipated red, the episode's frames document and THL.log. The test moves
// the aircraft and the clock and runs the host timer itself.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include "../automation/automation_fixture.h"
#include "automation/thl_alert_sound.h"
#include "config/settings.h"
#include "e2e_lights/lights_fixture.h"
#include "platform/sys/system.h"
#include "state/shared_state.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

struct SoundLog : PlatformRecorder {
  std::atomic<int> played{0};
  std::atomic<std::size_t> bytes{0};
  void SoundPlayed(const void*, std::size_t size, unsigned) override {
    ++played;
    bytes = size;
  }
  void BrowserOpened(const std::string&) override {}
};

class ThlServiceEndToEnd : public LightsEndToEnd {
 protected:
  ThlServiceEndToEnd() : LightsEndToEnd(std::string(VARNOKE_SOURCE_DIR) + "/data/airports") {
    InstallPlatformRecorder(&sounds_);
  }
  ~ThlServiceEndToEnd() override {
    StopPlugin();
    InstallPlatformRecorder(nullptr);
  }

  // KROC_TWR holds the THL of 04/22 with the plug-in's token; the plug-in
  // starts on KROC.
  void StartClaimedOnKroc() {
    service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"kind", "thl"}, {"token", "T1"},
                  {"callsign", "KROC_TWR"}});
    StartOptions options;
    options.airport = FakeAirport{"KROC", 43.1162225, -77.6706885, true, true, false};
    Start(options);
  }
  // The same, run until the selection names both directions.
  void StartOnKroc() {
    StartClaimedOnKroc();
    ASSERT_TRUE(TickUntilLog("THL runways: KROC/04 KROC/22"));
  }

  // Runs the host timer until the product log has `line`.
  bool TickUntilLog(const std::string& line) {
    return WaitFor([&] {
      Tick();
      const std::vector<std::string> lines = LogLines(line);
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  }

  void Put(const std::string& callsign, double along, double cross = 0.0, double relative = 0.0, int knots = 0) {
    std::erase_if(host_.targets, [&](const FakeTarget& t) { return t.callsign == callsign; });
    FakeTarget t;
    t.callsign = callsign;
    const LatLon p = PlaceOn(r22_, along, cross);
    t.lat = p.lat;
    t.lon = p.lon;
    t.altitude = 559;
    t.groundSpeed = knots;
    t.heading = static_cast<int>(std::lround(std::fmod(r22_.bearing + relative + 720.0, 360.0)));
    host_.targets.push_back(t);
  }
  void Remove(const std::string& callsign) {
    std::erase_if(host_.targets, [&](const FakeTarget& t) { return t.callsign == callsign; });
  }
  static void MoveClock(double seconds) { AdvanceClockForTest(static_cast<std::int64_t>(seconds * 1e9)); }

  // The THL commands the service received so far, their bodies as sent.
  std::vector<json> ThlPosts() const {
    std::vector<json> bodies;
    for (const json& request : service_.RequestsTo("POST", "/api/status/KROC")) {
      const json body = json::parse(request["body"].get<std::string>());
      if (body.value("id", "").starts_with("THL-")) bodies.push_back(body);
    }
    return bodies;
  }
  bool WaitForThlPosts(std::size_t count) const {
    return WaitFor([&] { return ThlPosts().size() >= count; });
  }

  // The chat lines of the THL alerts (other notices may come and go).
  std::vector<FakeChatLine> ThlChat() const {
    std::vector<FakeChatLine> lines;
    for (const FakeChatLine& line : host_.chat)
      if (line.text.starts_with("THL ") && line.text.find(" RED") != std::string::npos) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> ThlChatTexts() const {
    std::vector<std::string> texts;
    for (const FakeChatLine& line : ThlChat()) texts.push_back(line.text);
    return texts;
  }

  std::string ThlLog() const {
    std::ifstream in(log_.folder().File("THL.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  const AutomationRunway r22_ = KrocDirection("04/22", "22");
  SoundLog sounds_;
};

TEST_F(ThlServiceEndToEnd, ARedIsPostedOnceWithItsMembersAndGoesOutAfterTheHoldDown) {
  StartOnKroc();
  ASSERT_TRUE(plugin_->OnChatCommand(".vrn logthl"));

  Put("DEP", 50);
  Tick(20);  // quiet: the recording keeps its 15 ticks of lead-in
  Put("HAZ", 400);
  Tick();
  ASSERT_TRUE(WaitForThlPosts(1)) << service_.RequestTrail();
  EXPECT_EQ(ThlPosts()[0], json::parse(R"({"id": "THL-22", "on": true, "len": 938, "armed": "DEP", "hazard": "HAZ",
                                           "predicted": false, "atc": "KROC_TWR", "v": "1.6.2"})"));
  ASSERT_EQ(ThlChatTexts(), (std::vector<std::string>{"THL 22 RED  DEP <- HAZ"}));
  EXPECT_EQ(FlagsOf(ThlChat()[0]), (Flags5{true, true, false, true, false}));
  EXPECT_EQ(ThlChat()[0].handler, "Varnoke");
  EXPECT_EQ(sounds_.played.load(), 0) << "not anticipated";

  // It creeps forward 2 m a second, then leaves the runway: red for the
  // hold-down, then one "off" without the red's members.
  for (int i = 1; i <= 4; ++i) {
    Put("HAZ", 400 + 2 * i, 0, 0, 4);
    MoveClock(1);
    Tick();
  }
  Remove("HAZ");
  MoveClock(1);
  Tick();
  MoveClock(1.5);
  Tick();
  MoveClock(0.6);
  Tick();
  ASSERT_TRUE(WaitForThlPosts(2));
  const std::vector<json> posts = ThlPosts();
  ASSERT_EQ(posts.size(), 2u) << "the creep sent nothing";
  EXPECT_EQ(posts[1], json::parse(R"({"id": "THL-22", "on": false})"));
  EXPECT_EQ(ThlChat().size(), 1u);

  // Five ticks after the red, the episode goes to the service.
  Tick(4);
  // Answered, not only arrived: the service keeps the frames before it answers.
  ASSERT_TRUE(service_.WaitForRequests("/api/thl/KROC/frames", 1, 0, 200)) << service_.RequestTrail();
  const json frames = service_.RequestsTo("POST", "/api/thl/KROC/frames")[0];
  EXPECT_EQ(frames["status"], 200);
  const json doc = json::parse(frames["body"].get<std::string>());
  EXPECT_EQ(doc["runway"], "22");
  EXPECT_EQ(doc["params"].size(), 16u);
  EXPECT_EQ(doc["params"]["horizon"], 12.0);
  ASSERT_EQ(doc["spans"].size(), 1u);
  EXPECT_EQ(doc["spans"][0].size(), 2u);
  EXPECT_TRUE(doc["frames"]["t0"].is_number_integer());
  EXPECT_EQ(doc["frames"]["ac"][0]["cs"], "DEP");
  EXPECT_EQ(doc["frames"]["ac"][1]["cs"], "HAZ");
  EXPECT_EQ(doc["frames"]["f"].size(), 15u + 7u + 5u) << "lead-in, red (the hold-down included) and tail";
  EXPECT_EQ(service_.state()["thlFrames"]["KROC"].size(), 1u);

  // THL.log: a header per tick, the two aircraft and the runway line.
  const std::string log = ThlLog();
  EXPECT_NE(log.find("  TICK RevaDirid  rwys=2  traffic=2\n"), std::string::npos);
  EXPECT_NE(log.find("    THL KROC/22  ON   armed=DEP  hazard=HAZ\n"), std::string::npos);
  EXPECT_NE(log.find("  <HAZARD>\n"), std::string::npos);
  EXPECT_NE(log.find("  <ARMED>\n"), std::string::npos);
  EXPECT_NE(log.find("    THL KROC/22  off  armed=DEP  hazard=-\n"), std::string::npos);
  // Switched off, the file is left as it is.
  ASSERT_TRUE(plugin_->OnChatCommand(".vrn logthl"));
  Tick(3);
  EXPECT_EQ(ThlLog(), log);
}

// The red's first post is held at the service and then fails; meanwhile
// the hazard moves and the red's length changes. The red that goes again
// is the newer length with the rising command's callsigns.
TEST_F(ThlServiceEndToEnd, ARedNotTakenYetKeepsItsCallsignsWhenItsLengthChanges) {
  StartOnKroc();
  Put("DEP", 50);
  Tick(20);
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1}, {"bodyContains", "\"THL-22\""},
                     {"status", 500}, {"delayMs", 120000}});
  Put("HAZ", 400);
  Tick();
  ASSERT_TRUE(WaitForThlPosts(1)) << service_.RequestTrail();
  Put("HAZ", 420);
  Tick();
  ASSERT_TRUE(TickUntilLog("THL KROC/22 -> ON 1004 ft"));
  service_.releaseDelays();
  MoveClock(2);
  ASSERT_TRUE(WaitForThlPosts(2)) << service_.RequestTrail();
  const std::vector<json> posts = ThlPosts();
  EXPECT_EQ(posts[0]["len"], 938);
  EXPECT_EQ(posts[1], json::parse(R"({"id": "THL-22", "on": true, "len": 1004, "armed": "DEP", "hazard": "HAZ",
                                      "predicted": false, "atc": "KROC_TWR", "v": "1.6.2"})"));
  EXPECT_TRUE(WaitFor([&] { return service_.state()["airports"]["KROC"]["lights"].value("THL-22", false); }));
}

// The service refuses the red once; meanwhile the hazard moves and the red's
// length changes. Offered again a minute on, the red that goes is the newer
// length with the rising command's callsigns.
TEST_F(ThlServiceEndToEnd, ARefusedRedOfferedAgainKeepsItsCallsignsWhenItsLengthChanged) {
  StartOnKroc();
  Put("DEP", 50);
  Tick(20);
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1}, {"bodyContains", "\"THL-22\""},
                     {"status", 403}, {"body", {{"error", "not yours"}}}});
  Put("HAZ", 400);
  Tick();
  ASSERT_TRUE(WaitForLog("light status KROC: THL-22 refused (HTTP 403: not yours) - left out for 60 s"))
      << service_.RequestTrail();
  Put("HAZ", 420);
  Tick();
  ASSERT_TRUE(TickUntilLog("THL KROC/22 -> ON 1004 ft"));
  MoveClock(61);
  Tick();
  ASSERT_TRUE(WaitForThlPosts(2)) << service_.RequestTrail();
  const std::vector<json> posts = ThlPosts();
  EXPECT_EQ(posts[0]["len"], 938);
  EXPECT_EQ(posts[1], json::parse(R"({"id": "THL-22", "on": true, "len": 1004, "armed": "DEP", "hazard": "HAZ",
                                      "predicted": false, "atc": "KROC_TWR", "v": "1.6.2"})"));
  EXPECT_TRUE(WaitFor([&] { return service_.state()["airports"]["KROC"]["lights"].value("THL-22", false); }));
}

// A red queued just before the token was taken away (the light lane still
// busy with an earlier post) is kept, and so is the "off" of the runways
// that left with the claims; once a token is set again what was kept is
// dropped and the engine's decision of that moment goes, and nothing older.
class ThlWithoutTokenEndToEnd : public ThlServiceEndToEnd {
 protected:
  static constexpr const char* kDropped = "light status KROC: 1 state(s) decided without a token dropped - decided again";

  void RedQueuedAsTheTokenGoes() {
    StartOnKroc();
    Put("DEP", 50);
    Tick(20);
    const std::uint64_t since = service_.lastSeq();
    service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1}, {"delayMs", 120000}});
    Locked([] {
      QueueLightStatusPost("KROC", R"({"REL-N":false})");
      return 0;
    });
    // The POST itself, held: the worker reads the same path with GET.
    ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/status/KROC", since).empty(); }));
    Put("HAZ", 400);
    Tick();
    ASSERT_EQ(ThlChatTexts(), (std::vector<std::string>{"THL 22 RED  DEP <- HAZ"}));
    Locked([] { return SetToken(""); });
    service_.releaseDelays();
    // The claims went with the token: the engine puts the red out.
    ASSERT_TRUE(OffKeptWithoutAToken());
    EXPECT_TRUE(ThlPosts().empty());
  }

  // Once the engine has put the THL out without a token and the light lane
  // took its command: true when it is kept there, not sent, however long.
  bool OffKeptWithoutAToken() {
    if (!TickUntilLog("THL KROC/22 -> OFF")) return false;
    const bool ok = WaitFor([&] {
      return Locked([] {
        return std::none_of(lightCommandOutbox.begin(), lightCommandOutbox.end(),
                            [](const LightCommand& command) { return command.name == "THL-22"; });
      });
    });
    MoveClock(9);
    Tick();
    if (!ok || !LogLines("status POST KROC/THL-22 dropped").empty()) {
      ADD_FAILURE() << ::testing::PrintToString(LogLines("status POST"));
      return false;
    }
    return true;
  }

  void SetTokenAgain() {
    Locked([] { return SetToken("T1"); });
    WakePollThread();
  }
};

TEST_F(ThlWithoutTokenEndToEnd, ARedWhoseHazardLeftMeanwhileIsNeverSent) {
  RedQueuedAsTheTokenGoes();
  Remove("HAZ");
  SetTokenAgain();
  ASSERT_TRUE(WaitFor([&] { return LogLines(kDropped).size() == 1; })) << ::testing::PrintToString(LogLines("light status"));
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return !ThlPosts().empty();
  })) << service_.RequestTrail();
  WaitForPasses(2, "KROC");
  Tick(2);
  for (const json& post : ThlPosts()) EXPECT_EQ(post, json::parse(R"({"id": "THL-22", "on": false})"));
  EXPECT_EQ(service_.state()["airports"]["KROC"]["lights"].value("THL-22", false), false);
}

TEST_F(ThlWithoutTokenEndToEnd, ARedWhoseHazardStaysIsTheOnlyRedSentOnceATokenIsSet) {
  RedQueuedAsTheTokenGoes();
  SetTokenAgain();
  ASSERT_TRUE(WaitFor([&] { return LogLines(kDropped).size() == 1; })) << ::testing::PrintToString(LogLines("light status"));
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    const std::vector<json> posts = ThlPosts();
    return !posts.empty() && posts.back()["on"] == true;
  })) << service_.RequestTrail();
  WaitForPasses(2, "KROC");
  Tick(2);
  const std::vector<json> posts = ThlPosts();
  for (std::size_t i = 0; i + 1 < posts.size(); ++i) EXPECT_EQ(posts[i]["on"], false) << posts[i];
  EXPECT_EQ(posts.back()["len"], 938);
  // The light lane's answer is not waited for above: the red may only have arrived.
  EXPECT_TRUE(WaitFor([&] { return service_.state()["airports"]["KROC"]["lights"].value("THL-22", false); }))
      << service_.RequestTrail();
}

// The red reached the service; the "off" decided after the token went never
// did. Once a token is set the engine's decision goes: the light goes out.
TEST_F(ThlWithoutTokenEndToEnd, AnOffThatWaitedInVainForATokenIsDecidedAgain) {
  StartOnKroc();
  Put("DEP", 50);
  Tick(20);
  Put("HAZ", 400);
  Tick();
  ASSERT_TRUE(WaitForThlPosts(1));
  ASSERT_TRUE(WaitFor([&] { return service_.state()["airports"]["KROC"]["lights"].value("THL-22", false); }));
  Locked([] { return SetToken(""); });
  Remove("HAZ");
  ASSERT_TRUE(OffKeptWithoutAToken());
  SetTokenAgain();
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return !service_.state()["airports"]["KROC"]["lights"].value("THL-22", true);
  })) << service_.RequestTrail();
  EXPECT_EQ(ThlPosts().back(), json::parse(R"({"id": "THL-22", "on": false})"));
}

TEST_F(ThlServiceEndToEnd, AnAnticipatedRedSoundsOnceWithTheSoundOnAndNeverWithItOff) {
  StartOnKroc();
  const double strip = r22_.halfWidth + 15.0;
  const auto approach = [&](const std::string& callsign) {
    // Square to the runway from its right at 10 kt, 40 m outside the strip,
    // into it and across.
    for (double outside : {40.0, 35.0, 30.0, 0.0, -20.0, -40.0}) {
      Put(callsign, 900, -(strip + outside), -90, 10);
      MoveClock(1);
      Tick();
    }
  };
  thlSound.store(true);
  Put("DEP", 50);
  approach("TAXI1");
  ASSERT_TRUE(WaitForThlPosts(1));
  EXPECT_EQ(ThlPosts()[0]["predicted"], true);
  EXPECT_EQ(ThlPosts()[0]["len"], 1500);
  EXPECT_EQ(ThlChatTexts(), (std::vector<std::string>{"THL 22 RED  DEP <- TAXI1  (anticipated)"}));
  EXPECT_EQ(sounds_.played.load(), 1);
  EXPECT_EQ(sounds_.bytes.load(), kThlAlertSoundBytes);

  // Out again, and a second one with the sound off.
  Remove("TAXI1");
  MoveClock(4);
  Tick();
  ASSERT_TRUE(WaitForThlPosts(2));
  thlSound.store(false);
  approach("TAXI2");
  ASSERT_TRUE(WaitForThlPosts(3));
  EXPECT_EQ(ThlChatTexts().back(), "THL 22 RED  DEP <- TAXI2  (anticipated)");
  EXPECT_EQ(sounds_.played.load(), 1);
}

// Neither the runway data nor the claim list (which carries the claimed
// airports' runways) answers.
TEST_F(ThlServiceEndToEnd, WithoutRunwayDataTheSelectionSaysSoUntilItComes) {
  service_.addFault({{"method", "GET"}, {"path", "/api/runways/KROC"}, {"count", 1000000}, {"status", 503}});
  service_.addFault({{"method", "GET"}, {"path", "/api/claims/mine"}, {"count", 1000000}, {"status", 503}});
  StartClaimedOnKroc();
  ASSERT_TRUE(TickUntilLog("THL runways: (no runway geometry yet)"));
  ASSERT_TRUE(TickUntilLog("REL runways: (no runway geometry yet)"));

  // The service answers again: the next read after its retry delay (at
  // most 60 s) brings the runways.
  service_.clearFaults();
  service_.addFault({{"method", "GET"}, {"path", "/api/es/poll/*"}, {"count", 1000000}, {"status", 404}});
  MoveClock(61);
  ASSERT_TRUE(TickUntilLog("THL runways: KROC/04 KROC/22"));
  ASSERT_TRUE(TickUntilLog("REL runways: (none enabled)"));
  EXPECT_EQ(LogLines("REL runways").back(), "REL runways: (none enabled)");
}

// The claim list brings the claimed airport's runways; the runway data read
// that fails later in the same pass takes none of them away.
TEST_F(ThlServiceEndToEnd, TheClaimListsRunwaysStayWhileTheRunwayDataCannotBeRead) {
  service_.addFault({{"method", "GET"}, {"path", "/api/runways/KROC"}, {"count", 1000000}, {"status", 503}});
  StartClaimedOnKroc();
  // A pass reads the claim list, then the runway data, then sends the
  // heartbeat: once that has gone out the failed read has been dealt with.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> lists = service_.RequestsTo("GET", "/api/claims/mine");
    return !lists.empty() && lists.front()["status"] == 200 &&
           !service_.RequestsTo("POST", "/api/claims/heartbeat", lists.front()["seq"].get<std::uint64_t>()).empty();
  })) << service_.RequestTrail();
  ASSERT_FALSE(service_.RequestsTo("GET", "/api/runways/KROC").empty());
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(runwayGeometries.size(), 3u);
    for (const RunwayGeometry& runway : runwayGeometries) EXPECT_EQ(runway.icao, "KROC");
  }
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    const std::vector<std::string> lines = LogLines("THL runways");
    return !lines.empty() && lines.back() == "THL runways: KROC/04 KROC/22";
  })) << ::testing::PrintToString(LogLines("THL runways"));
}

}  // namespace
