// The traffic snapshot and the traffic document, read from a fake host.
#include "state/traffic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "platform/sys/clock.h"
#include "state_fixture.h"
#include "support/fake_host.h"
#include "support/traffic_reference.h"

namespace {

// The one active airport of most tests here; the distances in them are counted from this point.
const std::map<std::string, LatLon> kEddf = {{"EDDF", {50.0333, 8.5706}}};

// Runs without stateMutex, unlike LockedStateTest: the tests lock it in short blocks around the
// shared tables and have let go of it whenever they call BuildTrafficJson.
class TrafficTest : public ::testing::Test {
 protected:
  TrafficTest() : scope_(host_) { ResetSharedState(); }
  ~TrafficTest() override { ResetSharedState(); }

  // Returns a reference into the host's list, so change the target before adding another one or
  // clearing the list; growth may move the elements.
  FakeTarget& AddTarget(const std::string& callsign, double lat, double lon) {
    FakeTarget t;
    t.callsign = callsign;
    t.lat = lat;
    t.lon = lon;
    host_.targets.push_back(t);
    return host_.targets.back();
  }

  // DLH1 near EDDF with a full flight plan, as the controller sees it taxi out.
  FakeTarget& AddDlh1() {
    FakeTarget& t = AddTarget("DLH1", 50.03341, 8.57062);
    t.altitude = 350;
    t.groundSpeed = 12;
    t.heading = 250;
    t.received = 3;
    t.hasFlightPlan = true;
    // The blanks are deliberate: the document must still take this as a departure from EDDF, while
    // the snapshot test expects the text with its blanks kept.
    t.plan.origin = " EDDF ";
    t.plan.destination = "KJFK";
    t.plan.type = "A320";
    t.plan.wake = 'M';
    t.plan.departureRunway = "25C";
    t.plan.groundState = "TAXI";
    return t;
  }

  std::string Document() { return BuildTrafficDocument(plugin_, kEddf); }

  // The order of these members matters: the host exists before the scope that is built on it, and
  // the plug-in comes last, so it is also destroyed first, while the fake host is still in place.
  FakeHost host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
};

TEST_F(TrafficTest, DocumentHoldsTheTargetsNearAnActiveAirport) {
  AddDlh1();
  // Nearly ten degrees of latitude, about 1100 km, north of EDDF.
  AddTarget("FAR1", 60.0, 10.0);
  // Compared as text, so the alphabetical order of the members and the lack of blanks are part of
  // what is checked.
  EXPECT_EQ(Document(),
            R"([{"age":3,"alt":350,"ap":"EDDF","cs":"DLH1","dep":1,"gs":12,"hdg":250,"lat":50.03341,)"
            R"("lon":8.57062,"rwy":"25C","st":"TAXI","type":"A320","wtc":"M"}])");
}

TEST_F(TrafficTest, FlightPlanMembersFollowTheirRules) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the changes capture nothing; each gets a fresh
    // DLH1, a departure from EDDF to KJFK, and alters only what its row names.
    void (*change)(FakeTarget&);
    const char* present;  // a member that must be there ("" none)
    const char* absent;   // a member that must not be there
  } cases[] = {
      {"unknown wake", [](FakeTarget& t) { t.plan.wake = '?'; }, "", "wtc"},
      {"no wake", [](FakeTarget& t) { t.plan.wake = 0; }, "", "wtc"},
      {"no plan", [](FakeTarget& t) { t.hasFlightPlan = false; }, "age", "type"},
      {"arrival", [](FakeTarget& t) { t.plan.origin = "KJFK"; t.plan.destination = "EDDF";
                                      // DLH1's departure runway stays set here, so a member can
                                      // only be missing because of the direction, not for want of
                                      // data.
                                      t.plan.arrivalRunway = "25L"; }, "arr", "dep"},
      {"same origin and destination", [](FakeTarget& t) { t.plan.destination = "EDDF"; }, "dep", "arr"},
      {"neither end here", [](FakeTarget& t) { t.plan.origin = "KJFK"; }, "", "rwy"},
      {"no ground state", [](FakeTarget& t) { t.plan.groundState = ""; }, "", "st"},
      {"no type", [](FakeTarget& t) { t.plan.type = ""; }, "", "type"},
  };
  for (const Case& c : cases) {
    host_.targets.clear();
    c.change(AddDlh1());
    const nlohmann::json doc = nlohmann::json::parse(Document());
    ASSERT_EQ(doc.size(), 1u) << c.name;
    // An empty `present` points at the terminating zero, so rows without a required member skip
    // this check.
    if (*c.present) {
      EXPECT_TRUE(doc[0].contains(c.present)) << c.name;
    }
    EXPECT_FALSE(doc[0].contains(c.absent)) << c.name;
  }
  host_.targets.clear();
  FakeTarget& arrival = AddDlh1();
  arrival.plan.origin = "KJFK";
  arrival.plan.destination = "EDDF";
  arrival.plan.arrivalRunway = "25L";
  // The plan holds both 25C for departure and 25L for arrival; an arrival must show the latter.
  EXPECT_EQ(nlohmann::json::parse(Document())[0]["rwy"], "25L");
}

