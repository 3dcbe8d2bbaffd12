// The rolling window of greens and the session upkeep on the wire: the real
// plug-in object in-process with its worker and poll thread, against the
// local service's FTG model at KROC. The test is the host: it moves the
// aircraft along its route, calls the timer and moves the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "../ftg/session_fixture.h"
#include "e2e_lights/lights_fixture.h"
#include "ftg/session/ftg_notes.h"
#include "ftg/session/rolling_window.h"
#include "ftg/session/upkeep.h"
#include "ftg/status/tag_labels.h"
#include "state/ftg_outbox.h"
#include "state/ftg_state.h"
#include "state/taxi_network.h"
#include "support/json_file.h"
#include "support/whole_second.h"
#include "util/log.h"

namespace {

using nlohmann::json;
using ftgtest::kRouteToF28;

class FtgWindowEndToEnd : public LightsEndToEnd {
 protected:
  FtgWindowEndToEnd() : LightsEndToEnd(std::string(VARNOKE_SOURCE_DIR) + "/data/airports", true) {}

  // KROC with its map, light status and FTG state in; ASA1 active under
  // this controller with the route to F-28, and the network read.
  void StartWithRoute() {
    StartOptions options;
    options.airport = FakeAirport{"KROC", 43.1162, -77.6707, true, true, false};
    Start(options);
    service_.act({{"action", "ftg"},
                  {"icao", "KROC"},
                  {"rev", "p-d4d4d756634e"},
                  {"esGeom", "g-d4d4d756634e"},
                  {"requests", json::array()},
                  {"active", {"ASA1"}},
                  {"sessions", {{"ASA1", {{"by", "KROC_TWR"}}}}},
                  {"routes", {{"ASA1", kRouteToF28}}}});
    ASSERT_TRUE(WaitFor([] {
      std::lock_guard<std::mutex> lock(stateMutex);
      const auto state = ftgStateByAirport.find("KROC");
      return state != ftgStateByAirport.end() && state->second.routes.count("ASA1") &&
             lightStatusStamps.count("KROC") && taxiNetworks.count("KROC");
    })) << "no FTG state, light status or network";
    line_ = MakeRouteLine(ChainRouteEdgesOfHeldNetwork());
  }

  static std::vector<LatLon> ChainRouteEdgesOfHeldNetwork() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ChainRouteEdges(taxiNetworks.at("KROC"), kRouteToF28);
  }

  // ASA1 `along` metres down its route, as the host reports it.
  void Put(double along, const std::string& callsign = "ASA1") {
    const LatLon at = ftgtest::OnRoute(line_, along);
    for (FakeTarget& target : host_.targets) {
      if (target.callsign == callsign) {
        target.lat = at.lat;
        target.lon = at.lon;
        return;
      }
    }
    FakeTarget target;
    target.callsign = callsign;
    target.lat = at.lat;
    target.lon = at.lon;
    target.groundSpeed = 15;
    host_.targets.push_back(target);
  }

  // Moves the clock on by `seconds` (at least the state push's period) and
  // waits for the pass that pushes: the pass before it has then ended.
  void NextPushedPass(std::int64_t seconds = 5) const {
    const std::uint64_t since = service_.lastSeq();
    AdvanceClockForTest(seconds * kSecond);
    ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/es/state", since).empty(); }))
        << "no pass pushed the state";
  }

  std::size_t WindowLines() const { return LogLines("ftg window ASA1 @ KROC: S=").size(); }

  // The window posts the service received since `since`, their bodies.
  std::vector<json> WindowPosts(std::uint64_t since) const {
    std::vector<json> bodies;
    for (const json& request : service_.RequestsTo("POST", "/api/ftg/KROC/window", since)) {
      bodies.push_back(json::parse(request["body"].get<std::string>()));
    }
    return bodies;
  }

  // Waits for the next window post after `since`, calling the timer as the
  // host does meanwhile; its body.
  json NextWindowPost(std::uint64_t since) {
    json body;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<json> posts = WindowPosts(since);
      if (posts.empty()) return false;
      body = posts.front();
      return true;
    })) << service_.RequestTrail();
    return body;
  }

  RouteLine line_;
};

