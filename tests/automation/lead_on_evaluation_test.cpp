// The lead-on evaluation over plain records, tick by tick: bar B1 of EDDF at
// the origin, its traffic waiting to the east (face 90), line 1 "L1" leading
// 100 m west onto 25C, line 2 "X1" crossing to the north-west; 25C active
// for departures, the runway claimed by this controller, the light status
// fresh; DLH1 waiting 60 m east of the bar for 25C.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/lead_on_evaluation.h"
#include "local_frame.h"
#include "state/keys.h"

namespace {

using nlohmann::json;

// These keys name the bar and its lines in the evaluation's inputs, outputs and memory. What
// leaves for the service uses the "LEAD-" id without the airport instead, as Command() builds it.
const std::string kBarB1 = MakeCompositeKey("EDDF", "B1");
const std::string kLineL1 = MakeCompositeKey("EDDF", "L1");
const std::string kLineX1 = MakeCompositeKey("EDDF", "X1");

// The nodes stand north to south over 20 m, centred on the given point, so face 90 looks straight
// along the axis the traffic waits on. `on` is left at its default, and the tests count on the bar
// starting dropped. The claim is keyed by the full name "07C/25C", the active departure runway by
// "25C" alone.
StopBar Bar(const std::string& id, double east, double north, double face) {
  StopBar bar;
  bar.airport = "EDDF";
  bar.id = id;
  bar.name = id;
  bar.nodes = Row(east, north - 10, east, north + 10, 3);
  bar.face = face;
  bar.runways = {"07C/25C"};
  return bar;
}

// An empty `rwy` makes a crossing line; otherwise the line leads onto that runway. `def` marks the
// default, which a departure without a line for its runway falls back on.
LeadOnLine Line(const std::string& bar, const std::string& id, const std::string& rwy, std::vector<LatLon> lights,
                bool def = false) {
  LeadOnLine line;
  line.airport = "EDDF";
  line.bar = bar;
  line.id = id;
  line.rwy = rwy;
  line.def = def;
  line.lights = std::move(lights);
  return line;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line == text) return true;
  return false;
}

// Tick() leaves its results in memory_, so the ticks of a test build on one another and their
// order matters. The outputs are not applied to in_: a resend key, a clear or a pick stays until
// the test takes it out itself.
class LeadOnEvaluation : public ::testing::Test {
 protected:
  void SetUp() override {
    in_.bars = {Bar("B1", 0, 0, 90)};
    in_.lines = {Line("B1", "L1", "25C", Row(0, 0, -100, 0, 10), true), Line("B1", "X1", "", Row(0, 0, -60, 80, 8))};
    in_.activeDepartureRunways = {MakeCompositeKey("EDDF", "25C")};
    in_.barClaims = {{MakeCompositeKey("EDDF", "07C/25C"), true}};
    in_.claimSyncTimes = {{"EDDF", 990.0}};
    in_.controllerEligible = true;
    in_.connectedCallsign = "EDDF_TWR";
    Place("DLH1", 60, 0, 270, 0);
  }

  // One evaluation `dt` seconds after the last.
  LeadOnOutputs Tick(double dt = 1.0) {
    now_ += dt;
    in_.now = now_;
    // Both clocks come from now_, so an expiry in nanoseconds can be compared exactly with nowNs
    // plus a duration.
    in_.nowNs = std::llround(now_ * 1e9);
    // The stamp is set anew at every tick, so a long step of the clock does not make the status
    // stale by accident; only fresh_ decides.
    in_.lightStatusStamps["EDDF"] = fresh_ ? now_ - 1 : now_ - 40;
    return EvaluateLeadOnTick(in_, traffic_, memory_);
  }

  // Puts the aircraft there (a new one departs EDDF for 25C).
  void Place(const std::string& callsign, double east, double north, double heading, double knots) {
    // A known callsign only gets a new position, heading and speed. Its plan and origin stay, so a
    // test may change those once and still move the aircraft. New aircraft go to the end, which
    // keeps DLH1 at targets[0].
    for (TrafficTarget& t : traffic_.targets) {
      if (t.callsign != callsign) continue;
      t.position = At(east, north);
      t.headingDeg = heading;
      t.groundSpeedKt = knots;
      return;
    }
    TrafficTarget t;
    t.callsign = callsign;
    t.position = At(east, north);
    t.headingDeg = heading;
    t.groundSpeedKt = knots;
    t.origin = "EDDF";
    t.hasPlan = true;
    t.departureRunway = "25C";
    traffic_.targets.push_back(t);
  }

