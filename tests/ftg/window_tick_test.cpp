// UpdateFtgWindow on a fake host at KROC: the "window" operations it queues
// for an aircraft taxiing along its route, the lit bar that holds the
// window, what a stale light status allows, retries, strays, flights of
// other controllers, routes the network does not know, the end zone, and
// what is forgotten when a route goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "config/settings.h"
#include "ftg/session/ftg_notes.h"
#include "ftg/session/rolling_window.h"
#include "ftg/session/route_starts.h"
#include "ftg/session/upkeep.h"
#include "platform/sys/clock.h"
#include "session_fixture.h"
#include "state/shared_state.h"
#include "support/fake_host.h"

namespace {

using namespace ftgtest;

// A host that lets the test act while the tick asks it for an aircraft, as
// the poll thread may: the tick holds no lock then.
struct HostAskedDuringTick : FakeHost {
  std::function<void()> whileAsked;
  RevaDiridPlugIn::HostHandle RadarTargetByCallsign(const char* callsign) override {
    if (whileAsked) whileAsked();
    return FakeHost::RadarTargetByCallsign(callsign);
  }
};

class WindowTick : public ::testing::Test {
 protected:
  WindowTick() : scope_(host_) {
    ResetSharedState();
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "KROC_TWR";
    TaxiNetwork network = KrocNetwork();
    network.receivedAt = 1;
    taxiNetworks["KROC"] = network;
    barTable = KrocBars();
    lightStatusStamps["KROC"] = NowSeconds();
    runwayDataRevisions["KROC"] = 7;
    FtgServerState& state = ftgStateByAirport["KROC"];
    state.active = {"ASA1"};
    state.sessions["ASA1"].by = "KROC_TWR";
    state.routes["ASA1"] = kRouteToF28;
  }
  ~WindowTick() override {
    ftgAhead = 250;
    ftgBehind = 30;
    ftgRollingWindow.store(true);
    ResetSharedState();
  }

  // ASA1 `along` metres down its route, `aside` metres off it.
  void Put(double along, double aside = 0.0, const std::string& callsign = "ASA1",
           const std::vector<std::int32_t>& route = kRouteToF28) {
    const LatLon at = OnRoute(KrocLine(route), along, aside);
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
    host_.targets.push_back(target);
  }

  // The operations one tick queued (taken out of the queue).
  std::vector<FtgOp> Tick() {
    UpdateFtgWindow(plugin_);
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<FtgOp> ops(ftgOutbox.begin(), ftgOutbox.end());
    ftgOutbox.clear();
    return ops;
  }

  static void WithState(const std::function<void(FtgServerState&)>& change) {
    std::lock_guard<std::mutex> lock(stateMutex);
    change(ftgStateByAirport["KROC"]);
  }

  HostAskedDuringTick host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
  ProductLogScope log_;
};

TEST_F(WindowTick, TheWindowFollowsTheAircraftIn5MetreSteps) {
  Put(100);
  std::vector<FtgOp> ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  const FtgOp& op = ops[0];
  EXPECT_EQ(op.kind, "window");
  EXPECT_EQ(op.icao, "KROC");
  EXPECT_EQ(op.callsign, "ASA1");
  EXPECT_NEAR(op.s0, 70, 0.01);
  EXPECT_NEAR(op.s1, 350, 0.01);
  EXPECT_EQ(op.holdBar, "");
  EXPECT_NEAR(op.holdAt, 829, 1.0) << "the bar ahead, though it does not hold the window";
  EXPECT_EQ(op.edges, kRouteToF28);
  EXPECT_EQ(op.rev, KrocNetwork().pubRev);
  EXPECT_EQ(op.runwayRev, 7u);
  EXPECT_EQ(op.sendId, 0u);
  EXPECT_EQ(log_.Lines("ftg window"),
            std::vector<std::string>{
                "ftg window ASA1 @ KROC: S=100m win[70,350] ahead=250m total=937m redbar@829m/F-28-CAT23(F-28 CAT II/III)"});

  Put(104);
  EXPECT_TRUE(Tick().empty()) << "4 m on";
  Put(105.01);
  ops = Tick();
  ASSERT_EQ(ops.size(), 1u) << "5 m on";
  EXPECT_NEAR(ops[0].s0, 75.01, 0.01);
  EXPECT_NEAR(ops[0].s1, 355.01, 0.01);
  EXPECT_TRUE(Tick().empty()) << "standing still";
}

TEST_F(WindowTick, TheFirstLitBarAcrossTheRouteHoldsTheWindowUntilItDrops) {
  Put(600);
  std::vector<FtgOp> ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NEAR(ops[0].s0, 570, 0.01);
  EXPECT_NEAR(ops[0].s1, 829, 1.0);
  EXPECT_EQ(ops[0].holdBar, "F-28-CAT23");
  EXPECT_EQ(ops[0].holdAt, ops[0].s1);
  EXPECT_TRUE(Tick().empty());

  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (StopBar& bar : barTable.Edit()) {
      if (bar.id == "F-28-CAT23") bar.on = false;
    }
  }
  ops = Tick();
  ASSERT_EQ(ops.size(), 1u) << "the hold bar changed";
  EXPECT_EQ(ops[0].holdBar, "");
  EXPECT_NEAR(ops[0].s1, 850, 0.01);
  EXPECT_NEAR(ops[0].holdAt, 937, 1.0) << "F-28 at the route's end is the next one";
}