TEST_F(TrafficTest, EmptyWithoutTargetsInRange) {
  AddTarget("FAR1", 60.0, 10.0);
  EXPECT_EQ(Document(), "");
  AddDlh1();
  // DLH1 is in the host's list by now, so the empty text comes from the empty airport map and not
  // from a lack of targets.
  EXPECT_EQ(BuildTrafficDocument(plugin_, {}), "");  // no active airport with a position
}

TEST_F(TrafficTest, KeepsATargetAtTheRadiusAndCutsAt300) {
  // 12000 m north of the airport, as the flat earth measures it: kept.
  AddTarget("EDGE", 50.0333 + 12000.0 / 111320.0, 8.5706);
  // One metre beyond EDGE, at 111320 m to a degree of latitude: 12000 m is about 0.1078 degrees.
  // The pair pins the radius from both sides.
  AddTarget("OUT", 50.0333 + 12001.0 / 111320.0, 8.5706);
  nlohmann::json doc = nlohmann::json::parse(Document());
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["cs"], "EDGE");

  host_.targets.clear();
  // The steps are so small that the last target is only about 300 m east of the airport; none is
  // lost to the radius, only to the limit.
  for (int i = 0; i < 400; ++i) AddTarget("T" + std::to_string(i), 50.0333, 8.5706 + i * 1e-5);
  doc = nlohmann::json::parse(Document());
  ASSERT_EQ(doc.size(), 300u);
  // The first 300 in the host's order stay and the later ones are dropped.
  EXPECT_EQ(doc[299]["cs"], "T299");
}

TEST_F(TrafficTest, ATargetBetweenTwoAirportsGoesToTheFirstCode) {
  AddTarget("MID", 50.0, 8.5);
  // Both airports lie 0.01 degrees of longitude from the target, about 700 m, so distance does not
  // decide. The map sorts by code, so EDDB comes before EDDM although it is written second here.
  const std::map<std::string, LatLon> two = {{"EDDM", {50.0, 8.51}}, {"EDDB", {50.0, 8.49}}};
  EXPECT_EQ(nlohmann::json::parse(BuildTrafficDocument(plugin_, two))[0]["ap"], "EDDB");
}

TEST_F(TrafficTest, PositionsCarryFiveDecimals) {
  // Scaled by 100000 the latitude is 5003341.5, which rounds up to 5003342, and the longitude is
  // 857062.49, which rounds down to 857062.
  AddTarget("R1", 50.033415, 8.5706249);
  const nlohmann::json doc = nlohmann::json::parse(Document());
  EXPECT_DOUBLE_EQ(doc[0]["lat"].get<double>(), 50.03342);
  EXPECT_DOUBLE_EQ(doc[0]["lon"].get<double>(), 8.57062);
}

