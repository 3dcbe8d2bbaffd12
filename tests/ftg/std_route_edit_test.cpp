// The aircraft menu's standard-route commands after a route was chosen:
// drawing the way in by hand ("stdhand") and reopening a sent standard route
// for editing ("stdedit"), on the small airport: the stand G joins R1 at P1
// by E - B, or by hand through V2 at P2; the holds are H1 (B1) and H3 (B3).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "builder_fixture.h"
#include "ftg/actions/ftg_actions.h"
#include "ftg/builder/join_builder.h"
#include "ftg/builder/route_runway_check.h"
#include "ftg/builder/std_route_builder.h"
#include "ftg/session/ftg_notes.h"
#include "ftg/views/aircraft_menu.h"
#include "ftg/views/ftg_view.h"
#include "platform/sys/clock.h"
#include "small_airport.h"
#include "state/ftg_outbox.h"
#include "state/keys.h"

namespace std_route_edit {

using namespace ftgtest;
using Edges = std::vector<std::int32_t>;

constexpr const char* kFlight = "DAL123";
const std::string kKey = std::string("TEST|") + kFlight;

class StdRouteEdit : public RouteBuilderTest {
 protected:
  StdRouteEdit() : airport_(SmallAirport()) {
    Install(airport_);
    ForgetFlights();
    AddTraffic(kFlight, At(0, -100), 90, "TEST", "EGLL", "09");
    ftgPanelIcao = "TEST";
    ftgPanelCallsign = kFlight;
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "TEST_TWR";
    ftgCapableCallsigns = {kFlight};
    taxiNetworks["TEST"] = airport_.network;
    lightStatusStamps["TEST"] = NowSeconds();
    FtgServerState& state = ftgStateByAirport["TEST"];
    state.active = {kFlight};
    state.sessions[kFlight].by = "TEST_TWR";
  }
  ~StdRouteEdit() override { ForgetFlights(); }

  static void ForgetFlights() {
    ftgDrafts.clear();
    ftgEditVias.clear();
    ftgRememberedRoutes.clear();
    ftgShownRoutes.clear();
    ftgNotes.clear();
    DisarmClickAgain();
  }

  AfterCommand Press(const std::string& action) {
    CommandCall call;
    call.text = "fam" + std::string(1, kKeySeparator) + action;
    return HandleFtgCommand(screen_, call);
  }
  std::string Note() const { return RouteBuilderTest::Note("TEST", kFlight); }
  static std::deque<FtgOp> Outbox() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgOutbox;
  }
  // The preview walked from the picked way in's start: where it ends, or
  // nothing when its edges do not chain.
  std::optional<std::string> PreviewEnd() const {
    const std::string start = JoinCandidatePicked() ? joinCandidates[joinPicked].startNode : "G";
    return WalkRoute(airport_.network, ftgPreviewEdges.order, start);
  }
  // The service now holds `edges` as the flight's route (the draft was
  // delivered and dropped).
  static void Delivered(const Edges& edges) {
    ftgDrafts.clear();
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport["TEST"].routes[kFlight] = edges;
  }

  SampleAirport airport_;
};

TEST_F(StdRouteEdit, DrawingTheWayInByHandSwitchesOnAndOffAndDroppingDrawnViasTakesASecondClick) {
  ProductLogScope log;
  // No route chosen: nothing to draw a way in to.
  EXPECT_EQ(Press("stdhand"), AfterCommand::kRefresh);
  EXPECT_FALSE(ftgRouteBuild.manualJoin);
  EXPECT_TRUE(ftgAircraftMenuOpen);

  Press("stdto:1");
  ASSERT_TRUE(ftgRouteBuild.Building()) << Note();
  ASSERT_EQ(joinCandidates.at(0).label, "E - B");

  Press("stdhand");
  EXPECT_TRUE(ftgRouteBuild.manualJoin);
  EXPECT_EQ(Note(), "Click nodes to draw the way in - Ctrl+click removes one");
  EXPECT_EQ(log.Lines("ftg std: "), std::vector<std::string>{"ftg std: drawing the join by hand for DAL123"});
  EXPECT_TRUE(ftgAircraftMenuOpen);
  // Nothing drawn yet: off at the first click.
  Press("stdhand");
  EXPECT_FALSE(ftgRouteBuild.manualJoin);
  EXPECT_EQ(Note(), "");

  Press("stdhand");
  ClickFtgNetworkNode(screen_, "TEST", "V2", false);
  ASSERT_EQ(ftgRouteBuild.routeVias, std::vector<std::string>{"V2"});
  ASSERT_EQ(joinCandidates.at(0).label, "by hand: E - D - C");
  // A drawn way in is dropped only on a second click.
  Press("stdhand");
  EXPECT_EQ(clickAgain.command, "stdhand");
  EXPECT_TRUE(ftgRouteBuild.manualJoin);
  EXPECT_EQ(ftgRouteBuild.routeVias, std::vector<std::string>{"V2"});
  Press("stdhand");
  EXPECT_FALSE(ftgRouteBuild.manualJoin);
  EXPECT_TRUE(ftgRouteBuild.routeVias.empty());
  EXPECT_FALSE(ftgRouteBuild.joinFixed);
  EXPECT_EQ(Note(), "");
  ASSERT_FALSE(joinCandidates.empty());
  EXPECT_EQ(joinCandidates[0].label, "E - B - A") << "the suggestions are back, to the join the via left";
  joinPicked = 0;
  ComposeStdRoutePreview(screen_);
  EXPECT_TRUE(PreviewEnd()) << "the preview chains again without the via";
  EXPECT_EQ(log.Lines("ftg std: ").size(), 2u);

  // Without the airport's network on the screen the button does nothing.
  screen_.taxiNetworkCopy.erase("TEST");
  Press("stdhand");
  EXPECT_FALSE(ftgRouteBuild.manualJoin);
}

