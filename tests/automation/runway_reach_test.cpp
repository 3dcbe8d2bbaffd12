// Where the THL and REL engines can judge an aircraft at all: the areas
// around their runway directions and the boxes that find the aircraft in
// them. An aircraft the engine would judge is always found; one beyond is
// left out; and the engines answer over what is found as over every
// aircraft.
#include "automation/runway_reach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "automation/rel_engine.h"
#include "automation/rel_field_elevation.h"
#include "automation/thl_log.h"
#include "automation/thl_prediction.h"
#include "automation/thl_recording.h"
#include "automation_fixture.h"

namespace {

// Used for an area without a start, without a speed limit, and for a growth without bounds.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Heads along the runway and stands still unless a speed is given, so tests of position alone are
// not touched by an area's speed limit.
TrafficTarget At(const AutomationRunway& r, double along, double cross, double knots = 0.0) {
  return TargetOn("T", r, along, cross, 0.0, knots);
}

// The directions the reach pairs one target with.
std::vector<std::uint32_t> DirectionsOf(const RunwayReach& reach, const TrafficTarget& t, double growth = 0.0) {
  ReachPairs pairs;
  // One growth for each target, in the same order; here there is one of both. A pair holds the
  // target first and the direction's index second, so the result lists indices into the runways
  // the reach was built from.
  const std::vector<double> growths{growth};
  reach.Gather({t}, &growths, pairs);
  std::vector<std::uint32_t> directions;
  for (const auto& pair : pairs) directions.push_back(pair.second);
  return directions;
}

TEST(RunwayReach, AnAreaHoldsWhatIsInsideItWithAMetreToSpareAndNothingBeyond) {
  // 22 and 04 of KROC, and 28 of a copy of 10/28 moved to another airport.
  std::vector<AutomationRunway> runways = KrocDirections("04/22");
  AutomationRunway elsewhere = KrocDirection("10/28", "28");
  elsewhere.airport = "KBUF";
  runways.push_back(elsewhere);
  // These references point into the vector, so they are taken after the last push_back. A later
  // one could move the elements and leave them dangling.
  const AutomationRunway& r04 = runways[0];
  const AutomationRunway& r22 = runways[1];
  // 22 from 100 m before its threshold to 1000 m down, 200 m across; 04
  // whole, 50 m across, for slow targets; 28 from any distance out to its
  // threshold; and 22 again from 900 m to 1500 m down, 20 m across, for
  // targets up to 80 kt.
  const RunwayReach reach(runways, {{1, -100, 1000, 200, kInf},
                                    {0, 0, r04.length, 50, 60},
                                    {2, -kInf, 0, 50, kInf},
                                    {1, 900, 1500, 20, 80}});
  // The indices follow the order of `runways`: 0 is 04, 1 is 22 and 2 is the moved 28. An area
  // names its direction by this index, then gives its start and end along, its reach to each side
  // and its highest speed. Growth widens the side as well: 200 m plus 90 m plus the spare metre is
  // 291 m, so 290 m is in and 293 m is out.
  const std::vector<std::uint32_t> none, on22{1}, onBoth{0, 1}, on28{2}, onAll{0, 1, 2};
  const struct {
    const char* what;
    TrafficTarget target;
    double growth;
    std::vector<std::uint32_t> directions;
  } cases[] = {
      {"inside", At(r22, 500, 100), 0, on22},
      {"at the far end, within the spare metre", At(r22, 1000.5, 100), 0, on22},
      {"two metres beyond the far end", At(r22, 1002, 100), 0, none},
      {"before the start", At(r22, -100.5, 100), 0, on22},
      {"two metres before the start", At(r22, -102, 100), 0, none},
      {"at the side", At(r22, 500, -200.5), 0, on22},
      {"two metres beyond the side", At(r22, 500, 202), 0, none},
      {"beyond the side, within the growth", At(r22, 500, 290), 90, on22},
      {"beyond the growth", At(r22, 500, 293), 90, none},
      {"an unbounded growth holds everything", At(r22, 50000, 50000), kInf, onAll},
      {"so does a growth that is no number", At(r22, 50000, 50000), std::nan(""), onAll},
      {"in both areas: the directions in list order", At(r22, 500, 10), 0, onBoth},
      {"the slow area takes 60 kt", At(r22, 500, 10, 60), 0, onBoth},
      {"but not 61 kt", At(r22, 500, 10, 61), 0, on22},
      {"in two areas of one direction: it once", At(r22, 950, 10, 70), 0, on22},
      {"in the second area of 22 only", At(r22, 1400, 10, 70), 0, on22},
      {"too fast for it", At(r22, 1400, 10, 81), 0, none},
      {"an area without a start", At(elsewhere, -40000, 49), 0, on28},
      {"nor an end to it beyond its side", At(elsewhere, -40000, 52), 0, none},
  };
  // The whole list is compared, so a direction reported twice or out of order fails too.
  for (const auto& c : cases) EXPECT_EQ(DirectionsOf(reach, c.target, c.growth), c.directions) << c.what;
}

// ------------------------------------------------------------ THL

class ThlReach : public ::testing::Test {
 protected:
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const AutomationRunway r10 = KrocDirection("10/28", "10");
  // The engine's default parameters. The expected distances are derived from them or searched for,
  // so the tests follow when a default changes.
  const ThlEngine params{};
};

// Searches for the engine's own limit by trial and holds the reach against it: the reach may be a
// little too generous but never too tight, because traffic it drops is not judged at all.
TEST_F(ThlReach, TheFarthestTrafficOnACrossingRunwayThatMeetsTheDepartureIsKeptAndFartherIsNot) {
  // The order fixes the indices used below: 0 is 22, the departure's runway, and 1 is 10, on which
  // the other aircraft rolls.
  const ThlRunwaySet set = PrepareThlRunways({r22, r10}, params.zonePad);
  const RunwayReach reach(set.runways, ThlReachAreas(params, set));
  RunwayCrossing crossing;
  ASSERT_TRUE(IntersectTracks(r22, r10, params.zonePad, crossing));
  // Rolling along 10 towards the crossing faster than any profile is
  // timed, with 22's departure as far back as it can stand: the farthest
  // distance at which the windows still meet is the engine's reach.
  const auto rolling = [&](double d, double cross = 0) {
    // sB is where the crossing lies along 10, so the target stands d metres before it.
    return TargetOn("X", r10, crossing.sB - d, cross, 0, 300);
  };
  double farthest = -1;
  // Keeps the last distance that still names X, in steps of 10 m. It does not stop at the first
  // miss, so a gap in the distances would not cut the search short.
  for (double d = 0; d <= 20000; d += 10) {
    const TestScene whole({r22, r10}, {ThlTargetOf(rolling(d))});
    if (PredictPathTiming(params, set, whole.scene, 0, -params.armBack, kKrocElevationFt).callsign == "X") {
      farthest = d;
    }
  }
  // Without a hit `farthest` would stay -1 and the checks below would say nothing about the far
  // limit.
  ASSERT_GT(farthest, 1000);
  EXPECT_EQ(DirectionsOf(reach, rolling(farthest)), std::vector<std::uint32_t>{1}) << "kept for 10 at " << farthest;
  // The reach has to end within 100 m of the engine's limit, so an area that simply held
  // everything would fail.
  EXPECT_TRUE(DirectionsOf(reach, rolling(farthest + 100)).empty()) << "left out at " << farthest + 100;
  // Beside the strip that far out nothing concerns 10.
  EXPECT_TRUE(DirectionsOf(reach, rolling(farthest - 100, r10.halfWidth + params.sideExt + 2)).empty());
}

TEST_F(ThlReach, TheSceneOfTheTrafficInReachDecidesAsTheSceneOfAllTraffic) {
  // Three KROC runways both ways; departures lined up on each, traffic of
  // every kind around the field and far out on the extended centre lines.
  std::vector<AutomationRunway> runways;
  for (const char* name : {"04/22", "10/28", "07/25"})
    for (const AutomationRunway& r : KrocDirections(name)) runways.push_back(r);
  const ThlRunwaySet set = PrepareThlRunways(runways, params.zonePad);
  const RunwayReach reach(set.runways, ThlReachAreas(params, set));
  // A fixed seed gives the same traffic on each run of one build, so a failing round can be
  // repeated.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> along(-12000, 12000), cross(-3000, 3000), heading(0, 360), knots(0, 250),
      accel(-3, 3), unit(0, 1);
  int red = 0;
  for (int round = 0; round < 25; ++round) {
    std::vector<ThlTarget> targets;
    // About seven in ten directions get an aircraft lined up 20 m past the threshold at 5 kt.
    for (std::size_t r = 0; r < runways.size(); ++r)
      if (unit(random) < 0.7) targets.push_back(ThlTargetOf(TargetOn("D" + std::to_string(r), runways[r], 20, 0, 0, 5)));
    for (int i = 0; i < 150; ++i) {
      const AutomationRunway& r = runways[i % runways.size()];
      // One target in three is lined up with a runway: within 30 m of the centre line, up to 12 km
      // out, heading along or against it. The others are spread over 3 km along and 1.5 km across
      // with any heading.
      const bool lined = i % 3 == 0;
      const double a = lined ? along(random) : along(random) / 4;
      TrafficTarget t = TargetOn("T" + std::to_string(i), r, a, lined ? cross(random) / 100 : cross(random) / 2,
                                 lined ? (unit(random) < 0.5 ? 0 : 180) : heading(random), knots(random));
      targets.push_back(ThlTargetOf(t, accel(random)));
    }
    ThlScene whole;
    BuildThlScene(params, set, targets, whole);
    std::vector<TrafficTarget> samples;
    for (const ThlTarget& t : targets) samples.push_back(t.sample);
    ReachPairs pairs;
    reach.Gather(samples, nullptr, pairs);
    std::vector<std::uint32_t> indices;
    std::vector<std::vector<std::uint32_t>> candidates;
    // Turns the pairs into the indices of the targets that are in reach of something, and for each
    // runway the candidates it has to judge.
    SplitReachPairs(pairs, runways.size(), indices, candidates);
    std::vector<ThlTarget> kept;
    for (const std::uint32_t i : indices) kept.push_back(targets[i]);
    // If nothing were dropped, the two scenes would be the same and their agreement would prove
    // nothing.
    ASSERT_LT(kept.size(), targets.size()) << "some traffic is out of reach";
    ThlScene pruned;
    BuildThlScene(params, set, kept, candidates, pruned);
    // The pruned scene takes over the traffic of the whole one, so what is compared below can
    // differ only through the targets the engine judged.
    pruned.traffic = whole.traffic;

    std::vector<ThlRunway> displays;
    for (std::size_t r = 0; r < runways.size(); ++r) {
      const ThlStateEntry a = PredictThlRunway(params, set, whole, r);
      EXPECT_EQ(PredictThlRunway(params, set, pruned, r), a) << round << " " << r;
      red += a.red;
      displays.push_back({runways[r], a.red, a.anticipated, a.armed, a.hazard, a.hazardDistance});
      ThlRecording wholeRecording, prunedRecording;
      // Both recordings get the state decided on the whole scene. A difference between the
      // documents can then come only from the scenes themselves.
      RecordThlStateChange(wholeRecording, params, set, whole, r, true, false, a.armed, a.hazard, 100);
      RecordThlStateChange(prunedRecording, params, set, pruned, r, true, false, a.armed, a.hazard, 100);
      EXPECT_EQ(TakeThlFramesDocument(runways[r].designator, prunedRecording, params),
                TakeThlFramesDocument(runways[r].designator, wholeRecording, params))
          << round << " " << r;
    }
    EXPECT_EQ(FormatThlTickLog("12:00:00", params, set, pruned, displays),
              FormatThlTickLog("12:00:00", params, set, whole, displays))
        << round;
  }
  // Guards against empty agreement: two scenes in which no light ever turned red would match as
  // well.
  EXPECT_GT(red, 10) << "the traffic turns THLs red";
}

// ------------------------------------------------------------ REL

class RelReach : public ::testing::Test {
 protected:
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const RelEngine params{};
};

TEST_F(RelReach, TheFarthestArrivalThatLightsAnEntranceIsKeptAndFartherIsNot) {
  // One entrance 659 m down 22 and 49 m to its left. The areas are built from the window extents
  // of this scene, so runways, elevation and entrance have to be in place first.
  RelScene scene;
  scene.params = params;
  SetRelSceneRunways(scene, KrocDirections("04/22"));
  scene.elevations["KROC"] = kKrocElevationFt;
  const std::vector<RelEntrance> entrances = {RelEntranceAt("E-22", r22, 659, 49)};
  const RunwayReach reach(scene.runways,
                          RelJudgingAreas(params, scene.runways, RelWindowExtents(scene, entrances)));
  const struct {
    double knots;
    double age;           // of the position, s
    double acceleration;  // of the track, m/s²
  } cases[] = {{35, 0, 0}, {140, 0, 0}, {250, 0, 0}, {140, 8, 0}, {140, 8, 2}, {140, 4, -1.5}, {400, 6, 0}};
  // An old position is carried forward before it is judged. At 140 kt an age of 8 s is worth 72 x
  // 8, about 576 m, so such an aircraft matters from farther out than a fresh one, and speeding up
  // or braking shifts that again.
  for (const auto& c : cases) {
    const auto arrival = [&](double distance) {
      RelTarget t;
      t.callsign = "ARR";
      t.sample = TargetOn("ARR", r22, -distance, 2, 0, c.knots, kKrocElevationFt + 500);
      t.sample.receivedTime = c.age;
      t.acceleration = c.acceleration;
      return t;
    };
    double farthest = -1;
    for (double d = 0; d <= 40000; d += 10) {
      scene.targets = {arrival(d)};
      // The scene is prepared again after each change of its targets, as the classification reads
      // the prepared state.
      PrepareRelScene(scene, entrances, false);
      bool cleared = false;
      if (ClassifyRelEntrance(scene, entrances[0], false, "", cleared).hazard) farthest = d;
    }
    ASSERT_GT(farthest, 0) << c.knots;
    const auto directions = [&](double distance) {
      const RelTarget t = arrival(distance);
      // The growth makes up for age and acceleration: the areas are fixed when the reach is built,
      // while these two differ from target to target.
      return DirectionsOf(reach, t.sample, RelJudgingGrowth(params, t.sample, t.acceleration));
    };
    const std::vector<std::uint32_t> kept = directions(farthest);
    // Only 22 is looked for, since the same aircraft may also lie in an area of 04. The check 400
    // m farther out is stricter and wants no direction at all.
    EXPECT_NE(std::find(kept.begin(), kept.end(), 1u), kept.end()) << c.knots << " kept for 22 at " << farthest;
    EXPECT_TRUE(directions(farthest + 400).empty()) << c.knots << " left out at " << farthest + 400;
  }
}

TEST_F(RelReach, TheEstimateTakesOnlyWhatItsAreasHold) {
  const std::vector<AutomationRunway> runways = KrocDirections("04/22");
  // These areas reach 3000 m to each side and 1000 m beyond the ends, up to 60 kt, with a metre to
  // spare. So 2999 m is in and 3002 m is out.
  const RunwayReach reach(runways, RelElevationAreas(runways));
  const struct {
    const char* what;
    TrafficTarget target;
    bool kept;
  } cases[] = {
      {"parked 2999 m aside", At(r22, 500, 2999, 0), true},
      {"parked 3002 m aside", At(r22, 500, 3002, 0), false},
      {"999 m beyond the end", At(r22, r22.length + 999, 0, 30), true},
      {"1002 m beyond the end", At(r22, r22.length + 1002, 0, 30), false},
      {"at 60 kt", At(r22, 500, 0, 60), true},
      {"at 61 kt", At(r22, 500, 0, 61), false},
  };
  for (const auto& c : cases) EXPECT_EQ(!DirectionsOf(reach, c.target).empty(), c.kept) << c.what;
}

// KROC's 04/22 and 10/28 claimed with entrances along both; the same
// traffic through an engine that judges only what is in reach and one that
// (with its log on) judges every aircraft.
class RelReachStep : public ::testing::Test {
 protected:
  RelReachStep() {
    // Both tables are filled by the same loop, so the engines start out equal and can drift apart
    // only through what they judge.
    for (RelTables* tables : {&pruned_, &whole_}) {
      for (const char* name : {"04/22", "10/28"})
        for (const AutomationRunway& r : KrocDirections(name)) tables->relRunways.push_back(r);
      tables->relRunwayCount = tables->relRunways.size();
      tables->publishedElevations["KROC"] = kKrocElevationFt;
      const AutomationRunway r28 = KrocDirection("10/28", "28");
      // The cast to int gives ids such as A659; to_string of the double would add decimals. The A
      // entrances lie 47 m left of 22, the B entrances 40 m right of 28.
      for (double along : {13.0, 659.0, 986.0, 2115.0})
        tables->entrances.list.push_back(RelEntranceAt("A" + std::to_string(static_cast<int>(along)), r22, along, 47));
      for (double along : {100.0, 900.0, 1600.0})
        tables->entrances.list.push_back(
            RelEntranceAt("B" + std::to_string(static_cast<int>(along)), r28, along, -40, {"10/28"}));
    }
  }

