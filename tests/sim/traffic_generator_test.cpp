// Generated traffic on KROC's real taxi network, as a library: a departure
// from a gate to take-off, an arrival from the final to a gate, a runway
// crossing, a runway change while taxiing, the seed, and bad movements.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/airport_ground.h"
#include "sim/input_error.h"
#include "sim/scenario.h"
#include "sim/track.h"
#include "sim_scenarios.h"
#include "support/json_file.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

constexpr double kElevation = 559;  // KROC, feet

Scenario Load(const json& doc) {
  TempDir dir;
  WriteFileOrDie(dir.File("s.json"), doc.dump());
  return LoadScenario(dir.File("s.json"));
}

json Kroc(double duration) {
  json s = KrocScenario(duration);
  s["script"] = json::array();
  return s;
}

json Plan(const std::string& origin, const std::string& destination, const std::string& type) {
  return {{"origin", origin}, {"destination", destination}, {"type", type}, {"wake", type == "C172" ? "L" : "M"}};
}

json Aircraft(const std::string& callsign, json plan, json movement) {
  return {{"callsign", callsign}, {"flightPlan", std::move(plan)}, {"movement", std::move(movement)}};
}

const TrafficSpec& Named(const Scenario& scenario, const std::string& callsign) {
  for (const TrafficSpec& t : scenario.traffic)
    if (t.callsign == callsign) return t;
  throw std::runtime_error("no " + callsign);
}

// KROC as the generator sees it, for judging where tracks go.
class KrocGround : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Scenario scenario = Load(Kroc(1));
    ground_ = new AirportGround(BuildAirportGround(
        scenario.sector, "KROC", ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/taxinet.json")));
  }
  static void TearDownTestSuite() {
    delete ground_;
    ground_ = nullptr;
  }

  static Vec2 At(const TrackPoint& p) { return ground_->frame.ToLocal(p.lat, p.lon); }
  static Vec2 At(const TrackSample& p) { return ground_->frame.ToLocal(p.lat, p.lon); }

  // Metres from the nearest taxi network centreline.
  static double OffNetwork(Vec2 p) {
    double best = std::numeric_limits<double>::infinity();
    for (const TaxiEdge& edge : ground_->graph.edges) best = std::min(best, edge.line.Project(p).offset);
    return best;
  }
  static const RunwayDirection& Runway(const std::string& end) { return *ground_->Direction(end); }
  static bool OnRunway(const std::string& end, Vec2 p) {
    const RunwayDirection& d = Runway(end);
    return std::abs(d.OffsetOf(p)) <= d.halfWidth + 15 && d.AlongOf(p) >= -15 && d.AlongOf(p) <= d.length + 15;
  }
  static double NearestHoldNode(Vec2 p) {
    double best = std::numeric_limits<double>::infinity();
    for (const TaxiNode& node : ground_->graph.nodes)
      if (node.hold) best = std::min(best, Distance(node.at, p));
    return best;
  }
  static Vec2 GateAt(const std::string& name) {
    const SectorGate* gate = ground_->Gate(name);
    return ground_->frame.ToLocal(gate->position.lat, gate->position.lon);
  }

  // The ground state the aircraft's flight plan shows at `t`.
  static std::string StateAt(const TrafficSpec& t, double at) {
    std::string state = t.flightPlan.groundState;
    for (const GroundStateChange& change : t.groundStates)
      if (change.t <= at) state = change.state;
    return state;
  }

  // The stretch of `t`'s track where it stood still at one place longest.
  struct Wait {
    double from = 0, to = 0;
    Vec2 at;
  };
  static std::vector<Wait> Waits(const TrafficSpec& t) {
    std::vector<Wait> waits;
    for (std::size_t i = 0; i + 1 < t.track.size(); ++i) {
      const TrackPoint& a = t.track[i];
      if (*a.groundSpeedKt != 0) continue;
      std::size_t j = i;
      while (j + 1 < t.track.size() && *t.track[j + 1].groundSpeedKt == 0 && Distance(At(a), At(t.track[j + 1])) < 0.01)
        ++j;
      if (t.track[j].t - a.t >= 2) waits.push_back({a.t, t.track[j].t, At(a)});
      i = j;
    }
    return waits;
  }

  // Ground speed and heading agree with the positions: over each second of
  // motion the distance covered matches the speed reported, and the
  // direction the heading (backwards while pushed).
  static void ExpectConsistentMotion(const TrafficSpec& t, double from, double to) {
    for (double at = from; at + 1 <= to; at += 1) {
      const TrackSample a = SampleTrack(t.track, at), b = SampleTrack(t.track, at + 1);
      // Along the way, which may bend within the second.
      double moved = 0;
      for (int k = 0; k < 10; ++k)
        moved += Distance(At(SampleTrack(t.track, at + k * 0.1)), At(SampleTrack(t.track, at + (k + 1) * 0.1)));
      const double kt = moved / 1.0 * 3600 / 1852;
      EXPECT_NEAR(kt, (a.groundSpeedKt + b.groundSpeedKt) / 2, 1.5) << t.callsign << " at " << at;
      if (a.groundSpeedKt > 5 && Distance(At(a), At(b)) > 2) {
        // Where the centreline bends sharply the nose swings round the
        // corner while the wheels follow the line.
        const bool straight = std::abs(TurnBetween(a.headingDeg, b.headingDeg)) < 2;
        const double turn = std::abs(TurnBetween((a.headingDeg + b.headingDeg) / 2 +
                                                     (std::abs(a.headingDeg - b.headingDeg) > 180 ? 180 : 0),
                                                 BearingOf(At(b) - At(a))));
        EXPECT_LT(turn, straight ? 5 : 25) << t.callsign << " at " << at << ": heading " << a.headingDeg;
      }
    }
  }

  static AirportGround* ground_;
};