TEST_F(StdRouteEdit, ARouteSentWithoutStandardRouteOrUnderOtherRunwayDataIsNotReopened) {
  ProductLogScope log;
  // No remembered standard route.
  EXPECT_EQ(Press("stdedit"), AfterCommand::kRefresh);
  EXPECT_EQ(Note(), "This route is no longer a standard one - EDIT opens its nodes");
  EXPECT_TRUE(ftgAircraftMenuOpen);
  EXPECT_FALSE(ftgRouteBuild.Building());

  // Built under runway data since replaced: the note says so, nothing opens.
  FtgRememberedRoute m;
  m.stdIndex = 1;
  m.runwayRevision = 6;
  ftgRememberedRoutes[kKey] = m;
  EXPECT_EQ(Press("stdedit"), AfterCommand::kNoRefresh);
  EXPECT_EQ(Note(), kRunwayDataChanged);
  EXPECT_FALSE(ftgRouteBuild.Building());

  // A route the airport no longer publishes.
  ftgRememberedRoutes[kKey].stdIndex = 9;
  ftgRememberedRoutes[kKey].runwayRevision = 7;
  EXPECT_EQ(Press("stdedit"), AfterCommand::kRefresh);
  EXPECT_EQ(log.Lines("ftg std edit "), std::vector<std::string>{"ftg std edit DAL123: route 9 would not re-apply"});
  EXPECT_FALSE(ftgRouteBuild.Building());
  EXPECT_TRUE(ftgAircraftMenuOpen);
}

TEST_F(StdRouteEdit, EditReopensTheSentRouteWithItsWayInAndHoldAfterTheAircraftMoved) {
  ProductLogScope log;
  Press("stdto:1");
  Press("stdjoin:0");  // E - B, joining at P1
  Press("stdhp:0");    // H1
  const Edges sent = ftgPreviewEdges.order;
  ASSERT_EQ(sent, (Edges{24, 21, 2, 11}));
  Press("confirm");
  ASSERT_EQ(Outbox().size(), 1u);
  ASSERT_EQ(Outbox()[0].edges, sent);
  ASSERT_TRUE(ftgRememberedRoutes.count(kKey));
  Delivered(sent);

  // Taxiing on towards V2: a new selection would join at P2.
  MoveTraffic(kFlight, At(190, -100));
  EXPECT_EQ(Press("stdedit"), AfterCommand::kRefresh);
  ASSERT_TRUE(ftgRouteBuild.Building());
  EXPECT_EQ(ftgPreviewEdges.order, sent) << "the edit starts from the route as it went out";
  EXPECT_EQ(ftgPreviewEdges.ids, std::set<std::int32_t>(sent.begin(), sent.end()));
  ASSERT_TRUE(JoinCandidatePicked());
  EXPECT_EQ(joinCandidates[joinPicked].label, "E - B");
  EXPECT_EQ(joinCandidates[joinPicked].edges, (Edges{24, 21}));
  EXPECT_TRUE(ftgRouteBuild.joinChosen);
  ASSERT_NE(ftgRouteBuild.ChosenHold(), nullptr);
  EXPECT_EQ(ftgRouteBuild.ChosenHold()->holdNode, "H1");
  EXPECT_TRUE(ftgRouteBuild.endChosen);
  EXPECT_TRUE(ftgAircraftMenuOpen);
  EXPECT_EQ(log.Lines("ftg std edit "),
            std::vector<std::string>{"ftg std edit DAL123: reopened R1 (join re-asked, end B1)"});

  // Editing on from there keeps one chain: the way in still meets the route
  // where it met it when sent.
  Press("stdhp:1");
  EXPECT_EQ(PreviewEnd(), "H3") << "preview " << ::testing::PrintToString(ftgPreviewEdges.order);
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{24, 21, 2, 3, 13}));
}