TEST_F(TrafficTest, TextsThatAreNotUtf8AreReplacedNotThrown) {
  FakeTarget& t = AddDlh1();
  // A lone E9 byte is no complete UTF-8 sequence. The JSON library throws on such text by default
  // when dumping, which would lose the whole document for one callsign.
  t.callsign = "DLH\xE9";
  t.plan.type = "A3\xff";
  t.plan.wake = '\xB5';
  std::string doc;
  ASSERT_NO_THROW(doc = Document());
  const nlohmann::json parsed = nlohmann::json::parse(doc);
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character; one stands in for the bad
  // byte and the rest of the callsign survives.
  EXPECT_EQ(parsed[0]["cs"], "DLH\xEF\xBF\xBD");
  EXPECT_EQ(parsed[0]["wtc"], "\xEF\xBF\xBD");
}

TEST_F(TrafficTest, WrittenExactlyAsTheJsonLibraryDumpsIt) {
  struct Case {
    std::string callsign;
    double lat, lon;
    int altitude;
  } cases[] = {
      {"QUOTE\"D", 50.0333, 8.5706, -20},
      {"BACK\\SLASH", 50.03, 8.57, 0},
      {std::string("CTL\x01\x1f"), 50.0, 8.5, 41000},
      {"UMLAUT\xC3\x84", 50.04, 8.58, 1},
      {"BAD\xC3(", 50.02, 8.56, 2},
      {"ROUND", 50.0333 + 1e-5, 8.5706 - 1e-5, 3},
  };
  for (const Case& c : cases) {
    host_.targets.clear();
    FakeTarget& t = AddTarget(c.callsign, c.lat, c.lon);
    t.altitude = c.altitude;
    // These targets have no flight plan, so only the eight members that come from the target
    // itself are expected.
    nlohmann::json object = {{"cs", c.callsign}, {"ap", "EDDF"},
                             {"lat", std::round(c.lat * 100000.0) / 100000.0},
                             {"lon", std::round(c.lon * 100000.0) / 100000.0},
                             {"alt", c.altitude}, {"gs", 0}, {"hdg", 0}, {"age", 0}};
    // Indent -1 gives the compact form, and the `false` leaves valid UTF-8 such as the umlaut
    // unescaped. In "BAD\xC3(" the lead byte has no continuation byte, so it alone is replaced and
    // the bracket stays.
    const std::string expected =
        nlohmann::json::array({object}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(Document(), expected) << c.callsign;
  }
}

// A busy evening at five airports: 400 targets (the document keeps 300)
// with every kind of flight plan, texts that need escaping or are not UTF-8,
// positions on the rounding edge, far targets and targets without position
// or callsign. The writer must give the very text the earlier writer gave.
TEST_F(TrafficTest, TheDirectWriterGivesTheEarlierWritersTextOnABusyScenario) {
  const std::map<std::string, LatLon> airports = {{"EDDF", {50.0333, 8.5706}},   {"EDDM", {48.3538, 11.7861}},
                                                  {"EDDK", {50.8659, 7.1427}},   {"EDDL", {51.2895, 6.7668}},
                                                  {"KROC", {43.1189, -77.6724}}};
  // Includes codes padded with a blank or a tab, one that is no active airport, and an empty one,
  // so trimming and matching are both exercised.
  const std::vector<std::string> codes = {"EDDF", "EDDM", "EDDK", "EDDL", "KROC", "KJFK", " EDDF\t", ""};
  const std::vector<std::string> texts = {"A320", "", "B7\"8", "C\\1", "\x01CTL", "\xC3\x84Z", "BAD\xC3(", "TAXI", "DEPA"};
  const std::vector<char> wakes = {'M', 'H', 'L', 'J', '?', '\0', '\xB5', '"'};
  // A fixed seed repeats the same scenario on every run, so a difference between the two writers
  // can be reproduced.
  std::mt19937 random(4711);
  // In latitude 0.12 degrees is about 13.4 km, a little over the 12 km radius, so some targets
  // fall just outside it.
  std::uniform_real_distribution<double> offset(-0.12, 0.12);
  std::uniform_int_distribution<int> pick(0, 1000);
  const std::vector<std::pair<std::string, LatLon>> sites(airports.begin(), airports.end());
  for (int i = 0; i < 400; ++i) {
    // Deals the targets out to the five airports in turn.
    const auto& [code, site] = sites[i % sites.size()];
    FakeTarget& t = AddTarget(i % 37 == 0 ? "Q\"" + std::to_string(i) : "BNC" + std::to_string(i),
                              site.lat + offset(random), site.lon + offset(random));
    if (i % 53 == 0) t.lat = site.lat + 0.000015;  // a sixth decimal of 5
    if (i % 61 == 0) t.lon = -site.lon;             // nowhere near
    t.hasPosition = i % 71 != 0;
    if (i % 83 == 0) t.callsign.clear();
    t.altitude = pick(random) * 40 - 1000;
    t.groundSpeed = pick(random) % 300;
    t.heading = pick(random) % 360;
    t.received = pick(random) % 10;
    t.hasFlightPlan = i % 9 != 0;
    t.plan.origin = i % 3 == 0 ? " " + code + " " : codes[pick(random) % codes.size()];
    t.plan.destination = i % 4 == 0 ? code : codes[pick(random) % codes.size()];
    t.plan.type = texts[pick(random) % texts.size()];
    t.plan.groundState = texts[pick(random) % texts.size()];
    t.plan.departureRunway = texts[pick(random) % texts.size()];
    t.plan.arrivalRunway = i % 5 == 0 ? "" : "25L";
    t.plan.wake = wakes[pick(random) % wakes.size()];
  }
  // Both writers read the same fake host, so the expected text follows the scenario and needs no
  // stored copy.
  const std::string expected = BuildTrafficDocumentReference(plugin_, airports);
  // Makes sure the scenario really reaches the limit; with fewer targets in range the cut would go
  // untested.
  EXPECT_EQ(nlohmann::json::parse(expected).size(), 300u);
  EXPECT_EQ(BuildTrafficDocument(plugin_, airports), expected);

  // Fewer than 300 in reach, and none.
  host_.targets.resize(120);
  EXPECT_EQ(BuildTrafficDocument(plugin_, airports), BuildTrafficDocumentReference(plugin_, airports));
  host_.targets.clear();
  EXPECT_EQ(BuildTrafficDocument(plugin_, airports), "");
  EXPECT_EQ(BuildTrafficDocumentReference(plugin_, airports), "");
}

TEST_F(TrafficTest, BuildsOncePerFourSecondsIntoTrafficJson) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    airportPositions = kEddf;
  }
  AddDlh1();
  AdvanceClockForTest(kTrafficPeriodNs);  // whatever an earlier test built, this call is due
  BuildTrafficJson(plugin_);
  // Returns a copy made under the lock, so the checks below read it without holding stateMutex.
  auto document = [] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return trafficJson;
  };
  EXPECT_NE(document(), "");
  // With no targets left a rebuild would empty the document, so text that is still there proves
  // that none took place.
  host_.targets.clear();
  AdvanceClockForTest(3'900'000'000);
  BuildTrafficJson(plugin_);
  EXPECT_NE(document(), "");  // 3.9 s: not rebuilt
  // Together with the 3.9 s this makes 4.0 s since the last build, so the period counts as over at
  // its exact end.
  AdvanceClockForTest(100'000'000);
  BuildTrafficJson(plugin_);
  EXPECT_EQ(document(), "");  // exactly 4 s: rebuilt, nothing in range
}