AirportGround* KrocGround::ground_ = nullptr;

// From gate A1 to runway 22: pushed back at 2 s, taxi at 30 s, line up at
// 150 s, take off at 200 s.
json Departure() {
  json s = Kroc(400);
  s["traffic"] = json::array({Aircraft("ASA1", Plan("KROC", "KBOS", "B738"),
                           {{"kind", "depart"},
                            {"from", "Jet_Gate_A1"},
                            {"runway", "22"},
                            {"clearances", {{"push", 2}, {"taxi", 30}, {"lineup", 150}}}})});
  s["script"] = {{{"at", 200}, {"clear", {{"callsign", "ASA1"}, {"for", "takeoff"}}}}};
  return s;
}

TEST_F(KrocGround, ADepartureTaxisOnTheCentrelinesHoldsShortUntilClearedAndRotatesOnTheRunway) {
  const Scenario scenario = Load(Departure());
  const TrafficSpec& t = Named(scenario, "ASA1");
  ASSERT_GT(t.track.size(), 100u);
  const RunwayDirection& rwy22 = Runway("22");

  // At the gate, nose in, until pushed back (after the crew's reaction).
  EXPECT_LT(Distance(At(t.track.front()), GateAt("Jet_Gate_A1")), 0.5);
  EXPECT_EQ(t.track.front().headingDeg, 280);
  EXPECT_EQ(SampleTrack(t.track, 2.9).groundSpeedKt, 0);
  EXPECT_EQ(t.flightPlan.departureRunway, "22");

  bool rotated = false;
  double holdReached = -1;
  for (const TrackPoint& p : t.track) {
    const Vec2 at = At(p);
    const double gs = *p.groundSpeedKt;
    // Pushed back: moving, tail first, at walking pace.
    if (p.t < 30 && gs > 0) {
      EXPECT_LE(gs, 3) << p.t;
    }
    // Taxiing: on a taxiway centreline or, lining up, on the runway's.
    if (gs >= 4 && gs <= 30 && p.t < 200) {
      EXPECT_LT(std::min(OffNetwork(at), std::abs(rwy22.OffsetOf(at))), 3.0) << "off the centreline at " << p.t;
    }
    if (p.t < 150) {
      EXPECT_LE(gs, 25.0) << p.t;
      EXPECT_FALSE(OnRunway("22", at)) << "on runway 22 before the line-up clearance, at " << p.t;
    }
    if (holdReached < 0 && p.t > 30 && gs == 0) holdReached = p.t;
    // The take-off roll: along the centreline up to rotation speed.
    if (gs > 40 && *p.altitudeFt <= kElevation + 1) {
      EXPECT_LT(std::abs(rwy22.OffsetOf(at)), 1.0) << p.t;
      EXPECT_LT(rwy22.AlongOf(at), rwy22.length) << p.t;
      EXPECT_NEAR(*p.headingDeg, BearingOf(rwy22.dir), 1.0);
      if (gs >= 140) rotated = true;
    }
  }
  EXPECT_TRUE(rotated) << "never reached rotation speed on the runway";
  EXPECT_GE(t.track.back().altitudeFt.value(), kElevation + 1500);
  EXPECT_EQ(t.disappearAt, t.track.back().t) << "a departure leaves the scope when it has climbed away";

  // It waited at the hold short of 22 until the line-up clearance, then on
  // the centreline, lined up, until the take-off clearance.
  const std::vector<Wait> waits = Waits(t);
  ASSERT_GE(waits.size(), 2u);
  const Wait& hold = waits[waits.size() - 2];
  const Wait& linedUp = waits.back();
  EXPECT_LT(NearestHoldNode(hold.at), 1.0);
  EXPECT_FALSE(OnRunway("22", hold.at));
  EXPECT_LT(hold.from, 150);
  EXPECT_GE(hold.to, 150);
  EXPECT_LT(hold.to, 155);
  EXPECT_LT(std::abs(rwy22.OffsetOf(linedUp.at)), 0.5);
  EXPECT_NEAR(SampleTrack(t.track, linedUp.from + 0.5).headingDeg, BearingOf(rwy22.dir), 1.0);
  EXPECT_GE(linedUp.to, 200);
  EXPECT_LT(linedUp.to, 205);
  EXPECT_GT(holdReached, 30);

  // Some of the way at taxi speed, slower through the turns: never more
  // sideways acceleration than 2.5 m/s2.
  double fastest = 0;
  for (double at = 40; at < 150; at += 0.5) {
    const TrackSample now = SampleTrack(t.track, at), next = SampleTrack(t.track, at + 0.5);
    fastest = std::max(fastest, now.groundSpeedKt);
    const double turnRate = std::abs(TurnBetween(now.headingDeg, next.headingDeg)) / 0.5 * 3.14159265 / 180;
    EXPECT_LE(turnRate * now.groundSpeedKt * 1852 / 3600, 2.5) << "too fast through a turn at " << at;
  }
  EXPECT_GE(fastest, 15);
  ExpectConsistentMotion(t, 0, t.track.back().t);

  // The flight plan's ground state follows the clearances.
  EXPECT_EQ(StateAt(t, 1), "");
  EXPECT_EQ(StateAt(t, 2), "PUSH");
  EXPECT_EQ(StateAt(t, 30), "TAXI");
  EXPECT_EQ(StateAt(t, 150), "LINEUP");
  EXPECT_EQ(StateAt(t, 200), "DEPA");
}