  void SetBarOn(bool on) { in_.bars[0].on = on; }

  // Without a document for EDDF this gives a null value, which equals none of the expected
  // objects, so a missing post fails the comparison instead of throwing.
  static json Document(const LeadOnOutputs& out) {
    const auto it = out.stateDocuments.find("EDDF");
    return it == out.stateDocuments.end() ? json() : it->second;
  }

  // The commands are compared as parsed JSON, so the order of the keys in the text does not
  // matter. Text that is not JSON makes parse() throw, which fails the test as well.
  static std::vector<json> Commands(const LeadOnOutputs& out) {
    std::vector<json> commands;
    for (const auto& [airport, text] : out.litLineCommands) {
      EXPECT_EQ(airport, "EDDF");
      commands.push_back(json::parse(text));
    }
    return commands;
  }

  static json Command(const std::string& id, int cut) { return {{"id", "LEAD-" + id}, {"on", true}, {"cut", cut}}; }

  double now_ = 1000.0;
  bool fresh_ = true;
  LeadOnInputs in_;
  TrafficSnapshot traffic_;
  LeadOnMemory memory_;
};

TEST_F(LeadOnEvaluation, ADroppedBarLightsTheLineResolvedForItsDeparture) {
  const LeadOnOutputs out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", true}}));
  EXPECT_EQ(Commands(out), std::vector<json>{Command("L1", 0)});
  EXPECT_TRUE(out.lineStates.at(kLineL1).lit);
  EXPECT_FALSE(out.lineStates.at(kLineX1).lit);
  EXPECT_EQ(out.statusTexts.at(kBarB1), "25C -> L1");
  EXPECT_EQ(out.subjects.at(kBarB1), "DLH1");
  EXPECT_TRUE(Contains(out.logLines, "lead-on pick @ EDDF/B1 -> DLH1")) << ::testing::PrintToString(out.logLines);
  EXPECT_TRUE(Contains(out.logLines, "lead-on EDDF/B1: 25C -> L1"));

  const LeadOnOutputs same = Tick();
  EXPECT_TRUE(same.stateDocuments.empty()) << "states leave as changes only";
  EXPECT_TRUE(same.litLineCommands.empty());
  EXPECT_TRUE(same.logLines.empty());
  // The first command left at 1001 and the clock now stands at 1031: exactly 30 s is not enough.
  // The next tick, at 1032.5, is past it.
  EXPECT_TRUE(Tick(29.0).litLineCommands.empty());
  EXPECT_EQ(Commands(Tick(1.5)), std::vector<json>{Command("L1", 0)}) << "the command again after 30 s";
}

// DLH1 waits 60 m east of the bar throughout and never enters the line, so nothing holds L1 once
// the bar is lit again. The stale text stays the bar's status even at the tick that posts the line
// dark.
TEST_F(LeadOnEvaluation, StaleStatusSwitchesNothingOnButLetsLinesGoOut) {
  fresh_ = false;
  LeadOnOutputs out = Tick();
  EXPECT_TRUE(out.stateDocuments.empty());
  EXPECT_TRUE(out.litLineCommands.empty());
  EXPECT_FALSE(out.lineStates.at(kLineL1).lit);
  EXPECT_EQ(out.statusTexts.at(kBarB1), kStaleStatusText);
  EXPECT_TRUE(Contains(out.logLines, std::string("lead-on EDDF/B1: ") + kStaleStatusText));

  fresh_ = true;
  out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", true}})) << "the pending line at the next tick";
  EXPECT_EQ(out.statusTexts.at(kBarB1), "25C -> L1");

  fresh_ = false;
  out = Tick();
  EXPECT_TRUE(out.stateDocuments.empty());
  EXPECT_TRUE(out.lineStates.at(kLineL1).lit) << "a lit line stays lit";
  SetBarOn(true);  // nobody on the line: it goes out
  out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", false}}));
  EXPECT_TRUE(Contains(out.logLines, "lead-on row OUT EDDF/L1 - bar back, nobody on the line"));
  EXPECT_EQ(out.statusTexts.at(kBarB1), kStaleStatusText);
}

