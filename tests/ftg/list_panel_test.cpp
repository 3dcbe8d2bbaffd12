// The FTG list panel's rows: what each flight shows, each callsign once,
// "Mine only", the order and the scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftg/views/list_panel.h"

namespace {

// Arguments left out stay empty, so naming only `by` gives a session that is neither stopped nor
// offered to anyone.
FtgSession PanelSession(const std::string& by, const std::string& stop = "", const std::string& ho = "") {
  FtgSession session;
  session.by = by;
  session.stop = stop;
  session.ho = ho;
  return session;
}

// One airport with a few of each kind of flight, seen by KROC_TWR.
FtgPanelSources PanelSources() {
  FtgPanelSources in;
  in.me = "KROC_TWR";
  FtgServerState& s = in.states["KROC"];
  s.active = {"ASA1", "DAL2", "UAL3", "JBU4", "AAL5", "SWA6", "EGF7"};
  s.sessions["ASA1"] = PanelSession("KROC_TWR");
  s.sessions["DAL2"] = PanelSession("KROC_TWR", "offrte");
  s.sessions["UAL3"] = PanelSession("KROC_TWR", "stop");
  s.sessions["JBU4"] = PanelSession("KROC_GND", "", "KROC_TWR");
  // The name is longer than the status shows: the test expects its first nine characters,
  // KROC_GNDE. SWA6 gets no session at all and is expected to read Accepted.
  s.sessions["AAL5"] = PanelSession("KROC_GNDEAST_1");
  s.sessions["EGF7"].disc = true;
  s.routes["ASA1"] = {1, 2};
  // ASA1 is active as well as requested, drafted and among the pilots, so one callsign comes in
  // from four lists and must still give one row.
  s.requests = {"ASA1", "N100"};
  s.reqBy["N100"] = "KROC_GND";
  s.declined = {"N200"};
  // Draft and stop keys are airport, bar, callsign. A key without the bar, as in `nokey`, must
  // give no row.
  in.drafts["KROC|N300"] = {4};
  in.drafts["KROC|ASA1"] = {5};
  in.drafts["nokey"] = {6};
  // UAL3 has no entry in `routes`, so the e2 expected for it can only come from these two edges.
  in.stops["KROC|UAL3"] = {7, 8};
  in.pilots = {"N400", "N500", "ASA1"};
  in.capable = {"N400", "N500"};
  in.routeText = [](const std::string&, const std::vector<std::int32_t>& edges) {
    return "e" + std::to_string(edges.size());
  };
  in.nearbyTraffic = [](const std::string& callsign) { return callsign == "N400"; };
  return in;
}

// The pointer leads into `rows` and lasts only as long as that vector. It is the first match, so a
// callsign listed twice goes unnoticed here.
const FtgPanelRow* RowOf(const std::vector<FtgPanelRow>& rows, const std::string& callsign) {
  for (const FtgPanelRow& row : rows)
    if (row.callsign == callsign) return &row;
  return nullptr;
}

TEST(FtgListPanelRows, EachFlightIsListedOnceWithItsStatus) {
  const FtgPanelSources in = PanelSources();
  std::vector<FtgPanelRow> rows = CollectFtgPanelRows(in);
  const struct {
    const char* callsign;
    const char* status;
    int group;
    const char* route;
  } expected[] = {
      {"ASA1", "SENT", 0, "e2"},        {"DAL2", "OFF RTE", 0, "-"},   {"UAL3", "STOP", 0, "e2"},
      {"JBU4", "HANDOFF?", 0, "-"},     {"AAL5", "KROC_GNDE", 0, "-"}, {"SWA6", "Accepted", 0, "-"},
      {"EGF7", "DISC", 0, "-"},         {"N100", "Pending", 1, "-"},   {"N200", "REJECTED", 1, "-"},
      {"N300", "Draft", 1, "e1"},       {"N400", "-", 2, "-"},
  };
  // Seven active flights, N100, N200, N300 and N400 make 11. With each of the 11 names found
  // below, the equal count proves that no callsign is doubled.
  EXPECT_EQ(rows.size(), std::size(expected)) << "ASA1's request and draft and the unlisted pilots add no rows";
  for (const auto& e : expected) {
    const FtgPanelRow* row = RowOf(rows, e.callsign);
    ASSERT_NE(row, nullptr) << e.callsign;
    EXPECT_EQ(row->status, e.status) << e.callsign;
    EXPECT_EQ(row->group, e.group) << e.callsign;
    EXPECT_EQ(FtgPanelRouteText(in, *row), e.route) << e.callsign;
  }
  EXPECT_TRUE(RowOf(rows, "N300")->draft);
  EXPECT_TRUE(RowOf(rows, "N200")->rejected);
  EXPECT_TRUE(RowOf(rows, "N200")->listed);
  EXPECT_FALSE(RowOf(rows, "N300")->listed);
  EXPECT_EQ(RowOf(rows, "N400")->icao, "");

  FtgPanelSources other = PanelSources();
  other.states["KROC"].sessions["JBU4"].ho = "KROC_APP_WEST";
  // The offer now goes to someone else, so the status names the receiver, cut to ten characters.
  // The temporary vector lives to the end of the statement, long enough for the pointer.
  EXPECT_EQ(RowOf(CollectFtgPanelRows(other), "JBU4")->status, "HO->KROC_APP_W");
}

TEST(FtgListPanelRows, MineOnlyKeepsDraftsAndWhatThisControllerRunsOrIsOffered) {
  const FtgPanelSources in = PanelSources();
  std::vector<FtgPanelRow> rows = CollectFtgPanelRows(in);
  std::vector<std::string> kept;
  for (const FtgPanelRow& row : rows)
    if (KeepRowWhenMineOnly(row, in.states, in.me)) kept.push_back(row.callsign);
  // Still in the order collected, UAL3 before JBU4, since nothing has been sorted. AAL5 is run by
  // another, SWA6 and EGF7 by nobody, and N100 was requested by KROC_GND.
  EXPECT_EQ(kept, (std::vector<std::string>{"ASA1", "DAL2", "UAL3", "JBU4", "N300"}));

  FtgServerState state;
  state.reqBy["N100"] = "KROC_TWR";
  FtgPanelRow request{"N100", "KROC", "Pending"};
  EXPECT_TRUE(KeepRowWhenMineOnly(request, {{"KROC", state}}, "KROC_TWR"));
  EXPECT_FALSE(KeepRowWhenMineOnly(FtgPanelRow{"N1", ""}, {}, "")) << "no callsign of my own: nothing is mine";
}

TEST(FtgListPanelRows, SortedByGroupThenCallsignAndScrolledTenAtATime) {
  const std::vector<std::string> sorted{"AAL5", "ASA1", "DAL2", "EGF7", "JBU4", "SWA6",
                                        "UAL3", "N100", "N200", "N300", "N400"};
  // Only the rows shown are sorted: each view gets the rows a whole sort
  // puts there, in order.
  const struct {
    std::size_t first;
    std::size_t shown;
  } views[] = {{0, 10}, {1, 10}, {0, 11}, {4, 3}, {10, 1}, {0, 0}};
  for (const auto& v : views) {
    std::vector<FtgPanelRow> rows = CollectFtgPanelRows(PanelSources());
    ASSERT_EQ(rows.size(), sorted.size());
    std::vector<std::string> order;
    for (const FtgPanelRow& row : TakeShownPanelRows(rows, PanelRowsView{v.first, v.shown})) order.push_back(row.callsign);
    const auto from = sorted.begin() + static_cast<std::ptrdiff_t>(v.first);
    EXPECT_EQ(order, std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(v.shown)))
        << "from " << v.first << ", " << v.shown << " shown";
  }

