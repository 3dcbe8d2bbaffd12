// The airport maps and light status a controller gets from the service: the
// bars of a real airport after the first pass, revalidation by entity tag,
// the availability lines when a map or the light status cannot be had and
// when they come back, a refused map that keeps the last good one with its
// retry delays, and a removed token that takes the server state with it.
#include "lights_fixture.h"
#include "support/test_paths.h"

#include "state/lvp.h"
#include "state/map_status.h"
#include "util/log.h"

namespace {

using nlohmann::json;

const Flags5 kQuiet = {false, false, false, false, false};

std::string RepositoryAirportsDir() { return std::string(VARNOKE_SOURCE_DIR) + "/data/airports"; }

class AirportMapsEndToEnd : public LightsEndToEnd {
 protected:
  explicit AirportMapsEndToEnd(const std::string& dataDir = LightsDataDir()) : LightsEndToEnd(dataDir) {}

  // The chat lines of the availability reports (airport map, light status,
  // runway data).
  std::vector<FakeChatLine> AvailabilityLines() const {
    std::vector<FakeChatLine> lines;
    for (const FakeChatLine& line : host_.chat) {
      for (const char* store : {"airport map ", "light status ", "runway data "}) {
        if (line.text.rfind(store, 0) == 0) lines.push_back(line);
      }
    }
    return lines;
  }

  std::vector<std::string> AvailabilityTexts() const {
    std::vector<std::string> texts;
    for (const FakeChatLine& line : AvailabilityLines()) texts.push_back(line.text);
    return texts;
  }

  static bool HasEddfBars() {
    return Locked([] { return HasBarsOf("EDDF"); });
  }
};

class KrocEndToEnd : public AirportMapsEndToEnd {
 protected:
  KrocEndToEnd() : AirportMapsEndToEnd(RepositoryAirportsDir()) {}