TEST_F(WindowTick, RollingOffLightsToTheRoutesEndOrTheServicesEnd) {
  ftgRollingWindow.store(false);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    barTable.clear();
  }
  Put(100);
  std::vector<FtgOp> ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NEAR(ops[0].s0, 70, 0.01);
  EXPECT_NEAR(ops[0].s1, 937, 1.0);
  WithState([](FtgServerState& state) { state.ends["ASA1"] = 500; });
  ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_DOUBLE_EQ(ops[0].s1, 500);
}

TEST_F(WindowTick, AStaleLightStatusOnlyShrinksTheAcceptedWindow) {
  ftgAhead = 270;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lightStatusStamps["KROC"] = NowSeconds() - 31;
  }
  Put(70);
  EXPECT_TRUE(Tick().empty()) << "nothing accepted yet";
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgWindowTables.windowAcked["KROC|ASA1"] =
        FtgWindowAck{0, 300, "", 1e18, kRouteToF28, KrocNetwork().pubRev, 7};
  }
  std::vector<FtgOp> ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NEAR(ops[0].s0, 40, 0.01);
  EXPECT_NEAR(ops[0].s1, 300, 0.01);
  EXPECT_EQ(ops[0].holdBar, "");

  // Under other runway data the accepted window does not count.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    runwayDataRevisions["KROC"] = 8;
  }
  Put(90);
  EXPECT_TRUE(Tick().empty());
}

// The light status the poll thread applies while the tick asks the host for
// the aircraft is the freshest there is, not one from the future.
TEST_F(WindowTick, ALightStatusAppliedDuringTheTickIsFresh) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgWindowTables.windowAcked["KROC|ASA1"] = FtgWindowAck{75.5, 355.5, "", 1e18, kRouteToF28, KrocNetwork().pubRev, 7};
  }
  host_.whileAsked = [] {
    AdvanceClockForTest(kNanosecondsPerSecond / 1000);
    std::lock_guard<std::mutex> lock(stateMutex);
    lightStatusStamps["KROC"] = NowSeconds();
  };
  Put(600);
  const std::vector<FtgOp> ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NEAR(ops[0].s0, 570, 0.01);
  EXPECT_NEAR(ops[0].s1, 829, 1.0) << "not shrunk to the accepted window";
  EXPECT_EQ(ops[0].holdBar, "F-28-CAT23");
}

TEST_F(WindowTick, AFailedWindowGoesAgainOnceItsRetryIsDue) {
  Put(100);
  ASSERT_EQ(Tick().size(), 1u);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgWindowTables.windowRetryKeys.insert("KROC|ASA1");
    ftgWindowTables.windowRetryAt["KROC|ASA1"].nextTry = NowSeconds() + 100;
  }
  EXPECT_TRUE(Tick().empty()) << "the back-off runs";
  AdvanceClockForTest(100 * kNanosecondsPerSecond);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lightStatusStamps["KROC"] = NowSeconds();
  }
  std::vector<FtgOp> ops = Tick();
  ASSERT_EQ(ops.size(), 1u) << "the same window again";
  EXPECT_NEAR(ops[0].s0, 70, 0.01);
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_TRUE(ftgWindowTables.windowRetryKeys.empty());
}

