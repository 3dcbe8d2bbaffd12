// Installing an airport's FTG state: which taxi networks it shows outdated,
// the airports whose network becomes wanted, the runway revisions of flights
// no longer active, and the local view kept for a flight whose cancel is
// still queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "state/ftg_state_apply.h"
#include "state/shared_state.h"
#include "state_fixture.h"

namespace {

struct Tables {
  std::unordered_map<std::string, FtgServerState> states;
  std::unordered_map<std::string, TaxiNetwork> networks;
  std::set<std::string> networkAirports;
  std::map<std::string, std::uint64_t> revisions;
  std::deque<FtgOp> outbox;
  std::set<std::string> stopsUnseen;
  std::multiset<std::string> cancelsSending;
  std::map<std::string, double> routesLanded;

  bool Apply(const std::string& icao, FtgServerState state, double readBegan = kNoReadTime) {
    return ApplyFtgAirportState(icao, std::move(state),
                                FtgTables{states, networks, networkAirports, revisions, outbox, stopsUnseen,
                                          cancelsSending, routesLanded, readBegan});
  }
};

// An operation of this scope in the outbox.
FtgOp Queued(const std::string& kind, const std::string& icao, const std::string& callsign) {
  FtgOp op;
  op.kind = kind;
  op.icao = icao;
  op.callsign = callsign;
  return op;
}

TaxiNetwork Network(const std::string& pubRev, const std::string& geomRev, bool esStale = false) {
  TaxiNetwork network;
  network.available = true;
  network.pubRev = pubRev;
  network.geomRev = geomRev;
  network.esStale = esStale;
  return network;
}

FtgServerState State(const std::string& rev, const std::string& esGeom, bool available = true) {
  FtgServerState state;
  state.available = available;
  state.rev = rev;
  state.esGeom = esGeom;
  return state;
}

TEST(ApplyFtgAirportState, DropsANetworkTheStateShowsOutdated) {
  struct Case {
    const char* name;
    TaxiNetwork network;
    std::optional<FtgServerState> old;  // installed before
    FtgServerState state;
    bool kept;
    bool changed;
  };
  TaxiNetwork unavailable = Network("r2", "g1");
  unavailable.available = false;
  const std::vector<Case> cases = {
      {"same revisions", Network("r1", "g1"), {}, State("r1", "g1"), true, false},
      {"republished", Network("r1", "g1"), {}, State("r2", "g1"), false, true},
      {"new geometry", Network("r1", "g1"), {}, State("r1", "g2"), false, false},
      {"state unavailable", Network("r1", "g1"), {}, State("r2", "g2", false), true, false},
      {"no rev in the state", Network("r1", "g1"), {}, State("", "g2"), true, false},
      // Fetched again, the network would still name its geometry: a drop
      // would come back at every state.
      {"no geometry named in the state", Network("r1", "g1"), State("r1", ""), State("r1", ""), true, false},
      {"network unavailable", unavailable, {}, State("r1", "g2"), true, false},
      {"stale, geometry moved since the last state", Network("r1", "g1", true), State("r1", "g1"),
       State("r1", "g2"), false, false},
      {"stale, same geometry as the last state", Network("r1", "old", true), State("r1", "g1"), State("r1", "g1"),
       true, false},
      {"stale, no state before", Network("r1", "old", true), {}, State("r1", "g2"), true, false},
      {"stale but republished", Network("r1", "g1", true), {}, State("r2", "g1"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    t.networks["EDDF"] = c.network;
    t.networks["EDDB"] = Network("other", "other");
    if (c.old) t.states["EDDF"] = *c.old;
    EXPECT_EQ(t.Apply("EDDF", c.state), c.changed);
    EXPECT_EQ(t.networks.count("EDDF") == 1, c.kept);
    EXPECT_EQ(t.networks.count("EDDB"), 1u);
    EXPECT_EQ(t.states.at("EDDF"), c.state);
  }
}

TEST(ApplyFtgAirportState, WantsTheNetworkOfAnAirportWithFtgTraffic) {
  Tables t;
  t.Apply("EDDF", State("r1", "g1"));
  EXPECT_TRUE(t.networkAirports.empty());
  FtgServerState requesting;
  requesting.requests = {"DLH1"};
  t.Apply("EDDF", requesting);
  FtgServerState active;
  active.active = {"BAW2"};
  t.Apply("EDDB", active);
  EXPECT_EQ(t.networkAirports, (std::set<std::string>{"EDDB", "EDDF"}));
}

TEST(ApplyFtgAirportState, ForgetsRunwayRevisionsOfFlightsNoLongerActive) {
  Tables t;
  t.revisions = {{"EDDF|DLH1", 1}, {"EDDF|BAW2", 2}, {"EDDFX|BAW2", 3}, {"EDD|BAW2", 4}, {"EDDB|BAW2", 5}};
  FtgServerState state;
  state.active = {"DLH1"};
  t.Apply("EDDF", state);
  EXPECT_EQ(t.revisions, (std::map<std::string, std::uint64_t>{
                             {"EDDF|DLH1", 1}, {"EDDFX|BAW2", 3}, {"EDD|BAW2", 4}, {"EDDB|BAW2", 5}}));
  t.Apply("EDD", FtgServerState{});
  EXPECT_EQ(t.revisions.count("EDD|BAW2"), 0u);
  EXPECT_EQ(t.revisions.count("EDDF|DLH1"), 1u);
}

TEST(ApplyFtgAirportState, AQueuedCancelOrClearKeepsTheLocalViewOfThatFlight) {
  Tables t;
  FtgServerState old;
  old.sessions["CLR1"].stop = "stop";        // its route clear is queued
  old.sessions["CAN2"].stop = "off route";   // its cancel is queued, and it left the new state
  old.sessions["RTE3"].stop = "stop";        // a new route with edges is queued: no cancel
  old.sessions["OTH4"].stop = "stop";        // a cancel is queued for it at another airport
  old.sessions["low5"].stop = "stop";        // a cancel is queued for "LOW5": not the same
  t.states["EDDF"] = old;

  const FtgOp clear = Queued("route", "EDDF", "CLR1");
  const FtgOp cancel = Queued("cancel", "EDDF", "CAN2");
  FtgOp route = clear;
  route.callsign = "RTE3";
  route.edges = {1, 2};
  FtgOp elsewhere = cancel;
  elsewhere.icao = "EDDB";
  elsewhere.callsign = "OTH4";
  FtgOp otherCase = cancel;
  otherCase.callsign = "LOW5";
  t.outbox = {route, clear, elsewhere, cancel, otherCase};

  FtgServerState fresh;
  for (const char* callsign : {"CLR1", "CAN2", "RTE3", "OTH4", "low5"}) {
    fresh.routes[callsign] = {7, 8};
    fresh.ends[callsign] = 100.0;
  }
  for (const char* callsign : {"CLR1", "RTE3", "OTH4", "low5"}) fresh.sessions[callsign].stop = "";
  t.Apply("EDDF", fresh);

  const FtgServerState& installed = t.states.at("EDDF");
  for (const char* callsign : {"CLR1", "CAN2"}) {
    SCOPED_TRACE(callsign);
    EXPECT_EQ(installed.routes.count(callsign), 0u);
    EXPECT_EQ(installed.ends.count(callsign), 0u);
  }
  EXPECT_EQ(installed.sessions.at("CLR1").stop, "stop");
  EXPECT_EQ(installed.sessions.at("CAN2").stop, "off route");
  for (const char* callsign : {"RTE3", "OTH4", "low5"}) {
    SCOPED_TRACE(callsign);
    EXPECT_EQ(installed.routes.at(callsign), (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(installed.sessions.at(callsign).stop, "");
  }
}

TEST(ApplyFtgAirportState, ACancelOrClearOnItsWayKeepsTheLocalViewOfThatFlight) {
  Tables t;
  FtgServerState old;
  for (const char* callsign : {"SNT1", "OTH2", "low3"}) old.sessions[callsign].stop = "stop";
  t.states["EDDF"] = old;
  // Taken from the outbox and being posted; "EDDFX|OTH2" and "EDDF|LOW3" name other flights.
  t.cancelsSending = {"EDDF|SNT1", "EDDFX|OTH2", "EDDF|LOW3"};
  FtgServerState fresh;
  for (const char* callsign : {"SNT1", "OTH2", "low3"}) {
    fresh.routes[callsign] = {7, 8};
    fresh.sessions[callsign].stop = "";
  }
  t.Apply("EDDF", fresh);
  const FtgServerState& installed = t.states.at("EDDF");
  EXPECT_EQ(installed.routes.count("SNT1"), 0u);
  EXPECT_EQ(installed.sessions.at("SNT1").stop, "stop");
  for (const char* callsign : {"OTH2", "low3"}) {
    SCOPED_TRACE(callsign);
    EXPECT_EQ(installed.routes.at(callsign), (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(installed.sessions.at(callsign).stop, "");
  }
}

TEST(ApplyFtgAirportState, WithoutAnEarlierStateNothingIsKeptForQueuedCancels) {
  Tables t;
  t.outbox = {Queued("cancel", "EDDF", "DLH1")};
  FtgServerState fresh;
  fresh.routes["DLH1"] = {1};
  t.Apply("EDDF", fresh);
  EXPECT_EQ(t.states.at("EDDF"), fresh);
}

TEST(ApplyFtgAirportState, AFlightStoppedHereStaysStoppedUntilTheStateShowsTheStop) {
  struct Case {
    const char* name;
    bool listed;            // the flight is active in the state read
    const char* stop;       // its session's stop there
    const char* stoppedAt;  // the key of the stop made here
    bool forced;            // shown stopped, without its route
    bool keptUnseen;
  };
  const Case cases[] = {
      {"a state read before the stop landed", true, "", "EDDF|DLH1", true, true},
      {"the state shows the stop", true, "stop", "EDDF|DLH1", false, false},
      {"stopped for another reason there", true, "off route", "EDDF|DLH1", false, false},
      {"the flight is no longer listed", false, "", "EDDF|DLH1", false, false},
      {"stopped at another airport", true, "", "EDDB|DLH1", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    t.stopsUnseen = {c.stoppedAt};
    FtgServerState read;
    if (c.listed) read.active = {"DLH1"};
    read.sessions["DLH1"].stop = c.stop;
    read.routes["DLH1"] = {7, 8};
    read.ends["DLH1"] = 100.0;
    t.Apply("EDDF", read);
    const FtgServerState& installed = t.states.at("EDDF");
    if (c.forced) {
      EXPECT_EQ(installed.routes.count("DLH1"), 0u);
      EXPECT_EQ(installed.ends.count("DLH1"), 0u);
      EXPECT_EQ(installed.sessions.at("DLH1").stop, "stop");
    } else {
      EXPECT_EQ(installed, read);
    }
    EXPECT_EQ(t.stopsUnseen.count(c.stoppedAt), c.keptUnseen ? 1u : 0u);
  }
}

// A GO or new route the service took at t=100 while the poll lane's read of
// the state from before it (the flight stopped, no route) was on its way.
TEST(ApplyFtgAirportState, ARouteTheServiceTookStaysUntilAStateReadSinceShowsWhatCameAfter) {
  struct Case {
    const char* name;
    double readBegan;
    bool listed;          // the flight is active in the state read
    bool routeThere;      // the state read has a route for it ({9})
    bool clearQueued;     // this controller's clear is queued
    const char* landed;   // the key of the route taken
    bool keptShown;       // the route taken is still shown
    bool keptLanded;
  };
  const Case cases[] = {
      {"a read begun before it landed", 99.0, true, false, false, "EDDF|DLH1", true, true},
      {"a read begun as it landed", 100.0, true, false, false, "EDDF|DLH1", false, false},
      {"a read begun since", 101.0, true, false, false, "EDDF|DLH1", false, false},
      {"no newer read", kNoReadTime, true, false, false, "EDDF|DLH1", true, true},
      {"the state read has a route", 99.0, true, true, false, "EDDF|DLH1", false, true},
      {"the flight is no longer listed", 99.0, false, false, false, "EDDF|DLH1", false, false},
      {"a clear queued after it", 99.0, true, false, true, "EDDF|DLH1", false, true},
      {"taken at another airport", 99.0, true, false, false, "EDDB|DLH1", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    FtgServerState shown;
    shown.active = {"DLH1"};
    shown.sessions["DLH1"].stop = "";
    shown.routes["DLH1"] = {7, 8};
    shown.ends["DLH1"] = 100.0;
    shown.greens = {7, 8};
    t.states["EDDF"] = shown;
    t.routesLanded = {{c.landed, 100.0}};
    if (c.clearQueued) t.outbox = {Queued("route", "EDDF", "DLH1")};
    FtgServerState read;
    if (c.listed) read.active = {"DLH1"};
    read.sessions["DLH1"].stop = "stop";
    if (c.routeThere) read.routes["DLH1"] = {9};
    t.Apply("EDDF", read, c.readBegan);
    const FtgServerState& installed = t.states.at("EDDF");
    if (c.keptShown) {
      ASSERT_EQ(installed.routes.count("DLH1"), 1u);
      EXPECT_EQ(installed.routes.at("DLH1"), (std::vector<std::int32_t>{7, 8}));
      ASSERT_EQ(installed.ends.count("DLH1"), 1u);
      EXPECT_EQ(installed.ends.at("DLH1"), 100.0);
      EXPECT_EQ(installed.greens, (std::unordered_set<std::int32_t>{7, 8}));
      EXPECT_EQ(installed.sessions.at("DLH1").stop, "");
    } else if (c.clearQueued) {
      EXPECT_EQ(installed.routes.count("DLH1"), 0u) << "the clear still takes it down";
    } else {
      EXPECT_EQ(installed, read);
    }
    EXPECT_EQ(t.routesLanded.count(c.landed), c.keptLanded ? 1u : 0u);
  }
}

class ApplyFtgStateShared : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    ResetSharedState();
    changeCounter = before_;
  }
  const std::uint64_t before_ = changeCounter;
};

TEST_F(ApplyFtgStateShared, RaisesThePreviewFlagAndMovesTheScreensOnlyForNews) {
  std::lock_guard<std::mutex> lock(stateMutex);
  taxiNetworks["EDDF"] = Network("r1", "g1");
  const std::uint64_t start = changeCounter;
  FtgServerState state = State("r1", "g1");
  state.requests = {"DLH1"};

  ApplyFtgState("EDDF", state, NowSeconds());
  EXPECT_EQ(changeCounter, start + 1);
  EXPECT_FALSE(ftgPreviewInvalidated.load());
  EXPECT_EQ(ftgRequestedKeys.count("EDDF"), 1u);
  ApplyFtgState("EDDF", state, NowSeconds());
  EXPECT_EQ(changeCounter, start + 1) << "a repeated state asked the screens to redraw";

  ApplyFtgState("EDDF", State("r2", "g1"), NowSeconds());
  EXPECT_TRUE(ftgPreviewInvalidated.load());
  EXPECT_EQ(taxiNetworks.count("EDDF"), 0u);
  EXPECT_EQ(changeCounter, start + 2);
  EXPECT_EQ(ftgStateByAirport.at("EDDF").rev, "r2");
}

// A flight shown again as the service's last state has it: its lists,
// session, route and end come from that state, every other flight stays as
// this scope shows it, and a clear still on its way keeps its route hidden.
TEST_F(ApplyFtgStateShared, AFlightIsShownAgainAsTheServiceHasItAndNoOtherFlightMoves) {
  std::lock_guard<std::mutex> lock(stateMutex);
  FtgServerState served = State("r1", "g1");
  served.active = {"DLH1", "BAW2"};
  served.sessions["DLH1"].by = "EDDF_TWR";
  served.sessions["BAW2"].by = "EDDF_TWR";
  served.routes["DLH1"] = {1, 2};
  served.ends["DLH1"] = 40.0;
  served.greens = {1, 2};
  served.routes["BAW2"] = {5};
  // Here: DLH1 stopped by a stop that never went, BAW2's newer route taken.
  FtgServerState shown = served;
  shown.routes.erase("DLH1");
  shown.ends.erase("DLH1");
  shown.greens.clear();
  shown.sessions["DLH1"].stop = "stop";
  shown.routes["BAW2"] = {6, 7};
  ftgStateByAirport["EDDF"] = shown;

  ShowServedFtgFlight("EDDF", "DLH1", served);
  const FtgServerState& now = ftgStateByAirport.at("EDDF");
  EXPECT_EQ(now.routes.at("DLH1"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(now.ends.at("DLH1"), 40.0);
  EXPECT_EQ(now.sessions.at("DLH1").stop, "");
  EXPECT_TRUE(now.greens.count(1) && now.greens.count(2));
  EXPECT_EQ(now.routes.at("BAW2"), (std::vector<std::int32_t>{6, 7})) << "another flight moved";

  // A flight the service no longer lists leaves the lists; one with a clear
  // on its way keeps its route hidden.
  FtgServerState ended = served;
  ended.active = {"BAW2"};
  ended.sessions.erase("DLH1");
  ended.routes.erase("DLH1");
  ShowServedFtgFlight("EDDF", "DLH1", ended);
  EXPECT_EQ(std::count(ftgStateByAirport.at("EDDF").active.begin(), ftgStateByAirport.at("EDDF").active.end(),
                       "DLH1"),
            0);
  ftgCancelsSending.insert("EDDF|BAW2");
  ShowServedFtgFlight("EDDF", "BAW2", served);
  EXPECT_EQ(ftgStateByAirport.at("EDDF").routes.count("BAW2"), 0u);
  // Nothing without a state of the airport.
  ShowServedFtgFlight("EDDM", "DLH1", served);
  EXPECT_EQ(ftgStateByAirport.count("EDDM"), 0u);
}

}  // namespace