  void StartAtKroc() {
    StartOptions options;
    options.airport = FakeAirport{"KROC", 43.1189, -77.6724, true, true, false};
    Start(options);
  }
};

TEST_F(KrocEndToEnd, AfterTheFirstPassTheBarTableHoldsEveryBarWithItsLightState) {
  const json holds = ReadJsonFile(RepositoryAirportsDir() + "/KROC/holds.json");
  const json status = ReadJsonFile(RepositoryAirportsDir() + "/KROC/status.json");
  StartAtKroc();

  const std::vector<StopBar> bars = Locked([] { return barTable.Read(); });
  ASSERT_EQ(bars.size(), holds["holds"].size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const json& item = holds["holds"][i];
    const StopBar& bar = bars[i];
    SCOPED_TRACE(bar.id);
    EXPECT_EQ(bar.airport, "KROC");
    EXPECT_EQ(bar.id, item["id"]);
    EXPECT_EQ(bar.nodes.size(), item["nodes"].size());
    const bool lit = status.value(bar.id, false);
    EXPECT_EQ(bar.serverOn, lit || item.value("noentry", false));
    EXPECT_EQ(bar.on, bar.serverOn);
    EXPECT_FALSE(bar.inop);
    EXPECT_GE(bar.lvp, 0);
    EXPECT_LE(bar.lvp, 3);
    if (!bar.type.empty()) {
      EXPECT_EQ(bar.serverIhpLit, status.value("IHP-" + bar.id, false));
    }
  }
  Locked([&] {
    EXPECT_FALSE(leadOnLines.empty());
    EXPECT_EQ(leadOffRows.size(), holds["leadOut"].size());
    EXPECT_EQ(relAnchors.size(), holds["relAnchors"].size());
    EXPECT_TRUE(HasFreshLightStatus(lightStatusStamps, "KROC", NowSeconds()));
    return 0;
  });

  // Within the refresh period the map is not asked for again.
  WaitForPasses(3, "KROC");
  const std::vector<json> firstReads = service_.RequestsTo("GET", "/api/holds/KROC");
  ASSERT_EQ(firstReads.size(), 1u);
  EXPECT_EQ(firstReads[0]["status"], 200);
  const LocalService::Answer served =
      service_.Call("GET", "/api/holds/KROC", "", {"Authorization: Bearer T1"});
  const std::string etag = served.Header("etag");
  ASSERT_FALSE(etag.empty());

  // After it, the second read revalidates: 304, and the map stays.
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(61 * kSecond);
  const json second = FirstAnswered("GET", "/api/holds/KROC", since);
  ASSERT_FALSE(second.is_null());
  EXPECT_EQ(second["headers"]["if-none-match"], etag);
  EXPECT_EQ(second["status"], 304);
  WaitForPasses(2, "KROC");
  EXPECT_EQ(Locked([] { return barTable.size(); }), holds["holds"].size());
  Tick(2);
  EXPECT_TRUE(AvailabilityTexts().empty());
  EXPECT_TRUE(LogLines("holds KROC").empty());
}

TEST_F(AirportMapsEndToEnd, ALightStatusNamingAnotherMapRevisionHasTheMapReadAtOnce) {
  const std::string etag = service_.Call("GET", "/api/holds/EDDF", "", {"Authorization: Bearer T1"}).Header("etag");
  const std::uint64_t started = service_.lastSeq();
  Start();
  WaitForPasses(2);
  ASSERT_EQ(service_.RequestsTo("GET", "/api/holds/EDDF", started).size(), 1u);

  const std::uint64_t since = service_.lastSeq();
  service_.act({{"action", "mapRev"}, {"icao", "EDDF"}, {"mapRev", "m-test-eddf-2"}});
  const json reread = FirstAnswered("GET", "/api/holds/EDDF", since);
  ASSERT_FALSE(reread.is_null());
  EXPECT_EQ(reread["headers"]["if-none-match"], etag);
  EXPECT_EQ(reread["status"], 200);
  // The new revision is held: no further read within the refresh period.
  WaitForPasses(3);
  EXPECT_EQ(service_.RequestsTo("GET", "/api/holds/EDDF", since).size(), 1u);
  EXPECT_TRUE(HasEddfBars());
}

// A light status that keeps naming a revision the service's map never has:
// the map is asked for again at once, then less and less often (2, 4, 8 ..
// 60 s), not at every pass; the log says why once.
TEST_F(AirportMapsEndToEnd, AMapRevisionThatNeverMatchesIsAskedForLessAndLessOften) {
  Start();
  json status = ReadJsonFile(LightsDataDir() + "/EDDF/status.json");
  status["mapRev"] = "m-never";
  service_.addFault({{"method", "GET"}, {"path", "/api/status/EDDF"}, {"count", 1000000}, {"status", 200},
                     {"body", status.dump()}});
  const std::uint64_t since = service_.lastSeq();
  WaitForPasses(12);
  const std::vector<json> reads = service_.RequestsTo("GET", "/api/holds/EDDF", since);
  ASSERT_GE(reads.size(), 1u) << "the other revision was never asked for";
  // Each further read waits at least 2 s: passes come every 0.6 s.
  for (std::size_t i = 1; i < reads.size(); ++i) {
    EXPECT_GE(reads[i]["t"].get<double>() - reads[i - 1]["t"].get<double>(), 1.9) << "read " << i;
  }
  EXPECT_EQ(LogLines("holds EDDF: the map's revision"),
            std::vector<std::string>{"holds EDDF: the map's revision \"m-test-eddf-1\" is not the \"m-never\" the "
                                     "light status names - asked again after 2, 4 .. 60 s"});
}

TEST_F(AirportMapsEndToEnd, AMapTheServiceDoesNotHaveIsToldOnceAndItsRecoveryOnce) {
  service_.addFault({{"method", "GET"}, {"path", "/api/holds/EDDF"}, {"count", 1000}, {"status", 404},
                     {"body", R"({"error":"no such airport"})"}});
  Start({.waitForVersionNotice = false, .waitForMap = false});
  ASSERT_TRUE(WaitForLog("holds EDDF: refresh failed; no map available, retry scheduled"));
  WaitForPasses(2);
  Tick();
  const std::vector<FakeChatLine> lines = AvailabilityLines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(AvailabilityTexts());
  EXPECT_EQ(lines[0].text, "airport map EDDF: not in the Varnoke database");
  EXPECT_EQ(lines[0].handler, "Varnoke");
  EXPECT_EQ(FlagsOf(lines[0]), kQuiet);
  EXPECT_FALSE(HasEddfBars());
  // Without a map the light status has nothing to say; the map line speaks.
  AdvanceClockForTest(10 * kSecond);
  WaitForPasses(2);
  Tick(2);
  EXPECT_EQ(AvailabilityLines().size(), 1u) << ::testing::PrintToString(AvailabilityTexts());
  EXPECT_EQ(LogLines("holds EDDF").size(), 1u);

  // The service has the map again: the next retry takes it.
  service_.clearFaults();
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitFor(HasEddfBars));
  Tick(3);
  AdvanceClockForTest(10 * kSecond);
  WaitForPasses(2);
  Tick(3);
  EXPECT_EQ(AvailabilityTexts(), (std::vector<std::string>{"airport map EDDF: not in the Varnoke database",
                                                           "airport map EDDF: recovered"}));
  EXPECT_EQ(FlagsOf(AvailabilityLines()[1]), kQuiet);
}