TEST_F(KrocGround, ATakeOffClearanceGivenEarlyIsARollingTakeOff) {
  json s = Departure();
  s["script"] = {{{"at", 20}, {"clear", {{"callsign", "ASA1"}, {"for", "takeoff"}}}}};
  s["traffic"][0]["movement"]["clearances"] = {{"push", 0}, {"taxi", 0}};
  const Scenario scenario = Load(s);
  const TrafficSpec& t = Named(scenario, "ASA1");
  // It stops only at the end of the push-back: no hold, no line-up wait.
  EXPECT_EQ(Waits(t).size(), 1u);
  EXPECT_GE(t.track.back().altitudeFt.value(), kElevation + 1500);
}

TEST_F(KrocGround, WithoutATakeOffClearanceADepartureWaitsLinedUp) {
  json s = Departure();
  s["script"] = json::array();
  s["duration"] = 300;
  const Scenario scenario = Load(s);
  const TrafficSpec& t = Named(scenario, "ASA1");
  const TrackPoint& last = t.track.back();
  EXPECT_EQ(last.groundSpeedKt, 0);
  EXPECT_TRUE(OnRunway("22", At(last)));
  EXPECT_EQ(last.altitudeFt, kElevation);
  EXPECT_TRUE(std::isinf(t.disappearAt));
}

TEST_F(KrocGround, AnArrivalLandsDeceleratesAndVacatesToItsGate) {
  json s = Kroc(600);
  s["traffic"] = json::array({Aircraft("JBU2", Plan("KJFK", "KROC", "A320"), {{"kind", "arrive"}, {"to", "GA_Tml_Gate"}})});
  s["traffic"][0]["appearAt"] = 5;
  s["traffic"][0]["flightPlan"]["arrivalRunway"] = "22";
  // Cleared across 10/28 on the way in, once it waits there (from about 310 s).
  s["script"] = {{{"at", 360}, {"clear", {{"callsign", "JBU2"}, {"for", "cross"}}}}};
  const Scenario scenario = Load(s);
  const TrafficSpec& t = Named(scenario, "JBU2");
  const RunwayDirection& rwy22 = Runway("22");

  // On the extended centreline, two miles out, on a 3 degree glide path.
  const TrackPoint& first = t.track.front();
  EXPECT_EQ(first.t, 5);
  EXPECT_NEAR(rwy22.AlongOf(At(first)), rwy22.threshold - 2 * 1852, 1);
  EXPECT_NEAR(*first.altitudeFt, kElevation + (2 * 1852 + 300) * std::tan(3 * 3.14159265 / 180) / 0.3048, 60);
  EXPECT_GT(*first.groundSpeedKt, 120);

  std::optional<double> touchdown, vacated;
  double lastGs = 1e9, lastAlt = 1e9;
  for (const TrackPoint& p : t.track) {
    const Vec2 at = At(p);
    if (!touchdown) {
      EXPECT_LE(*p.altitudeFt, lastAlt) << "climbing on the final at " << p.t;
      EXPECT_LT(std::abs(rwy22.OffsetOf(at)), 1.0);
      lastAlt = *p.altitudeFt;
      if (*p.altitudeFt <= kElevation) {
        touchdown = p.t;
        const double along = rwy22.AlongOf(at);
        EXPECT_GT(along, rwy22.threshold) << "landed short of the threshold";
        EXPECT_LT(along, rwy22.threshold + 600) << "landed long";
      }
      continue;
    }
    if (!vacated) {
      // The roll-out: braking on the centreline down to taxi speed.
      if (lastGs > 25) {
        EXPECT_LE(*p.groundSpeedKt, lastGs + 1e-9) << p.t;
        EXPECT_LT(std::abs(rwy22.OffsetOf(at)), 1.0) << p.t;
      }
      lastGs = *p.groundSpeedKt;
      if (!OnRunway("22", at)) vacated = p.t;
      continue;
    }
    // Taxiing in (not the last few metres onto the gate, at walking pace).
    if (*p.groundSpeedKt > 4.5) {
      EXPECT_LT(OffNetwork(at), 3.0) << "off the centreline at " << p.t;
    }
  }
  ASSERT_TRUE(touchdown);
  ASSERT_TRUE(vacated) << "never left the runway";
  EXPECT_LE(lastGs, 25);
  EXPECT_LT(*vacated - *touchdown, 90);
  EXPECT_EQ(StateAt(t, *touchdown - 1), "");
  EXPECT_EQ(StateAt(t, *touchdown + 0.1), "ARR");
  EXPECT_EQ(StateAt(t, *vacated + 0.5), "TAXIIN");

  // Held short of 10/28 until cleared across, then parked at the gate.
  bool heldShort = false;
  for (const Wait& wait : Waits(t))
    heldShort = heldShort || (wait.to >= 360 && wait.from < 360 && NearestHoldNode(wait.at) < 1.0);
  EXPECT_TRUE(heldShort);
  EXPECT_LT(Distance(At(t.track.back()), GateAt("GA_Tml_Gate")), 0.5);
  EXPECT_EQ(t.track.back().groundSpeedKt, 0);
  EXPECT_TRUE(std::isinf(t.disappearAt)) << "an arrival stays at its gate";
  ExpectConsistentMotion(t, 5, t.track.back().t);
}

