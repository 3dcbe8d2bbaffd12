// The follow-the-greens overlay on a screen: a shown route with its lit
// greens and the part a red bar holds, what is drawn at an airport where
// nothing is shown, the width gate, the discard of a preview whose network
// was republished, the route editor's objects, and the copies the screen
// draws from.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ftg/views/ftg_view.h"
#include "ftg/views/route_overlay.h"
#include "ftg/views/screen_ftg_copies.h"
#include "ftg_views_fixture.h"

namespace {

using namespace ftgviews;

constexpr COLORREF kLitMine = RGB(85, 174, 112);  // ftgColRoute lightened
constexpr COLORREF kHeldMine = RGB(44, 74, 53);
constexpr COLORREF kPlainEdge = RGB(84, 92, 102);

class FtgOverlay : public FtgViewsTest {
 protected:
  // ASA1 runs along A under this controller's session, every edge lit.
  void ShowAsa1() {
    Publish();
    ServiceState([](FtgServerState& s) {
      s.active = {"ASA1"};
      s.sessions["ASA1"].by = "TEST_TWR";
      s.routes["ASA1"] = {1, 2, 3};
      s.greens = {1, 2, 3};
    });
    ftgShownRoutes.insert("ASA1");
    Aircraft("ASA1", At(-140, 0));
  }
};

TEST_F(FtgOverlay, AShownRouteIsLitUpToTheRedBarAndDimmedBeyondIt) {
  ShowAsa1();
  Draw();
  EXPECT_EQ(PixelAt(-100, 0), kLitMine);
  EXPECT_EQ(PixelAt(20, 0), kLitMine);
  EXPECT_EQ(PixelAt(80, 0), kLitMine);
  EXPECT_EQ(PixelAt(130, 0), kHeldMine) << "held behind A-HOLD";
  EXPECT_EQ(PixelAt(-50, -60), kPlainEdge) << "taxiway B is plain network";
  EXPECT_EQ(log_.Lines("ftg draw"),
            std::vector<std::string>{"ftg draw ASA1 @ TEST: edges=3/3 len=300m S=10 off=0 dead=0 endS=- "
                                     "barS=250/A-HOLD gap=0m redbars=1"});

  // The aircraft moves 60 m on: what lies more than 30 m behind it goes;
  // the line is logged again only because it changed.
  menuHost_.targets.front().lon = At(-80, 0).lon;
  Draw();
  Draw();
  EXPECT_NE(PixelAt(-130, 0), kLitMine);
  EXPECT_EQ(PixelAt(-100, 0), kLitMine);
  EXPECT_EQ(log_.Lines("ftg draw").size(), 2u);
  EXPECT_EQ(log_.Lines("ftg draw").back(),
            "ftg draw ASA1 @ TEST: edges=3/3 len=300m S=70 off=0 dead=40 endS=- barS=250/A-HOLD gap=0m redbars=1");
}

// Every open screen draws the route, but the log gets the flight's line
// once each time it changes; a flight whose route went is forgotten.
TEST_F(FtgOverlay, SeveralScreensLogAFlightsDrawLineOnceEachTimeItChanges) {
  ShowAsa1();
  const std::vector<CVrnScreen*> screens{screen_, OpenScreen(), OpenScreen()};
  const auto drawAll = [&] {
    for (CVrnScreen* screen : screens) FullRefresh(screen);
  };
  drawAll();
  drawAll();
  EXPECT_EQ(log_.Lines("ftg draw"),
            std::vector<std::string>{"ftg draw ASA1 @ TEST: edges=3/3 len=300m S=10 off=0 dead=0 endS=- "
                                     "barS=250/A-HOLD gap=0m redbars=1"});

  menuHost_.targets.front().lon = At(-80, 0).lon;
  drawAll();
  EXPECT_EQ(log_.Lines("ftg draw").size(), 2u);
  EXPECT_EQ(log_.Lines("ftg draw").back(),
            "ftg draw ASA1 @ TEST: edges=3/3 len=300m S=70 off=0 dead=40 endS=- barS=250/A-HOLD gap=0m redbars=1");

  ServiceState([](FtgServerState& s) { s.routes.erase("ASA1"); });
  drawAll();
  EXPECT_FALSE(ftgDrawLinesLogged.count("TEST")) << "a flight whose route went is forgotten";
  ServiceState([](FtgServerState& s) { s.routes["ASA1"] = {1, 2, 3}; });
  menuHost_.targets.front().lon = At(-20, 0).lon;
  drawAll();
  drawAll();
  EXPECT_EQ(log_.Lines("ftg draw").size(), 3u);
  EXPECT_EQ(log_.Lines("ftg draw").back(),
            "ftg draw ASA1 @ TEST: edges=3/3 len=300m S=130 off=0 dead=100 endS=- barS=250/A-HOLD gap=0m redbars=1");
}

// With more routes than the host is asked about one by one, the pass walks
// the radar for the aircraft and works out again only the routes whose
// aircraft is on it or was at the last pass; idle routes, their aircraft
// nowhere, change nothing of how the shown one is followed: on its route,
// moving, without a position, back, and gone from the radar.
TEST_F(FtgOverlay, AmongManyRoutesTheShownAircraftIsFollowedAsAmongFew) {
  ShowAsa1();
  struct Seen {
    std::vector<std::string> lines;
    std::vector<COLORREF> pixels;
  } seen[2];
  for (const bool padded : {false, true}) {
    ftgDrawLinesLogged.clear();
    ServiceState([&](FtgServerState& s) {
      std::erase_if(s.routes, [](const auto& route) { return route.first != "ASA1"; });
      for (int i = 0; padded && i < 70; ++i) s.routes["IDLE" + std::to_string(i)] = {4};
    });
    FakeTarget& aircraft = menuHost_.targets.front();
    aircraft.lon = At(-140, 0).lon;
    const std::size_t before = log_.Lines("ftg draw ASA1").size();
    Seen& now = seen[padded];
    const auto draw = [&] {
      Draw();
      now.pixels.push_back(PixelAt(-130, 0));
      now.pixels.push_back(PixelAt(130, 0));
    };
    draw();
    menuHost_.targets.front().lon = At(-80, 0).lon;
    draw();
    draw();
    menuHost_.targets.front().hasPosition = false;
    draw();
    menuHost_.targets.front().hasPosition = true;
    draw();
    const FakeTarget kept = menuHost_.targets.front();
    menuHost_.targets.clear();
    draw();
    menuHost_.targets.push_back(kept);
    const std::vector<std::string> lines = log_.Lines("ftg draw ASA1");
    now.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
  }
  EXPECT_EQ(seen[0].lines.size(), 5u);
  EXPECT_EQ(seen[1].lines, seen[0].lines);
  EXPECT_EQ(seen[1].pixels, seen[0].pixels);
  EXPECT_EQ(seen[0].pixels.front(), kLitMine);
}

// A route of one edge, A's middle edge stored from x west to y east, taxied
// from y westwards: the aircraft's place on it and the part it taxied past
// count from y, where it was first seen, also once it is past the middle.
TEST_F(FtgOverlay, ARouteOfOneEdgeIsDrawnFromWhereItBegins) {
  Publish();
  ServiceState([](FtgServerState& s) {
    s.active = {"ASA1"};
    s.sessions["ASA1"].by = "TEST_TWR";
    s.routes["ASA1"] = {2};
    s.greens = {2};
  });
  ftgShownRoutes.insert("ASA1");
  Aircraft("ASA1", At(45, 0));
  Draw();
  ASSERT_EQ(log_.Lines("ftg draw").size(), 1u);
  EXPECT_NE(log_.Lines("ftg draw").back().find(" S=5 off=0 dead=0 "), std::string::npos)
      << log_.Lines("ftg draw").back();

  menuHost_.targets.front().lon = At(-20, 0).lon;
  Draw();
  ASSERT_EQ(log_.Lines("ftg draw").size(), 2u);
  EXPECT_NE(log_.Lines("ftg draw").back().find(" S=70 off=0 dead=40 "), std::string::npos)
      << log_.Lines("ftg draw").back();
  EXPECT_EQ(PixelAt(-40, 0), kLitMine) << "ahead of the aircraft";
  EXPECT_NE(PixelAt(40, 0), kLitMine) << "taxied past";
}

TEST_F(FtgOverlay, TheGreensEndAtTheServicesEndMark) {
  ShowAsa1();
  ServiceState([](FtgServerState& s) { s.ends["ASA1"] = 120.0; });
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    barTable.front().on = false;
    ++changeCounter;
  }
  Draw();
  EXPECT_EQ(PixelAt(-40, 0), kLitMine);
  EXPECT_NE(PixelAt(20, 0), kLitMine) << "beyond the greens' end nothing of the route is drawn";
  EXPECT_NE(PixelAt(20, 0), kHeldMine);
  // The tick across the route at the end mark, 9 m either side.
  const POINT tick = ftgviews::PixelAt(-30, 4);
  EXPECT_EQ(Picture().Colour(tick.x, tick.y), RGB(230, 168, 60));
}