TEST_F(LeadOnEvaluation, WhatTheWorkerHeldBackIsSentAgain) {
  Tick();
  // The evaluation remembers L1 as sent and would keep quiet about it. The key makes it post the
  // state and the command once more although nothing changed.
  in_.resendKeys = {kLineL1};
  LeadOnOutputs out = Tick();
  in_.resendKeys.clear();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", true}}));
  EXPECT_EQ(Commands(out), std::vector<json>{Command("L1", 0)});
  EXPECT_TRUE(Tick().stateDocuments.empty());

  // Held back for a bar whose claim is not confirmed: sent once it is again.
  in_.barClaims.begin()->second = false;
  // The key is given for this one tick only, while the claim is unconfirmed and nothing may be
  // posted. The post expected after the claim returns therefore rests on what the evaluation
  // remembered of it.
  in_.resendKeys = {kLineL1};
  out = Tick();
  in_.resendKeys.clear();
  EXPECT_TRUE(out.stateDocuments.empty());
  in_.barClaims.begin()->second = true;
  EXPECT_EQ(Document(Tick()), json({{"LEAD-L1", true}}));
}

TEST_F(LeadOnEvaluation, AnUnconfirmedClaimPostsNothingUntilFourUpdatesOverTenSecondsLetItGo) {
  Tick();
  in_.barClaims.begin()->second = false;
  in_.leadLog = true;
  LeadOnOutputs out = Tick();
  EXPECT_TRUE(out.stateDocuments.empty());
  EXPECT_FALSE(out.lineStates.at(kLineL1).lit) << "drawn dark, left lit on the service";
  EXPECT_EQ(out.statusTexts.at(kBarB1), kUnconfirmedText);
  EXPECT_NE(out.leadLog.find("  bar B1  GREEN NOT-MINE MUTED\n"), std::string::npos) << out.leadLog;

  // An update counts by its new sync time. The ticks fall at 1005, 1008, 1011 and 1014, so the
  // fourth update arrives only 9 s after the first was seen and the line is not let go yet. The
  // tick at 1015 completes the 10 s without a further update.
  for (int update = 1; update <= 4; ++update) {
    in_.claimSyncTimes["EDDF"] = now_ + 1;
    out = Tick(3.0);
    EXPECT_TRUE(out.stateDocuments.empty()) << "update " << update;
  }
  out = Tick(1.0);  // 10 s after the first update
  EXPECT_EQ(Document(out), json({{"LEAD-L1", false}}));
  // The bar keeps its entry in `subjects` with no value in it; at() would throw if the entry were
  // missing.
  EXPECT_FALSE(out.subjects.at(kBarB1).has_value());
  EXPECT_TRUE(Tick().stateDocuments.empty());
}

TEST_F(LeadOnEvaluation, NoLongerEligibleEveryLitLineGoesOut) {
  Tick();
  // Losing eligibility must still let one document out, or the line would stay lit on the service.
  // The rows are dropped at the same tick, so the following one has nothing left to post.
  in_.controllerEligible = false;
  LeadOnOutputs out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", false}}));
  EXPECT_EQ(out.asksToRemove, std::vector<std::string>{kBarB1});
  EXPECT_TRUE(memory_.leadOnRows.empty());
  EXPECT_TRUE(Tick().stateDocuments.empty());
}

TEST_F(LeadOnEvaluation, TheNearerOfTwoBarsKeepsTheAircraft) {
  in_.bars.push_back(Bar("B2", 0, 100, 90));
  in_.lines.push_back(Line("B2", "M1", "25C", Row(0, 100, -100, 100, 10), true));
  const std::string b2 = MakeCompositeKey("EDDF", "B2");
  Place("DLH1", 60, 80, 270, 0);  // 100 m from B1, 61 m from B2
  LeadOnOutputs out = Tick();
  EXPECT_EQ(out.statusTexts.at(kBarB1), "the aircraft coming this way reaches a nearer bar first");
  EXPECT_FALSE(out.lineStates.at(kLineL1).lit);
  EXPECT_TRUE(out.lineStates.at(MakeCompositeKey("EDDF", "M1")).lit);
  EXPECT_EQ(memory_.subjectOwners.at("DLH1"), b2);

  Place("DLH1", 60, 50, 270, 0);  // as far from either: the last owner keeps it
  Tick();
  EXPECT_EQ(memory_.subjectOwners.at("DLH1"), b2);
  Place("DLH1", 60, 40, 270, 0);  // 72 m from B1, 85 m from B2: within the 15 m
  Tick();
  EXPECT_EQ(memory_.subjectOwners.at("DLH1"), b2);
  Place("DLH1", 60, 25, 270, 0);  // 65 m from B1, 96 m from B2
  out = Tick();
  // The owner changes only when the other bar is nearer by more than the 15 m margin. At 40 m
  // north the gain was 85 - 72 = 13 m and B2 kept DLH1; here it is 96 - 65 = 31 m. Without the
  // margin an aircraft midway could make the lines of both bars flicker.
  EXPECT_EQ(memory_.subjectOwners.at("DLH1"), kBarB1);
  EXPECT_TRUE(out.lineStates.at(kLineL1).lit);
}

