// The REL engine around the prediction: fast flags, tracks, the field
// elevation estimate, changes only in the light-state documents and the
// last "off" of an entrance no longer evaluated, the coverage warning and
// the entrances left out, and the REL.log lines.
#include <gtest/gtest.h>

#include "automation/rel_coverage.h"
#include "automation/rel_engine.h"
#include "automation/rel_field_elevation.h"
#include "automation/rel_log.h"
#include "automation_fixture.h"
#include "state/keys.h"

namespace {

using nlohmann::json;

// Feeds hand-placed aircraft on and around runway 22 to the REL engine, tick by tick, and checks
// what leaves as light-state documents, what is remembered and what is logged. In the fixture,
// Step keeps the tables and the tracks from call to call, so an entrance's earlier state, a fast
// flag or an elevation estimate decides what a later tick sends. The documents, the evaluated
// names and the log start empty on each Step. The other tests call one helper each with maps and
// sets of their own. Time is a plain number of seconds given by the test, and no clock is read.
TrafficTarget Sample(const std::string& callsign, const AutomationRunway& r, double along, double cross,
                     double relative, double knots, double time, double heightFt = 0.0) {
  TrafficTarget t = TargetOn(callsign, r, along, cross, relative, knots, kKrocElevationFt + heightFt);
  t.sampledAt = time;
  return t;
}


// Two limits with a gap keep the flag from flickering around a single speed, and both comparisons
// are strict. At 75 kt a set flag stays set and an unset one stays unset; 80.0 does not set it yet
// and 70.0 does not clear it yet.
TEST(RelFastFlag, SetAbove80KnotsClearedBelow70AndKeptBetween) {
  const RelEngine p;
  struct Case {
    bool before;
    double knots;
    bool after;
  };
  const Case cases[] = {{false, 80.0, false}, {false, 80.1, true}, {true, 75.0, true}, {false, 75.0, false},
                        {true, 70.0, true},   {true, 69.9, false}, {false, 200.0, true}};
  for (const Case& c : cases) EXPECT_EQ(NextFastFlag(p, c.before, c.knots), c.after) << c.before << " " << c.knots;
}

// The engine's tables with KROC's 04/22 claimed and two of its entrances.
class RelEngineStep : public ::testing::Test {
 protected:
  RelEngineStep() {
    tables_.relRunways = KrocDirections("04/22");
    // The count is stored apart from the list, so it has to be set again whenever the list is
    // replaced.
    tables_.relRunwayCount = tables_.relRunways.size();
    tables_.publishedElevations["KROC"] = kKrocElevationFt;
    // 659 and 986 are metres along runway 22 from its threshold, 49 and 48 metres to the side. An
    // arrival at a negative distance has both entrances still ahead of it.
    tables_.entrances.list = {RelEntranceAt("E-22", r22_, 659, 49), RelEntranceAt("N", r22_, 986, 48)};
  }

  // Only what one tick produces is reset here. Calls within a test have to go forward in time,
  // because tracks_ still holds the samples of the earlier ones.
  LightStateDocuments Step(double now, std::vector<TrafficTarget> targets) {
    traffic_.targets = std::move(targets);
    LightStateDocuments documents;
    seen_.clear();
    log_.clear();
    StepRelEngine(params_, tables_, tracks_, traffic_, now, true, documents, seen_, log_);
    return documents;
  }