TEST_F(KrocGround, ACrossingHoldsShortUntilClearedAcross) {
  json s = Kroc(120);
  s["traffic"] = json::array({Aircraft("N512RC", Plan("KROC", "KBUF", "C172"),
                           {{"kind", "cross"}, {"from", "1440"}, {"to", "1435"}, {"runway", "10/28"}})});
  s["script"] = {{{"at", 60}, {"clear", {{"callsign", "N512RC"}, {"for", "cross"}}}}};
  const Scenario scenario = Load(s);
  const TrafficSpec& t = Named(scenario, "N512RC");
  for (const TrackPoint& p : t.track) {
    if (p.t < 60) {
      EXPECT_FALSE(OnRunway("28", At(p))) << "on 10/28 before the clearance at " << p.t;
    }
    if (*p.groundSpeedKt > 0) {
      EXPECT_LT(OffNetwork(At(p)), 3.0) << p.t;
    }
  }
  const std::vector<Wait> waits = Waits(t);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_LT(NearestHoldNode(waits[0].at), 1.0);
  EXPECT_GE(waits[0].to, 60);
  const TaxiNode& to = ground_->graph.nodes[*ground_->graph.FindNode("1435")];
  EXPECT_LT(Distance(At(t.track.back()), to.at), 0.5);
}