TEST_F(LeadOnEvaluation, TheControllersOwnDropOpensTheMiniWindowOnce) {
  // The bar has to be seen lit for one tick first: a drop is the change from lit to dark between
  // two ticks, and memory_ starts without one.
  SetBarOn(true);
  Tick();
  SetBarOn(false);
  in_.recentClears = {kBarB1};
  LeadOnOutputs out = Tick();
  ASSERT_EQ(out.miniWindows.size(), 1u);
  EXPECT_FALSE(out.miniWindows[0].erase);
  EXPECT_FALSE(out.miniWindows[0].pinned);
  EXPECT_EQ(out.miniWindows[0].expiresAt, in_.nowNs + 5'000'000'000);
  EXPECT_EQ(out.clearsConsumed, std::set<std::string>{kBarB1});
  EXPECT_TRUE(out.asksToAdd.empty()) << "a line resolved";
  EXPECT_TRUE(Tick().miniWindows.empty()) << "the drop was seen once";

  SetBarOn(true);
  // A pick is a bit mask over the bar's lines in map order: 1 is the first line, 2 the second, 3
  // both.
  in_.picks[kBarB1] = 1;  // picked while lit: it would serve the next drop
  out = Tick();
  ASSERT_EQ(out.miniWindows.size(), 1u);
  EXPECT_TRUE(out.miniWindows[0].erase) << "the bar is lit again";
  EXPECT_EQ(out.pickWindowsToClose, (std::vector<std::pair<std::string, std::string>>{{"EDDF", "B1"}}));
  EXPECT_EQ(out.picksToErase, std::vector<std::string>{kBarB1});
  // The pick and the recent clear are still in in_ here, as the fixture does not act on
  // picksToErase or clearsConsumed. Even so, a lit bar opens no window.
  out = Tick();
  EXPECT_TRUE(out.miniWindows.empty()) << "nothing opens while the bar stays lit";
  EXPECT_TRUE(out.asksToRemove.empty());
}

// One way of dropping a bar for which no line resolves. `lastExpiresInNs` counts from the tick's
// nowNs, except for the "until red" case, which holds the absolute largest value.
struct AskCase {
  const char* name;
  int leadShow;
  int leadMiniSec;
  bool ownDrop;
  std::size_t windows;  // the last of them pinned
  std::int64_t lastExpiresInNs;
  std::size_t asks;
};

TEST_F(LeadOnEvaluation, ADropThatFindsNoLineAsksTheController) {
  // Adding nowNs to this value would overflow a signed integer, so the check below compares it as
  // it stands. The table shows the rule for the pinned window: at least 15 s, longer if
  // leadMiniSec is (20 gives 20 s), and no end for 0.
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  const AskCase cases[] = {
      {"mini window and ask", 1, 5, true, 2, 15'000'000'000, 1},
      {"until red", 1, 0, true, 2, kNever, 1},
      {"long mini window", 1, 20, true, 2, 20'000'000'000, 1},
      {"mini window only", 2, 5, true, 2, 15'000'000'000, 0},
      {"asks only", 0, 5, true, 0, 0, 1},
      {"dropped by another controller", 1, 5, false, 0, 0, 0},
  };
  for (const AskCase& c : cases) {
    // Each case starts without the rows, subjects and drops of the one before. The clock runs on,
    // which does no harm as the expiries are relative to it.
    memory_ = LeadOnMemory{};
    in_.settings.leadShow = c.leadShow;
    in_.settings.leadMiniSec = c.leadMiniSec;
    // An arrival at a bar with two crossing lines and no default: ambiguous.
    in_.lines = {Line("B1", "X1", "", Row(0, 0, -60, 80, 8)), Line("B1", "X2", "", Row(0, 0, -60, -80, 8))};
    // From KJFK the aircraft does not depart EDDF, so its runway cannot choose a line, and of the
    // two crossing lines neither is a default.
    traffic_.targets[0].origin = "KJFK";
    SetBarOn(true);
    Tick();
    SetBarOn(false);
    in_.recentClears = c.ownDrop ? std::set<std::string>{kBarB1} : std::set<std::string>{};
    const LeadOnOutputs out = Tick();
    // This has to stop the test on a mismatch: back() on an empty vector below would be undefined.
    ASSERT_EQ(out.miniWindows.size(), c.windows) << c.name;
    if (c.windows > 0) {
      EXPECT_TRUE(out.miniWindows.back().pinned) << c.name;
      EXPECT_EQ(out.miniWindows.back().expiresAt, c.lastExpiresInNs == kNever ? kNever : in_.nowNs + c.lastExpiresInNs)
          << c.name;
    }
    EXPECT_EQ(out.asksToAdd.size(), c.asks) << c.name;
    EXPECT_EQ(out.statusTexts.at(kBarB1),
              "DLH1: not departing this field - 2 crossing lines and no default - pick one, or mark a default in the "
              "editor")
        << c.name;
  }
}

TEST_F(LeadOnEvaluation, ALineGoneFromTheMapWhileLitIsPostedDarkOnce) {
  Tick();
  in_.lines.clear();  // the map lost the bar's lines
  // The line is no longer in the input, so the dark post can only come from what memory_ holds of
  // it. That entry goes at the same tick, or the post would repeat.
  LeadOnOutputs out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", false}}));
  EXPECT_FALSE(out.lineStates.count(kLineL1));
  EXPECT_FALSE(memory_.lineLitSent.count(kLineL1));
  EXPECT_FALSE(memory_.leadOnRows.count(kLineL1));
  EXPECT_TRUE(Tick().stateDocuments.empty());
}

TEST_F(LeadOnEvaluation, ALineKeepsItsMemoryWhereverTheMapMovesItAndALineInItsPlaceStartsAfresh) {
  ASSERT_EQ(Document(Tick()), json({{"LEAD-L1", true}}));
  // A line of a bar the map does not hold comes first: L1 and X1 move down.
  in_.lines.insert(in_.lines.begin(), Line("B9", "Z1", "", Row(0, 100, -60, 100, 8)));
  // L1 is now at index 1 instead of 0. If the memory went by index, Z1 would inherit its lit state
  // and L1 would be posted again.
  LeadOnOutputs out = Tick();
  EXPECT_TRUE(out.stateDocuments.empty()) << Document(out);
  EXPECT_TRUE(out.lineStates.at(kLineL1).lit);
  EXPECT_FALSE(out.lineStates.at(kLineX1).lit);

  // L2 takes L1's place and role: L1 goes dark, L2 is posted lit from scratch.
  in_.lines.erase(in_.lines.begin());
  in_.lines[0].id = "L2";
  out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", false}, {"LEAD-L2", true}}));
  // Only the line that lights gets a command; L1 going dark is told by the state document alone.
  EXPECT_EQ(Commands(out), std::vector<json>{Command("L2", 0)});
  EXPECT_TRUE(out.lineStates.at(MakeCompositeKey("EDDF", "L2")).lit);
  EXPECT_FALSE(memory_.lineLitSent.count(kLineL1));
}

TEST_F(LeadOnEvaluation, HeldLitBehindTheBarAndCutBehindTheAircraftUntilItCrossesTheEnd) {
  Tick();
  Place("DLH1", -5, 0, 270, 8);  // on the line, past the bar: the held pick keeps it
  LeadOnOutputs out = Tick();
  EXPECT_TRUE(out.lineStates.at(kLineL1).lit);
  EXPECT_EQ(out.statusTexts.at(kBarB1), "no traffic at the bar");

  SetBarOn(true);
  out = Tick();
  EXPECT_TRUE(Contains(out.logLines, "lead-on row ARMED (bar back) EDDF/L1")) << ::testing::PrintToString(out.logLines);
  EXPECT_TRUE(out.lineStates.at(kLineL1).lit);
  EXPECT_EQ(out.statusTexts.at(kBarB1), "1 line(s) held lit by crossing traffic");
  EXPECT_TRUE(out.stateDocuments.empty()) << "lit already";

  // One position on the line, which runs due west from the bar, so `along` metres is an east of
  // -`along`. `sent` says whether the new cut is worth a command.
  struct Step {
    double along;
    int cut;
    bool sent;
  };
  // Lights 11.1 m apart; 30 m kept behind the aircraft; the first block ends at 50 m.
  const Step steps[] = {{28, 0, false}, {45, 2, true}, {60, 5, true}, {95, 6, true}};
  // The lights stand at 0, 11.1, 22.2 m and so on, and the cut counts those gone dark. At 45 m, 45
  // - 30 = 15 leaves two behind. At 60 m the passed first block takes the five lights up to 44.4
  // m, more than the three below 30 m. At 95 m the six below 65 m are cut.
  for (const Step& s : steps) {
    Place("DLH1", -s.along, 0, 270, 8);
    out = Tick();
    EXPECT_EQ(out.lineStates.at(kLineL1).cut, s.cut) << s.along;
    EXPECT_EQ(Commands(out), s.sent ? std::vector<json>{Command("L1", s.cut)} : std::vector<json>{}) << s.along;
  }
  // A second aircraft behind it pulls the cut back by one: not worth a command.
  Place("BAW2", -50, 0, 270, 8);
  out = Tick();
  EXPECT_EQ(out.lineStates.at(kLineL1).cut, 5);
  EXPECT_TRUE(out.litLineCommands.empty());
  Place("BAW2", -40, 0, 270, 8);
  out = Tick();
  // The last command said 6. A cut of 5 was drawn without a command, while 4 is two back and goes
  // out. The forward step from 5 to 6 above was sent at once, so the tolerance applies to lights
  // coming back on.
  EXPECT_EQ(Commands(out), std::vector<json>{Command("L1", 4)});

  // BAW2 was added last, so this takes it away and leaves DLH1 as the only aircraft to judge the
  // end of the line by.
  traffic_.targets.pop_back();
  Place("DLH1", -110, 0, 270, 8);
  out = Tick();
  EXPECT_TRUE(Contains(out.logLines, "lead-on row OUT EDDF/L1 - crossed the end"));
  EXPECT_EQ(Document(out), json({{"LEAD-L1", false}}));
  EXPECT_FALSE(out.lineStates.at(kLineL1).lit);
  EXPECT_TRUE(memory_.leadOnRows.at(kLineL1).sets.tracked.empty()) << "nobody is followed on a line that went out";
}

TEST_F(LeadOnEvaluation, OutOfServiceLinesStayDarkAndSaySo) {
  in_.lines[0].inop = true;
  // A line can be out of service in two ways: by its own flag from the map, or by a key in this
  // set, which is built from the "LEAD-" id and not from the plain line id.
  in_.inopKeys = {MakeCompositeKey("EDDF", "LEAD-X1")};
  LeadOnOutputs out = Tick();
  EXPECT_TRUE(out.stateDocuments.empty());
  EXPECT_EQ(out.statusTexts.at(kBarB1), "every lead-on line at this bar is out of service");

  in_.inopKeys.clear();  // L1 still flagged by the map: the default crossing line instead
  in_.lines[1].def = true;
  out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-X1", true}}));
  EXPECT_EQ(out.statusTexts.at(kBarB1), "DLH1: departing 25C, no line here for it - crossing -> X1");

  in_.picks[kBarB1] = 3;  // both picked: the out-of-service one stays dark
  out = Tick();
  EXPECT_FALSE(out.lineStates.at(kLineL1).lit);
  EXPECT_TRUE(out.lineStates.at(kLineX1).lit);
}

TEST_F(LeadOnEvaluation, PicksLightTheirLinesOrNone) {
  in_.picks[kBarB1] = 3;
  LeadOnOutputs out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", true}, {"LEAD-X1", true}}));
  EXPECT_EQ(out.statusTexts.at(kBarB1), "lines 1, 2 - picked by EDDF_TWR");
  EXPECT_EQ(out.subjects.at(kBarB1), "DLH1");
  EXPECT_TRUE(Contains(out.logLines, "lead-on pick @ EDDF/B1 -> DLH1"));

  // A held row of a line the controller switches off with every other.
  Place("DLH1", -5, 0, 270, 8);
  SetBarOn(true);
  Tick();
  ASSERT_TRUE(memory_.leadOnRows.at(kLineL1).held);
  SetBarOn(false);
  // An entry of 0 is a pick of no line at all. It differs from having no entry, which leaves the
  // line to be resolved from the traffic. It also overrides the held row, although DLH1 is still
  // on the line.
  in_.picks[kBarB1] = 0;
  out = Tick();
  EXPECT_TRUE(Contains(out.logLines, "lead-on row KILLED (all off) @ EDDF/L1"))
      << ::testing::PrintToString(out.logLines);
  EXPECT_EQ(out.statusTexts.at(kBarB1), "all lines off - picked from the bar menu");
  EXPECT_FALSE(out.lineStates.at(kLineL1).lit);
  EXPECT_FALSE(out.lineStates.at(kLineX1).lit);
  EXPECT_EQ(Document(out), json({{"LEAD-L1", false}, {"LEAD-X1", false}}));
}

TEST_F(LeadOnEvaluation, ALineOfOneLightIsLitButNeverJudged) {
  // One light gives no length to measure an aircraft along. The same moves that keep a full line
  // held in the test above let this one go dark when the bar comes back.
  in_.lines[0].lights = {At(0, 0)};
  LeadOnOutputs out = Tick();
  EXPECT_EQ(Document(out), json({{"LEAD-L1", true}}));
  Place("DLH1", -5, 0, 270, 8);
  Tick();
  SetBarOn(true);
  out = Tick();
  EXPECT_FALSE(out.lineStates.at(kLineL1).lit) << "no row to hold it";
  EXPECT_EQ(Document(out), json({{"LEAD-L1", false}}));
  in_.lines[0].lights.clear();
  SetBarOn(false);
  EXPECT_NO_FATAL_FAILURE(Tick());
}

TEST_F(LeadOnEvaluation, AnAircraftWithoutAPositionIsNoSubject) {
  // Comparisons with NaN are false, so a careless distance check could let such an aircraft
  // through as near. The lead log must count it among those out of reach.
  traffic_.targets[0].position = LatLon{std::nan(""), 8.0};
  LeadOnOutputs out = Tick();
  EXPECT_EQ(out.statusTexts.at(kBarB1), "no traffic at the bar");
  EXPECT_TRUE(out.stateDocuments.empty());
  in_.leadLog = true;
  out = Tick();
  EXPECT_NE(out.leadLog.find("(+1 out of reach)"), std::string::npos) << out.leadLog;
}

TEST_F(LeadOnEvaluation, TablesKeyedByCallsignForgetAircraftThatLeft) {
  Tick();
  ASSERT_TRUE(memory_.positionSamples.count("DLH1"));
  traffic_.targets.clear();
  // The sample dates from 1001 and the clock stands at 1031, so exactly 30 s still keeps it and
  // the next second drops it. The owner table has no such grace and is empty at once.
  Tick(30.0);
  EXPECT_TRUE(memory_.positionSamples.count("DLH1")) << "kept 30 s";
  EXPECT_TRUE(memory_.subjectOwners.empty());
  Tick(1.0);
  EXPECT_FALSE(memory_.positionSamples.count("DLH1"));
}

TEST_F(LeadOnEvaluation, TheLeadLogExplainsEachBarAndWritesItAgainOnlyWhenItChanged) {
  in_.leadLog = true;
  LeadOnOutputs out = Tick();
  EXPECT_EQ(out.leadLog,
            "  bar B1  GREEN mine  lvp=3/normal\n"
            "    resolve: DLH1 -> line 1  25C -> L1\n"
            "      DLH1  d=60.0m side=0.0 nose=0.0 close=0.0m/s   AT-BAR\n"
            "    hold: mask=1 cs=DLH1 taken=0  driving=0 subjNear=0\n"
            "  bar B1  GREEN mine\n"
            "    line 1 25C  LIT(clearance)\n"
            "    line 2 cross  dark\n");
  out = Tick();
  EXPECT_NE(out.leadLog.find("subjNear=1"), std::string::npos) << "the aircraft is seen near the bar now";
  EXPECT_TRUE(Tick().leadLog.empty()) << "nothing changed";
  Place("DLH1", 70, 0, 270, 0);
  EXPECT_TRUE(Tick().leadLog.empty()) << "a distance alone changes nothing";
  // The log was last written at 1002. This tick is at 1012.5, so 10.5 s have passed and it is
  // written again without a change.
  EXPECT_FALSE(Tick(8.5).leadLog.empty()) << "something lit: again after 10 s";

  Place("DLH1", 70, 0, 90, 0);  // facing away: "not moving", and nobody at the bar
  EXPECT_NE(Tick().leadLog.find("not moving"), std::string::npos) << "a label changed";

  in_.leadLog = false;
  EXPECT_TRUE(Tick().leadLog.empty());
  EXPECT_FALSE(memory_.leadLogSignatures.empty()) << "kept while the log is off";
}

TEST_F(LeadOnEvaluation, AHeldRowShowsItsTrackingInTheLeadLog) {
  in_.lines[0].displayLights = in_.lines[0].lights;
  // The log below shows this as the first mark, in "mark=40.0/100.0m". The second is the full
  // length of the line.
  in_.lines[0].displayS1 = 40;
  Tick();
  Place("DLH1", -5, 0, 270, 8);
  Tick();
  SetBarOn(true);
  in_.leadLog = true;
  const LeadOnOutputs out = Tick(2.0);
  EXPECT_EQ(out.leadLog,
            "  bar B1  RED mine\n"
            "    line 1 25C  LIT(sensors)  armed s1=0 s2=0 mark=40.0/100.0m corr=15.0m cut=0 [aligned row, own s1/s2] "
            "rear=5.0m\n"
            "        track DLH1 s=5.0 lastSeen=0.0s lastMoved=0.0s fromBar=1\n");
}

}  // namespace

namespace {

// Pruning by distance is a shortcut, never a different answer: a field of
// bars and moving aircraft evaluated both ways gives the same outputs.
TEST(LeadOnEvaluationPruning, GivesTheSameAnswersAsComparingEveryAircraft) {
  // Eight bars stand in two rows of four, 150 m apart eastward and 250 m northward; bar 5 is at
  // 150, 250. The default alternates between the runway line and the crossing line, so both ways
  // of resolving are exercised.
  LeadOnInputs in;
  for (int b = 0; b < 8; ++b) {
    const double east = (b % 4) * 150.0;
    const double north = (b / 4) * 250.0;
    StopBar bar = Bar("B" + std::to_string(b), east, north, 90);
    bar.on = b % 3 == 0;
    in.bars.push_back(bar);
    in.lines.push_back(Line(bar.id, bar.id + "-R", "25C", Row(east, north, east - 100, north, 10), b % 2 == 0));
    in.lines.push_back(Line(bar.id, bar.id + "-X", "", Row(east, north, east - 40, north + 90, 8), b % 2 == 1));
  }
  in.activeDepartureRunways = {MakeCompositeKey("EDDF", "25C")};
  in.barClaims = {{MakeCompositeKey("EDDF", "07C/25C"), true}};
  in.claimSyncTimes = {{"EDDF", 990.0}};
  in.controllerEligible = true;

  TrafficSnapshot traffic;
  // A fixed seed gives the same field on every run, so a failing tick can be repeated. The
  // unsigned product wraps by definition, and the upper 24 bits divided by 2^24 give a value from
  // 0 up to, but not including, `range`.
  std::uint32_t seed = 12345;
  auto random = [&](double range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / static_cast<double>(1u << 24) * range;
  };
  for (int i = 0; i < 40; ++i) {
    TrafficTarget t;
    t.callsign = "AC" + std::to_string(i);
    t.origin = i % 4 == 0 ? "KJFK" : "EDDF";
    t.hasPlan = i % 5 != 0;
    t.departureRunway = i % 3 == 0 ? "07C" : "25C";
    traffic.targets.push_back(t);
  }

  // Each way of evaluating keeps its own memory. With a shared one, the second call of a tick
  // would see the first call's posts as already sent, and a difference could not build up over the
  // ticks.
  LeadOnMemory pruned;
  LeadOnMemory plain;
  int litSeen = 0;
  for (int tick = 0; tick < 40; ++tick) {
    for (TrafficTarget& t : traffic.targets) {
      // East runs from -400 to 800 and north from -300 to 600, well beyond the bars, so there are
      // aircraft for the pruning to leave out as well as near ones.
      t.position = At(random(1200) - 400, random(900) - 300);
      t.headingDeg = random(360);
      t.groundSpeedKt = random(30);
    }
    // Ticks 3, 10, 17, 24, 31 and 38 flip bars 3, 2, 1, 0, 7 and 6, which brings drops and
    // returning bars into the comparison.
    if (tick % 7 == 3) in.bars[tick % 8].on = !in.bars[tick % 8].on;
    in.now = 1000.0 + tick;
    in.nowNs = static_cast<std::int64_t>(in.now * 1e9);
    in.lightStatusStamps["EDDF"] = in.now;
    in.pruneByDistance = true;
    const LeadOnOutputs a = EvaluateLeadOnTick(in, traffic, pruned);
    in.pruneByDistance = false;
    const LeadOnOutputs b = EvaluateLeadOnTick(in, traffic, plain);
    EXPECT_EQ(a.stateDocuments, b.stateDocuments) << tick;
    EXPECT_EQ(a.litLineCommands, b.litLineCommands) << tick;
    EXPECT_EQ(a.statusTexts, b.statusTexts) << tick;
    EXPECT_EQ(a.subjects, b.subjects) << tick;
    EXPECT_EQ(a.logLines, b.logLines) << tick;
    for (const auto& [key, line] : a.lineStates) {
      litSeen += line.lit ? 1 : 0;
      EXPECT_EQ(line.lit, b.lineStates.at(key).lit) << tick << " " << key;
      EXPECT_EQ(line.cut, b.lineStates.at(key).cut) << tick << " " << key;
    }
  }
  // Two evaluations that light nothing would agree too. This makes sure the comparison had lit
  // lines to compare.
  EXPECT_GT(litSeen, 20) << "the field lit lines";
}

}  // namespace
