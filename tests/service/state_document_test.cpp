// The state push body as the service receives it: its members, their order
// and what happens to documents the host thread prepared.
#include "service/state_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "config/settings.h"
#include "state/keys.h"
#include "state/traffic.h"
#include "support/fake_host.h"
#include "../state/state_fixture.h"

namespace {

using nlohmann::json;

// The tests run with the lock of the base fixture held and change settings as well as shared
// state. The destructor puts the settings back before the base class is torn down.
class StateDocument : public LockedStateTest {
 protected:
  ~StateDocument() override { RestoreSettingsAfter(); }
  void RestoreSettingsAfter() {
    // The lock is let go before the settings are restored. Unlocking a lock that is not owned
    // throws, hence the question first. Afterwards the lock is not held, and a caller that goes on
    // must take it again.
    if (lock_.owns_lock()) lock_.unlock();
    RestoreDefaultSettingsForTest();
  }
};

TEST_F(StateDocument, CarriesTheScopesViewInKeyOrder) {
  // The airports keep this order and the first one becomes "primary". The "runways" object is
  // sorted by code instead, so there EDDF comes before EDDM.
  activeAirports = {"EDDM", "EDDF"};
  activeDepartureRunways = {MakeCompositeKey("EDDF", "25C"), MakeCompositeKey("EDDF", "18"),
                            MakeCompositeKey("EDDM", "26R")};
  // An entry without a separator and one with an empty designator are left out. EDDM has no
  // arrival runway here and still gets an empty "arr" list.
  activeArrivalRunways = {MakeCompositeKey("EDDF", "25L"), MakeCompositeKey("EDDF", "25C"), "nokey",
                          MakeCompositeKey("EDDF", "")};
  controllerEligible = true;
  esConfig.revision = "c7";
  leadOffMode.store(1);
  trafficJson = R"([{"cs":"DLH4AB","ap":"EDDF"}])";
  ftgStateJson = R"({"active":["DLH4AB"]})";
  // The JSON library keeps object members sorted by name, so the prepared traffic comes out as
  // "ap" before "cs", although it was put in the other way round.
  EXPECT_EQ(BuildStateDocument().dump(),
            R"({"cfgRev":"c7","controlling":true,"ftg":{"active":["DLH4AB"]},"icaos":["EDDM","EDDF"],)"
            R"("leadAuto":true,"leadOffMode":1,"primary":"EDDM",)"
            R"("runways":{"EDDF":{"arr":["25C","25L"],"dep":["18","25C"]},"EDDM":{"arr":[],"dep":["26R"]}},)"
            R"("traffic":[{"ap":"EDDF","cs":"DLH4AB"}],"v":"1.6.2"})");
}

TEST_F(StateDocument, LeavesOutWhatIsEmptyOrNotJson) {
  struct Case {
    const char* name;
    std::string traffic;
    std::string ftg;
    bool hasTraffic;
    bool hasFtg;
  } cases[] = {
      {"nothing prepared yet", "", "", false, false},
      {"traffic that does not parse", "[{\"cs\":", "{}", false, true},
      {"FTG state with a comment", "[]", "{/* x */}", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trafficJson = c.traffic;
    ftgStateJson = c.ftg;
    const json document = BuildStateDocument();
    // Being empty is not the same as being absent: the text "[]" parses and gives a "traffic"
    // member, while "" gives none.
    EXPECT_EQ(document.contains("traffic"), c.hasTraffic);
    EXPECT_EQ(document.contains("ftg"), c.hasFtg);
    // These members are present in each row, with an empty value when there is nothing to tell.
    EXPECT_EQ(document["icaos"], json::array());
    EXPECT_EQ(document["primary"], "");
    EXPECT_EQ(document["runways"], json::object());
    EXPECT_EQ(document["controlling"], false);
    EXPECT_EQ(document["cfgRev"], "");
  }
}

TEST_F(StateDocument, ADesignatorThatIsNotUtf8CannotBeWritten) {
  activeAirports = {"EDDF"};
  // The byte 0xFF cannot occur in UTF-8.
  activeDepartureRunways = {MakeCompositeKey("EDDF", "2\xFF")};
  // Building the document accepts the bad text; the exception comes when it is written. The body
  // writer throws the same type, so whoever calls it must be ready for that.
  const json document = BuildStateDocument();
  EXPECT_THROW(document.dump(), json::type_error);
  EXPECT_THROW(WriteStatePushBody(TakeStatePushParts()), json::type_error);
}

// The traffic document of a busy evening at KROC and LZIB as the host
// thread writes it: taxiing, departing and arriving flights, texts that need
// escaping or are not UTF-8, targets far away.
std::string BusyTrafficDocument() {
  FakeHost host;
  FakeHostScope scope(host);
  BareHostPlugIn plugin;
  const std::map<std::string, LatLon> airports = {{"KROC", {43.1189, -77.6724}}, {"LZIB", {48.1702, 17.2127}}};
  // Among these are a quote, a backslash and a control character, which need escaping, a valid
  // two-byte letter, and a lead byte 0xC3 without its second byte, which is not UTF-8.
  const std::vector<std::string> texts = {"A320", "", "B7\"8", "C\\1", "\x01CTL", "\xC3\x84Z", "BAD\xC3(", "TAXI", "DEPA"};
  // The fixed seed gives the same flights in each run of a build, so a failure can be repeated.
  std::mt19937 random(1977);
  std::uniform_real_distribution<double> offset(-0.1, 0.1);
  std::uniform_int_distribution<int> pick(0, 1000);
  for (int i = 0; i < 340; ++i) {
    const bool roc = i % 2 == 0;
    const LatLon site = airports.at(roc ? "KROC" : "LZIB");
    FakeTarget t;
    t.callsign = (i % 29 == 0 ? "Q\"" : roc ? "JBU" : "TVS") + std::to_string(i);
    t.lat = site.lat + offset(random);
    // Flipping the sign moves the target to another part of the world: from longitude -77.67 to
    // 77.67 for KROC.
    t.lon = i % 41 == 0 ? -site.lon : site.lon + offset(random);
    t.altitude = pick(random) * 30 - 500;
    t.groundSpeed = pick(random) % 250;
    t.heading = pick(random) % 360;
    t.received = pick(random) % 5;
    t.hasFlightPlan = i % 7 != 0;
    // The remainder of i by 3 picks the kind of flight: 0 departs from the airport, 1 arrives
    // there, and 2 flies from KJFK to EGLL and only passes.
    t.plan.origin = i % 3 == 0 ? (roc ? "KROC" : "LZIB") : "KJFK";
    t.plan.destination = i % 3 == 1 ? (roc ? "KROC" : "LZIB") : "EGLL";
    t.plan.type = texts[pick(random) % texts.size()];
    t.plan.groundState = texts[pick(random) % texts.size()];
    t.plan.departureRunway = roc ? "22" : "31";
    t.plan.arrivalRunway = roc ? "04" : "22";
    t.plan.wake = "MHLJ?"[pick(random) % 5];
    host.targets.push_back(t);
  }
  return BuildTrafficDocument(plugin, airports);
}

// The body goes out byte for byte as the whole document, parsed and written
// again, would: for every kind of state the scope can be in.
TEST_F(StateDocument, TheSplicedBodyIsTheWrittenDocumentByteForByte) {
  const std::string busy = BusyTrafficDocument();
  // A nearly empty document would make the comparison below pass without testing much.
  ASSERT_GT(busy.size(), 20000u);
  struct Case {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"nothing active, nothing prepared", [] {}},
      {"a busy evening at two airports",
       [&busy] {
         activeAirports = {"LZIB", "KROC"};
         activeDepartureRunways = {MakeCompositeKey("KROC", "22"), MakeCompositeKey("LZIB", "31")};
         activeArrivalRunways = {MakeCompositeKey("KROC", "04"), MakeCompositeKey("LZIB", "22")};
         controllerEligible = true;
         esConfig.revision = "rev-\xC3\xA9\"7";
         leadOffMode.store(2);
         leadAuto.store(false);
         trafficJson = busy;
         // The quote in a callsign and the number 1e-05 check that strings and numbers are
         // formatted as the library would write them.
         ftgStateJson = R"({"active":["JBU10","TVS\"1"],"routes":{"JBU10":[1.5,-77.67241,1e-05]}})";
       }},
      {"no traffic in reach", [] {
         activeAirports = {"KROC"};
         trafficJson = "[]";
       }},
      {"documents that do not parse", [] {
         activeAirports = {"KROC"};
         trafficJson = "[{\"cs\":";
         ftgStateJson = "{/* x */}";
       }},
      {"FTG state alone", [] { ftgStateJson = R"({"active":[]})"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: this call releases the lock, the shared state is reset without it, and
    // then it is taken again for the row's own changes. Each row so starts from the defaults and
    // not from the row before.
    RestoreSettingsAfter();
    ResetSharedState();
    lock_.lock();
    c.set();
    // C++ leaves open which of the two sides is evaluated first, so the check relies on
    // TakeStatePushParts leaving in place what BuildStateDocument reads.
    EXPECT_EQ(WriteStatePushBody(TakeStatePushParts()), BuildStateDocument().dump());
  }
}

}  // namespace