// Jet_Gate_A1's place given as a bare position: not a stand of the sector
// description, so nothing holds the aircraft there for a push-back clearance
// unless its movement asks for one. An aircraft left waiting for a clearance
// that never comes is named in a note.
TEST_F(KrocGround, ADepartureFromAPositionTaxisAtOnceUnlessItPushesBack) {
  const Vec2 start = GateAt("Jet_Gate_A1");
  ASSERT_GT(OffNetwork(start), 5.0) << "the position must lie off the centrelines";
  const SectorGate& gate = *ground_->Gate("Jet_Gate_A1");
  const struct {
    const char* name;
    json pushback;  // null: not given
    json clearances;
    double stillAt;   // it still stands at the position then
    double movingBy;  // it has left the position by then; negative: never
    const char* waitsFor;
  } cases[] = {
      {"not said", nullptr, json::object(), -1, 2, "lineup"},
      {"no push-back", false, json::object(), -1, 2, "lineup"},
      {"push-back, never cleared", true, json::object(), 300, -1, "push"},
      {"push-back, cleared", true, {{"push", 10}, {"taxi", 60}}, 9.9, 20, "lineup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json movement = {{"kind", "depart"}, {"from", {gate.position.lat, gate.position.lon}}, {"runway", "22"}};
    if (!c.pushback.is_null()) movement["pushback"] = c.pushback;
    if (!c.clearances.empty()) movement["clearances"] = c.clearances;
    json s = Kroc(300);
    s["traffic"] = json::array({Aircraft("ASA1", Plan("KROC", "KBOS", "B738"), movement)});
    const Scenario scenario = Load(s);
    const TrafficSpec& t = Named(scenario, "ASA1");

    EXPECT_LT(Distance(At(t.track.front()), start), 0.5);
    if (c.stillAt >= 0) {
      EXPECT_LT(Distance(At(SampleTrack(t.track, c.stillAt)), start), 0.01);
    }
    if (c.movingBy >= 0) {
      EXPECT_GT(Distance(At(SampleTrack(t.track, c.movingBy)), start), 0.5);
      // Then to the hold short of 22, where nothing clears it on.
      EXPECT_LT(NearestHoldNode(At(t.track.back())), 1.0);
      ExpectConsistentMotion(t, 0, t.track.back().t);
    }
    ASSERT_EQ(scenario.notes.size(), 1u);
    EXPECT_EQ(scenario.notes[0].rfind("traffic[0] (ASA1) stops at ", 0), 0u) << scenario.notes[0];
    EXPECT_NE(scenario.notes[0].find("to wait for a \"" + std::string(c.waitsFor) + "\" clearance"),
              std::string::npos)
        << scenario.notes[0];
  }
}

// KROC's 07/25 is 1,218 m long: a jet that may touch down as late and as
// fast as its type allows cannot stop in time for any exit and is refused,
// while a light aircraft lands. On 10/28 a wide-body lands only by braking
// harder than it would on a long runway, for an exit far down it. Whatever
// lands stays on the centreline at speed, never brakes harder than a crew
// can and never covers more ground in a step than its speed allows.
TEST_F(KrocGround, OnAShortRunwayAnArrivalBrakesWithinItOrIsRefused) {
  const struct {
    const char* runway;
    const char* type;
    const char* wake;
    bool lands;
  } cases[] = {
      {"25", "B738", "M", false}, {"07", "A320", "M", false}, {"25", "C172", "L", true},
      {"07", "B77W", "H", false}, {"28", "B77W", "H", true},  {"22", "B738", "M", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " on " + c.runway);
    json plan = Plan("KJFK", "KROC", c.type);
    plan["wake"] = c.wake;
    plan["arrivalRunway"] = c.runway;
    json s = Kroc(400);
    s["traffic"] = json::array({Aircraft("X1", plan, {{"kind", "arrive"}, {"to", "GA_Tml_Gate"}})});
    if (!c.lands) {
      try {
        Load(s);
        ADD_FAILURE() << "accepted";
      } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("traffic[0].movement: no exit off runway " + std::string(c.runway) +
                                             " that the aircraft can slow down for"),
                  std::string::npos)
            << e.what();
      }
      continue;
    }
    const Scenario scenario = Load(s);
    const TrafficSpec& t = Named(scenario, "X1");
    const RunwayDirection& rwy = Runway(c.runway);
    bool touchedDown = false, vacated = false;
    for (std::size_t i = 1; i < t.track.size(); ++i) {
      const TrackPoint& a = t.track[i - 1];
      const TrackPoint& b = t.track[i];
      const double dt = b.t - a.t;
      const double moved = Distance(At(a), At(b));
      EXPECT_LE(moved, std::max(*a.groundSpeedKt, *b.groundSpeedKt) * 1852 / 3600 * dt + 0.05) << "jumped at " << b.t;
      touchedDown = touchedDown || *b.altitudeFt <= kElevation;
      if (!touchedDown) continue;
      if (*a.groundSpeedKt > 20) {
        const double decel = (*a.groundSpeedKt - *b.groundSpeedKt) * 1852 / 3600 / dt;
        EXPECT_LE(decel, 3.05) << "braked too hard at " << b.t;
      }
      // A fast exit is taken at 30 kt.
      if (*b.groundSpeedKt > 35) {
        EXPECT_LT(std::abs(rwy.OffsetOf(At(b))), 1.0) << "off the centreline at speed at " << b.t;
        EXPECT_LT(rwy.AlongOf(At(b)), rwy.length) << "beyond the runway's end at " << b.t;
      }
      vacated = vacated || !OnRunway(c.runway, At(b));
    }
    EXPECT_TRUE(touchedDown);
    EXPECT_TRUE(vacated) << "never left the runway";
  }
}

// Whether an arrival can land is judged on the fastest approach and the
// farthest touchdown its type may draw, so near a runway's limit every
// callsign lands or every one is refused: a scenario's fate does not hang on
// the names of its aircraft.
TEST_F(KrocGround, NearARunwaysLimitEveryCallsignLandsOrEveryOneIsRefused) {
  const struct {
    const char* runway;
    const char* type;
    const char* wake;
    const char* exit;
  } cases[] = {
      {"07", "A320", "M", ""},  {"25", "B738", "M", ""}, {"07", "B77W", "H", ""},  {"28", "B77W", "H", ""},
      {"28", "B738", "M", "D"}, {"04", "B738", "M", "N"}, {"25", "C172", "L", "F2"}, {"07", "C172", "L", "E"},
  };
  int landedCases = 0, refusedCases = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " on " + c.runway + (*c.exit ? std::string(" by ") + c.exit : ""));
    std::vector<std::string> landed, refused;
    for (const char* callsign : {"X1", "X2", "DAL88", "JBU401", "UAL5", "ASA123", "AAL1", "SWA2044", "N512RC",
                                 "EGF12", "RPA4410", "FFT77", "NKS9", "SKW5301", "ACA711", "BAW1"}) {
      json plan = Plan("KJFK", "KROC", c.type);
      plan["wake"] = c.wake;
      plan["arrivalRunway"] = c.runway;
      json movement = {{"kind", "arrive"}, {"to", "GA_Tml_Gate"}};
      if (*c.exit) movement["exit"] = c.exit;
      json s = Kroc(400);
      s["traffic"] = json::array({Aircraft(callsign, plan, movement)});
      try {
        Load(s);
        landed.push_back(callsign);
      } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("that the aircraft can slow down for"), std::string::npos) << e.what();
        refused.push_back(callsign);
      }
    }
    EXPECT_TRUE(landed.empty() || refused.empty())
        << landed.size() << " land (" << landed.front() << ", ...), " << refused.size() << " are refused ("
        << refused.front() << ", ...)";
    landedCases += refused.empty();
    refusedCases += landed.empty();
  }
  EXPECT_GE(landedCases, 1);
  EXPECT_GE(refusedCases, 1);
}