TEST_F(FtgOverlay, NothingIsDrawnAtAnAirportWhereNothingIsShownOrBuilt) {
  ShowAsa1();
  ftgShownRoutes.clear();
  Draw();
  EXPECT_NE(PixelAt(-100, 0), kLitMine) << "not even its lit greens";
  EXPECT_NE(PixelAt(-50, -60), kPlainEdge);
  EXPECT_TRUE(log_.Lines("ftg draw").empty());
}

TEST_F(FtgOverlay, AnAirportWhoseNetworkWentIsNoLongerDrawn) {
  ShowAsa1();
  Draw();
  EXPECT_EQ(PixelAt(-100, 0), kLitMine);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks.clear();
  }
  Draw();
  EXPECT_TRUE(screen_->taxiNetworkCopy.empty());
  EXPECT_NE(PixelAt(-100, 0), kLitMine);
}

TEST_F(FtgOverlay, AWideScreenDrawsNothingButStillDiscardsARepublishedPreview) {
  ShowAsa1();
  menuHost_.scale = 111320.0 / 74.1;  // 16 NM across the 400 px
  ftgPreviewShown = true;
  ftgPreviewIcao = "TEST";
  ftgPreviewCallsign = "ASA1";
  SetPreviewRoute({1, 2});
  ftgPreviewInvalidated.store(true);
  Draw();
  EXPECT_TRUE(log_.Lines("ftg draw").empty());
  EXPECT_FALSE(ftgPreviewShown);
  EXPECT_TRUE(ftgPreviewEdges.ids.empty());
  EXPECT_FALSE(ftgPreviewInvalidated.load());
  EXPECT_EQ(Notice(), "FTG: the taxi network was republished - your route preview was discarded, please re-route");

  // A second raise without a preview is taken silently.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgNotice.clear();
  }
  ftgPreviewInvalidated.store(true);
  Draw();
  EXPECT_FALSE(ftgPreviewInvalidated.load());
  EXPECT_EQ(Notice(), "");
}

