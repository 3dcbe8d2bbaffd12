// The menu's rows as they are built from a snapshot, before any drawing: the
// texts of the settings rows, the LVP, sign-in and service rows, the claims
// list's rows with their boxes, and which rows a scrolled list shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "config/settings.h"
#include "scope/claims_list.h"
#include "scope/menu_rows.h"
#include "state/keys.h"

namespace {

// Not a number and infinity have no useful text, so the cases below expect a plain "-" for them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Gives the first row with this id, or null if there is none. The pointer leads into the caller's
// vector and must be looked up again once that vector is built anew.
const MenuRow* FindRow(const std::vector<MenuRow>& rows, const std::string& id) {
  for (const MenuRow& row : rows)
    if (row.id == id) return &row;
  return nullptr;
}

// Returns a copy of the text, since the rows end with the call. A missing row gives a text of its
// own, such as "(no row token)", so a test can expect a row's absence by the same comparison.
std::string ValueOf(const MenuSnapshot& snapshot, const std::string& id) {
  const std::vector<MenuRow> rows = BuildFixedMenuRows(snapshot);
  const MenuRow* row = FindRow(rows, id);
  return row ? row->value : "(no row " + id + ")";
}

// A closed section yields its header alone, so the lookups below need these keys. miniWindows
// keeps its default, on which the check for a missing leadclose row relies.
MenuSnapshot AllOpen() {
  MenuSnapshot s;
  s.openSections = {"bar", "ihp", "thl", "rel", "lead"};
  // The snapshot holds this speed in metres per second while the row shows knots, hence the
  // factor.
  s.relDepSpd = 8 * kMetresPerSecondPerKnot;
  return s;
}

TEST(MenuRows, SettingValuesAreWordsAndNumbersWithoutLimits) {
  // The table also fixes what happens out of range: bar styles 6 and -4 both read "Triangle",
  // hideIhp 9 reads "none", leadShow 7 reads "mini window". A horizon of 12.9 is cut to "12s", not
  // rounded up.
  const struct {
    const char* id;
    void (*set)(MenuSnapshot&);
    const char* value;
  } cases[] = {
      {"auto", [](MenuSnapshot& s) { s.autoMode = true; s.autoModeTime = 45; }, "on (45s)"},
      {"auto", [](MenuSnapshot& s) { s.autoMode = false; }, "off"},
      {"barvis", [](MenuSnapshot& s) { s.barStyle = 2; }, "Scandinavian"},
      {"barvis", [](MenuSnapshot& s) { s.barStyle = 5; }, "SAAB"},
      {"barvis", [](MenuSnapshot& s) { s.barStyle = 6; }, "Triangle"},
      {"barvis", [](MenuSnapshot& s) { s.barStyle = -4; }, "Triangle"},
      {"aprondim", [](MenuSnapshot& s) { s.apronDim = true; }, "dim"},
      {"ihphide", [](MenuSnapshot& s) { s.hideIhp = 2; }, "all"},
      {"ihphide", [](MenuSnapshot& s) { s.hideIhp = 9; }, "none"},
      {"ihpdisp", [](MenuSnapshot& s) { s.ihpDisplay = 1; }, "color"},
      {"ihpdot", [](MenuSnapshot& s) { s.ihpSize = 4; }, "4"},
      {"thlhz", [](MenuSnapshot& s) { s.thlHorizon = 12.9; }, "12s"},
      {"thlhz", [](MenuSnapshot& s) { s.thlHorizon = nan; }, "-"},
      {"relcantic", [](MenuSnapshot& s) { s.relCantic = 3.0; }, "3.0s"},
      {"relairborne", [](MenuSnapshot& s) { s.relAirborne = 300.0; }, "300 ft"},
      {"reldepspd", [](MenuSnapshot& s) { s.relDepSpd = 8 * kMetresPerSecondPerKnot; }, "8 kt"},
      {"reldepspd", [](MenuSnapshot& s) { s.relDepSpd = 0.0; }, "any speed"},
      {"reldepspd", [](MenuSnapshot& s) { s.relDepSpd = inf; }, "-"},
      {"reldepspd", [](MenuSnapshot& s) { s.relDepSpd = nan; }, "-"},
      {"relarrwin", [](MenuSnapshot& s) { s.relArrWin = 30.0; }, "30 s"},
      {"leadshow", [](MenuSnapshot& s) { s.leadShow = 1; }, "main radar"},
      {"leadshow", [](MenuSnapshot& s) { s.leadShow = 7; }, "mini window"},
      {"leadoff", [](MenuSnapshot& s) { s.leadOffMode = 1; }, "On"},
      {"leadoff", [](MenuSnapshot& s) { s.leadOffMode = 0; }, "Active Rwy"},
      {"leadminisec", [](MenuSnapshot& s) { s.leadMiniSec = 0; }, "until red"},
      {"leadminisec", [](MenuSnapshot& s) { s.leadMiniSec = 60; }, "60 s"},
      {"leadclose", [](MenuSnapshot& s) { s.miniWindows = 2; }, "2 open"},
  };
  for (const auto& c : cases) {
    MenuSnapshot s = AllOpen();
    c.set(s);
    EXPECT_EQ(ValueOf(s, c.id), c.value) << c.id;
  }
  // A value far too large is written out in full.
  MenuSnapshot huge = AllOpen();
  huge.relAirborne = 1e300;
  const std::string written = ValueOf(huge, "relairborne");
  // 1e300 has 301 digits before the decimal point and " ft" adds 3, so a text cut to a shorter
  // buffer would fail by its length.
  EXPECT_EQ(written.size(), 301u + 3);
  EXPECT_EQ(written.substr(written.size() - 3), " ft");
  // Closed sections show their headers alone; no mini window, no close row.
  EXPECT_EQ(FindRow(BuildFixedMenuRows(MenuSnapshot{}), "barvis"), nullptr);
  EXPECT_EQ(FindRow(BuildFixedMenuRows(AllOpen()), "leadclose"), nullptr);
}

TEST(MenuRows, TheLvpSignInAndServiceRows) {
  MenuSnapshot s;
  std::vector<MenuRow> rows = BuildFixedMenuRows(s);
  EXPECT_EQ(rows[0].id, "") << "without a claim the LVP row carries no command";
  EXPECT_EQ(rows[0].value, "claim a runway first");
  EXPECT_EQ(ValueOf(s, "token"), "browser");
  EXPECT_EQ(FindRow(rows, "token")->label, "Set token");
  EXPECT_EQ(rows.back().kind, kMenuSeparator);

  s.lvpAirports = {"EDDF"};
  s.lvp.activeAirports = {"EDDF"};
  s.lvp.lvpAirports = {"EDDF"};
  s.hasToken = true;
  s.serviceRows = {{"Briefing", "https://varnoke.example/b"}, {"Empty", ""}};
  rows = BuildFixedMenuRows(s);
  EXPECT_EQ(rows[0].label, "LVP EDDF (CAT II/III bars)");
  EXPECT_EQ(rows[0].value, "on");
  EXPECT_EQ(FindRow(rows, "token")->label, "Change token");
  // A service row's id is the command, the separator \x1F and the address.
  ASSERT_NE(FindRow(rows, "srvmenu\x1Fhttps://varnoke.example/b"), nullptr);
  EXPECT_EQ(FindRow(rows, "srvmenu\x1Fhttps://varnoke.example/b")->label, "Briefing");
  EXPECT_NE(FindRow(rows, "srvmenu\x1F"), nullptr) << "a row without an address keeps its row";

  // The count comes from this list; s.lvp still names EDDF alone.
  s.lvpAirports = {"EDDF", "EDDM"};
  // While a device link runs, its cancel row replaces the token row, even though hasToken is still
  // set.
  s.deviceLinkRunning = true;
  s.deviceLinkShortCode = "AB-12";
  EXPECT_EQ(ValueOf(s, "lvp"), "2 airports");
  EXPECT_EQ(ValueOf(s, "linkcancel"), "AB-12 - cancel");
  EXPECT_EQ(ValueOf(s, "token"), "(no row token)");
  s.deviceLinkShortCode.clear();
  EXPECT_EQ(ValueOf(s, "linkcancel"), "cancel");
}

TEST(MenuRows, AScrolledListShowsTenRowsBetweenItsScrollRows) {
  std::vector<MenuRow> rows(3);
  for (int i = 0; i < 25; ++i) {
    MenuRow row;
    row.id = "r" + std::to_string(i);
    rows.push_back(row);
  }
  // scroll goes in by reference and comes back corrected. Of 25 rows ten are shown, so the last
  // possible start is 25 - 10 = 15, and there nothing is left to scroll down to.
  int scroll = 20;
  std::vector<MenuRow> shown = SelectVisibleRows(rows, 3, scroll);
  EXPECT_EQ(scroll, 15);
  ASSERT_EQ(shown.size(), 3u + 1 + 10);
  EXPECT_EQ(shown[3].label, "^ 15 more");
  EXPECT_EQ(shown[4].id, "r15");
  EXPECT_EQ(shown.back().id, "r24");

  // From start 4 the list shows r4 to r13: 4 rows are hidden above and 25 - 4 - 10 = 11 below, so
  // both scroll rows appear.
  scroll = 4;
  shown = SelectVisibleRows(rows, 3, scroll);
  EXPECT_EQ(shown.size(), 3u + 1 + 10 + 1);
  EXPECT_EQ(shown.back().label, "v 11 more");
  EXPECT_EQ(shown.back().id, "scrolldown");

  scroll = -3;
  shown = SelectVisibleRows(std::vector<MenuRow>(rows.begin(), rows.begin() + 13), 3, scroll);
  EXPECT_EQ(scroll, 0);
  EXPECT_EQ(shown.size(), 13u) << "ten rows fit without scrolling";
}

TEST(ClaimsList, RowsPerAirportWithTheirHoldersAndBoxes) {
  ClaimsView view;
  EXPECT_EQ(BuildClaimsListRows(view).at(0).label, "(no active airport)");
  view.activeAirports = {"EDDF", "EDDK"};
  // EDDK is active but has an empty runway list, so it gets no row.
  view.runways = {{"EDDF", {"18", "25C", "APRON"}}, {"EDDK", {}}};
  EXPECT_EQ(BuildClaimsListRows(view).size(), 1u);
  EXPECT_EQ(BuildClaimsListRows(view)[0].label, "+ EDDF");
  view.runways = {};
  EXPECT_EQ(BuildClaimsListRows(view).at(0).label, "(no stop bars at active airports)");

  view.runways = {{"EDDF", {"18", "25C", "APRON"}}};
  view.expanded = {"EDDF"};
  // 25C counts as this controller's own although barOwners names a callsign for it too; 18 has an
  // owner but no claim here, so it shows as held by another.
  view.barClaims = {{MakeCompositeKey("EDDF", "25C"), true}};
  view.barOwners = {{MakeCompositeKey("EDDF", "18"), "EDDF_N_TWR"},
                    {MakeCompositeKey("EDDF", "25C"), "EDDF_TWR"},
                    {MakeCompositeKey("EDDF", "APRON"), "A_TWR,B_TWR"}};
  view.relOwners = {{MakeCompositeKey("EDDF", "APRON"), "C_TWR"}};
  std::vector<MenuRow> rows = BuildClaimsListRows(view);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].label, "- EDDF");
  EXPECT_EQ(rows[1].kind, kMenuColumnHeaders);
  EXPECT_EQ(rows[2].value, "EDDF_N_TWR");
  EXPECT_TRUE(rows[2].barOther);
  EXPECT_TRUE(rows[3].barMine);
  EXPECT_EQ(rows[3].value, "") << "this controller's own claim shows no callsign";
  // The two are the names in the comma-separated bar owners. C_TWR, entered in relOwners, is not
  // counted, nor does it show once the bar owners are cut to A_TWR below.
  EXPECT_EQ(rows[4].value, "2 held");
  EXPECT_FALSE(rows[4].barOther) << "the apron box is never dull red";
  EXPECT_FALSE(rows[4].relOther);
  view.barOwners[MakeCompositeKey("EDDF", "APRON")] = "A_TWR";
  EXPECT_EQ(BuildClaimsListRows(view)[4].value, "A_TWR");

  // Four entries make two rows, since those of one airport and runway are merged: 08L gathers bar,
  // thl and rel although 26R stands between them.
  view.heldInactive = {{"EDDM", "08L", "bar", ""}, {"EDDM", "26R", "thl", ""}, {"EDDM", "08L", "thl", ""},
                       {"EDDM", "08L", "rel", ""}};
  rows = BuildClaimsListRows(view);
  ASSERT_EQ(rows.size(), 5u + 3 + 2);
  EXPECT_EQ(rows[5].label, "NOT ACTIVE - still held");
  EXPECT_EQ(rows[6].label, "click a box to release");
  // The literal is split because \x takes in every hex digit that follows: the E of EDDM and the 0
  // of 08L would become part of the escape.
  EXPECT_EQ(rows[8].id, "offrel\x1F" "EDDM\x1F" "08L");
  EXPECT_EQ(rows[8].label, "EDDM 08L");
  EXPECT_TRUE(rows[8].barMine && rows[8].thlMine && rows[8].relMine);
  EXPECT_TRUE(rows[9].thlMine);
  EXPECT_FALSE(rows[9].barMine || rows[9].relMine);
}

}  // namespace