// The KROC demo's hand-written DAL402 takes off from E-22 as a jet does:
// from a standstill its speed grows along 22's centreline, a few knots a
// second and never in a jump, until it lifts off short of the runway's end
// and climbs away no faster than it rotated and climbs.
TEST_F(KrocGround, TheKrocDemosDal402AcceleratesAlongTheRunwayToLiftOff) {
  const Scenario scenario = LoadScenario(std::string(VARNOKE_SOURCE_DIR) + "/data/scenarios/demo-kroc.json");
  const TrafficSpec& t = Named(scenario, "DAL402");
  const RunwayDirection& rwy = Runway("22");
  double cleared = -1;
  for (const GroundStateChange& change : t.groundStates)
    if (change.state == "DEPA") cleared = change.t;
  ASSERT_GE(cleared, 0) << "no DEPA";
  EXPECT_EQ(SampleTrack(t.track, cleared).groundSpeedKt, 0) << "lined up, waiting";
  double previous = 0, liftOffKt = 0, fastest = 0;
  for (double at = cleared + 0.5; at < t.disappearAt; at += 0.5) {
    const TrackSample sample = SampleTrack(t.track, at);
    const double kt = sample.groundSpeedKt;
    EXPECT_GE(kt, previous - 0.5) << "slowed down at " << at;
    EXPECT_LE(kt - previous, 6.0) << "jumped from " << previous << " to " << kt << " kt at " << at;
    fastest = std::max(fastest, kt);
    if (liftOffKt == 0 && sample.altitudeFt > kElevation + 1) {
      liftOffKt = previous;
      EXPECT_LT(rwy.AlongOf(At(sample)), rwy.length) << "lifted off beyond the runway's end";
    }
    if (liftOffKt == 0) EXPECT_LT(std::abs(rwy.OffsetOf(At(sample))), 2.0) << "off the centreline at " << at;
    previous = kt;
  }
  EXPECT_GE(liftOffKt, 140) << "never reached a jet's take-off speed on the runway";
  EXPECT_LE(fastest, 180);
}

TEST_F(KrocGround, ARunwayChangeSendsATaxiingDepartureToItsNewRunway) {
  json s = Departure();
  s["traffic"][0]["flightPlan"]["departureRunway"] = "22";
  s["traffic"][0]["movement"].erase("runway");
  s["traffic"][0]["movement"]["clearances"] = {{"push", 0}, {"taxi", 0}, {"takeoff", 0}};
  s["script"] = {{{"at", 45}, {"flightPlan", {{"callsign", "ASA1"}, {"departureRunway", "28"}}}}};
  const Scenario scenario = Load(s);
  const TrafficSpec& t = Named(scenario, "ASA1");
  ASSERT_EQ(t.planChanges.size(), 1u);
  EXPECT_EQ(t.planChanges[0].t, 45);
  // It took off from 28, not 22.
  const RunwayDirection& rwy28 = Runway("28");
  bool rolledOn28 = false;
  for (const TrackPoint& p : t.track) {
    if (*p.groundSpeedKt > 60 && *p.altitudeFt <= kElevation + 1) {
      EXPECT_LT(std::abs(rwy28.OffsetOf(At(p))), 1.0) << p.t;
      rolledOn28 = true;
    }
  }
  EXPECT_TRUE(rolledOn28);
  // Up to the change it went the way it was going: the track before 45 s is
  // the one without the change.
  json unchanged = Departure();
  unchanged["traffic"] = s["traffic"];
  unchanged["script"] = json::array();
  const Scenario unchangedScenario = Load(unchanged);
  const TrafficSpec& before = Named(unchangedScenario, "ASA1");
  for (double at = 0; at < 45; at += 0.5) {
    EXPECT_NEAR(SampleTrack(t.track, at).lat, SampleTrack(before.track, at).lat, 1e-9) << at;
    EXPECT_NEAR(SampleTrack(t.track, at).lon, SampleTrack(before.track, at).lon, 1e-9) << at;
  }
}