TEST_F(FtgOverlay, AnEditedRouteRegistersItsEdgesOnlyOnACloseScreenInAFullPass) {
  Publish();
  Aircraft("ASA1", At(-140, 0));
  ftgPreviewShown = true;
  ftgPreviewIcao = "TEST";
  ftgPreviewCallsign = "ASA1";
  SetPreviewRoute({1, 2});
  Draw();
  const std::vector<std::string> edges = IdsOf(7004);
  EXPECT_EQ(edges.size(), 5u) << "every drawn edge of the network";
  EXPECT_NE(std::find(edges.begin(), edges.end(), "TEST\x1F" "2"), edges.end());
  EXPECT_EQ(PixelAt(-100, 0), RGB(110, 175, 235)) << "a draft preview (not accepted yet), dashed";

  // A fast repaint draws the same and registers nothing.
  menuHost_.objects.clear();
  screen_->overlayOnly = true;
  HDC dc = GetDC(radar_);
  DrawFtgRoutePreview(*screen_, dc);
  ReleaseDC(radar_, dc);
  screen_->overlayOnly = false;
  EXPECT_TRUE(menuHost_.objects.empty());

  menuHost_.scale = 111320.0 / 45.0;  // about 9.7 NM
  Draw();
  EXPECT_TRUE(IdsOf(7004).empty());
}

TEST_F(FtgOverlay, NodesJoinsAndHoldsOfTheRouteEditorAreClickable) {
  Publish();
  Aircraft("ASA1", At(-140, 0));
  ftgPreviewShown = true;
  ftgRouteBuildMode = true;
  ftgPreviewIcao = "TEST";
  ftgPreviewCallsign = "ASA1";
  SetPreviewRoute({1});
  ftgStepMode = true;
  ftgStepNodes = {"y"};
  FtgJoinRoute first;
  first.edges = {1};
  first.label = "A";
  first.labelPoint = At(-100, 10);
  first.hasLabelPoint = true;
  FtgJoinRoute second = first;
  second.edges = {4};
  second.label = "B";
  second.labelPoint = At(-50, -40);
  FtgJoinRoute third = second;
  third.hasLabelPoint = false;
  joinCandidates = {first, second, third};
  ftgJoinIcao = "TEST";
  ftgJoinCallsign = "ASA1";
  ftgJoinPubRev = "p1";
  Draw();

  std::vector<std::string> nodes = IdsOf(7005);
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(nodes, (std::vector<std::string>{"TEST\x1F" "e", "TEST\x1F" "n", "TEST\x1F" "s", "TEST\x1F" "w",
                                             "TEST\x1F" "x", "TEST\x1F" "y"}));
  for (const ScreenFakeHost::Object& object : menuHost_.objects) {
    if (object.type != 7005) continue;
    EXPECT_EQ(object.movable, object.id == "TEST\x1F" "y") << "only the via moves";
  }
  EXPECT_EQ(IdsOf(7012), (std::vector<std::string>{"TEST\x1F" "0", "TEST\x1F" "1"}))
      << "a candidate without a label point registers nothing";

  // The picked candidate's marker is filled in its colour.
  const POINT picked = ftgviews::PixelAt(-100, 10);
  EXPECT_EQ(Picture().Colour(picked.x + 5, picked.y), RGB(120, 215, 155));
}

