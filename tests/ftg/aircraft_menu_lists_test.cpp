// The aircraft menu's lists: their lines, scrolling twelve at a time, and
// their place beside the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftg/views/aircraft_menu_lists.h"

namespace {

// Keeps the order of the items, so comparing the texts also checks how the list is sorted.
std::vector<std::string> ListTexts(const std::vector<MenuListItem>& items) {
  std::vector<std::string> texts;
  for (const MenuListItem& item : items) texts.push_back(item.text);
  return texts;
}

// Sets just the fields these tests need: what a list line shows, and the id that ends up in the
// item's command.
FtgStandardRoute ListedRoute(std::int32_t id, const std::string& name, const std::string& dir,
                             std::vector<std::string> runways) {
  FtgStandardRoute route;
  route.id = id;
  route.name = name;
  route.dir = dir;
  route.rwys = std::move(runways);
  return route;
}

TEST(AircraftMenuLists, StandardRoutesForTheFlightComeFirstThenTheOthers) {
  const FtgStandardRoute a = ListedRoute(3, "F2 DEP", "dep", {"28", "22"});
  const FtgStandardRoute b = ListedRoute(7, "A ARR", "arr", {});
  const FtgStandardRoute c = ListedRoute(9, "ANY", "any", {});
  // The direction is put in capitals and the runways are joined in the order they are stored, here
  // 28 before 22. A route for any direction without runways shows its name alone, with no trailing
  // blanks.
  EXPECT_EQ(StdRouteLine(a), "F2 DEP  DEP  28/22");
  EXPECT_EQ(StdRouteLine(c), "ANY");

  // The first list holds the routes that suit the flight, the second the rest. The numbering runs
  // on across the heading: 1 above it, then 2 and 3.
  const std::vector<MenuListItem> items = StdRouteItems({&a}, {&b, &c});
  EXPECT_EQ(ListTexts(items), (std::vector<std::string>{"1  F2 DEP  DEP  28/22", "- other routes -", "2  A ARR  ARR",
                                                        "3  ANY"}));
  // The id carries the route's own id, 3, and not its line number, 1.
  EXPECT_EQ(items[0].id, "stdto:3");
  EXPECT_EQ(items[0].colour, RGB(120, 215, 155));
  // A heading is an item like the others, so it needs an id that stands for no choice; the
  // placeholder lines use the same one.
  EXPECT_EQ(items[1].id, "na");
  EXPECT_EQ(items[2].colour, RGB(128, 130, 136));

  // When other routes exist, a line saying that none suits the flight takes the place of the first
  // group. With both groups empty a single different line is all there is.
  EXPECT_EQ(ListTexts(StdRouteItems({}, {&a, &b, &c})).front(), "(none for this flight)");
  EXPECT_EQ(ListTexts(StdRouteItems({}, {})), std::vector<std::string>{"(no standard routes here)"});
}

TEST(AircraftMenuLists, HoldingPointsMarkTheChosenEnd) {
  FtgHoldCandidate hold;
  hold.barLabel = "C-22";
  hold.barRunways = {"04", "22"};
  // The same hold is passed twice, so only the index can decide which line gets the mark.
  std::vector<MenuListItem> items = HoldingPointItems({hold, hold}, 1);
  EXPECT_EQ(ListTexts(items), (std::vector<std::string>{"  1  HOLD C-22  04/22", "> 2  HOLD C-22  04/22",
                                                        "  end of route (no holding point)"}));
  // Lines count from 1 but ids from 0: the line numbered 2 is stdhp:1. The value -1 stands for the
  // end of the route, both in the id and as the chosen index.
  EXPECT_EQ(items[1].id, "stdhp:1");
  EXPECT_EQ(items[2].id, "stdhp:-1");
  EXPECT_EQ(HoldingPointItems({}, -1).front().text, "> end of route (no holding point)");
}

TEST(AircraftMenuLists, HandoffTargetsLeaveThisControllerOut) {
  // The empty name is dropped as well as this controller's own, which leaves one target out of
  // three.
  const std::vector<MenuListItem> items = HandoffItems({"KROC_TWR", "", "KROC_GND"}, "KROC_TWR");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "-> KROC_GND");
  EXPECT_EQ(items[0].id, "hoto:KROC_GND");
  const std::vector<MenuListItem> alone = HandoffItems({"KROC_TWR"}, "KROC_TWR");
  EXPECT_EQ(alone[0].text, "(no other Varnoke controller here)");
  EXPECT_EQ(alone[0].id, "na");
}

TEST(AircraftMenuLists, ALongListShowsTwelveAndKeepsItsScrollWithin) {
  std::int32_t scroll = 7;
  // The scroll position is passed by reference and corrected in place, so the caller's value is
  // valid again after each call.
  MenuListView view = ViewMenuList("STANDARD ROUTES", 10, scroll);
  EXPECT_EQ(scroll, 0) << "a short list starts at its top";
  EXPECT_EQ(view.shown, 10u);
  EXPECT_FALSE(view.scrolls);

  scroll = 0;
  view = ViewMenuList("STANDARD ROUTES", 14, scroll);
  EXPECT_EQ(view.title, "STANDARD ROUTES  1-12 / 14");
  EXPECT_EQ(view.shown, 12u);
  scroll = 8;
  view = ViewMenuList("STANDARD ROUTES", 14, scroll);
  EXPECT_EQ(scroll, 2);
  EXPECT_EQ(view.first, 2u);
  EXPECT_EQ(view.title, "STANDARD ROUTES  3-14 / 14");
  scroll = -4;
  ViewMenuList("HANDOFF TO", 13, scroll);
  EXPECT_EQ(scroll, 0);
}

TEST(AircraftMenuLists, AListOpensBesideTheMenuOrOnItsLeftWhenThereIsNoRoom) {
  const RECT area{0, 0, 1000, 600};
  const RECT menu{500, 100, 740, 225};
  // The list starts 2 px right of the menu, at 740 + 2 = 742, and with a width of 200 it ends at
  // 942, inside the area's 1000.
  RECT list = PlaceMenuList(menu, menu.top + 18, 200, 130, area);
  EXPECT_EQ(list.left, 742);
  EXPECT_EQ(list.top, 118);
  // On the right this list would end at 900 + 2 + 290 = 1192, past the edge at 1000, so it goes to
  // the left of the menu with the same gap of 2 px.
  const RECT nearEdge{660, 100, 900, 225};
  list = PlaceMenuList(nearEdge, nearEdge.top + 79, 290, 130, area);
  EXPECT_EQ(list.left, 660 - 290 - 2);
  // From 550 a height of 130 would reach 680, below the area's bottom at 600.
  list = PlaceMenuList(menu, 550, 200, 130, area);
  EXPECT_EQ(list.bottom, 600) << "kept inside the radar area";
}

}  // namespace