TEST(TrafficGenerator, TheSameSeedPlaysTheSameTracksAndAnotherVariesThem) {
  auto scenario = [](std::uint64_t seed) {
    json s = Departure();
    s["seed"] = seed;
    return Named(Load(s), "ASA1").track;
  };
  const std::vector<TrackPoint> a = scenario(7), b = scenario(7), c = scenario(8);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].t, b[i].t);
    EXPECT_EQ(a[i].lat, b[i].lat);
    EXPECT_EQ(a[i].lon, b[i].lon);
    EXPECT_EQ(a[i].groundSpeedKt, b[i].groundSpeedKt);
  }
  bool differs = a.size() != c.size();
  for (std::size_t i = 0; !differs && i < a.size(); ++i) differs = a[i].lat != c[i].lat || a[i].t != c[i].t;
  EXPECT_TRUE(differs);
}

TEST(TrafficGenerator, ReportPeriodsAndStepsReachTheTrafficSpec) {
  json s = Departure();
  s["traffic"][0]["reportPeriod"] = 5;
  s["script"].push_back({{"at", 10}, {"groundState", {{"callsign", "ASA1"}, {"state", "ST-UP"}}}});
  s["script"].push_back({{"at", 30}, {"groundState", {{"callsign", "ASA1"}, {"state", "HOLD"}}}});
  const Scenario scenario = Load(s);
  const TrafficSpec& t = Named(scenario, "ASA1");
  EXPECT_EQ(t.reportPeriod, 5);
  // Ground-state steps go in among the clearances'; at the same time the
  // step's holds.
  std::vector<std::string> states;
  for (const GroundStateChange& g : t.groundStates) states.push_back(std::to_string(static_cast<int>(g.t)) + g.state);
  EXPECT_EQ(states, (std::vector<std::string>{"2PUSH", "10ST-UP", "30TAXI", "30HOLD", "150LINEUP", "200DEPA"}));
}

// A taxi network may hold an edge from a node back to itself (the plug-in
// and the service read such files): the traffic leaves it out, says so, and
// moves as on the network without it.
TEST(TrafficGenerator, AnEdgeFromANodeToItselfIsLeftOutWithANote) {
  TempDir dir;
  json network = ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/taxinet.json");
  const std::size_t loop = network["edges"].size();
  network["edges"].push_back({{"id", 9001}, {"a", "1668"}, {"b", "1668"}, {"name", "A"}});
  WriteFileOrDie(dir.File("taxinet.json"), network.dump());
  json s = Departure();
  s["taxiNetworks"] = {{"KROC", dir.File("taxinet.json")}};
  const Scenario with = Load(s);
  const Scenario without = Load(Departure());

  ASSERT_EQ(with.notes.size(), 1u);
  EXPECT_EQ(with.notes[0], "taxi network " + dir.File("taxinet.json") + ": edges[" + std::to_string(loop) +
                               "]: joins node \"1668\" to itself; the generated traffic leaves this edge out");
  EXPECT_TRUE(without.notes.empty());
  const std::vector<TrackPoint>& a = Named(with, "ASA1").track;
  const std::vector<TrackPoint>& b = Named(without, "ASA1").track;
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].t, b[i].t);
    EXPECT_EQ(a[i].lat, b[i].lat);
    EXPECT_EQ(a[i].lon, b[i].lon);
  }
}

struct BadMovement {
  const char* name;
  json traffic;      // the one aircraft
  json script;       // its script
  std::string message;
};

void PrintTo(const BadMovement& c, std::ostream* os) { *os << c.name; }

class BadMovements : public ::testing::TestWithParam<BadMovement> {};