TEST_F(FtgWindowEndToEnd, TheWindowFollowsTheAircraftStopsAtALitBarAndARefusalIsRetriedAfterItsBackOff) {
  StartWithRoute();
  const double total = line_.Length();

  std::uint64_t since = service_.lastSeq();
  Put(100);
  Tick();
  json post = NextWindowPost(since);
  EXPECT_EQ(post["callsign"], "ASA1");
  EXPECT_NEAR(post["s0"].get<double>(), 70, 0.5);
  EXPECT_NEAR(post["s1"].get<double>(), 350, 0.5) << "250 m ahead";
  EXPECT_FALSE(post.contains("holdBar"));
  const std::vector<std::string> lines = LogLines("ftg window ASA1 @ KROC: S=");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" total=")), "ftg window ASA1 @ KROC: S=100m win[70,350] ahead=250m");
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgWindowTables.windowAcked.count("KROC|ASA1") > 0;
  })) << "the service took it";
  EXPECT_NEAR(service_.state()["airports"]["KROC"]["ftgModel"]["windows"]["ASA1"]["s1"].get<double>(), 350, 0.5);

  // 4 m on nothing goes; 5 m on the window moves.
  Put(104);
  Tick();
  EXPECT_EQ(WindowLines(), 1u);
  since = service_.lastSeq();
  Put(105.5);
  Tick();
  EXPECT_EQ(WindowLines(), 2u);
  post = NextWindowPost(since);
  EXPECT_NEAR(post["s0"].get<double>(), 75.5, 0.5);
  EXPECT_NEAR(post["s1"].get<double>(), 355.5, 0.5);

  // Near the lit CAT II/III bar of F-28 the window stops at it.
  since = service_.lastSeq();
  Put(600);
  Tick();
  post = NextWindowPost(since);
  EXPECT_EQ(post["holdBar"], "F-28-CAT23");
  const double barAt = post["s1"].get<double>();
  EXPECT_GT(barAt, 600 + 200);
  EXPECT_LT(barAt, total - 50);
  EXPECT_NE(LogLines("ftg window ASA1 @ KROC: S=600m").at(0).find("m/F-28-CAT23(F-28 CAT II/III)"), std::string::npos);

  // A window the service answers with 500 goes again once its back-off has
  // passed, as it was.
  service_.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/window"}, {"count", 1}, {"status", 500}});
  since = service_.lastSeq();
  Put(650);
  Tick();
  const json failed = NextWindowPost(since);
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgWindowTables.windowRetryAt.count("KROC|ASA1") > 0;
  }));
  ASSERT_TRUE(WaitForLog("ftg window ASA1 @ KROC -> err ()"));
  const std::uint64_t afterFailure = service_.lastSeq();
  AdvanceClockForTest(2 * kSecond);
  json retried;
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    const std::vector<json> posts = WindowPosts(afterFailure);
    if (posts.empty()) return false;
    retried = posts.front();
    return true;
  }));
  EXPECT_EQ(retried, failed);
  EXPECT_EQ(service_.RequestsTo("POST", "/api/ftg/KROC/window", since).front()["status"], 500);
  const std::vector<std::string> chat = Chat();
  EXPECT_EQ(std::count(chat.begin(), chat.end(), "FTG window ASA1 @ KROC: refused by the service (HTTP 500)"), 1);
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgWindowTables.windowRetryAt.empty();
  })) << "accepted at the retry";
}

// A window answered 429 with a long Retry-After waits 10 s at most, as the
// light states do, not the two minutes asked for; the controller hears when
// the greens go on.
TEST_F(FtgWindowEndToEnd, AWindowAnsweredWithALongRetryAfterWaitsTenSecondsAtMost) {
  StartWithRoute();
  std::uint64_t since = service_.lastSeq();
  Put(100);
  Tick();
  NextWindowPost(since);
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgWindowTables.windowAcked.count("KROC|ASA1") > 0;
  }));

  service_.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/window"}, {"count", 1}, {"status", 429},
                     {"headers", {{"Retry-After", "120"}}}, {"body", "{}"}});
  since = service_.lastSeq();
  Put(200);
  Tick();
  const json refused = NextWindowPost(since);
  ASSERT_TRUE(WaitForLog("service busy (429): /api/ftg/KROC/window asked again in 10 s"));
  EXPECT_TRUE(WaitFor([&] {
    Tick();
    const std::vector<std::string> chat = Chat();
    return std::count(chat.begin(), chat.end(),
                      "FTG window ASA1 @ KROC: the server is busy (HTTP 429) - try again in 10 s") == 1;
  })) << ::testing::PrintToString(Chat());
  // The wait is over: the window goes again (narrowed to what the service
  // holds while the light status is old).
  AdvanceClockForTest(11 * kSecond);
  json retried;
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    const std::vector<json> posts = WindowPosts(since);
    if (posts.size() < 2) return false;
    retried = posts[1];
    return true;
  })) << service_.RequestTrail();
  EXPECT_EQ(retried["callsign"], "ASA1");
  EXPECT_EQ(retried["s0"], refused["s0"]);
}