  const AutomationRunway r22_ = KrocDirection("04/22", "22");
  RelEngine params_;
  RelTables tables_;
  TrackTable tracks_;
  TrafficSnapshot traffic_;
  std::set<std::string> seen_;
  std::string log_;
};

TEST_F(RelEngineStep, OnlyChangesLeaveAndTheEntrancesOfOneAirportShareADocument) {
  // Nothing near: both entrances off, as they were: nothing to send.
  EXPECT_TRUE(Step(100, {}).empty());
  // An entrance counts as seen once it is evaluated, lit or not. Whatever is missing from this set
  // is what SwitchOffUnseenEntrances treats as gone.
  EXPECT_EQ(seen_, (std::set<std::string>{MakeCompositeKey("KROC", "E-22"), MakeCompositeKey("KROC", "N")}));

  // An arrival on short final lights both in one document, once.
  const auto arrival = [&](double along, double now) { return Sample("JBU401", r22_, along, 2, 0, 140, now, 500); };
  // The two positions are 72 m and one second apart, which is what 140 kt covers (72.0 m/s), so
  // track and reported speed agree. The second tick finds both entrances still hot, and an
  // unchanged state sends nothing.
  EXPECT_EQ(Step(101, {arrival(-620, 101)}), (LightStateDocuments{{"KROC", {{"REL-E-22", true}, {"REL-N", true}}}}));
  EXPECT_TRUE(Step(102, {arrival(-548, 102)}).empty());
  EXPECT_TRUE(tracks_.HasRelTrack("JBU401"));

  // The REL.log lines of that tick: the target, then each entrance.
  EXPECT_NE(log_.find("  TGT JBU401   22        s=   +2.0 t=  -548.0 (fix 0s dr+0m)  gs=140.0->140.0kt vA= +72.0 "
                      "aA=+0.00  hrel="),
            std::string::npos)
      << log_;
  // 1059 ft is the field elevation plus the 500 ft of the sample; both figures agree because the
  // fix is zero seconds old and the target flies level.
  EXPECT_NE(log_.find("0.0 alt=1059->1059 vs=+0fpm  ALIGNED\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("  KROC E-22 ON    <- JBU401  [arr tPass="), std::string::npos) << log_;
  // FormatRelEntranceLine puts the star on an entrance that has just switched. The log is cleared
  // on each Step, so a star left from the tick at 101 cannot show up here.
  EXPECT_EQ(log_.find(" *"), std::string::npos) << "no change this tick";
}

TEST_F(RelEngineStep, ALitEntranceNoLongerEvaluatedGoesOutOnceAndIsForgotten) {
  Step(100, {Sample("X", r22_, 650, 20, 90, 35, 100)});
  // The target crosses at 650 m, close to E-22 at 659 m but far from N at 986 m, so the table now
  // holds one lit and one dark entrance.
  ASSERT_TRUE(tables_.relLit.at(MakeCompositeKey("KROC", "E-22")));
  LightStateDocuments documents;
  // The empty set says that no entrance was evaluated this tick. Only the lit one needs an "off";
  // both entries are erased, which is why the second call below has nothing left to send.
  SwitchOffUnseenEntrances(tables_.relLit, {}, documents);
  EXPECT_EQ(documents, (LightStateDocuments{{"KROC", {{"REL-E-22", false}}}}));
  EXPECT_TRUE(tables_.relLit.empty()) << "the dark one is forgotten too, silently";
  documents.clear();
  SwitchOffUnseenEntrances(tables_.relLit, {}, documents);
  EXPECT_TRUE(documents.empty());
}

// Entrances whose state the service never got (decided while no token was
// set) go with this tick's state whether or not it changed: the verdict of
// those evaluated, dark for one no longer evaluated.
TEST(RelRedecide, EachHandedBackEntranceGetsItsStateOfThisTick) {
  const std::map<std::string, bool> relLit = {{MakeCompositeKey("KROC", "E-22"), true},
                                              {MakeCompositeKey("KROC", "N"), false}};
  const std::set<std::string> seen = {MakeCompositeKey("KROC", "E-22"), MakeCompositeKey("KROC", "N")};
  LightStateDocuments documents;
  // N is sent as off although it was off before, since a handed-back entrance goes out regardless
  // of change. A1 and EDDF's B are in neither the table nor the evaluated set, so they go out
  // dark, and EDDF gets a document of its own.
  ResendRedecidedEntrances(relLit, seen,
                           {MakeCompositeKey("KROC", "E-22"), MakeCompositeKey("KROC", "N"),
                            MakeCompositeKey("KROC", "A1"), MakeCompositeKey("EDDF", "B")},
                           documents);
  EXPECT_EQ(documents, (LightStateDocuments{{"EDDF", {{"REL-B", false}}},
                                            {"KROC", {{"REL-A1", false}, {"REL-E-22", true}, {"REL-N", false}}}}));
  documents.clear();
  // Being lit is not enough to be sent from here: with nothing handed back, E-22 produces no
  // document.
  ResendRedecidedEntrances(relLit, seen, {}, documents);
  EXPECT_TRUE(documents.empty());
}

TEST_F(RelEngineStep, AnAircraftThatLeftTheRadarIsForgottenWithItsFastFlag) {
  Step(100, {Sample("FAST", r22_, 300, 0, 0, 120, 100), Sample("STAY", r22_, 3000, 2000, 0, 0, 100)});
  ASSERT_NE(tracks_.Find("FAST"), nullptr);
  EXPECT_TRUE(tracks_.Find("FAST")->fast);
  // FAST was last sampled at 100. Its track survives an age of 10 s here and is gone at 12.5 s
  // below, while STAY is renewed on each tick.
  Step(110, {Sample("STAY", r22_, 3000, 2000, 0, 0, 110)});
  EXPECT_TRUE(tracks_.HasRelTrack("FAST")) << "kept for trackExpirySec";
  Step(112.5, {Sample("STAY", r22_, 3000, 2000, 0, 0, 112.5)});
  EXPECT_FALSE(tracks_.HasRelTrack("FAST"));
  EXPECT_EQ(tracks_.Find("FAST"), nullptr) << "its fast flag with it";
  // Also while the engine is idle.
  ForgetExpiredRelTracks(params_, tracks_, 130);
  // STAY was last sampled at 112.5, so at 130 it is 17.5 s old and expires without a Step having
  // run.
  EXPECT_EQ(tracks_.RelTracks(), 0u);
}

TEST_F(RelEngineStep, WithoutAFieldElevationNothingLightsUntilSlowTrafficGivesOne) {
  tables_.publishedElevations.clear();
  // At 140 kt the arrival is too fast to tell the ground level, and there is no published figure
  // to fall back on, so the approach lights nothing.
  EXPECT_TRUE(Step(100, {Sample("ARR", r22_, -1800, 0, 0, 140, 100, 500)}).empty());
  // PARK stands still at field elevation. Its estimate is already used in the same tick, so the
  // arrival lights an entrance at once.
  EXPECT_FALSE(Step(101, {Sample("ARR", r22_, -1728, 0, 0, 140, 101, 500), Sample("PARK", r22_, 200, 300, 0, 0, 101)})
                   .empty());
  EXPECT_EQ(tables_.elevationEstimates.at("KROC"), kKrocElevationFt);
}

TEST(RelProductLog, NamesTheSwitchedEntrancesAndTheServedStates) {
  const LightStateDocuments documents{
      {"KROC", {{"REL-A1", true}, {"REL-N", false}, {"LEAD-L1", true}, {"REL-E-22", true}}},
      {"LZIB", {{"REL-F-31", false}}}};
  // Within an airport the ON line comes before the OFF line and the names are sorted, so A1
  // precedes E-22 although it was listed apart from it. LEAD-L1 shares the document but has no
  // REL- prefix and is left out.
  EXPECT_EQ(RelSwitchLogLines(documents),
            (std::vector<std::string>{"REL KROC -> ON: A1 E-22", "REL KROC -> OFF: N", "REL LZIB -> OFF: F-31"}));
  // The arguments are the lit entrances before and after. N is in both and gives no line, E-22 is
  // only in the second (ON), A1 only in the first (OFF).
  EXPECT_EQ(RelServedLogLines({MakeCompositeKey("KROC", "A1"), MakeCompositeKey("KROC", "N")},
                              {MakeCompositeKey("KROC", "N"), MakeCompositeKey("KROC", "E-22")}),
            (std::vector<std::string>{"REL KROC/E-22 -> ON (served)", "REL KROC/A1 -> OFF (served)"}));
}

TEST(RelFieldElevation, TheMedianOfSlowTrafficNearTheRunwaysSmoothed) {
  const RelEngine p;
  const std::vector<AutomationRunway> runways = KrocDirections("04/22");
  // frames[i] has to belong to runways[i], so both are built in the same order.
  std::vector<RunwayFrame> frames;
  for (const AutomationRunway& r : runways) frames.emplace_back(r);
  const std::map<std::string, double> published{{"KROC", 80}};
  const auto at = [&](const std::string& cs, double along, double cross, double knots, double altitude) {
    RelTarget t;
    t.callsign = cs;
    // The altitude is absolute here, not a height above the field as in Sample, because these
    // values are the very thing being estimated.
    t.sample = TargetOn(cs, runways[0], along, cross, 0, knots, altitude);
    return t;
  };
  std::map<std::string, double> estimates;
  EstimateFieldElevation(p, runways, frames, {at("A", 100, 0, 0, 2000)}, published, estimates);
  EXPECT_TRUE(estimates.empty()) << "more than 1500 ft off the published 80 ft";
  EstimateFieldElevation(p, runways, frames, {at("A", 100, 0, 0, 120)}, published, estimates);
  // The first accepted value is taken as it is, with nothing to smooth against.
  EXPECT_EQ(estimates.at("KROC"), 120);
  EstimateFieldElevation(p, runways, frames, {at("A", 100, 0, 0, 100)}, published, estimates);
  // A new value counts for a quarter: 0.75 * 120 + 0.25 * 100 = 115.
  EXPECT_EQ(estimates.at("KROC"), 115);
  // Too fast or too far across: nothing; an even count takes the upper middle.
  EstimateFieldElevation(p, runways, frames, {at("F", 100, 0, 61, 0), at("W", 100, 3001, 0, 0)}, published,
                         estimates);
  // 61 kt and 3001 m across are each just over their limit. Both samples carry altitude 0, so
  // accepting either would have pulled the estimate down visibly.
  EXPECT_EQ(estimates.at("KROC"), 115);
  // An empty map shows the bare median; the 115 from before would have been blended in. Sorted,
  // the four altitudes are 90, 95, 100 and 110, and the upper middle one is 100.
  std::map<std::string, double> fresh;
  EstimateFieldElevation(p, runways, frames,
                         {at("A", 100, 0, 0, 90), at("B", 300, 2900, 60, 110), at("C", -900, 0, 0, 100),
                          at("D", 3300, 0, 0, 95)},
                         published, fresh);
  EXPECT_EQ(fresh.at("KROC"), 100);
}

TEST(RelCoverage, AClaimedRunwayWithoutEntrancesIsToldOncePerClaim) {
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const std::vector<RelEntrance> entrances = {RelEntranceAt("E-22", r22, 659, 49, {"04/22"}),
                                              RelEntranceAt("X", r22, 100, 60, {"09L/27R"})};
  // Of the four claims only 10/28 is uncovered: 04/22 is served by E-22, 27R is one half of X's
  // 09L/27R, and 07/25 is not claimed at all. A single expected line also keeps the unordered
  // map's order out of the result.
  std::unordered_map<std::string, bool> claims{{MakeCompositeKey("KROC", "10/28"), true},
                                               {MakeCompositeKey("KROC", "04/22"), true},
                                               {MakeCompositeKey("KROC", "27R"), true},
                                               {MakeCompositeKey("KROC", "07/25"), false}};
  std::set<std::string> warned;
  // Returning early must not mark the claim as told, or the next call with 30 would stay silent.
  EXPECT_TRUE(FindUncoveredRelClaims(claims, 0, entrances, warned).empty()) << "no map yet";
  EXPECT_EQ(FindUncoveredRelClaims(claims, 30, entrances, warned),
            (std::vector<std::string>{"REL: no published REL geometry for KROC RWY 10/28 - nothing will light there."}));
  EXPECT_TRUE(FindUncoveredRelClaims(claims, 30, entrances, warned).empty());
  // Released and claimed again: told again.
  claims[MakeCompositeKey("KROC", "10/28")] = false;
  EXPECT_TRUE(FindUncoveredRelClaims(claims, 30, entrances, warned).empty());
  // The release removes the claim from the set, and that is what lets the same runway be told
  // again.
  EXPECT_TRUE(warned.empty());
  claims[MakeCompositeKey("KROC", "10/28")] = true;
  EXPECT_EQ(FindUncoveredRelClaims(claims, 30, entrances, warned).size(), 1u);
  // Covered meanwhile, then uncovered again: told again.
  std::vector<RelEntrance> more = entrances;
  more.push_back(RelEntranceAt("Y", r22, 0, 0, {"10/28"}));
  // Coverage removes it in the same way as a release does, although the claim itself stays.
  EXPECT_TRUE(FindUncoveredRelClaims(claims, 30, more, warned).empty());
  EXPECT_EQ(FindUncoveredRelClaims(claims, 30, entrances, warned).size(), 1u);
}

TEST(RelCoverage, AnEntranceServingNoRunwayOfItsAirportIsLeftOutAndToldOnce) {
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  // A1 names the pair as the runway data does and ONE names one half of it with a leading blank,
  // so both stay. OLD matches neither and is dropped.
  const std::vector<RelEntrance> all = {RelEntranceAt("A1", r22, 100, 50, {"04/22"}),
                                        RelEntranceAt("OLD", r22, 200, 50, {"09/27", "APRON2"}),
                                        RelEntranceAt("ONE", r22, 300, 50, {" 22"})};
  RunwayNamesByAirport runways{{"KROC", {"04/22", "10/28", "07/25"}}};
  std::set<std::string> reported;
  std::vector<RelEntrance> list = all;
  EXPECT_EQ(DropEntrancesWithoutRunway(list, runways, reported),
            (std::vector<std::string>{
                "REL KROC/OLD: its runways (09/27, APRON2) are none of KROC's runway data - not switched"}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, "ONE");
  list = all;
  // The list is edited in place, so each round starts from a fresh copy. OLD is dropped again, but
  // `reported` already holds it and no line is returned.
  EXPECT_TRUE(DropEntrancesWithoutRunway(list, runways, reported).empty());
  EXPECT_EQ(list.size(), 2u);
  // Without the airport's runway data every entrance stays.
  list = all;
  EXPECT_TRUE(DropEntrancesWithoutRunway(list, {}, reported).empty());
  EXPECT_EQ(list.size(), 3u);
  // Missing runway data also empties the set, so an entrance dropped later counts as not yet told.
  EXPECT_TRUE(reported.empty());
}

TEST(RelLog, TheEntranceLineAndTheHeader) {
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const RelEntrance e = RelEntranceAt("E-22", r22, 659, 49);
  // The last argument adds the star for a switched state; the callsign and the trace follow only
  // when the verdict carries them.
  EXPECT_EQ(FormatRelEntranceLine(e, {true, "JBU401", "[arr tPass=9.00 > 5.20]"}, true),
            "  KROC E-22 ON  * <- JBU401  [arr tPass=9.00 > 5.20]\n");
  EXPECT_EQ(FormatRelEntranceLine(e, {}, false), "  KROC E-22 off  \n");
  EXPECT_EQ(FormatRelTickHeader("12:34:56", 3), "[12:34:56] REL tick (3 tgt)\n");
}

TEST(RelLog, ALongCallsignCutsItsLineButKeepsItsEnd) {
  RelScene scene;
  SetRelSceneRunways(scene, KrocDirections("04/22"));
  RelTarget t;
  t.callsign = std::string(300, 'C');
  t.sample = TargetOn(t.callsign, scene.runways[1], 100, 0, 0, 20, kKrocElevationFt);
  scene.targets = {t};
  const std::string lines = FormatRelTargetLines(scene);
  // 239 characters include the newline. The 300-letter callsign alone is longer, so each line is
  // cut; losing the newline would run the two directions' lines together.
  ASSERT_EQ(lines.size(), 2u * 239u) << "one line per direction";
  EXPECT_EQ(lines[238], '\n');
  EXPECT_EQ(lines.back(), '\n');
}

}  // namespace