TEST_P(BadMovements, AreRefusedNamingThePlace) {
  const BadMovement& c = GetParam();
  json s = Kroc(60);
  s["traffic"] = json::array({c.traffic});
  s["script"] = c.script;
  try {
    Load(s);
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

const json kDepart = {{"kind", "depart"}, {"from", "Jet_Gate_A1"}, {"runway", "22"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, BadMovements,
    ::testing::Values(
        BadMovement{"UnknownGate", Aircraft("X1", Plan("KROC", "KBOS", "B738"), {{"kind", "depart"}, {"from", "Gate_99"}, {"runway", "22"}}),
                    json::array(), "traffic[0].movement.from: no gate or taxi network node \"Gate_99\" at KROC (its gates: \"GA_Hgr_Stt\""},
        BadMovement{"UnknownRunway", Aircraft("X1", Plan("KROC", "KBOS", "B738"), {{"kind", "depart"}, {"from", "Jet_Gate_A1"}, {"runway", "23"}}),
                    json::array(), "traffic[0].movement.runway: no runway end \"23\" at KROC (it has 04, 22, 10, 28, 07, 25)"},
        BadMovement{"NoRunwayAnywhere", Aircraft("X1", Plan("KROC", "KBOS", "B738"), {{"kind", "depart"}, {"from", "Jet_Gate_A1"}}),
                    json::array(), "traffic[0].flightPlan.departureRunway: a runway end is needed"},
        BadMovement{"UnknownKind", Aircraft("X1", Plan("KROC", "KBOS", "B738"), {{"kind", "fly"}}), json::array(),
                    "traffic[0].movement.kind: expected \"depart\", \"arrive\", \"cross\" or \"taxi\", found \"fly\""},
        BadMovement{"ArrivalWithFrom", Aircraft("X1", Plan("KJFK", "KROC", "B738"), {{"kind", "arrive"}, {"from", "1440"}, {"to", "1435"}}),
                    json::array(), "traffic[0].movement.from: only departures, crossings and taxiing aircraft (an arrival comes from its final) have this"},
        BadMovement{"UnknownClearance", Aircraft("X1", Plan("KROC", "KBOS", "B738"), {{"kind", "depart"}, {"from", "Jet_Gate_A1"}, {"runway", "22"}, {"clearances", {{"startup", 3}}}}),
                    json::array(), "traffic[0].movement.clearances.startup: unknown clearance (expected one of \"push\", \"taxi\""},
        BadMovement{"CrossingNoRunway", Aircraft("X1", Plan("KROC", "KBOS", "C172"), {{"kind", "cross"}, {"from", "1440"}, {"to", "1424"}}),
                    json::array(), "traffic[0].movement: the way from \"from\" to \"to\" crosses no runway"},
        BadMovement{"CrossingAnotherRunway", Aircraft("X1", Plan("KROC", "KBOS", "C172"), {{"kind", "cross"}, {"from", "1440"}, {"to", "1435"}, {"runway", "04/22"}}),
                    json::array(), "traffic[0].movement: the way crosses runway 10/28, not 04/22"},
        BadMovement{"FarFromTheNetwork", Aircraft("X1", Plan("KROC", "KBOS", "C172"), {{"kind", "taxi"}, {"from", {43.2, -77.6}}, {"to", "1435"}}),
                    json::array(), "traffic[0].movement.from: lies"},
        BadMovement{"UnknownExit", Aircraft("X1", Plan("KJFK", "KROC", "B738"), {{"kind", "arrive"}, {"to", "GA_Tml_Gate"}, {"runway", "22"}, {"exit", "Q"}}),
                    json::array(), "traffic[0].movement: no exit \"Q\" off runway 22"},
        BadMovement{"TrackAndMovement",
                    json{{"callsign", "X1"}, {"movement", kDepart}, {"track", {{{"t", 0}, {"lat", 43.1}, {"lon", -77.6}}}}},
                    json::array(), "traffic[0].track: an aircraft has a \"track\" or a \"movement\", not both"},
        BadMovement{"ClearanceForATrack", json{{"callsign", "X1"}, {"track", {{{"t", 0}, {"lat", 43.1}, {"lon", -77.6}}}}},
                    {{{"at", 1}, {"clear", {{"callsign", "X1"}, {"for", "taxi"}}}}},
                    "script[0].clear.callsign: \"X1\" has no \"movement\""},
        BadMovement{"UnknownRunwayLater", Aircraft("X1", Plan("KROC", "KBOS", "B738"), kDepart),
                    {{{"at", 1}, {"flightPlan", {{"callsign", "X1"}, {"departureRunway", "99"}}}}},
                    "script[0].flightPlan.departureRunway: no runway end \"99\" at KROC for the departure X1"},
        BadMovement{"GroundStateWithoutPlan", json{{"callsign", "X1"}, {"movement", kDepart}},
                    {{{"at", 1}, {"groundState", {{"callsign", "X1"}, {"state", "TAXI"}}}}},
                    "script[0].groundState.callsign: \"X1\" has no flight plan"},
        BadMovement{"EmptyFlightPlanStep", Aircraft("X1", Plan("KROC", "KBOS", "B738"), kDepart),
                    {{{"at", 1}, {"flightPlan", {{"callsign", "X1"}}}}}, "script[0].flightPlan: changes nothing"},
        BadMovement{"BadReportPeriod", json{{"callsign", "X1"}, {"reportPeriod", 0}, {"track", {{{"t", 0}, {"lat", 43.1}, {"lon", -77.6}}}}},
                    json::array(), "traffic[0].reportPeriod: must be within 0.1..3600 seconds"}));

// The demos: many aircraft, each of which does what it set out to do
// within the run.
TEST(TrafficGenerator, TheDemoScenariosLoadWithTheirTraffic) {
  for (const char* name : {"demo-kroc.json", "demo-lzib.json"}) {
    SCOPED_TRACE(name);
    const Scenario scenario = LoadScenario(std::string(VARNOKE_SOURCE_DIR) + "/data/scenarios/" + name);
    int generated = 0, departed = 0, landed = 0;
    for (const TrafficSpec& t : scenario.traffic) {
      if (!t.movement) continue;
      ++generated;
      if (t.movement->kind == MovementKind::kDepart && !std::isinf(t.disappearAt)) ++departed;
      if (t.movement->kind == MovementKind::kArrive)
        for (const GroundStateChange& g : t.groundStates) landed += g.state == "ARR";
    }
    EXPECT_GE(generated, 4);
    EXPECT_GE(departed, 1);
    EXPECT_GE(landed, 1);
    if (std::string(name) == "demo-kroc.json") {
      EXPECT_GE(scenario.traffic.size(), 6u);
    }
  }
}

}  // namespace