// The service's standard routes while it has not caught up with its own
// network: read again after a growing wait, not at every pass.
TEST_F(FtgWindowEndToEnd, StandardRoutesOfAnotherRevisionAreReadAgainAfterAGrowingWait) {
  service_.addFault({{"method", "GET"}, {"path", "/api/ftg/KROC/std"}, {"count", 1000}, {"status", 200},
                     {"body", R"({"pubRev": "p-older", "routes": []})"}});
  StartWithRoute();
  ASSERT_TRUE(WaitFor([&] { return !LogLines("ftg std KROC: 0 usable of 0 (0 dropped), pubRev p-older").empty(); }));
  // Ten passes or more while the clock moves 100 s (and a few seconds a
  // pass on its own): read at about 0, 2, 6, 14, 30, 62 and 117 s, never at
  // every pass.
  for (int i = 0; i < 10; ++i) NextPushedPass(10);
  // The pass that pushed last may still be reading: counted once each read
  // the service saw has its line, one line a read.
  std::size_t reads = 0;
  ASSERT_TRUE(WaitFor([&] {
    reads = service_.RequestsTo("GET", "/api/ftg/KROC/std").size();
    return LogLines("ftg std KROC: ").size() == reads;
  })) << reads << " reads, " << LogLines("ftg std KROC: ").size() << " lines";
  EXPECT_GE(reads, 5u);
  EXPECT_LE(reads, 8u) << "read at every pass";
  EXPECT_NE(LogLines("ftg std KROC: ").back().find(" - read again in "), std::string::npos);
}

// A route refused because the network moved on says so anywhere in its
// error, also past what the chat shows: the network is read again.
TEST_F(FtgWindowEndToEnd, ARouteRefusedForAnotherRevisionFarIntoItsErrorReadsTheNetworkAgain) {
  StartWithRoute();
  const std::size_t networkReads = service_.RequestsTo("GET", "/api/ftg/KROC/net").size();
  const std::string error = std::string(200, '.') + " rev mismatch: the map is at p-newer";
  service_.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"status", 409},
                     {"body", json{{"error", error}}.dump()}});
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // A stop: it waits for neither the light status nor the runway data.
    ftgOutbox.push_back(FtgOp{.kind = "route", .icao = "KROC", .callsign = "ASA1", .edges = kRouteToF28,
                              .rev = "p-d4d4d756634e", .flag = true});
  }
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return service_.RequestsTo("GET", "/api/ftg/KROC/net").size() > networkReads;
  })) << service_.RequestTrail();
  ASSERT_EQ(service_.RequestsTo("POST", "/api/ftg/KROC/route").size(), 1u);
}

TEST_F(FtgWindowEndToEnd, TheStatePushCarriesTheFtgStateWithFortyOfItsDrafts) {
  StartWithRoute();
  for (int i = 0; i < 41; ++i) {
    FtgDraft& draft = ftgDrafts["KROC|DFT" + std::to_string(i)];
    draft.edges = {106, 98};
    draft.netRev = "p-d4d4d756634e";
    draft.createdAt = WallClockSeconds();
    Put(10, "DFT" + std::to_string(i));
  }
  // Built by the next timer call 4 s on, pushed by the worker's next push.
  AdvanceClockForTest(4 * kSecond);
  Tick();
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(5 * kSecond);
  json ftg;
  ASSERT_TRUE(WaitFor([&] {
    for (const json& request : service_.RequestsTo("POST", "/api/es/state", since)) {
      const json body = json::parse(request["body"].get<std::string>());
      if (body.contains("ftg") && body["ftg"].contains("staged")) {
        ftg = body["ftg"];
        return true;
      }
    }
    return false;
  })) << service_.RequestTrail();
  EXPECT_EQ(ftg["roll"], true);
  EXPECT_EQ(ftg["ahead"], 250);
  EXPECT_EQ(ftg["behind"], 30);
  ASSERT_EQ(ftg["staged"].size(), 40u);
  EXPECT_EQ(ftg["staged"][0]["icao"], "KROC");
  EXPECT_EQ(ftg["staged"][0]["ids"], json::array({106, 98}));
}

