// Traffic status dots: which aircraft get a dot and a clickable area, the
// ring each FTG state draws, and the taxi networks the dots ask for.
#include <gtest/gtest.h>

#include <mutex>

#include "ftg_views_fixture.h"
#include "scope/blink.h"
#include "scope/scope_marks.h"
#include "scope/traffic_dots.h"

namespace {

using namespace ftgviews;

// Expected both in the table of looks and in pixels read back from the drawn picture, so the
// drawing has to produce this exact colour.
constexpr COLORREF kActive = RGB(60, 200, 120);

// Status 0 is no FTG state, 1 a request and 2 an active session. The owner decides the ring's
// kind: solid when it equals the viewer "ME", dashed otherwise. A handoff to the viewer overrides
// both, so GND's session gets a solid ring 3 wide. A draft changes only the fill; its ring stays
// that of the viewer's own request.
TEST(TrafficDotLooks, TheRingTellsTheFtgState) {
  const TrafficDotColours colours;
  const struct {
    const char* name;
    int status;
    const char* owner;
    bool handoffToMe, draft;
    COLORREF fill;
    TrafficDotRing ring;
  } cases[] = {
      {"client pilot", 0, "", false, false, kActive, {}},
      {"my session", 2, "ME", false, false, kActive, {TrafficDotRing::kSolid, 2, kActive}},
      {"my request", 1, "ME", false, false, kActive, {TrafficDotRing::kSolid, 2, kDotRequestRing}},
      {"another's session", 2, "GND", false, false, kActive, {TrafficDotRing::kDashed, 2, kActive}},
      {"another's request", 1, "GND", false, false, kActive, {TrafficDotRing::kDashed, 2, kDotRequestRing}},
      {"handoff to me", 2, "GND", true, false, colours.handoff, {TrafficDotRing::kSolid, 3, colours.handoff}},
      {"handoff without status", 0, "", true, false, colours.handoff, {TrafficDotRing::kSolid, 3, colours.handoff}},
      {"draft", 1, "ME", false, true, colours.draft, {TrafficDotRing::kSolid, 2, kDotRequestRing}},
  };
  for (const auto& c : cases) {
    const TrafficDotLook look = ChooseTrafficDotLook(c.status, c.owner, "ME", c.handoffToMe, c.draft, colours);
    EXPECT_EQ(look.fill, c.fill) << c.name;
    EXPECT_EQ(look.ring.kind, c.ring.kind) << c.name;
    EXPECT_EQ(look.ring.width, c.ring.width) << c.name;
    EXPECT_EQ(look.ring.colour, c.ring.colour) << c.name;
  }
}

// X is active at A and requested at B. The map has no fixed order, so status 2 has to win
// whichever airport is visited first. The owner comes from the session's by for an active aircraft
// and from reqBy for a request. Y's offer counts although Y is only requested.
TEST(TrafficDotLooks, ActiveAtAnyAirportWinsOverARequestElsewhere) {
  std::unordered_map<std::string, FtgServerState> states;
  states["A"].active = {"X"};
  states["A"].sessions["X"].by = "TWR";
  states["B"].requests = {"X", "Y"};
  states["B"].reqBy["Y"] = "GND";
  states["B"].sessions["Y"].ho = "ME";
  const TrafficDotStatus status = BuildTrafficDotStatus(states);
  EXPECT_EQ(status.status.at("X"), 2);
  EXPECT_EQ(status.owner.at("X"), "TWR");
  EXPECT_EQ(status.status.at("Y"), 1);
  EXPECT_EQ(status.owner.at("Y"), "GND");
  EXPECT_EQ(HandoffsOfferedTo(states, "ME"), std::unordered_set<std::string>{"Y"});
  // X's session names no handoff target, and a viewer without a callsign must not be matched with
  // it.
  EXPECT_TRUE(HandoffsOfferedTo(states, "").empty());

  // A draw asks only of the aircraft on the radar.
  const std::unordered_set<std::string> onRadar{"Y", "Z"};
  // The filter drops X although it is active. Z is on the radar without any FTG state and gets no
  // entry at all, not an entry with status 0.
  const TrafficDotStatus drawn = BuildTrafficDotStatus(states, &onRadar);
  EXPECT_EQ(drawn.status, (std::unordered_map<std::string, int>{{"Y", 1}}));
  EXPECT_EQ(drawn.owner, (std::unordered_map<std::string, std::string>{{"Y", "GND"}}));
  EXPECT_EQ(HandoffsOfferedTo(states, "ME", &onRadar), std::unordered_set<std::string>{"Y"});
  const std::unordered_set<std::string> elsewhere{"X"};
  EXPECT_TRUE(HandoffsOfferedTo(states, "ME", &elsewhere).empty());
}

class TrafficDots : public FtgViewsTest {
 protected:
  TrafficDots() {
    Publish();
    std::lock_guard<std::mutex> lock(stateMutex);
    // ASA1 and OTHER are left out on purpose: ASA1 can then earn its dot only through FTG, and
    // OTHER not at all.
    pilotClientCallsigns = {"CLI1", "FAST", "FAR1"};
  }
};

TEST_F(TrafficDots, FtgAircraftAndSlowClientPilotsNearAnAirportGetADot) {
  ServiceState([](FtgServerState& s) {
    s.active = {"ASA1"};
    s.sessions["ASA1"].by = "TEST_TWR";
  });
  Aircraft("ASA1", At(-100, 0), 250);  // an FTG session keeps its dot at any speed
  Aircraft("CLI1", At(0, 40), 20);
  Aircraft("FAST", At(0, -40), 250);
  Aircraft("FAR1", At(16000, 0), 10);  // too far from any airport to click
  Aircraft("OTHER", At(40, 40), 10);   // neither client nor FTG
  Draw();
  EXPECT_EQ(IdsOf(7006), (std::vector<std::string>{"ASA1", "CLI1"}));
  const POINT cli = ftgviews::PixelAt(0, 40);
  // The dot's centre lies 7 px right of and 7 px above the aircraft. Five pixels left of that
  // centre is where a ring would pass, so x + 2 tells a ringed dot from a bare one.
  EXPECT_EQ(Picture().Colour(cli.x + 7, cli.y - 7), kActive) << "the dot";
  EXPECT_NE(Picture().Colour(cli.x + 2, cli.y - 7), kActive) << "no ring for a client pilot";
  const POINT asa = ftgviews::PixelAt(-100, 0);
  EXPECT_EQ(Picture().Colour(asa.x + 2, asa.y - 7), kActive) << "a solid ring for my session";
  for (const ScreenFakeHost::Object& object : menuHost_.objects) {
    if (object.id != "CLI1") continue;
    // The click area is a 16 px square around the dot's centre: from -1 to 15 across and from -15
    // to 1 down, relative to the aircraft.
    EXPECT_EQ(object.area.left, cli.x - 1);
    EXPECT_EQ(object.area.top, cli.y - 15);
    EXPECT_EQ(object.area.right, cli.x + 15);
    EXPECT_EQ(object.area.bottom, cli.y + 1);
    EXPECT_FALSE(object.movable);
  }
}

TEST_F(TrafficDots, AClientPilotAtAnAirportWithoutANetworkGetsNoClickArea) {
  {
    // The inner block releases the lock before Draw, since a std::mutex cannot be taken twice by
    // one thread.
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks["TEST"].available = false;
  }
  Aircraft("CLI1", At(0, 40), 20);
  Draw();
  EXPECT_TRUE(IdsOf(7006).empty());
  const POINT cli = ftgviews::PixelAt(0, 40);
  EXPECT_EQ(Picture().Colour(cli.x + 7, cli.y - 7), kActive) << "the dot is still drawn";
}

TEST_F(TrafficDots, WhileAPreviewIsShownOnlyItsAircraftKeepsADot) {
  ServiceState([](FtgServerState& s) { s.active = {"ASA1", "DAL2"}; });
  Aircraft("ASA1", At(-100, 0));
  Aircraft("DAL2", At(100, 40));
  ftgPreviewShown = true;
  // Both aircraft are active and would otherwise have a dot; the preview's callsign leaves only
  // ASA1.
  ftgPreviewCallsign = "ASA1";
  ftgPreviewIcao = "TEST";
  Draw();
  EXPECT_EQ(IdsOf(7006), std::vector<std::string>{"ASA1"});
}

TEST_F(TrafficDots, DotsHiddenStillAskForTheNetworksOfActiveAirports) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Switching the tags off removes the click areas, but the request for missing networks must
    // not depend on them.
    showVrnTags = false;
    activeAirports = {"TEST", "LZIB"};
  }
  Aircraft("CLI1", At(0, 40), 20);
  Draw();
  EXPECT_TRUE(IdsOf(7006).empty());
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_EQ(ftgRequestedKeys, std::set<std::string>{"LZIB"}) << "TEST has a network entry already";
}

TEST_F(TrafficDots, AFastRepaintDrawsTheDotsAndRegistersNothing) {
  ServiceState([](FtgServerState& s) { s.active = {"ASA1"}; });
  Aircraft("ASA1", At(-100, 0));
  Draw();
  ASSERT_FALSE(IdsOf(7006).empty());
  // The first Draw proves that ASA1 does register an area. Clearing the list then means that
  // anything found later was added by the overlay pass.
  menuHost_.objects.clear();
  screen_->overlayOnly = true;
  HDC dc = GetDC(radar_);
  DrawTrafficDots(*screen_, dc);
  ReleaseDC(radar_, dc);
  screen_->overlayOnly = false;
  EXPECT_TRUE(menuHost_.objects.empty());
}

}  // namespace