// The screen keeps each route's chain and its metres between refreshes:
// a new route, new greens or a network republished with other geometry are
// drawn from the next refresh on.
TEST_F(FtgOverlay, WhatARefreshKeepsFollowsTheRouteTheGreensAndTheNetwork) {
  ShowAsa1();
  Draw();
  Draw();
  ServiceState([](FtgServerState& s) {
    s.routes["ASA1"] = {1, 4};
    s.greens = {1, 4};
  });
  Draw();
  EXPECT_EQ(PixelAt(-50, -40), kLitMine) << "the new route runs down B";
  EXPECT_NE(PixelAt(80, 0), kLitMine);
  EXPECT_EQ(log_.Lines("ftg draw").back(),
            "ftg draw ASA1 @ TEST: edges=2/2 len=180m S=10 off=0 dead=0 endS=- barS=- redbars=1");

  ServiceState([](FtgServerState& s) { s.greens = {1}; });
  Draw();
  EXPECT_EQ(PixelAt(-100, 0), kLitMine);
  EXPECT_NE(PixelAt(-50, -40), kLitMine) << "B is no longer lit";

  // Back on A; then A's middle edge bends 20 m north in the next
  // publication, under the same route.
  ServiceState([](FtgServerState& s) {
    s.routes["ASA1"] = {1, 2, 3};
    s.greens = {1, 2, 3};
  });
  Draw();
  TaxiNetwork bent = TestNetwork();
  bent.pubRev = "p2";
  bent.edges[1].points = {At(-50, 0), At(0, 20), At(50, 0)};
  Publish(bent);
  Draw();
  EXPECT_EQ(PixelAt(0, 20), kLitMine);
  EXPECT_NE(PixelAt(0, 0), kLitMine);
  EXPECT_EQ(log_.Lines("ftg draw").back(),
            "ftg draw ASA1 @ TEST: edges=3/3 len=308m S=10 off=0 dead=0 endS=- barS=258/A-HOLD gap=0m redbars=1");
}

// The list panel takes the screen's copies too: a network withdrawn and
// published again between two refreshes is a new copy of the same shape,
// and the overlay reads that one, not the one it kept from before.
TEST_F(FtgOverlay, ANetworkCopiedAnewBetweenRefreshesIsReadFromTheNewCopy) {
  ShowAsa1();
  Draw();
  const auto copyAgain = [&] {
    std::lock_guard<std::mutex> lock(stateMutex);
    RefreshScreenFtgCopies(*screen_);
  };
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks.erase("TEST");
  }
  copyAgain();
  Publish();
  copyAgain();
  ServiceState([](FtgServerState& s) {
    s.routes["ASA1"] = {1, 4};
    s.greens = {1, 4};
  });
  Draw();
  EXPECT_EQ(PixelAt(-50, -40), kLitMine);
  EXPECT_EQ(log_.Lines("ftg draw").back(),
            "ftg draw ASA1 @ TEST: edges=2/2 len=180m S=10 off=0 dead=0 endS=- barS=- redbars=1");
}

TEST_F(FtgOverlay, TheScreenCopiesANetworkOnlyWhenItChanged) {
  ShowAsa1();
  Draw();
  const TaxiEdge* before = &screen_->taxiNetworkCopy.at("TEST").edges.front();
  Draw();
  EXPECT_EQ(&screen_->taxiNetworkCopy.at("TEST").edges.front(), before) << "same network: not copied again";
  TaxiNetwork republished = TestNetwork();
  republished.pubRev = "p2";
  Publish(republished);
  Draw();
  EXPECT_EQ(screen_->taxiNetworkCopy.at("TEST").pubRev, "p2");
}

}  // namespace