TEST_F(WindowTick, AnAircraftOffItsRouteKeepsItsWindowWhereItWas) {
  Put(300, 150);
  std::vector<FtgOp> ops = Tick();
  ASSERT_EQ(ops.size(), 1u) << "its first position counts, however far off";
  Put(100);
  ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NEAR(ops[0].s0, 70, 0.01);
  Put(400, 130);
  EXPECT_TRUE(Tick().empty()) << "strayed: the window holds";
  Put(400, 100);
  ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NEAR(ops[0].s0, 370, 0.5);
}

TEST_F(WindowTick, AnotherControllersFlightIsLeftAloneAndItsAcceptedWindowForgotten) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport["KROC"].sessions["ASA1"].by = "KROC_GND";
    ftgWindowTables.windowAcked["KROC|ASA1"] = FtgWindowAck{0, 300, "", 1e18, kRouteToF28, "x", 7};
    ftgWindowTables.windowRetryAt["KROC|ASA1"].nextTry = 1;
  }
  Put(100);
  EXPECT_TRUE(Tick().empty());
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_TRUE(ftgWindowTables.windowAcked.empty());
  EXPECT_EQ(ftgWindowTables.windowRetryAt.size(), 1u) << "the route is still the state's";
}

TEST_F(WindowTick, ARouteTheNetworkDoesNotKnowIsNotFollowedAndTheControllerIsToldOnce) {
  WithState([](FtgServerState& state) { state.routes["ASA1"] = {106, 98, 9999, 97}; });
  Put(100);
  EXPECT_TRUE(Tick().empty());
  const std::string pubRev = KrocNetwork().pubRev;
  const std::string note = "Greens stopped following: taxi network " + pubRev + " lacks route edge 9999 - re-route";
  EXPECT_EQ(ftgNotes["KROC|ASA1"].text, note);
  EXPECT_EQ(ftgWindowOffNetwork["KROC|ASA1"], note) << "the tag says so";
  // Told once: a newer note of the flight stays.
  SetFtgNote("KROC", "ASA1", "Light status unavailable - wait before sending a route", 0);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(ftgNotes["KROC|ASA1"].text, "Light status unavailable - wait before sending a route");
  const std::string line = "ftg window ASA1 @ KROC: route edges 9999 not in taxi network " + pubRev +
                           " - greens not moved";
  EXPECT_EQ(log_.Lines("ftg window"), std::vector<std::string>{line});

  // Another route the network lacks more of: told again, the first six ids.
  WithState([](FtgServerState& state) { state.routes["ASA1"] = {106, 9001, 9002, 9003, 9004, 9005, 9006, 9007}; });
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(ftgNotes["KROC|ASA1"].text, "Greens stopped following: taxi network " + pubRev +
                                            " lacks route edges 9001,9002,9003,9004,9005,9006,... - re-route");

  // A route that is whole again is followed, and the note and tag go.
  WithState([](FtgServerState& state) { state.routes["ASA1"] = kRouteToF28; });
  EXPECT_EQ(Tick().size(), 1u);
  EXPECT_EQ(ftgNotes.count("KROC|ASA1"), 0u);
  EXPECT_TRUE(ftgWindowOffNetwork.empty());
}

// However many sessions the service lists, only the aircraft on the radar
// are followed; a flight off the radar keeps what its window sent.
TEST_F(WindowTick, OnlyFlightsOnTheRadarAreFollowedAndThoseOffItKeepTheirWindow) {
  WithState([](FtgServerState& state) {
    for (int i = 0; i < 200; ++i) {
      const std::string callsign = "OFF" + std::to_string(i);
      state.active.push_back(callsign);
      state.sessions[callsign].by = "KROC_TWR";
      state.routes[callsign] = {106, 98, 9999, 97};  // lacking an edge: told only when on the radar
    }
  });
  Put(100);
  std::vector<FtgOp> ops = Tick();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].callsign, "ASA1");
  EXPECT_EQ(log_.Lines("ftg window OFF").size(), 0u);
  EXPECT_TRUE(ftgWindowOffNetwork.empty());

  // ASA1 leaves the radar and comes back where it was: nothing to send.
  host_.targets.clear();
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(ftgWindowTables.windowSent.count("KROC|ASA1"), 1u);
  Put(100);
  EXPECT_TRUE(Tick().empty());
  Put(110);
  EXPECT_EQ(Tick().size(), 1u);

  // One of the others comes onto the radar: its route is looked at now.
  Put(50, 0.0, "OFF7");
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(ftgWindowOffNetwork.count("KROC|OFF7"), 1u);
  EXPECT_EQ(log_.Lines("ftg window OFF").size(), 1u);
}