TEST_F(FtgWindowEndToEnd, AnAircraftOffTheRadarForThirtySecondsAndAnOldDraftAreForgotten) {
  StartWithRoute();
  Put(100);
  Put(10, "LEFT");
  Put(10, "OLD");
  for (const char* callsign : {"LEFT", "OLD"}) {
    FtgDraft& draft = ftgDrafts[std::string("KROC|") + callsign];
    draft.edges = {106};
    draft.createdAt = WallClockSeconds();
    SetFtgNote("KROC", callsign, "Light status unavailable - wait before sending a route", 0);
  }
  Tick();
  EXPECT_EQ(ftgStatusLabels.at("LEFT").text, "DRAFT");

  std::erase_if(host_.targets, [](const FakeTarget& t) { return t.callsign == "LEFT" || t.callsign == "ASA1"; });
  AwaitNextWholeSecond(WallClockSeconds);
  Tick();
  // The ages are on the wall clock, which the ticks themselves move on too:
  // a second is left for a tick on a busy machine.
  AdvanceClockForTest(28 * kSecond);
  Tick();
  EXPECT_EQ(ftgDrafts.count("KROC|LEFT"), 1u) << "28 s off the radar";
  EXPECT_FALSE(IsFtgAircraftGone("KROC", "ASA1"));
  AdvanceClockForTest(2 * kSecond);
  Tick();
  EXPECT_TRUE(IsFtgAircraftGone("KROC", "ASA1"));
  EXPECT_EQ(ftgDrafts.count("KROC|LEFT"), 0u);
  EXPECT_EQ(ftgNotes.count("KROC|LEFT"), 0u);
  EXPECT_EQ(ftgStatusLabels.count("LEFT"), 0u);
  EXPECT_EQ(ftgDrafts.count("KROC|OLD"), 1u);

  AdvanceClockForTest(1771 * kSecond);
  Tick();
  EXPECT_EQ(ftgDrafts.count("KROC|OLD"), 0u) << "1801 s old";
  EXPECT_EQ(ftgNotes.count("KROC|OLD"), 1u) << "its aircraft is still here";
  // The service hears of it with the next state push.
  AdvanceClockForTest(4 * kSecond);
  Tick();
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(5 * kSecond);
  ASSERT_TRUE(WaitFor([&] {
    for (const json& request : service_.RequestsTo("POST", "/api/es/state", since)) {
      const json body = json::parse(request["body"].get<std::string>());
      if (body.contains("ftg") && !body["ftg"].contains("staged")) return true;
    }
    return false;
  })) << service_.RequestTrail();
}

// The service republishes KROC with its edges numbered anew while ASA1's
// session keeps the old ids: the greens stop following, and the flight's
// note and tag say why, once; published as before, they follow again.
TEST_F(FtgWindowEndToEnd, ARepublishedNetworkThatLacksTheRouteStopsTheGreensAndTheControllerIsToldOnce) {
  StartWithRoute();
  std::uint64_t since = service_.lastSeq();
  Put(100);
  Tick();
  NextWindowPost(since);

  const json published = ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/taxinet.json");
  json renumbered = published;
  for (json& edge : renumbered["edges"]) edge["id"] = edge["id"].get<int>() * 1000 + 500000;
  renumbered["pubRev"] = "p-renumbered";
  const auto publish = [&](const json& network) {
    service_.act({{"action", "ftgNetwork"}, {"icao", "KROC"}, {"network", network}});
    const std::string rev = network["pubRev"];
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> lock(stateMutex);
      const auto held = taxiNetworks.find("KROC");
      return held != taxiNetworks.end() && held->second.pubRev == rev;
    })) << "the plug-in did not read the network again";
  };
  publish(renumbered);
  Tick();
  const std::string note = OffNetworkNote("p-renumbered", {106, 98, 97, 126, 101, 100, 103, 105, 107});
  EXPECT_EQ(ftgNotes["KROC|ASA1"].text, note);
  EXPECT_EQ(note.substr(0, note.find(" - re-route")),
            "Greens stopped following: taxi network p-renumbered lacks route edges 106,98,97,126,101,100,...");
  EXPECT_EQ(ftgStatusLabels.at("ASA1").text, "OFFNET");

  // Told once: the aircraft moves on, nothing goes to the service, and a
  // newer note of the flight stays.
  SetFtgNote("KROC", "ASA1", "Light status unavailable - wait before sending a route", 0);
  since = service_.lastSeq();
  Put(200);
  Tick(3);
  EXPECT_TRUE(WindowPosts(since).empty());
  EXPECT_EQ(ftgNotes["KROC|ASA1"].text, "Light status unavailable - wait before sending a route");
  EXPECT_EQ(LogLines("ftg window ASA1 @ KROC: route edges").size(), 1u);

  // Published again with the ids of the route: the greens follow.
  publish(published);
  since = service_.lastSeq();
  Tick();
  EXPECT_NEAR(NextWindowPost(since)["s0"].get<double>(), 170, 0.5);
  EXPECT_EQ(ftgStatusLabels.at("ASA1").text, "SENT");
  EXPECT_EQ(ftgNotes["KROC|ASA1"].text, "Light status unavailable - wait before sending a route");
}

}  // namespace