TEST_F(AirportMapsEndToEnd, ALightStatusThatFailsIsToldAfterFiveSecondsAndItsRecoveryOnce) {
  Start();
  const StopBar before = Bar("B1");
  const std::int64_t faultedAt = SteadyNanoseconds();
  service_.addFault({{"method", "GET"}, {"path", "/api/status/EDDF"}, {"count", 1000}, {"status", 500}});
  // A pass that met the fault has ended once the one after it read again.
  const std::uint64_t since = service_.lastSeq();
  ASSERT_TRUE(WaitFor([&] { return service_.RequestsTo("GET", "/api/status/EDDF", since).size() >= 2; }));
  const std::int64_t seenAt = SteadyNanoseconds();

  // The notice waits 5 s from the first failure, which came after the fault
  // was set; real time runs on beside the move, so only a timer call that
  // surely came before can show that it waits.
  MoveClockTo(faultedAt + 5 * kSecond - kSecond / 10);
  Tick();
  if (SteadyNanoseconds() < faultedAt + 5 * kSecond) {
    EXPECT_TRUE(AvailabilityLines().empty()) << ::testing::PrintToString(AvailabilityTexts());
  }
  EXPECT_FALSE(Locked([] { return HasFreshLightStatus(lightStatusStamps, "EDDF", NowSeconds()); }));
  // The bars keep the state they had; the map is still there.
  EXPECT_EQ(Bar("B1").on, before.on);

  MoveClockTo(seenAt + 5 * kSecond + kSecond / 10);
  Tick();
  std::vector<FakeChatLine> lines = AvailabilityLines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(AvailabilityTexts());
  EXPECT_EQ(lines[0].text, "light status EDDF: unavailable, new routes and automatic ON paused");
  EXPECT_EQ(FlagsOf(lines[0]), kQuiet);
  Tick(3);
  EXPECT_EQ(AvailabilityLines().size(), 1u);

  service_.clearFaults();
  WaitForPasses(2);
  Tick();
  AdvanceClockForTest(40 * kSecond);
  WaitForPasses(2);
  Tick(3);
  EXPECT_EQ(AvailabilityTexts(),
            (std::vector<std::string>{"light status EDDF: unavailable, new routes and automatic ON paused",
                                      "light status EDDF: recovered"}));
  EXPECT_TRUE(Locked([] { return HasFreshLightStatus(lightStatusStamps, "EDDF", NowSeconds()); }));
}