  std::int32_t scroll = 5;
  // `scroll` is read and written back: 12 rows with ten shown leave 2 as the furthest start, so 5
  // becomes 2. Four rows all fit, so 3 goes back to 0 below.
  const PanelRowsView view = ViewPanelRows(12, scroll);
  EXPECT_EQ(scroll, 2);
  EXPECT_EQ(view.first, 2u);
  EXPECT_EQ(view.shown, 10u);
  scroll = 3;
  EXPECT_EQ(ViewPanelRows(4, scroll).shown, 4u);
  EXPECT_EQ(scroll, 0);
}

// The panel keeps the rows of the states' lists sorted from draw to draw
// and puts the few others (drafts, other traffic) among them for the view:
// every view shows what a whole sort of all the rows would, "Mine only" or
// not; the kept rows are made again when the state copy, this controller
// or "Mine only" changed, and only then.
TEST(FtgListPanelRows, KeptListedRowsAndTheOthersShowAsOneSortedList) {
  const FtgPanelSources in = PanelSources();
  const struct {
    bool mineOnly;
    std::vector<std::string> sorted;
  } cases[] = {
      {false, {"AAL5", "ASA1", "DAL2", "EGF7", "JBU4", "SWA6", "UAL3", "N100", "N200", "N300", "N400"}},
      {true, {"ASA1", "DAL2", "JBU4", "UAL3", "N300"}},
  };
  for (const auto& c : cases) {
    ListedPanelRows kept;
    // Made once and used for every view of this case, so taking a view must leave the kept rows as
    // they were.
    KeepListedPanelRows(kept, in.states, 1, in.me, c.mineOnly);
    for (std::size_t first = 0; first <= c.sorted.size(); ++first) {
      for (std::size_t shown = 0; first + shown <= c.sorted.size(); ++shown) {
        std::vector<FtgPanelRow> others = CollectUnlistedPanelRows(in, kept.callsigns);
        // The kept rows were filtered when they were made; the others need it here. That drops
        // N400 and keeps the draft N300, so 4 + 1 rows remain instead of 9 + 2.
        if (c.mineOnly)
          std::erase_if(others, [&](const FtgPanelRow& row) { return !KeepRowWhenMineOnly(row, in.states, in.me); });
        ASSERT_EQ(kept.rows.size() + others.size(), c.sorted.size()) << c.mineOnly;
        std::vector<std::string> order;
        for (const FtgPanelRow& row : TakeShownPanelRows(kept.rows, others, PanelRowsView{first, shown}))
          order.push_back(row.callsign);
        const auto from = c.sorted.begin() + static_cast<std::ptrdiff_t>(first);
        EXPECT_EQ(order, std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(shown)))
            << "mine only " << c.mineOnly << ", from " << first << ", " << shown << " shown";
      }
    }
  }

  ListedPanelRows kept;
  FtgPanelSources changed = PanelSources();
  KeepListedPanelRows(kept, changed.states, 7, changed.me, false);
  // A changed state alone does not bring the rows up to date; whoever changes it has to pass a new
  // revision number as well.
  changed.states["KROC"].requests.push_back("N999");
  const auto listed = [&] { return kept.callsigns.count("N999") > 0; };
  KeepListedPanelRows(kept, changed.states, 7, changed.me, false);
  EXPECT_FALSE(listed()) << "the same revision of the copy: kept";
  KeepListedPanelRows(kept, changed.states, 8, changed.me, false);
  EXPECT_TRUE(listed()) << "a new revision: made again";
  EXPECT_EQ(RowOf(kept.rows, "JBU4")->status, "HANDOFF?");
  // JBU4 is offered to KROC_TWR, so the same flight reads as a question to that controller and as
  // an outgoing handoff to KROC_GND.
  KeepListedPanelRows(kept, changed.states, 8, "KROC_GND", false);
  EXPECT_EQ(RowOf(kept.rows, "JBU4")->status, "HO->KROC_TWR") << "another controller: made again";
  KeepListedPanelRows(kept, changed.states, 8, "KROC_GND", true);
  EXPECT_EQ(RowOf(kept.rows, "ASA1"), nullptr) << "\"Mine only\": made again";
}

TEST(FtgListPanelRows, LongRouteTextsAreCut) {
  EXPECT_EQ(CutRouteText("A B C"), "A B C");
  // 28 characters is the longest text left whole. One more is cut to 26 and two dots, which is 28
  // again.
  EXPECT_EQ(CutRouteText(std::string(28, 'x')), std::string(28, 'x'));
  EXPECT_EQ(CutRouteText(std::string(29, 'x')), std::string(26, 'x') + "..");
}

}  // namespace
