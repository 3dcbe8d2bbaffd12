// Which lead-on line a dropped bar lights for the aircraft at it, with the
// reason the controller reads; and what a pick means in each regime.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "automation/lead_on_resolution.h"
#include "local_frame.h"

namespace {

// With class 3 the bar is a holding position in the normal-ops cases below, where class 2 is
// refused.
BarSummary Bar(int lvp = 3) {
  BarSummary bar;
  bar.id = "B1";
  bar.centre = At(0, 0);
  bar.face = 90.0;
  bar.lvp = lvp;
  return bar;
}

LeadOnChoice Line(const std::string& id, const std::string& rwy, bool def = false, const std::string& note = "",
                  bool inop = false) {
  // The helper takes def ahead of note, but the choice is filled as id, runway, note, def, inop.
  // An empty runway makes the line a crossing line.
  return LeadOnChoice{id, rwy, note, def, inop};
}

// DLH1 waiting at the bar, from EDDF (departing here or not) for `runway`.
BarTarget Departure(const std::string& runway, bool departingHere = true) {
  BarTarget t;
  t.callsign = "DLH1";
  // 60 m east of a bar that faces 90, nose to the west: the aircraft stands on the waiting side
  // and points at the bar, so it can become the subject without a speed being set.
  t.position = At(60, 0);
  t.headingDeg = 270;
  t.hasFlightPlan = true;
  t.departureRunway = runway;
  t.departingHere = departingHere;
  return t;
}

struct ResolveCase {
  const char* name;
  std::vector<LeadOnChoice> choices;
  std::vector<BarTarget> targets;
  std::set<std::string> active;
  int lvp;
  // Counts through the full list of choices, with the lines out of service included: in the last
  // case L1 is passed over and L2 is still 1. With -1 no line is lit.
  int index;
  const char* reason;
  // Set where crossing lines exist but the defaults don't settle which one, having none or
  // several. A bar without a crossing line also gives -1, yet isn't ambiguous.
  bool ambiguous;
  // Rows that leave this out expect DLH1. The ones that end before an aircraft is chosen have to
  // spell out the empty subject.
  const char* subject = "DLH1";
};

TEST(ResolveLeadOnLine, TheLineAndItsReason) {
  // L1 serves either of its two ends. With 27L and 09L both active, the first leads to L2 and the
  // second to L1, so an aircraft without a runway can't be resolved to one end and falls through
  // to the crossing lines, of which this pair has none.
  const std::vector<LeadOnChoice> twoEnds = {Line("L1", "09L/27R"), Line("L2", "27L")};
  // For a departure from 07L nothing here matches, so the search goes on to X1 and X2. X2 wins as
  // the default at index 2, and its note turns up in brackets in the reason.
  const std::vector<LeadOnChoice> withCrossing = {Line("L1", "25C"), Line("X1", "", false), Line("X2", "", true, "via A")};
  // The cases follow the order in which the answer is settled: lines present, lines in service,
  // the bar's regime, an aircraft at the bar, its own runway, the active end, and last the
  // crossings.
  const ResolveCase cases[] = {
      {"no lines", {}, {Departure("27R")}, {"27R"}, 3, -1, "no lead-on lines authored at this bar", false, ""},
      {"every line out of service",
       {Line("L1", "27R", true, "", true), Line("X1", "", false, "", true)},
       {Departure("27R")},
       {"27R"},
       3,
       -1,
       "every lead-on line at this bar is out of service",
       false,
       ""},
      {"holding position in LVP only", twoEnds, {Departure("27R")}, {"27R"}, 2, -1,
       "bar is not the holding position in normal ops", false, ""},
      {"nobody at the bar", twoEnds, {}, {"27R"}, 3, -1, "no traffic at the bar", false, ""},
      {"the departure runway, through an alternative", twoEnds, {Departure("27R")}, {"27R"}, 3, 0, "27R -> L1", false},
      {"the departure runway not active: the active end",
       twoEnds,
       {Departure("27R")},
       {"27L"},
       3,
       1,
       "DLH1: 27R assigned but not active for departures - resolved to 27L -> L2",
       false},
      {"no departure runway, one active end here",
       twoEnds,
       {Departure("")},
       {"27L"},
       3,
       1,
       "DLH1: no departure runway assigned - resolved to 27L -> L2",
       false},
      {"no departure runway, several active ends here",
       twoEnds,
       {Departure("")},
       {"27L", "09L"},
       3,
       -1,
       "DLH1: no departure runway assigned, and this bar leads onto several active ends - no crossing line at this bar",
       false},
      {"departing where this bar has no line: the default crossing",
       withCrossing,
       {Departure("07L")},
       {"07L"},
       3,
       2,
       "DLH1: departing 07L, no line here for it - crossing -> X2 (via A), the default",
       false},
      {"an arrival and two crossing lines without a default",
       {Line("X1", ""), Line("X2", "")},
       {Departure("", false)},
       {"25C"},
       3,
       -1,
       "DLH1: not departing this field - 2 crossing lines and no default - pick one, or mark a default in the editor",
       true},
      {"an arrival and two defaults",
       {Line("X1", "", true), Line("X2", "", true)},
       {Departure("", false)},
       {"25C"},
       3,
       -1,
       "DLH1: not departing this field - 2 crossing lines and several defaults - pick one, or mark a default in the "
       "editor",
       true},
      {"an out-of-service line is no candidate",
       {Line("L1", "25C", false, "", true), Line("L2", "25C")},
       {Departure("25C")},
       {"25C"},
       3,
       1,
       "25C -> L2",
       false},
  };
  for (const ResolveCase& c : cases) {
    // The false is the LVP switch, so this whole table runs in normal ops. The reason is compared
    // word for word, and a changed wording must be changed here too.
    const LeadOnLineHit hit = ResolveLeadOnLine(Bar(c.lvp), c.choices, c.targets, c.active, false, LeadOnTuning{});
    EXPECT_EQ(hit.index, c.index) << c.name;
    EXPECT_EQ(hit.reason, c.reason) << c.name;
    EXPECT_EQ(hit.ambiguous, c.ambiguous) << c.name;
    EXPECT_EQ(hit.subject, c.subject) << c.name;
  }
}

TEST(ResolveLeadOnLine, InLvpTheLvpClassDecides) {
  const std::vector<LeadOnChoice> lines = {Line("L1", "25C")};
  EXPECT_EQ(ResolveLeadOnLine(Bar(1), lines, {Departure("25C")}, {"25C"}, true, {}).reason,
            "bar is not the holding position in LVP");
  EXPECT_EQ(ResolveLeadOnLine(Bar(2), lines, {Departure("25C")}, {"25C"}, true, {}).index, 0);
}

// The slashed form may stand on either side, since authored lines as well as the other designator
// can name both ends.
TEST(MatchesAnyAlternative, SlashedDesignators) {
  EXPECT_TRUE(MatchesAnyAlternative("09L/27R", "27R"));
  EXPECT_TRUE(MatchesAnyAlternative("27R", "09L/27R"));
  EXPECT_TRUE(MatchesAnyAlternative("25C", "25C"));
  EXPECT_FALSE(MatchesAnyAlternative("25C", "25L"));
  // Two empty designators must not match. Crossing lines and aircraft without a departure runway
  // both carry an empty one, and would otherwise be paired as if the runway fitted.
  EXPECT_FALSE(MatchesAnyAlternative("", ""));
  EXPECT_FALSE(MatchesAnyInSet({""}, ""));
  EXPECT_FALSE(MatchesAnyInSet({"", "07"}, "25"));
  // An empty member is passed over without ending the search, so the 07/25 next to it is still
  // found.
  EXPECT_TRUE(MatchesAnyInSet({"", "07/25"}, "25"));
}

struct StatusCase {
  const char* name;
  // Holds a line's index, -1 for all lines off, or kEveryPickedLine. An absent value means nobody
  // picked, which differs from picking all off.
  std::optional<int> pick;
  int lines;
  int lvpClass;
  bool lvpOn;
  int index;
  // Tells whether the resolver may choose a line itself. A valid pick rules that out, and so does
  // the wrong regime.
  bool automatic;
  const char* text;
};

TEST(DescribeBarLeadOnStatus, WhatAPickMeansInEachRegime) {
  const StatusCase cases[] = {
      {"picked lines, none authored", kEveryPickedLine, 0, 3, false, -1, false, "no lead-on lines authored at this bar"},
      {"picked lines", kEveryPickedLine, 2, 3, false, kEveryPickedLine, false,
       "every line lit - picked from the bar menu"},
      {"picked lines, wrong regime", kEveryPickedLine, 2, 1, true, -1, false,
       "bar is not the holding position in LVP - the pick lights nothing"},
      {"all off", -1, 2, 3, false, -1, false, "all lines off - picked from the bar menu"},
      {"one line", 1, 2, 3, false, 1, false, ""},
      {"one line, wrong regime", 1, 2, 2, false, -1, false,
       "bar is not the holding position in normal ops - the pick lights nothing"},
      {"no pick", std::nullopt, 2, 3, false, -1, true, ""},
      {"a line beyond the bar's", 5, 2, 3, false, -1, true, ""},
      {"no pick, wrong regime", std::nullopt, 2, 1, true, -1, false,
       "bar is not the holding position in LVP - regime-dark is not a clearance"},
  };
  for (const StatusCase& c : cases) {
    const LeadOnStatus status = DescribeBarLeadOnStatus(c.pick, c.lines, c.lvpClass, c.lvpOn);
    EXPECT_EQ(status.index, c.index) << c.name;
    EXPECT_EQ(status.automaticAllowed, c.automatic) << c.name;
    EXPECT_EQ(status.text, c.text) << c.name;
  }
}

}  // namespace