  // Both engines' documents of one tick; they must agree.
  LightStateDocuments Step(double now, const TrafficSnapshot& traffic) {
    LightStateDocuments a, b;
    std::set<std::string> seenA, seenB;
    std::string logA, logB;
    // Each engine has its own tables and tracks, because a step leaves behind tracks, light states
    // and estimates that the next one builds on. Sharing them would let one run cover up a mistake
    // of the other.
    StepRelEngine(params_, pruned_, prunedTracks_, traffic, now, false, a, seenA, logA);
    StepRelEngine(params_, whole_, wholeTracks_, traffic, now, true, b, seenB, logB);
    EXPECT_EQ(a, b) << now;
    EXPECT_EQ(seenA, seenB);
    EXPECT_TRUE(logA.empty());
    // The estimates are compared too, so a difference shows at the tick in which it arises and not
    // only once it switches a light.
    EXPECT_EQ(pruned_.elevationEstimates, whole_.elevationEstimates) << now;
    return a;
  }

  const AutomationRunway r22 = KrocDirection("04/22", "22");
  RelEngine params_;
  RelTables pruned_, whole_;
  TrackTable prunedTracks_, wholeTracks_;
};

TEST_F(RelReachStep, OnlyTheTrafficInReachIsJudgedAndTheVerdictsAreThoseOfAllTraffic) {
  // Aircraft flying straight at changing speeds: arrivals far out on the
  // extended centre lines, traffic crossing and rolling on the runways,
  // slow traffic around the field, and traffic far away.
  struct Flight {
    std::string callsign;
    LatLon at;
    double heading, knots, dKnots, altitude, dAltitude;
    bool departing;
  };
  std::mt19937 random(5);
  std::uniform_real_distribution<double> along(-15000, 5000), cross(-4000, 4000), unit(0, 1), knots(0, 200);
  const std::vector<AutomationRunway> runways = pruned_.relRunways;
  std::vector<Flight> flights;
  for (int i = 0; i < 240; ++i) {
    const AutomationRunway& r = runways[i % runways.size()];
    // Kind 0 is an arrival within 100 m of the centre line, kind 1 crosses at a right angle within
    // 80 m of it, kind 2 has any heading, and kind 3 is like it but slower than 67 kt.
    const int kind = i % 4;
    const double a = kind == 0 ? along(random) : along(random) / 5;
    const double c = kind == 0 ? cross(random) / 40 : kind == 1 ? cross(random) / 50 : cross(random);
    const double relative = kind == 0 ? 0 : kind == 1 ? 90 : unit(random) * 360;
    const double height = kind == 0 ? unit(random) * 1500 : unit(random) < 0.7 ? 0 : unit(random) * 400;
    const TrafficTarget t = TargetOn("F" + std::to_string(i), r, a, c, relative, kind == 3 ? knots(random) / 3 : knots(random),
                                     kKrocElevationFt + height);
    // Per tick the speed changes by up to 6 kt and the altitude by -12 to +8 ft. One flight in
    // seven is marked as departing.
    flights.push_back({t.callsign, t.position, t.headingDeg, t.groundSpeedKt, (unit(random) - 0.5) * 12,
                       t.altitudeFt, (unit(random) - 0.6) * 20, i % 7 == 0});
  }
  int lit = 0;
  for (int tick = 0; tick < 30; ++tick) {
    TrafficSnapshot traffic;
    traffic.serial = 1000 + tick;
    for (Flight& f : flights) {
      // The flights move here, before the skip below, so an aircraft that drops off the feed comes
      // back where it would have flown to. Braking stops at 0 and never turns into flying
      // backwards.
      f.knots = std::max(0.0, f.knots + f.dKnots);
      f.altitude += f.dAltitude;
      const double metres = f.knots * 0.514444;
      f.at.lat += metres * std::cos(f.heading * kDegToRad) / kFrameMetresPerDegree;
      f.at.lon += metres * std::sin(f.heading * kDegToRad) / (kFrameMetresPerDegree * std::cos(f.at.lat * kDegToRad));
      // The length of the callsign shifts the gap: two characters miss ticks 7, 16 and 25, three
      // characters miss 6, 15 and 24.
      if ((tick + f.callsign.size()) % 9 == 0) continue;  // now and then off the feed
      TrafficTarget t;
      t.callsign = f.callsign;
      t.position = f.at;
      t.headingDeg = f.heading;
      t.groundSpeedKt = f.knots;
      t.altitudeFt = f.altitude;
      t.sampledAt = 100.0 + tick;
      // The age of the position runs from 0 to 4 s, so the growth of the areas is put to use as
      // well.
      t.receivedTime = (tick + f.callsign.size()) % 5;
      t.departing = f.departing;
      traffic.targets.push_back(t);
    }
    // Counts each light named in a document, whether it goes on or off, so `lit` is the number of
    // switchings. Without a fair number of them the agreement would mean little.
    for (const auto& [icao, document] : Step(100.0 + tick, traffic)) lit += static_cast<int>(document.size());
  }
  EXPECT_GT(lit, 5) << "the traffic switches entrances";
}

TEST_F(RelReachStep, AFastFlagLatchedFarOutHoldsWhenTheAircraftRollsOutOnTheRunway) {
  // 90 kt 20 km out, beyond every entrance's reach: its flag is set there.
  // At 75 kt on the runway, stopping short of the exit, the latched flag
  // keeps the entrance ahead lit.
  TrafficSnapshot far;
  far.targets = {TargetOn("SLOWING", r22, -20000, 0, 0, 90, kKrocElevationFt + 1500)};
  // The sample times differ between the two steps, 100 and 101, so the second one continues the
  // track that the first one began.
  far.targets[0].sampledAt = 100;
  Step(100, far);
  TrafficSnapshot rolling;
  // 300 m down the runway, the entrance at 659 m is 359 m ahead.
  rolling.targets = {TargetOn("SLOWING", r22, 300, 0, 0, 75)};
  rolling.targets[0].sampledAt = 101;
  const LightStateDocuments documents = Step(101, rolling);
  // Has to be an ASSERT, since at() below throws when the airport is missing. A light missing from
  // the document reads as false and fails the check.
  ASSERT_EQ(documents.count("KROC"), 1u);
  EXPECT_EQ(documents.at("KROC").value("REL-A659", false), true);
}

}  // namespace
