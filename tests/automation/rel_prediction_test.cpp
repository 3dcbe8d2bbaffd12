// The REL entrance prediction on KROC's runway 22: every kind of target
// (arriving in the air, on short final, rolling, vacating, crossing,
// entering) against an entrance's window, the hold-down of a hazard, and a
// pruned scene that answers as the whole one does.
#include <gtest/gtest.h>

#include <random>

#include "automation/rel_prediction.h"
#include "automation_fixture.h"

namespace {

// Puts single targets or whole scenes around a runway and checks the prediction's verdict, its
// trace text and its cleared flag. RelTargetOn builds a target and Planned adds the flight-plan
// part; Predict22 then judges it directly against one window, while Scene stores and prepares a
// list for ClassifyRelEntrance and EvaluateRelEntrance. A scene has to be prepared after its
// targets change, because preparing fills the list of nearby targets for each direction. The
// margin here adds up to 5.2 s, the figure that the passing, exit and vacating times in the traces
// are compared with.
constexpr double kMargin = 1.0 + 1.2 + 3.0;  // marginB + marginA + relCantic

// `along` is negative before the threshold and `relative` is the heading against the runway's.
// With 90 the target moves towards smaller `cross`, so cross 20 with 90 is approaching the centre
// line while cross -30 with 90 is leaving it. `heightFt` is above the field, and `acceleration` is
// in metres per second squared.
RelTarget RelTargetOn(const std::string& callsign, const AutomationRunway& r, double along, double cross,
                      double relative, double knots, double heightFt = 0.0, double acceleration = 0.0) {
  RelTarget t;
  t.callsign = callsign;
  t.sample = TargetOn(callsign, r, along, cross, relative, knots, kKrocElevationFt + heightFt);
  t.acceleration = acceleration;
  return t;
}


// KROC with 04/22 as the REL runway (04 first, then 22), its field
// elevation, and the flight plans of the targets by callsign.
class RelPrediction : public ::testing::Test {
 protected:
  RelPrediction() {
    SetRelSceneRunways(scene_, KrocDirections("04/22"));
    scene_.elevations["KROC"] = kKrocElevationFt;
  }

  // The target with its plan as departing_ and arrivals_ say.
  RelTarget Planned(RelTarget t) const {
    // Both fields are overwritten from the fixture, so departing_ and arrivals_ have to be filled
    // before a target passes through here. No filed arrival becomes an empty runway name.
    t.sample.departing = departing_.count(t.callsign) > 0;
    const auto filed = arrivals_.find(t.callsign);
    t.sample.arrivalRunway = filed == arrivals_.end() ? "" : filed->second;
    return t;
  }

  // The prediction of one target against the window of an entrance `along`
  // down 22; `held` asks for the cleared flag.
  struct Outcome {
    bool hot = false;
    std::string trace;
    bool cleared = false;
  };
  Outcome Predict22(const RelTarget& target, double entranceAlong, bool held = true) {
    Outcome o;
    // 30 m on either side of the entrance: 659 gives 629..689, as the roll trace prints it. The
    // crossing check widens this by its reach of 20 m to 609..709.
    const RelWindow window{entranceAlong - 30.0, entranceAlong + 30.0};
    // Index 1 is direction 22 in the order set by the constructor. The elevation is passed in
    // directly, so the scene's own elevation table plays no part in this path.
    o.hot = PredictRelEntrance(scene_, 1, Planned(target), kKrocElevationFt, window, &o.trace,
                               held ? &o.cleared : nullptr);
    return o;
  }

  // The scene holds exactly `targets` and is prepared for `entrances`.
  void Scene(std::vector<RelTarget> targets, const std::vector<RelEntrance>& entrances, bool prune = true) {
    // Plans go in before the scene is prepared, so that pruning sees the same departures and filed
    // runways as the prediction does.
    for (RelTarget& t : targets) t = Planned(std::move(t));
    scene_.targets = std::move(targets);
    PrepareRelScene(scene_, entrances, prune);
  }