// A document is built only for a push: shortly before the worker's next one
// is due, or when that time passed or is not known yet.
TEST_F(TrafficTest, BuildsOnlyWhenTheNextPushIsNear) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    airportPositions = kEddf;
  }
  struct Case {
    const char* name;
    std::int64_t dueFromNow;  // ns; 0: not known yet
    bool built;
  } cases[] = {
      {"push time not known yet", 0, true},
      {"push due in 3 s", 3'000'000'000, false},
      {"push due beyond the lead", kTrafficLeadNs + 500'000'000, false},
      {"push due within the lead", kTrafficLeadNs, true},
      {"push overdue", -2'000'000'000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.targets.clear();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      // Emptied first, so that text found after the call can only have been built by it.
      trafficJson.clear();
    }
    AddDlh1();
    AdvanceClockForTest(kTrafficPeriodNs);  // whatever was built before, 4 s passed
    // A row's 0 is stored as 0, the "not known" value, and not as a push due right now. The other
    // times are taken after the clock was advanced, so they count from the moment of the build.
    statePushDueAt.store(c.dueFromNow == 0 ? 0 : SteadyNanoseconds() + c.dueFromNow);
    BuildTrafficJson(plugin_);
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(!trafficJson.empty(), c.built);
  }
  // ResetSharedState does not touch this value, so a time left here would decide whether later
  // tests build.
  statePushDueAt.store(0);
}