TEST_F(AirportMapsEndToEnd, ARefusedMapKeepsTheLastGoodOneAndBacksOffUpToAMinute) {
  Start();
  const std::vector<StopBar> good = Locked([] { return barTable.Read(); });
  // A document whose "holds" is not a list: refused by validation.
  service_.addFault({{"method", "GET"}, {"path", "/api/holds/EDDF"}, {"count", 8}, {"status", 200},
                     {"body", R"({"holds":{"B1":{}}})"}});
  std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitForLog("holds EDDF: refresh failed; using last good map, retry scheduled"));

  // Each retry comes at the first pass that reaches its time, never before:
  // not before the delay after the read it follows, and before a second
  // light-status read (a pass) that began after that time. Real time may
  // bring a retry before the test moves the clock; the rules hold either way.
  // The plug-in's time of a request is its real arrival plus the offset the
  // clock had then (the moves are noted as they are made).
  std::vector<std::pair<std::int64_t, std::int64_t>> offsets = {{0, ClockOffsetForTest()}};  // from real ns on
  auto pluginTimeOf = [&](const json& request) {
    const std::int64_t real = RealClockAt(request);
    std::int64_t offset = offsets.front().second;
    for (const auto& [from, value] : offsets) {
      if (from <= real) offset = value;
    }
    return real + offset;
  };
  const double expected[] = {2, 4, 8, 16, 32, 60, 60};
  std::vector<json> reads = service_.RequestsTo("GET", "/api/holds/EDDF", since);
  ASSERT_FALSE(reads.empty());
  json read = reads.front();
  std::int64_t readAt = pluginTimeOf(read);
  for (const double delay : expected) {
    SCOPED_TRACE(delay);
    const std::uint64_t after = read["seq"].get<std::uint64_t>();
    const std::int64_t dueAt = readAt + static_cast<std::int64_t>(delay * 1e9);
    // Close to the retry time, then real time lets it come.
    MoveClockTo(dueAt - kSecond / 4);
    offsets.emplace_back(SteadyNanoseconds() - ClockOffsetForTest(), ClockOffsetForTest());
    const json next = FirstAnswered("GET", "/api/holds/EDDF", after);
    ASSERT_FALSE(next.is_null());
    const std::int64_t nextAt = pluginTimeOf(next);
    EXPECT_GE(nextAt - readAt, static_cast<std::int64_t>(delay * 1e9));
    // The retry is due `delay` after the failure was noted, which was before
    // the worker's next request arrived.
    const std::int64_t dueBy = pluginTimeOf(service_.requests(after).front()) + static_cast<std::int64_t>(delay * 1e9);
    int passesAfterDue = 0;
    for (const json& status : service_.RequestsTo("GET", "/api/status/EDDF", after)) {
      if (status["seq"] > next["seq"]) break;
      if (pluginTimeOf(status) > dueBy) ++passesAfterDue;
    }
    EXPECT_LE(passesAfterDue, 1) << "the retry waited for a later pass";
    EXPECT_EQ(next["status"], 200);
    read = next;
    readAt = nextAt;
    // The last good map stays in use all along.
    EXPECT_EQ(Locked([] { return barTable.size(); }), good.size());
  }
  EXPECT_EQ(LogLines("holds EDDF").size(), 1u);
  WaitForPasses(2);
  const std::vector<StopBar> kept = Locked([] { return barTable.Read(); });
  ASSERT_EQ(kept.size(), good.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].id, good[i].id);
    EXPECT_EQ(kept[i].nodes, good[i].nodes);
  }
  // Shown quietly and repeated while it lasts.
  Tick();
  ASSERT_FALSE(AvailabilityLines().empty());
  EXPECT_EQ(AvailabilityLines().back().text, "airport map EDDF: using last good data, retrying");
}

TEST_F(AirportMapsEndToEnd, RunwayDataTheServiceDoesNotHaveIsToldAndItsRecovery) {
  service_.addFault({{"method", "GET"}, {"path", "/api/runways/EDDF"}, {"count", 1000}, {"status", 404}});
  Start({.waitForVersionNotice = false});
  WaitForPasses(2);
  Tick();
  EXPECT_EQ(AvailabilityTexts(), (std::vector<std::string>{"runway data EDDF: not in the Varnoke database"}));
  EXPECT_TRUE(Locked([] { return runwayGeometries.empty(); }));

  service_.clearFaults();
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitFor([] { return Locked([] { return runwayGeometries.size() == 2; }); }));
  WaitForPasses(1);
  Tick();
  EXPECT_EQ(AvailabilityTexts(), (std::vector<std::string>{"runway data EDDF: not in the Varnoke database",
                                                           "runway data EDDF: recovered"}));
  EXPECT_EQ(Locked([] { return airportElevationsFt.at("EDDF"); }), 364.0);
}

TEST_F(AirportMapsEndToEnd, TheFieldsLvpFromTheMapIsToldQuietlyWhenItChanges) {
  service_.act({{"action", "lvp"}, {"icao", "EDDF"}, {"on", true}});
  Start({.waitForVersionNotice = false});
  EXPECT_TRUE(Locked([] { return lvpAirports.count("EDDF") > 0; }));
  EXPECT_TRUE(Locked([] { return IsLvpOnAt("EDDF"); }));
  // The airport's first pass says nothing.
  WaitForPasses(2);
  Tick(2);
  EXPECT_TRUE(LogLines("LVP EDDF").empty());

  service_.act({{"action", "lvp"}, {"icao", "EDDF"}, {"on", false}});
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitForLog("LVP EDDF OFF served (field)"));
  host_.chat.clear();
  Tick();
  ASSERT_EQ(Chat(), (std::vector<std::string>{"EDDF LVP OFF"}));
  EXPECT_EQ(FlagsOf(host_.chat[0]), (Flags5{true, true, false, false, false}));
  EXPECT_FALSE(Locked([] { return IsLvpOnAt("EDDF"); }));
  WaitForPasses(2);
  Tick(2);
  EXPECT_EQ(LogLines("LVP EDDF").size(), 1u);
}