TEST_F(StdRouteEdit, EditReopensAWayInDrawnByHandThroughItsVias) {
  ProductLogScope log;
  Press("stdto:1");
  Press("stdhand");
  ClickFtgNetworkNode(screen_, "TEST", "V2", false);
  Press("stdhp:1");  // H3
  const Edges sent = ftgPreviewEdges.order;
  ASSERT_EQ(sent, (Edges{24, 23, 22, 3, 13}));
  Press("confirm");
  ASSERT_EQ(Outbox().size(), 1u);
  ASSERT_EQ(ftgRememberedRoutes.at(kKey).vias, std::vector<std::string>{"V2"});
  // The draft is still on its way: EDIT starts from it.
  ASSERT_TRUE(ftgDrafts.count(kKey));

  MoveTraffic(kFlight, At(40, -100));
  Press("stdedit");
  ASSERT_TRUE(ftgRouteBuild.Building());
  EXPECT_EQ(ftgRouteBuild.routeVias, std::vector<std::string>{"V2"});
  EXPECT_TRUE(ftgRouteBuild.manualJoin);
  EXPECT_TRUE(ftgRouteBuild.joinFixed);
  EXPECT_EQ(ftgRouteBuild.JoinNode(), "P2");
  EXPECT_EQ(ftgPreviewEdges.order, sent);
  EXPECT_EQ(log.Lines("ftg std edit "),
            std::vector<std::string>{"ftg std edit DAL123: reopened R1 (join manual, end B3)"});

  // Choosing the other hold recomposes from the way in as drawn.
  Press("stdhp:0");
  EXPECT_EQ(PreviewEnd(), "H1") << ::testing::PrintToString(ftgPreviewEdges.order);
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{24, 23, 22, 11}));
}

// A via the way in turned back at went out left out of the route, and the
// reopened route still says so.
TEST_F(StdRouteEdit, EditReopensAWayInThatLeftAViaOutAndSaysSoAgain) {
  Press("stdto:1");
  Press("stdhand");
  ClickFtgNetworkNode(screen_, "TEST", "V2", false);
  ClickFtgNetworkNode(screen_, "TEST", "V1", false);  // back the way it came
  const Edges sent = ftgPreviewEdges.order;
  ASSERT_EQ(sent, (Edges{24, 21, 2, 3}));
  ASSERT_EQ(Note(), "Via 1 is left out of the route");
  Press("confirm");
  ASSERT_EQ(Outbox().size(), 1u);

  Press("stdedit");
  ASSERT_TRUE(ftgRouteBuild.Building());
  EXPECT_EQ(ftgPreviewEdges.order, sent);
  EXPECT_EQ(Note(), "Via 1 is left out of the route");
}

// When the edit starts from the route as it went out, and when from the
// preview composed anew.
TEST_F(StdRouteEdit, TheRouteAsSentIsTheEditsStartOnlyWhileItsWayInNetworkAndHoldStillHold) {
  // As the controller last sent it: by other taxiways than the remembered
  // way in, to the same hold.
  const Edges asSent{24, 23, 22, 11};
  const struct {
    const char* name;
    bool draft;  // else the service's route
    const char* draftNetRev;
    const char* endHold;  // the remembered hold's bar
    bool joinRemembered;
    Edges preview;
  } cases[] = {
      {"the draft", true, "p1", "B1", true, asSent},
      {"the service's route", false, "", "B1", true, asSent},
      {"a draft on another network publication", true, "p0", "B1", true, {24, 21, 2, 11}},
      {"a hold no longer offered", true, "p1", "B9", true, {24, 21, 2, 3}},
      {"no way in remembered", true, "p1", "B1", false, {2, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetFlights();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ftgStateByAirport["TEST"].routes.erase(kFlight);
    }
    FtgRememberedRoute m;
    m.stdIndex = 1;
    m.runwayRevision = 7;
    m.endHold = c.endHold;
    if (c.joinRemembered) {
      m.edges = {24, 21};
      m.joinLabel = "E - B";
      m.joinStartNode = "G";
    }
    ftgRememberedRoutes[kKey] = m;
    if (c.draft) {
      FtgDraft draft;
      draft.edges = asSent;
      draft.netRev = c.draftNetRev;
      draft.runwayRevision = 7;
      ftgDrafts[kKey] = draft;
    } else {
      Delivered(asSent);
    }
    Press("stdedit");
    ASSERT_TRUE(ftgRouteBuild.Building());
    EXPECT_EQ(ftgPreviewEdges.order, c.preview);
    EXPECT_EQ(ftgPreviewEdges.ids, std::set<std::int32_t>(c.preview.begin(), c.preview.end()));
  }
}

}  // namespace std_route_edit