TEST_F(WindowTick, WithoutAircraftOrNetworkNothingMoves) {
  EXPECT_TRUE(Tick().empty()) << "not on radar";
  Put(100);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks["KROC"].available = false;
  }
  EXPECT_TRUE(Tick().empty());
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks.erase("KROC");
  }
  EXPECT_TRUE(Tick().empty());
}

TEST_F(WindowTick, TheEndZoneIsNotedAndShownAfterThreeSeconds) {
  Put(900, 30);
  Tick();
  ASSERT_EQ(ftgAtEndSince.count("KROC|ASA1"), 1u);
  const double since = ftgAtEndSince["KROC|ASA1"];
  EXPECT_FALSE(AnyFtgAircraftAtEnd());
  AdvanceClockForTest(3 * kNanosecondsPerSecond);
  Tick();
  EXPECT_EQ(ftgAtEndSince["KROC|ASA1"], since) << "the first time stays";
  EXPECT_TRUE(AnyFtgAircraftAtEnd());
  Put(900, 61);
  Tick();
  EXPECT_EQ(ftgAtEndSince.count("KROC|ASA1"), 0u);
  EXPECT_FALSE(AnyFtgAircraftAtEnd());
}

// A route of one edge, 273 m of edge 118 stored from 1590 to 1655, taxied
// from 1655: the window rolls ahead of the aircraft from where the route
// begins, whether the aircraft was first seen there or this scope sent the
// route from there and first sees the aircraft further on; it keeps that
// way past the edge's middle, and the start is forgotten with the route.
TEST_F(WindowTick, ARouteOfOneEdgeRollsFromWhereItBegins) {
  const std::vector<std::int32_t> route{118};
  const LatLon from = KrocNetwork().nodes.at("1655");
  const double total = KrocLine(route).Length();
  ASSERT_EQ(KrocLine(route).points.back(), from) << "stored against the way it is taxied";
  const struct {
    const char* callsign;
    bool sentFromHere;
    double firstSeen;  // metres from 1655
  } cases[] = {
      {"ONE1", false, 10},
      {"ONE2", true, 200},
  };
  for (const auto& c : cases) {
    const std::string key = std::string("KROC|") + c.callsign;
    WithState([&](FtgServerState& state) {
      state.sessions[c.callsign].by = "KROC_TWR";
      state.routes[c.callsign] = route;
    });
    if (c.sentFromHere) RecordFtgRouteStart(key, route, from);
    double previous = -1.0;
    for (const double along : {c.firstSeen, c.firstSeen + 60, 200.0 + 60}) {
      if (along <= previous) continue;
      previous = along;
      // Metres from 1655 are those from the stored start counted back.
      Put(total - along, 0, c.callsign, route);
      std::vector<FtgOp> ops = Tick();
      ASSERT_EQ(ops.size(), 1u) << c.callsign << " at " << along;
      EXPECT_NEAR(ops[0].s0, std::max(0.0, along - 30), 0.5) << c.callsign << " at " << along;
      EXPECT_NEAR(ops[0].s1, std::min(total, along + 250), 0.5) << c.callsign << " at " << along;
    }
    ASSERT_NE(FtgRouteStartOf(key, route), nullptr) << c.callsign;
    EXPECT_EQ(*FtgRouteStartOf(key, route), from) << c.callsign;
  }

  WithState([](FtgServerState& state) {
    state.routes.erase("ONE1");
    state.sessions.erase("ONE1");
  });
  Tick();
  EXPECT_EQ(ftgRouteStarts.count("KROC|ONE1"), 0u) << "its route and session are gone";
  EXPECT_EQ(ftgRouteStarts.count("KROC|ONE2"), 1u);
}

TEST_F(WindowTick, AFlightWhoseRouteIsGoneIsForgotten) {
  Put(900);
  ASSERT_EQ(Tick().size(), 1u);
  ASSERT_EQ(ftgAtEndSince.count("KROC|ASA1"), 1u);
  WithState([](FtgServerState& state) { state.routes.clear(); });
  EXPECT_TRUE(Tick().empty());
  EXPECT_TRUE(ftgAtEndSince.empty());
  EXPECT_TRUE(ftgWindowTables.windowSent.empty());
  EXPECT_TRUE(ftgWindowTables.windowLastAlong.empty());
  // Routed again: the window goes out at once.
  WithState([](FtgServerState& state) { state.routes["ASA1"] = kRouteToF28; });
  EXPECT_EQ(Tick().size(), 1u);
}

}  // namespace