TEST_F(AirportMapsEndToEnd, RemovingTheTokenEmptiesThePerAirportServerState) {
  Start();
  ASSERT_TRUE(WaitFor([] { return Locked([] { return !runwayGeometries.empty(); }); }));
  service_.addFault({{"method", "GET"}, {"path", "/api/status/EDDF"}, {"count", 1000}, {"status", 500}});
  WaitForPasses(2);
  Locked([] {
    EXPECT_FALSE(barTable.empty());
    EXPECT_FALSE(airportStates.airports.empty());
    EXPECT_FALSE(runwayDataRevisions.empty());
    EXPECT_FALSE(lightStatusCache.notices.empty());
    return 0;
  });

  Locked([] { return SetToken(""); });
  WakePollThread();
  ASSERT_TRUE(WaitFor([] { return Locked([] { return barTable.empty() && runwayGeometries.empty(); }); }));
  ASSERT_TRUE(WaitFor([&] {
    return Locked([] {
      return relAnchors.empty() && airportStates.airports.empty() && lightStatusStamps.empty() &&
             runwayDataRevisions.empty() && inopKeys.empty() && lightStatusCache.notices.empty() &&
             airportMapCache.notices.empty() && runwayDataCache.notices.empty();
    });
  }));
  // Nothing is left to tell.
  AdvanceClockForTest(10 * kSecond);
  Tick(2);
  EXPECT_TRUE(AvailabilityLines().empty()) << ::testing::PrintToString(AvailabilityTexts());
}

}  // namespace

// Replies nested sixty thousand levels deep (a runway-data reply needs no
// token): each is refused as unreadable before anything walks it, the worker
// goes on, and the last good map stays.
TEST_F(AirportMapsEndToEnd, DeeplyNestedRepliesAreRefusedAndTheWorkerGoesOn) {
  const std::string deep = std::string(60000, '[') + std::string(60000, ']');
  service_.addFault({{"method", "GET"}, {"path", "/api/runways/EDDF"}, {"count", 1000}, {"status", 200},
                     {"body", R"({"runways": [], "deep": )" + deep + "}"}});
  Start({.waitForVersionNotice = false});
  // The map can be in before the first pass reads the runway data: that
  // read is refused before the clock moves, so its retry falls due within it.
  ASSERT_TRUE(WaitForLog("runway data: none read yet (0 runways)"));
  const std::size_t bars = Locked([] { return barTable.size(); });
  service_.addFault({{"method", "GET"}, {"path", "/api/holds/EDDF"}, {"count", 1000}, {"status", 200},
                     {"body", R"({"holds": [], "deep": )" + deep + "}"}});
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitForLog("holds EDDF: refresh failed; using last good map, retry scheduled"));
  WaitForPasses(2);
  EXPECT_GE(service_.RequestsTo("GET", "/api/runways/EDDF").size(), 2u);
  EXPECT_TRUE(Locked([] { return runwayGeometries.empty(); }));
  EXPECT_EQ(Locked([] { return barTable.size(); }), bars);
}

// An entity tag that could not go back out as If-None-Match (a blank inside)
// is not kept: the map's next refresh is asked for plainly instead of being
// refused unsent, time after time, so that the map would never refresh again.
TEST_F(AirportMapsEndToEnd, AMapWhoseEntityTagCannotBeSentBackStillRefreshes) {
  Start({.waitForVersionNotice = false});
  const LocalService::Answer served = service_.Call("GET", "/api/holds/EDDF", "", {"Authorization: Bearer T1"});
  ASSERT_EQ(served.status, 200);
  const std::string revision = served.Header("x-vrn-map-revision");
  service_.addFault({{"method", "GET"}, {"path", "/api/holds/EDDF"}, {"count", 1}, {"status", 200},
                     {"headers", {{"ETag", "\"a b\""}, {"X-VRN-Map-Revision", revision}}},
                     {"body", served.body}});
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(service_.WaitForRequests("/api/holds/EDDF", 1, since, 200));
  const std::uint64_t spoilt = service_.RequestsTo("GET", "/api/holds/EDDF", since).front()["seq"].get<std::uint64_t>();
  WaitForPasses(2);

  AdvanceClockForTest(61 * kSecond);
  // Logged on arrival with status 0 until answered.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> reads = service_.RequestsTo("GET", "/api/holds/EDDF", spoilt);
    return !reads.empty() && reads.front()["status"] != 0;
  })) << "the map was never asked for again";
  const json next = service_.RequestsTo("GET", "/api/holds/EDDF", spoilt).front();
  EXPECT_FALSE(next["headers"].contains("if-none-match")) << next.dump();
  EXPECT_EQ(next["status"], 200);
  EXPECT_TRUE(HasEddfBars());
  EXPECT_TRUE(LogLines("holds EDDF").empty());
}