TEST_F(TrafficTest, SnapshotHoldsTargetsWithTheirPlans) {
  AddDlh1().plan.arrivalRunway = "25L";
  FakeTarget& departing = AddTarget("DEP1", 50.03, 8.57);
  departing.hasFlightPlan = true;
  departing.plan.groundState = "DEPA";
  FakeTarget& lower = AddTarget("DEP2", 50.03, 8.57);
  lower.hasFlightPlan = true;
  // Differs from DEP1 only in its lower case, which must not count as departing.
  lower.plan.groundState = "depa";
  AddTarget("", 50.03, 8.57);                       // no callsign: skipped
  AddTarget("NOPOS", 50.03, 8.57).hasPosition = false;  // no position: skipped
  AddTarget("BARE", 51.0, 9.0);

  TrafficSnapshot snapshot;
  // A leftover entry: if the collection appended instead of replacing, the count below would be 5.
  snapshot.targets.push_back({});  // replaced whole
  CollectTraffic(plugin_, 42.5, snapshot);
  // Six targets were added and two are skipped, the one without a callsign and the one without a
  // position.
  ASSERT_EQ(snapshot.targets.size(), 4u);
  const TrafficTarget& dlh = snapshot.targets[0];
  EXPECT_EQ(dlh.callsign, "DLH1");
  EXPECT_EQ(dlh.altitudeFt, 350);
  EXPECT_EQ(dlh.groundSpeedKt, 12);
  EXPECT_EQ(dlh.headingDeg, 250);
  EXPECT_EQ(dlh.receivedTime, 3);
  EXPECT_EQ(dlh.sampledAt, 42.5);
  EXPECT_EQ(dlh.origin, " EDDF ");
  EXPECT_EQ(dlh.aircraftType, "A320");
  EXPECT_EQ(snapshot.targets[3].origin, "");
  // Each target carries its plan: the runways as filed, "DEPA" exactly as
  // departing.
  struct Plan {
    bool hasPlan;
    bool departing;
    const char* departureRunway;
    const char* arrivalRunway;
  };
  // In the order of the snapshot: DLH1, DEP1, DEP2 and BARE, the last without a plan.
  const Plan plans[] = {{true, false, "25C", "25L"}, {true, true, "", ""}, {true, false, "", ""}, {false, false, "", ""}};
  for (std::size_t i = 0; i < 4; ++i) {
    const TrafficTarget& t = snapshot.targets[i];
    EXPECT_EQ(t.hasPlan, plans[i].hasPlan) << t.callsign;
    EXPECT_EQ(t.departing, plans[i].departing) << t.callsign;
    EXPECT_EQ(t.departureRunway, plans[i].departureRunway) << t.callsign;
    EXPECT_EQ(t.arrivalRunway, plans[i].arrivalRunway) << t.callsign;
  }

  // A target that loses its plan loses its fields with the storage it reuses.
  host_.targets[0].hasFlightPlan = false;
  // Kept before the second collection, which writes into the same snapshot object and gives it a
  // new serial.
  const std::uint64_t first = snapshot.serial;
  CollectTraffic(plugin_, 43.5, snapshot);
  EXPECT_NE(snapshot.serial, first) << "every collection is a new snapshot";
  EXPECT_NE(snapshot.serial, 0u);
  EXPECT_FALSE(snapshot.targets[0].hasPlan);
  // The plan's texts must be emptied and not only the flag cleared, or the 25C, 25L and origin of
  // the first collection would show through.
  EXPECT_EQ(snapshot.targets[0].departureRunway, "");
  EXPECT_EQ(snapshot.targets[0].arrivalRunway, "");
  EXPECT_EQ(snapshot.targets[0].origin, "");
}

}  // namespace
