// Reading the active airports and runway ends from the host's sector file.
#include "state/active_airports.h"

#include <gtest/gtest.h>

#include <iterator>

#include "state/keys.h"
#include "state_fixture.h"
#include "support/fake_host.h"

namespace {

// Fixture that gives each test a fake host to fill with airports and runways, then compares the
// shared state after RefreshActiveAirports. That state outlives a single test, so it is reset on
// both sides. Member order matters: scope_ is built from host_, so host_ must be declared first,
// and it is also destroyed after scope_.
class ActiveAirportsTest : public ::testing::Test {
 protected:
  ActiveAirportsTest() : scope_(host_) { ResetSharedState(); }
  ~ActiveAirportsTest() override { ResetSharedState(); }

  // The returned reference points into host_'s own container, so finish changing the entry before
  // adding another airport.
  FakeAirport& Airport(const std::string& name, bool dep, bool arr, double lat = 50, double lon = 8) {
    FakeAirport a;
    a.name = name;
    a.lat = lat;
    a.lon = lon;
    a.activeDep = dep;
    a.activeArr = arr;
    host_.airports.push_back(a);
    return host_.airports.back();
  }

  FakeRunway& Runway(const std::string& airport, const std::string& end0, const std::string& end1) {
    FakeRunway r;
    r.airport = airport;
    r.ends[0] = end0;
    r.ends[1] = end1;
    host_.runways.push_back(r);
    return host_.runways.back();
  }

  // Copies the value while stateMutex is held, so the expectations work on a snapshot and the lock
  // is already released when they run.
  template <typename T>
  static T Read(const T& shared) {
    std::lock_guard<std::mutex> lock(stateMutex);
    return shared;
  }

  FakeHost host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
};

TEST_F(ActiveAirportsTest, NewlyActiveAirportsAreListedLoggedAndPublishedOnce) {
  ProductLogScope log;
  Airport("EDDK", false, false);
  Airport("EDDF", true, false, 50.0333, 8.5706);
  Airport("EDDM", false, true, 48.35, 11.78);
  EXPECT_TRUE(RefreshActiveAirports(plugin_));
  EXPECT_EQ(Read(activeAirports), (std::vector<std::string>{"EDDF", "EDDM"}));
  EXPECT_EQ(Read(airportPositions).at("EDDF"), (LatLon{50.0333, 8.5706}));
  // With the host unchanged, the second refresh reports no change and adds no log line, which is
  // why exactly one line is expected below.
  EXPECT_FALSE(RefreshActiveAirports(plugin_));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"active airports: EDDF,EDDM"}));

  host_.airports.clear();
  EXPECT_TRUE(RefreshActiveAirports(plugin_));
  EXPECT_TRUE(Read(activeAirports).empty());
  EXPECT_TRUE(Read(airportPositions).empty());
  EXPECT_EQ(log.Lines().back(), "active airports: (none)");
}

TEST_F(ActiveAirportsTest, CodesAreTrimmedKeptInCaseAndListedOnce) {
  Airport(" EDDF\t", true, false, 50.0, 8.0);
  Airport("eddm", true, false);
  Airport("EDDF", true, false, 51.0, 9.0);  // listed twice: the first position stays
  Airport("", true, true);                  // no code: skipped
  // A missing position keeps an airport out of airportPositions only; EDDK still appears in the
  // active list.
  FakeAirport& noPosition = Airport("EDDK", true, false);
  noPosition.hasPosition = false;
  RefreshActiveAirports(plugin_);
  EXPECT_EQ(Read(activeAirports), (std::vector<std::string>{"EDDF", "eddm", "EDDK"}));
  const auto positions = Read(airportPositions);
  EXPECT_EQ(positions.at("EDDF"), (LatLon{50.0, 8.0}));
  EXPECT_EQ(positions.count("EDDK"), 0u);
}

TEST_F(ActiveAirportsTest, RunwayEndsGoIntoTheirSetsAndChangeWithoutTheList) {
  Airport("EDDF", true, true);
  // Index i of dep and arr belongs to ends[i]: dep[1] yields departure 25C, while arr[0] and
  // arr[1] yield arrivals 07C and 25C. The padding must be gone before the composite keys are
  // built, or they would not match.
  FakeRunway& r = Runway(" EDDF ", "07C", " 25C ");
  r.dep[1] = true;
  r.arr[1] = true;
  r.arr[0] = true;
  FakeRunway& other = Runway("EDDK", "14L", "");  // an airport not listed, an empty end
  other.dep[0] = true;
  other.dep[1] = true;
  Runway("", "18", "36").dep[0] = true;  // no airport: skipped
  RefreshActiveAirports(plugin_);
  EXPECT_EQ(Read(activeDepartureRunways),
            (std::set<std::string>{MakeCompositeKey("EDDF", "25C"), MakeCompositeKey("EDDK", "14L")}));
  EXPECT_EQ(Read(activeArrivalRunways),
            (std::set<std::string>{MakeCompositeKey("EDDF", "07C"), MakeCompositeKey("EDDF", "25C")}));

  // The return value covers the airport list alone. The runway sets are still rebuilt, so 25C
  // leaves the departures although the call returns false.
  host_.runways[0].dep[1] = false;
  EXPECT_FALSE(RefreshActiveAirports(plugin_));  // same airports
  EXPECT_EQ(Read(activeDepartureRunways), (std::set<std::string>{MakeCompositeKey("EDDK", "14L")}));
}

TEST_F(ActiveAirportsTest, NamesThatAreNoAirportCodeNeverBecomeActive) {
  ProductLogScope log;
  // "E" and "ABCDEFGHI" sit just outside the 2 to 8 range with one and nine characters. "K ROC"
  // has an inner blank that trimming leaves in place, and the last entry is four bytes long but
  // ends in a non-ASCII letter.
  const char* unusable[] = {"ED/F", "../x", "EDDF?a=1", "K ROC", "E", "ABCDEFGHI", "ED\xC3\x9F"};
  for (const char* name : unusable) Airport(name, true, true);
  Airport("EDDF", true, false);
  Airport("K1", false, true);
  EXPECT_TRUE(RefreshActiveAirports(plugin_));
  EXPECT_EQ(Read(activeAirports), (std::vector<std::string>{"EDDF", "K1"}));
  EXPECT_EQ(Read(airportPositions).size(), 2u);

  // Each is logged once, however often the sector file is read.
  EXPECT_FALSE(RefreshActiveAirports(plugin_));
  std::vector<std::string> skipped;
  for (const std::string& line : log.Lines()) {
    if (line.find("skipped") != std::string::npos) skipped.push_back(line);
  }
  // Two refreshes over seven bad names must leave seven lines, not fourteen. ASSERT stops the test
  // here on a mismatch, before skipped[0] could read an empty vector.
  ASSERT_EQ(skipped.size(), std::size(unusable));
  EXPECT_EQ(skipped[0], "active airports: skipped \"ED/F\" - not an airport code (2 to 8 letters and digits)");
}

TEST(FormatAirportList, JoinsWithoutBlanks) {
  EXPECT_EQ(FormatAirportList({}), "(none)");
  EXPECT_EQ(FormatAirportList({"EDDF"}), "EDDF");
  EXPECT_EQ(FormatAirportList({"EDDF", "EDDM"}), "EDDF,EDDM");
}

}  // namespace