  const AutomationRunway r22_ = KrocDirection("04/22", "22");
  RelScene scene_;
  std::set<std::string> departing_;
  std::map<std::string, std::string> arrivals_;
};

TEST_F(RelPrediction, EveryKindOfTargetAgainstAnEntranceWindow) {
  departing_ = {"DEPA1", "DEPA2"};
  arrivals_ = {{"OTHER", "04"}};
  struct Case {
    const char* what;
    RelTarget target;
    double entrance;
    bool hot;
    std::string trace;  // a prefix
    // True for a target that was judged and is past the window, stops short of it or is vacating.
    // It stays false for one that fits no kind and for "not yet", and also for a crossing far from
    // the window even though its trace says clear.
    bool cleared;
  };
  // Worked numbers: from -2000 to the window's end at 689 is 2689 m, at 72.0 m/s 37.34 s. From
  // -3000 the threshold alone is 41.65 s away, beyond the 32.20 s limit. The roll-out from 300
  // needs 409 m, 20 m more than the window's end, and 51.4 m/s braking at 2 m/s² takes 9.83 s for
  // it. DEPA1 would stop after about 60 m, far short of the entrance, yet a declared departure
  // stays hot.
  const Case cases[] = {
      {"arrival 2 km out", RelTargetOn("ARR", r22_, -2000, 0, 0, 140, 700), 659, true, "[arr tPass=37.34 > 5.20]",
       false},
      {"arrival 3 km out: not yet", RelTargetOn("ARR", r22_, -3000, 0, 0, 140, 700), 659, false,
       "[arr tThr=41.65 > 32.20] not yet", false},
      {"arrival filed for the other direction", RelTargetOn("OTHER", r22_, -2000, 0, 0, 140, 700), 659, false, "",
       false},
      {"arrival 200 m beside the centre line", RelTargetOn("ARR", r22_, -2000, 200, 0, 140, 700), 659, false, "",
       false},
      {"flying the reciprocal", RelTargetOn("ARR", r22_, -2000, 0, 180, 140, 700), 659, false, "", false},
      {"short final below the airborne height", RelTargetOn("ARR", r22_, -400, 0, 0, 130, 100), 659, true,
       "[final tPass=", false},
      {"short final past the entrance's window in time", RelTargetOn("ARR", r22_, -400, 0, 0, 130, 100), -370,
       false, "[final tPass=", true},
      {"rolling out, the entrance ahead", RelTargetOn("LAND", r22_, 300, 0, 0, 100, 0, -2.0), 659, true,
       "[roll tExit=9.83 > 5.20 | ac t=300 -> entrance 629..689 (+409m to clear) vA=51.4 aA=-2.00]", false},
      {"rolling out, the entrance passed", RelTargetOn("LAND", r22_, 800, 0, 0, 100, 0, -2.0), 659, false, "", true},
      {"stopping short, slower than 70 kt", RelTargetOn("LAND", r22_, 1500, 0, 0, 60, 0, -2.0), 2115, false,
       "[roll stops-short gs=30.9 <= V_ROLLOUT 41.2]", true},
      {"taxiing along the runway at 20 kt", RelTargetOn("TAXI", r22_, 300, 0, 0, 20), 659, false, "", false},
      {"a departure lined up at 15 kt that stops first", RelTargetOn("DEPA1", r22_, 50, 0, 0, 15, 0, -0.5), 659,
       true, "[roll declared-holding gs=7.7 <= V_DEPROLL 10.3]", false},
      {"a departure rolling", RelTargetOn("DEPA2", r22_, 100, 0, 0, 60, 0, 2.0), 659, true, "[roll tExit=", false},
      {"a departure about to pass the window", RelTargetOn("DEPA2", r22_, 600, 0, 0, 100, 0, 2.0), 659, false,
       "[roll tExit=", true},
      {"crossing in the window at 35 kt", RelTargetOn("CROSS", r22_, 650, 20, 90, 35), 659, true,
       "[crossing t=650 in [609,709] reach=20] hot", false},
      {"crossing far from the window", RelTargetOn("CROSS", r22_, 1500, 20, 90, 35), 659, false,
       "[crossing t=1500 in [609,709] reach=20] clear", false},
      {"crossing at 25 kt", RelTargetOn("CROSS", r22_, 650, 20, 90, 25), 659, false, "", false},
      {"vacating the strip", RelTargetOn("VAC", r22_, 650, -5, 90, 35), 659, false,
       "[vacating tOut=1.82 <= 5.20]", true},
      {"entering from 60 m beside the strip", RelTargetOn("ENTER", r22_, 660, -100, -90, 35), 659, true,
       "[entering tIn=", false},
      {"entering but still far", RelTargetOn("ENTER", r22_, 660, -400, -90, 35), 659, false, "", false},
      {"moving away beside the strip", RelTargetOn("ENTER", r22_, 660, -100, 90, 35), 659, false, "", false},
  };
  for (const Case& c : cases) {
    const Outcome o = Predict22(c.target, c.entrance);
    EXPECT_EQ(o.hot, c.hot) << c.what << ": " << o.trace;
    EXPECT_EQ(o.trace.substr(0, c.trace.size()), c.trace) << c.what;
    // An empty prefix would match any text, so the cases that expect no trace need this separate
    // comparison.
    if (c.trace.empty()) {
      EXPECT_EQ(o.trace, "") << c.what;
    }
    EXPECT_EQ(o.cleared, c.cleared) << c.what;
  }
}

// From 75 kt (38.6 m/s) braking at 2.5 m/s² takes about 298 m, so the aircraft stops near 1798,
// short of the window that begins at 2085. The speed is also below the 41.2 limit, which leaves
// the fast flag as the only difference between the two verdicts.
TEST_F(RelPrediction, ALandingThatStopsShortStaysHotWhileItsFastFlagHolds) {
  RelTarget landing = RelTargetOn("LAND", r22_, 1500, 0, 0, 75, 0, -2.5);
  landing.fast = true;
  Outcome o = Predict22(landing, 2115);
  EXPECT_TRUE(o.hot);
  EXPECT_EQ(o.trace, "[roll stops-short gs=38.6 <= V_ROLLOUT 41.2 latched]");
  landing.fast = false;
  o = Predict22(landing, 2115);
  EXPECT_FALSE(o.hot);
  EXPECT_TRUE(o.cleared);
}

TEST_F(RelPrediction, TheMarginItselfIsClear) {
  scene_.targets = {RelTargetOn("ARR", r22_, -1000, 0, 0, 200, 700)};
  const RelTarget& target = scene_.targets[0];
  // Dead reckoning done: exactly the margin before passing the window's end.
  RelMotion m;
  // The motion is filled in by hand and given straight to JudgeRelMotion, so no reckoning or unit
  // conversion disturbs the exact boundary.
  m.aligned = true;
  m.v = m.vA = 100.0;
  m.height = 700.0;
  const RelWindow window{-30.0, 30.0};
  // 5.2 s at 100 m/s is 520 m, which puts the target at -490.
  m.along = window.end - kMargin * m.vA;
  std::string trace;
  bool cleared = false;
  EXPECT_FALSE(JudgeRelMotion(scene_, 1, target, m, window, &trace, &cleared));
  EXPECT_EQ(trace, "[arr tPass=5.20 <= 5.20]");
  EXPECT_TRUE(cleared);
  // One centimetre farther back makes the time 5.2001 s, more than the margin, and the target is
  // hot. Equality itself counts as passed.
  m.along -= 0.01;
  EXPECT_TRUE(JudgeRelMotion(scene_, 1, target, m, window, &trace, nullptr));
}

TEST_F(RelPrediction, APositionReportIsReckonedForwardToNow) {
  // Reported 4 s ago 40 m short of the crossing window at 35 kt: now in it.
  RelTarget crossing = RelTargetOn("CROSS", r22_, 650, 92, 90, 35);
  // receivedTime acts as the age of the report in seconds here, not as a point in time.
  crossing.sample.receivedTime = 4;
  RelMotion m;
  // The direction and the frame have to describe the same runway end; frames[1] belongs to 22.
  ASSERT_TRUE(MeasureRelMotion(scene_.params, r22_, scene_.frames[1], crossing, kKrocElevationFt, m));
  // 35 kt is 18.0 m/s, so four seconds move the target 72 m, from 92 to 20 m beside the centre
  // line. Heading straight across, it keeps its 650 m along.
  EXPECT_NEAR(m.cross, 92 - 35 * 0.514444 * 4, 1e-6);
  EXPECT_NEAR(m.along, 650, 1e-6);
  EXPECT_TRUE(Predict22(crossing, 659).hot);
  // An age beyond maxFixAge counts as maxFixAge.
  crossing.sample.receivedTime = 100;
  ASSERT_TRUE(MeasureRelMotion(scene_.params, r22_, scene_.frames[1], crossing, kKrocElevationFt, m));
  // Reckoned for eight seconds instead of 100, it ends at about -52 m; the full age would carry it
  // some 1800 m across the field.
  EXPECT_NEAR(m.cross, 92 - 35 * 0.514444 * 8, 1e-6);
}

TEST_F(RelPrediction, AnArrivalWithoutAFiledRunwayBelongsToTheNearestDirection) {
  std::vector<AutomationRunway> runways = KrocDirections("04/22");
  // Appending keeps 04 and 22 at indexes 0 and 1, so 10 becomes 2 and 28 becomes 3.
  for (const AutomationRunway& r : KrocDirections("10/28")) runways.push_back(r);
  SetRelSceneRunways(scene_, runways);
  const RelTarget on22 = RelTargetOn("ARR", r22_, -2000, 30, 0, 140, 700);
  EXPECT_TRUE(IsArrivalForRunway(scene_, 1, Planned(on22)));
  EXPECT_FALSE(IsArrivalForRunway(scene_, 2, Planned(on22))) << "10 is farther across";
  arrivals_ = {{"ARR", "10"}};
  EXPECT_FALSE(IsArrivalForRunway(scene_, 1, Planned(on22)));
  // A filed runway overrides the geometry: the same position 30 m beside 22's centre line now
  // belongs to 10 and no longer to 22.
  EXPECT_TRUE(IsArrivalForRunway(scene_, 2, Planned(on22)));
}

TEST_F(RelPrediction, EntrancesServeTheirRunwaysDesignators) {
  const std::vector<AutomationRunway> dirs = KrocDirections("04/22");
  // A pair serves both of its directions, while a single designator serves only its own.
  EXPECT_TRUE(EntranceServesDirection(RelEntranceAt("E", r22_, 0, 0, {"04/22"}), dirs[0]));
  EXPECT_TRUE(EntranceServesDirection(RelEntranceAt("E", r22_, 0, 0, {"22"}), dirs[1]));
  EXPECT_FALSE(EntranceServesDirection(RelEntranceAt("E", r22_, 0, 0, {"22"}), dirs[0]));
  // Names are compared as written: "4" does not stand for "04".
  EXPECT_FALSE(EntranceServesDirection(RelEntranceAt("E", r22_, 0, 0, {"10/28", "4"}), dirs[0]));
  RelEntrance elsewhere = RelEntranceAt("E", r22_, 0, 0);
  // The runway names would still match, so the refusal comes from the airport alone.
  elsewhere.airport = "KBUF";
  EXPECT_FALSE(EntranceServesDirection(elsewhere, dirs[0]));
  AutomationRunway joined = dirs[0];
  // The direction's own designator may be a pair too, and either half of it then matches.
  joined.designator = "04/22";
  EXPECT_TRUE(MatchNameAlternatives(joined, "22"));
  EXPECT_TRUE(MatchNameAlternatives(dirs[1], "22"));
  EXPECT_FALSE(MatchNameAlternatives(dirs[0], "22"));
}

TEST_F(RelPrediction, TheVerdictIsTheFirstHotTargetAndTheLastTracedOtherwise) {
  const std::vector<RelEntrance> entrances = {RelEntranceAt("E-22", r22_, 659, 49)};
  // None of the three is hot. FAR leaves a "not yet" trace, SLOW fits no kind and leaves none, and
  // CROSS is the last to be traced, so its name is the one reported.
  Scene({RelTargetOn("FAR", r22_, -3000, 0, 0, 140, 700), RelTargetOn("SLOW", r22_, 300, 0, 0, 20),
         RelTargetOn("CROSS", r22_, 1500, 20, 90, 35)},
        entrances);
  bool cleared = false;
  RelHazardEntry verdict = ClassifyRelEntrance(scene_, entrances[0], true, "", cleared);
  EXPECT_FALSE(verdict.hazard);
  EXPECT_EQ(verdict.callsign, "CROSS");
  EXPECT_EQ(verdict.trace.substr(0, 10), "[crossing ");
  // Without the log nothing is traced, and nobody named.
  verdict = ClassifyRelEntrance(scene_, entrances[0], false, "", cleared);
  EXPECT_EQ(verdict.callsign, "");
  EXPECT_EQ(verdict.trace, "");

  // Both targets are hot on their own, so the order in the list decides which one is named.
  Scene({RelTargetOn("CROSS", r22_, 650, 20, 90, 35), RelTargetOn("ARR", r22_, -2000, 0, 0, 140, 700)}, entrances);
  verdict = ClassifyRelEntrance(scene_, entrances[0], false, "", cleared);
  EXPECT_TRUE(verdict.hazard);
  EXPECT_EQ(verdict.callsign, "CROSS");

  // An airport without a field elevation never lights.
  scene_.elevations.clear();
  // Scene takes its list by value, so the scene's own targets can be handed back to it. They lit
  // the entrance a moment ago, which leaves the missing elevation as the only reason for the dark
  // result.
  Scene(scene_.targets, entrances);
  EXPECT_FALSE(ClassifyRelEntrance(scene_, entrances[0], true, "", cleared).hazard);
}

TEST_F(RelPrediction, AHazardIsHeldForTheDwellUnlessItsAircraftWasJudgedClear) {
  const std::vector<RelEntrance> entrances = {RelEntranceAt("E-22", r22_, 659, 49)};
  std::map<std::string, RelHold> holds;
  // `holds` lives outside the lambda and carries the hazard from one call to the next. The three
  // parts run at 100, 200 and 300, far enough apart for no hold to reach into the next.
  const auto evaluate = [&](double now) { return EvaluateRelEntrance(scene_, entrances[0], now, true, holds); };

  Scene({RelTargetOn("CROSS", r22_, 650, 20, 90, 35)}, entrances);
  EXPECT_TRUE(evaluate(100.0).hazard);
  // Gone from the feed: held for MIN_DWELL, then off.
  Scene({}, entrances);
  // One second after the last real hazard, within the 1.5 s dwell. The stored trace is repeated
  // with the reason added; its 1791 is the crossing at 650 measured from the other end of a runway
  // about 2441 m long.
  RelHazardEntry held = evaluate(101.0);
  EXPECT_TRUE(held.hazard);
  EXPECT_EQ(held.callsign, "CROSS");
  // Direction 04 comes first in the list: the trace is in its frame.
  EXPECT_EQ(held.trace,
            "[crossing t=1791 in [1732,1832] reach=20] hot [held: hazard CROSS off-feed, MIN_DWELL 1.500000s]");
  // Exactly 1.5 s after the hazard the hold is over. The held verdict at 101.0 did not restart the
  // dwell, otherwise this would still be lit.
  EXPECT_FALSE(evaluate(101.5).hazard);

  // Still in the feed but unclassified (slowed below 30 kt): held too.
  Scene({RelTargetOn("CROSS", r22_, 650, 20, 90, 35)}, entrances);
  EXPECT_TRUE(evaluate(200.0).hazard);
  Scene({RelTargetOn("CROSS", r22_, 650, 20, 90, 20)}, entrances);
  held = evaluate(201.0);
  EXPECT_TRUE(held.hazard);
  EXPECT_NE(held.trace.find("[held: hazard CROSS unclassified this tick"), std::string::npos);

  // Judged clear while in the feed (across and vacating): off at once.
  Scene({RelTargetOn("CROSS", r22_, 650, 20, 90, 35)}, entrances);
  EXPECT_TRUE(evaluate(300.0).hazard);
  Scene({RelTargetOn("CROSS", r22_, 650, -30, 90, 35)}, entrances);
  // Only 0.5 s have passed, so the dwell alone would still hold it. The cleared flag for this very
  // aircraft ends the hold early.
  EXPECT_FALSE(evaluate(300.5).hazard);
}

TEST_F(RelPrediction, APrunedSceneAnswersAsTheWholeOne) {
  // Every KROC runway in both directions, entrances along 04/22 and 10/28,
  // and traffic of every kind scattered over the field and its approaches.
  std::vector<AutomationRunway> runways;
  for (const char* name : {"04/22", "10/28", "07/25"})
    for (const AutomationRunway& r : KrocDirections(name)) runways.push_back(r);
  // The order fixes the indexes: 04, 22, 10, 28, 07, 25. The `near` lists compared below run in
  // the same order.
  SetRelSceneRunways(scene_, runways);
  const AutomationRunway r28 = KrocDirection("10/28", "28");
  std::vector<RelEntrance> entrances;
  for (double along : {13.0, 659.0, 986.0, 1139.0, 2115.0, 2423.0})
    entrances.push_back(RelEntranceAt("A" + std::to_string(static_cast<int>(along)), r22_, along, 47));
  for (double along : {100.0, 900.0, 1600.0})
    entrances.push_back(RelEntranceAt("B" + std::to_string(static_cast<int>(along)), r28, along, -40, {"10/28"}));
  departing_ = {"T3", "T7", "T11"};
  arrivals_ = {{"T5", "22"}, {"T9", "28"}};

  // The seed is fixed, but the distributions may give other values with another standard library.
  // No figure is expected of them: both scenes get the same targets, and only their answers are
  // compared.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> along(-6000, 4000), cross(-1500, 1500), heading(0, 360), knots(0, 180),
      height(-20, 1500), accel(-3, 3), age(0, 10);
  std::vector<RelTarget> targets;
  for (int i = 0; i < 400; ++i) {
    const AutomationRunway& r = i % 2 ? r22_ : r28;
    const bool lined = i % 3 == 0;  // many on the extended centre lines
    // Every third target is lined up within 75 m of the centre line (1500 / 20), as plain random
    // positions would seldom give arrivals or roll-outs. Every fourth gets a random height and the
    // others are on the ground.
    RelTarget t = RelTargetOn("T" + std::to_string(i), r, along(random), lined ? cross(random) / 20 : cross(random),
                              lined ? 0 : heading(random), knots(random), i % 4 == 0 ? height(random) : 0,
                              accel(random));
    // Ages run up to 10 s, past the 8 s cap on reckoning, so pruning has to allow for how far an
    // old report may be moved.
    t.sample.receivedTime = i % 5 == 0 ? age(random) : 0;
    t.fast = i % 2 == 0;
    targets.push_back(Planned(t));
  }
  // Copied once the runways are set, so both scenes share directions, frames and elevations and
  // differ only in pruning.
  RelScene whole = scene_;
  whole.targets = targets;
  PrepareRelScene(whole, entrances, false);
  Scene(targets, entrances, true);

  std::size_t kept = 0, all = 0;
  for (std::size_t r = 0; r < runways.size(); ++r) {
    kept += scene_.near[r].size();
    all += whole.near[r].size();
  }
  // Without this a prune that removed nothing would pass the comparison below trivially.
  EXPECT_LT(kept * 3, all) << "pruning keeps most targets out";
  int hot = 0;
  for (const RelEntrance& e : entrances) {
    // The held name decides whose cleared flag is reported. Pruning must not lose that either: a
    // held aircraft missing from the pruned list could not end its hold early. The empty name
    // covers the case without a hold.
    for (const std::string& held : {std::string(), std::string("T3"), std::string("T40")}) {
      bool prunedCleared = false, wholeCleared = false;
      const RelHazardEntry pruned = ClassifyRelEntrance(scene_, e, true, held, prunedCleared);
      const RelHazardEntry reference = ClassifyRelEntrance(whole, e, true, held, wholeCleared);
      EXPECT_EQ(pruned.hazard, reference.hazard) << e.id;
      EXPECT_EQ(pruned.callsign, reference.callsign) << e.id;
      EXPECT_EQ(pruned.trace, reference.trace) << e.id;
      EXPECT_EQ(prunedCleared, wholeCleared) << e.id << " " << held;
      hot += reference.hazard;
    }
  }
  // Two scenes that are dark throughout would agree as well and prove little.
  EXPECT_GT(hot, 0) << "the traffic lights something";
}

TEST(RelCompare, FormatsTheComparison) {
  // Times are rounded to two decimals, and the sign comes from the comparison itself: equal values
  // print as "<=", in line with the margin counting as clear.
  EXPECT_EQ(FormatRelCompare("arr", "tPass", 7.254, 5.2), "[arr tPass=7.25 > 5.20]");
  EXPECT_EQ(FormatRelCompare("vacating", "tOut", 5.2, 5.2), "[vacating tOut=5.20 <= 5.20]");
}

}  // namespace
