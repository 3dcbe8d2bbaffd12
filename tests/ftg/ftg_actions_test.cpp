// The FTG actions on the aircraft menu's flight and the tag functions'
// decisions: what is queued for the service worker, what this scope keeps
// (drafts, edit vias, remembered routes), and the refusals that change
// nothing. On KROC's network.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "ftg/actions/ftg_actions.h"
#include "ftg/actions/ftg_tags.h"
#include "ftg/actions/menu_tag_functions.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/builder/route_runway_check.h"
#include "ftg/network/route_geometry.h"
#include "ftg/session/ftg_notes.h"
#include "ftg/session/route_starts.h"
#include "ftg/session/send_ids.h"
#include "ftg/session/upkeep.h"
#include "ftg/views/aircraft_menu.h"
#include "ftg/views/ftg_view.h"
#include "platform/sys/clock.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "session_fixture.h"
#include "state/ftg_outbox.h"
#include "state/ftg_words.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/standard_routes.h"
#include "support/fake_host.h"
#include "util/loaded_plugin.h"

namespace {

using Kind = FtgFunctionDecision::Kind;
// Drafts, edit vias, saved stops, notes and taken words are filed under airport and callsign
// joined by a bar, while ftgShownRoutes, ftgCapableCallsigns and the maps inside FtgServerState
// use the bare callsign. A test that mixes the two forms looks up an entry that was never made.
const std::string kKey = "KROC|ASA1";
// Returned by reference, so that Route().rbegin() and Route().rend() in the edit-vias test belong
// to the same vector. Returned by value, they would be iterators of two different temporaries.
const std::vector<std::int32_t>& Route() { return ftgtest::kRouteToF28; }
// The finder lambda below captures nothing, so it reads the current fixture's plug-in from here.
// Set in the constructor and nulled in the destructor, because plugin_ dies with the fixture.
RevaDiridPlugIn::CPlugIn* actionsPlugIn = nullptr;

// The actions work on program-wide state, so the fixture resets it before and after each test and
// then sets one baseline: network p7, runway data 11, a fresh light status stamp, this controller
// as KROC_TWR and ASA1 able to do FTG. Neither a request nor a session exists until SetFlight
// makes one. Refusal tests move one of these values away from what Draw stamps on the route.
class FtgActions : public ::testing::Test {
 protected:
  FtgActions() : scope_(host_) {
    // The resets come before the values below, which they would wipe, and before the lock is
    // taken: ResetLocal locks stateMutex itself, and a std::mutex must not be locked twice by one
    // thread.
    ResetSharedState();
    ResetLocal();
    ftgPanelIcao = "KROC";
    ftgPanelCallsign = "ASA1";
    // The menu's buttons reach the actions through the loaded plug-in.
    actionsPlugIn = &plugin_;
    SetLoadedPlugInFinder([]() -> RevaDiridPlugIn::CPlugIn* { return actionsPlugIn; });
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "KROC_TWR";
    ftgCapableCallsigns = {"ASA1"};
    TaxiNetwork network = ftgtest::KrocNetwork();
    network.pubRev = "p7";
    network.available = true;
    taxiNetworks["KROC"] = network;
    runwayDataRevisions["KROC"] = 11;
    // A confirm is held when this stamp is missing, as the "light status stale" case shows, so the
    // baseline needs a current one.
    lightStatusStamps["KROC"] = NowSeconds();
  }
  // The finder goes first and the pointer second. Members are destroyed after this body, so
  // nothing can be handed a plug-in that is already gone.
  ~FtgActions() override {
    SetLoadedPlugInFinder(nullptr);
    actionsPlugIn = nullptr;
    ResetLocal();
    ResetSharedState();
  }

  // Clears what this scope keeps for itself and leaves the outbox, the networks, the runway data
  // and the service's state as they are. Tests that call it between table rows must therefore set
  // the panel's flight again and restore those other values themselves. Must not be called with
  // stateMutex held.
  static void ResetLocal() {
    ftgDrafts.clear();
    ftgEditVias.clear();
    ftgRememberedRoutes.clear();
    ftgStopSavedByKey.clear();
    ftgShownRoutes.clear();
    ftgNotes.clear();
    ftgPanelIcao.clear();
    ftgPanelCallsign.clear();
    ftgPreviewCallsign.clear();
    ftgPreviewIcao.clear();
    ClearPreviewRoute();
    ftgPreviewPubRev.clear();
    ftgPreviewRunwayRevision = 0;
    ftgStepMode = ftgStepRebuild = ftgEndMarkRestore = false;
    ftgStepNodes.clear();
    ftgPreviewShown = ftgRouteBuildMode = ftgAircraftMenuOpen = false;
    ResetRouteBuild();
    ClearJoinCandidates();
    // From here on the fields are guarded by stateMutex. The ones above are read and written by
    // the tests without it.
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd = FtgGreensEnd{};
    ftgSendIds = FtgSendIdSets{};
    ftgCapableCallsigns.clear();
  }

  // ASA1 accepted by the pilot under this controller, or only requested.
  static void SetFlight(bool active) {
    // Both lists are emptied first, so ASA1 ends up in exactly one of them however often a test
    // switches it. A session entry is added for the active case and is not removed when switching
    // back to requested.
    std::lock_guard<std::mutex> lock(stateMutex);
    FtgServerState& state = ftgStateByAirport["KROC"];
    state.active.clear();
    state.requests.clear();
    (active ? state.active : state.requests).push_back("ASA1");
    if (active) state.sessions["ASA1"].by = "KROC_TWR";
  }
  // The route drawn for ASA1 on network p7 under runway data 11.
  static void Draw(const std::vector<std::int32_t>& edges) {
    // Writes the preview state directly instead of drawing through the builder. Both stamps match
    // the fixture's baseline, so a confirm passes its revision checks unless a test changes the
    // current network or runway data.
    ftgPreviewCallsign = "ASA1";
    ftgPreviewIcao = "KROC";
    SetPreviewRoute(edges);
    ftgPreviewPubRev = "p7";
    ftgPreviewRunwayRevision = 11;
    ftgPreviewShown = true;
  }
  // The text names just the action; the flight comes from ftgPanelIcao and ftgPanelCallsign. The
  // tests give up stateMutex before calling this, since the actions work on state guarded by it.
  void Act(const char* text) { RunFtgAction(plugin_, text); }

  // Returns a copy made under the lock, so the result can be indexed freely but does not show
  // operations queued later. Calling it, or Notice() below, while holding stateMutex would lock
  // the mutex twice; tests that already hold it read ftgOutbox directly.
  static std::deque<FtgOp> Outbox() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgOutbox;
  }
  static std::string Notice() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return NewestFtgNotice();
  }
  // A flight without a note reads as "", the same as an empty note, so comparing with "" covers
  // both.
  static std::string Note() {
    const auto note = ftgNotes.find(kKey);
    return note == ftgNotes.end() ? "" : note->second.text;
  }

  // Members are built in this order and destroyed in reverse: scope_ is constructed from host_, so
  // host_ has to come first and outlive it.
  FakeHost host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
};

// Follows one route through both stages. While ASA1 is merely requested, the builder's confirm
// moves the preview into ftgDrafts and leaves the outbox empty. Once ASA1 is active, the draft's
// own confirm queues it and marks the same draft as accepted.
TEST_F(FtgActions, ConfirmingBeforeThePilotAcceptedParksTheRouteAsADraftAndQueuesNothing) {
  SetFlight(false);
  Draw(Route());
  Act(kActionConfirm);
  EXPECT_TRUE(Outbox().empty());
  const auto draft = ftgDrafts.find(kKey);
  ASSERT_NE(draft, ftgDrafts.end());
  EXPECT_EQ(draft->second.edges, Route());
  // Zero means that no queued operation belongs to this draft. It gets a real id when it is sent,
  // further down.
  EXPECT_EQ(draft->second.sendId, 0u);
  EXPECT_EQ(draft->second.runwayRevision, 11u);
  EXPECT_EQ(draft->second.netRev, "p7");
  EXPECT_TRUE(IsFtgDraftUnsent(kKey));
  EXPECT_TRUE(ftgShownRoutes.count("ASA1"));
  EXPECT_TRUE(ftgPreviewEdges.ids.empty()) << "the builder let go of the route";
  EXPECT_FALSE(ftgPreviewShown);

  // Accepted: the draft goes out with its own revisions.
  SetFlight(true);
  // The draft's confirm, not the builder's: the preview is empty by now, so the edges and both
  // revisions in the queued operation can come from the draft alone.
  Act(kActionDraftConfirm);
  const std::deque<FtgOp> outbox = Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(outbox[0].kind, "route");
  EXPECT_EQ(outbox[0].edges, Route());
  EXPECT_EQ(outbox[0].rev, "p7");
  EXPECT_EQ(outbox[0].runwayRev, 11u);
  EXPECT_NE(outbox[0].sendId, 0u);
  // Draft and operation share one id. A later confirm or clear uses the draft's id to withdraw the
  // operation while it is still waiting.
  EXPECT_EQ(ftgDrafts.at(kKey).sendId, outbox[0].sendId);
  EXPECT_TRUE(ftgDrafts.at(kKey).accepted);
}

// Withdrawing works by id, not by taking the operation out of the queue: in both rounds two
// operations stay in ftgOutbox, and the rounds differ in whether the first id is in
// ftgSendIds.withdrawn. Once an id is marked sent, withdrawing it would come too late, so it is
// left out of that set.
TEST_F(FtgActions, ASecondConfirmWithdrawsTheFirstRouteUnlessTheWorkerTookIt) {
  SetFlight(true);
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "taken" : "still queued");
    {
      // The second round needs an empty queue for its count of two, and id sets without the first
      // round's withdrawal.
      std::lock_guard<std::mutex> lock(stateMutex);
      ftgOutbox.clear();
      ftgSendIds = FtgSendIdSets{};
    }
    Draw(Route());
    Act(kActionConfirm);
    // Read now, because the second confirm replaces the draft and its send id.
    const std::uint64_t first = ftgDrafts.at(kKey).sendId;
    if (taken) {
      std::lock_guard<std::mutex> lock(stateMutex);
      // Stands in for the service worker taking the operation, and is called with stateMutex held.
      MarkFtgSendIdSent(first);
    }
    Draw({106, 98, 97});
    Act(kActionConfirm);
    // Held to the end of the round, which is why ftgOutbox is read directly below instead of
    // through Outbox().
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(ftgSendIds.withdrawn.count(first), taken ? 0u : 1u);
    ASSERT_EQ(ftgOutbox.size(), 2u);
    EXPECT_GT(ftgOutbox[1].sendId, first);
    EXPECT_EQ(ftgDrafts.at(kKey).edges, (std::vector<std::int32_t>{106, 98, 97}));
  }
}

// Draw stamps the route with p7 and 11, and each row moves one current value away from that or
// removes the light status. With runway data at 12, for example, the route's 11 no longer matches.
// Unlike a confirm before the pilot accepted, these refusals do not park the route as a draft
// either. Runway data and light status are reported in the flight's note, a changed network as a
// notice.
TEST_F(FtgActions, AConfirmThatCannotBeLitAsDrawnSendsNothing) {
  const struct {
    const char* name;
    // Runs while the loop holds stateMutex, so a change must write the shared maps directly and
    // must not lock.
    std::function<void()> change;
    const char* note;
    const char* notice;
  } cases[] = {
      {"runway data changed", [] { runwayDataRevisions["KROC"] = 12; }, kRunwayDataChanged, ""},
      {"light status stale", [] { lightStatusStamps.clear(); }, kFtgHeldForLightStatus, ""},
      {"network republished", [] { taxiNetworks["KROC"].pubRev = "p8"; }, "",
       "FTG: the taxi network changed since ASA1's route was drawn - please re-draw the route"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLocal();
    ftgPanelIcao = "KROC";
    ftgPanelCallsign = "ASA1";
    SetFlight(true);
    {
      // Puts the baseline back before applying the row's change, so that a row does not inherit
      // the change of the row before it.
      std::lock_guard<std::mutex> lock(stateMutex);
      runwayDataRevisions["KROC"] = 11;
      lightStatusStamps["KROC"] = NowSeconds();
      taxiNetworks["KROC"].pubRev = "p7";
      ftgNotice.clear();
      c.change();
    }
    Draw(Route());
    Act(kActionConfirm);
    EXPECT_TRUE(Outbox().empty());
    EXPECT_FALSE(ftgDrafts.count(kKey));
    EXPECT_EQ(Note(), c.note);
    EXPECT_EQ(Notice(), c.notice);
  }
}

// Checks the rule by itself first and then through a confirm. A mark that no longer fits is
// dropped, but it does not hold back the route.
TEST_F(FtgActions, AGreensEndMarkGoesWithTheRouteOnlyWhileItSitsOnIt) {
  const double length = RouteLengthMetres(ChainRouteEdges(ftgtest::KrocNetwork(), Route()));
  ASSERT_GT(length, 100.0);
  const struct {
    // Metres along the route, metres aside from it, and the value to send, where -1 means no mark.
    // The rows close in on the limits: 5 m along and 40 m aside still counts, while 3 m along, 50
    // m aside, or 1 m before the end does not.
    double along;
    double offset;
    double sent;
  } cases[] = {{3.0, 0.0, -1.0}, {200.0, 50.0, -1.0}, {length - 1.0, 0.0, -1.0}, {200.0, 10.0, 200.0}, {5.0, 40.0, 5.0}};
  for (const auto& c : cases) EXPECT_EQ(GreensEndOnRoute(c.along, c.offset, length), c.sent) << c.along << " " << c.offset;

  // On the route: sent as metres along it.
  SetFlight(true);
  Draw(Route());
  // The mark also carries a position, so the test needs the route's line to place it where a mark
  // 300 m along would really lie.
  const RouteLine line = ftgtest::KrocLine(Route());
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd = FtgGreensEnd{300.0, ftgtest::OnRoute(line, 300.0), 0.0};
  }
  Act(kActionConfirm);
  ASSERT_EQ(Outbox().size(), 1u);
  EXPECT_NEAR(Outbox()[0].end, 300.0, 0.5);
  // Near its start: sent without, and told.
  Draw(Route());
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd = FtgGreensEnd{3.0, ftgtest::OnRoute(line, 3.0), 0.0};
  }
  Act(kActionConfirm);
  // The first confirm's operation is still queued, because nothing empties the outbox here; the
  // new one is at index 1.
  ASSERT_EQ(Outbox().size(), 2u);
  // The route itself still goes out, with -1 in place of the 3 m that was marked.
  EXPECT_EQ(Outbox()[1].end, -1.0);
  EXPECT_EQ(Notice(), "FTG: ASA1's greens-end mark no longer sits on the route - sent without it");
}

// A route of one edge, 118 stored from 1590 to 1655, drawn from 1655: its
// greens-end mark goes as metres from 1655, and the route's start is kept
// for the window and the overlay; the EDIT of it measures the same way.
TEST_F(FtgActions, ARouteOfOneEdgeIsSentAsDrawnFromItsStart) {
  const std::vector<std::int32_t> route{118};
  const LatLon from = ftgtest::KrocNetwork().nodes.at("1655");
  const RouteLine line = MakeRouteLine(ChainRouteEdges(ftgtest::KrocNetwork(), route, &from));
  // Makes sure the case is a real one: chained without a start, the edge begins at its other end,
  // where a mark 100 m from 1655 would measure as the edge's length minus 100.
  ASSERT_NE(ftgtest::KrocLine(route).points.front(), from) << "stored the other way";
  SetFlight(true);
  Draw(route);
  // Repeats the call Draw has just made, this time with the start node, and keeps the revisions
  // Draw stamped.
  SetPreviewRoute(route, "1655");
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd = FtgGreensEnd{100.0, ftgtest::OnRoute(line, 100.0), 0.0};
  }
  Act(kActionConfirm);
  ASSERT_EQ(Outbox().size(), 1u);
  EXPECT_NEAR(Outbox()[0].end, 100.0, 0.5);
  // Asserted, not just expected, because the next line dereferences the pointer.
  ASSERT_NE(FtgRouteStartOf(kKey, route), nullptr);
  EXPECT_EQ(*FtgRouteStartOf(kKey, route), from);

  // Shown again without the node it was built from (an EDIT): as sent.
  Draw(route);
  // Declared outside the block so that the lock covers just the reading of taxiNetworks and the
  // comparison runs without it.
  std::vector<LatLon> shown;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    shown = ChainPreviewRoute(taxiNetworks.at("KROC"));
  }
  EXPECT_EQ(shown, line.points);
}

// Confirming a preview without edges is how the builder clears a route. The operation still goes
// out so that the service learns of it, but there is no draft left to tie it to, hence the send id
// of 0.
TEST_F(FtgActions, AnEmptyRouteClearsTheDraftAndSendsARouteWithoutEdges) {
  SetFlight(true);
  FtgDraft draft;
  draft.edges = Route();
  ftgDrafts[kKey] = draft;
  Draw({});
  Act(kActionConfirm);
  ASSERT_EQ(Outbox().size(), 1u);
  EXPECT_TRUE(Outbox()[0].edges.empty());
  EXPECT_EQ(Outbox()[0].sendId, 0u);
  EXPECT_FALSE(ftgDrafts.count(kKey));
}

// Whether a draft can be cleared depends on its send id alone; no request or session is set up
// here. Id 5 is marked sent, so the draft stays and is flagged. Id 6 is not, so it is withdrawn
// and the draft and its shown route are removed.
TEST_F(FtgActions, ClearingADraftWhoseRouteIsOnItsWayKeepsItAndSaysSo) {
  FtgDraft draft;
  draft.edges = Route();
  draft.sendId = 5;
  ftgDrafts[kKey] = draft;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    MarkFtgSendIdSent(5);
  }
  Act(kActionDraftClear);
  ASSERT_TRUE(ftgDrafts.count(kKey));
  EXPECT_TRUE(ftgDrafts.at(kKey).onItsWay);
  EXPECT_EQ(Note(), kFtgOnItsWayNote);

  // Still queued: withdrawn, and the draft goes.
  ftgDrafts.at(kKey).sendId = 6;
  ftgShownRoutes.insert("ASA1");
  Act(kActionDraftClear);
  EXPECT_FALSE(ftgDrafts.count(kKey));
  EXPECT_FALSE(ftgShownRoutes.count("ASA1"));
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_TRUE(ftgSendIds.withdrawn.count(6));
}

// The runway revision is the current one, so the network alone decides: p6 on the draft against p7
// now. Sending drops such a draft, whereas editing it keeps it and rebuilds it through its vias.
TEST_F(FtgActions, ADraftMadeOnAnotherPublicationOfTheNetworkIsDroppedNotSent) {
  SetFlight(true);
  FtgDraft draft;
  draft.edges = Route();
  draft.runwayRevision = 11;
  draft.netRev = "p6";
  ftgDrafts[kKey] = draft;
  Act(kActionDraftConfirm);
  EXPECT_TRUE(Outbox().empty());
  EXPECT_FALSE(ftgDrafts.count(kKey));
  EXPECT_EQ(Notice(), "FTG: the taxi network changed since ASA1's draft was staged - please re-draw the route");
}

// Clear and cancel change the local copies at once, without waiting for the service's answer.
// Clear sends a route without edges and removes the route, its end and its stop from the local
// state. Cancel ends the flight's FTG and drops the draft and the preview as well.
TEST_F(FtgActions, CancelAndClearQueueTheirOperationsAndForgetWhatTheyEnd) {
  SetFlight(true);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport["KROC"].routes["ASA1"] = Route();
    ftgStateByAirport["KROC"].ends["ASA1"] = 100.0;
    ftgStateByAirport["KROC"].sessions["ASA1"].stop = "stop";
    // A stop taken that the service's state does not show yet.
    QueueFtgOp({.kind = "route", .icao = "KROC", .callsign = "ASA1", .flag = true});
    // Records the queued stop as taken by the worker, then empties the queue so that the clear
    // below is the only operation in it.
    NoteFtgWordTaken(ftgOutbox.back(), NowSeconds());
    ftgOutbox.clear();
  }
  // From here to the note, something is planted in each local store that the clear has to empty;
  // without it the checks below would pass on stores that were never filled.
  ftgEditVias[kKey] = {"a"};
  ftgStopSavedByKey[kKey] = FtgStopSaved{};
  ftgShownRoutes.insert("ASA1");
  SetFtgNote("KROC", "ASA1", "old", 1);
  Act(kActionClear);
  ASSERT_EQ(Outbox().size(), 1u);
  EXPECT_EQ(Outbox()[0].kind, "route");
  EXPECT_TRUE(Outbox()[0].edges.empty());
  EXPECT_EQ(Outbox()[0].rev, "p7");
  EXPECT_FALSE(ftgEditVias.count(kKey) || ftgStopSavedByKey.count(kKey) || ftgShownRoutes.count("ASA1"));
  EXPECT_EQ(Note(), "");
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const FtgServerState& state = ftgStateByAirport["KROC"];
    EXPECT_FALSE(state.routes.count("ASA1") || state.ends.count("ASA1"));
    EXPECT_EQ(state.sessions.at("ASA1").stop, "");
    // The clear has to become the newest word for the flight. If the earlier stop stayed newest,
    // it could be laid over the cleared session again.
    EXPECT_EQ(NewestFtgWord(kKey)->kind, FtgWordKind::kClear) << "shown cleared, not stopped, at the next state read";
  }

  ftgDrafts[kKey] = FtgDraft{};
  Draw(Route());
  Act(kActionCancel);
  // The clear from above is still at index 0, so the cancel is the second operation.
  ASSERT_EQ(Outbox().size(), 2u);
  EXPECT_EQ(Outbox()[1].kind, "cancel");
  EXPECT_FALSE(ftgDrafts.count(kKey));
  EXPECT_TRUE(ftgPreviewCallsign.empty());
  EXPECT_TRUE(ftgPreviewEdges.ids.empty());
}

// This refusal goes to the chat, not to the flight's note. The second half changes nothing but the
// capability, which shows that it alone held the request back.
TEST_F(FtgActions, ARequestForAPilotWithoutFtgIsToldAndNotQueued) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgCapableCallsigns.clear();
  }
  Act(kActionRequest);
  EXPECT_TRUE(Outbox().empty());
  ASSERT_EQ(host_.ChatTexts().size(), 1u);
  EXPECT_EQ(host_.ChatTexts()[0], "FTG: ASA1 - pilot's client cannot do FTG here");
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgCapableCallsigns = {"ASA1"};
  }
  Act(kActionRequest);
  ASSERT_EQ(Outbox().size(), 1u);
  EXPECT_EQ(Outbox()[0].kind, "request");
}

// The route is planted in the service's state, with no entry in ftgRouteRunwayRevisions to say
// that this scope sent it.
TEST_F(FtgActions, ModifyingARouteSentElsewhereOpensTheNodeEditorThroughItsRebuiltVias) {
  SetFlight(true);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport["KROC"].routes["ASA1"] = Route();
  }
  Act(kActionModify);
  const std::vector<std::string> vias = RebuildEditVias(ftgtest::KrocNetwork(), Route());
  // RebuildEditVias returns an empty list when it fails. Without this check two empty lists would
  // compare equal below and the test would pass on a failed rebuild.
  ASSERT_EQ(vias.size(), Route().size());
  EXPECT_EQ(ftgStepNodes, vias);
  EXPECT_EQ(ftgEditVias.at(kKey), vias);
  EXPECT_TRUE(ftgStepMode && ftgRouteBuildMode && ftgPreviewShown);
  // Not sent from here: rebuilt through the vias on the next draw.
  EXPECT_TRUE(ftgStepRebuild);
  // Zero rather than 11: the runway data a route from elsewhere was made under is unknown, and the
  // preview has not been rebuilt yet.
  EXPECT_EQ(ftgPreviewRunwayRevision, 0u);
  EXPECT_TRUE(ftgEndMarkRestore);
}

// A route that cannot be rebuilt node by node (an edge of another network
// publication) opens as it stands while it was sent from here under the
// runway data still in force; otherwise a new route is asked for.
TEST_F(FtgActions, ModifyingARouteThatCannotBeRebuiltShowsItAsItStandsOnlyWhenSentFromHereUnchanged) {
  std::vector<std::int32_t> drifted = Route();
  // The network has no edge with this id, which makes RebuildEditVias return nothing for the whole
  // route and forces the fallback.
  drifted.push_back(999999);
  const struct {
    const char* name;
    std::uint64_t sentUnder;  // the runway data it went out under; 0: not sent from here
    const char* note;         // "" : the segment view opens
  } cases[] = {
      {"sent here", 11, ""},
      {"sent here under other runway data", 10, "Runway data changed - choose a new route"},
      {"not sent here", 0, "This route was not sent from this scope - choose a new route"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so that the single expected log line is the one from this row.
    ProductLogScope log;
    ResetLocal();
    ftgPanelIcao = "KROC";
    ftgPanelCallsign = "ASA1";
    SetFlight(true);
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ftgStateByAirport["KROC"].routes["ASA1"] = drifted;
      // ResetLocal does not touch this map, so it is emptied here. A row with 0 then leaves the
      // flight without an entry, which stands for a route not sent from this scope.
      ftgRouteRunwayRevisions.clear();
      if (c.sentUnder) ftgRouteRunwayRevisions[kKey] = c.sentUnder;
      // A mark left over from something else. It has to be gone after the modify, which the check
      // for -1 below proves.
      ftgGreensEnd = FtgGreensEnd{120.0, LatLon{}, 0.0};
    }
    Act(kActionModify);
    EXPECT_EQ(log.Lines("FTG modify: "),
              std::vector<std::string>{"FTG modify: via rebuild fell back to segment view for ASA1 (net/rev drift)"});
    EXPECT_FALSE(ftgEditVias.count(kKey));
    EXPECT_EQ(Note(), c.note);
    // True when the row expects a refusal: the first character of an empty C string is the
    // terminating zero.
    if (*c.note) {
      EXPECT_FALSE(ftgPreviewShown);
      EXPECT_TRUE(ftgPreviewEdges.order.empty());
      continue;
    }
    // The sent route, its segments to click; no node picks.
    EXPECT_EQ(ftgPreviewCallsign, "ASA1");
    EXPECT_EQ(ftgPreviewEdges.order, drifted);
    EXPECT_TRUE(ftgPreviewShown);
    EXPECT_FALSE(ftgRouteBuildMode || ftgStepMode || ftgStepRebuild);
    EXPECT_TRUE(ftgStepNodes.empty());
    EXPECT_EQ(ftgPreviewPubRev, "p7");
    EXPECT_EQ(ftgPreviewRunwayRevision, 11u);
    EXPECT_TRUE(ftgEndMarkRestore) << "the overlay puts the sent greens end back";
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      EXPECT_EQ(ftgGreensEnd.along, -1.0);
    }
    // Confirmed: the route goes out as it stands.
    Act(kActionConfirm);
    // ResetLocal leaves the outbox alone, so this count of one holds because just the first row
    // gets as far as a confirm.
    ASSERT_EQ(Outbox().size(), 1u);
    EXPECT_EQ(Outbox()[0].edges, drifted);
    EXPECT_EQ(Outbox()[0].rev, "p7");
  }
}

// "Edit draft route" loads a parked draft into the route editor: as drawn
// while the runway data and the network are those it was drawn on; rebuilt
// through its vias when either changed; not at all when the runway data
// changed and it has no vias to rebuild it through.
TEST_F(FtgActions, EditingADraftLoadsItAsDrawnOrRebuildsItThroughItsVias) {
  const std::vector<std::string> vias = {"1586", "1325"};
  const struct {
    const char* name;
    std::uint64_t runwayRevision;  // the current one is 11
    const char* netRev;            // the network is p7
    bool viasDrawn;
    bool loaded;
    bool rebuilt;  // emptied, to be rebuilt through the vias at the next draw
    // Differs between the two rebuilt rows. After a runway data change it is 0 until the rebuild;
    // after a network change alone the draft's 11 is still valid and is kept.
    std::uint64_t previewRunwayRevision;
    const char* note;
  } cases[] = {
      {"fresh", 11, "p7", false, true, false, 11, ""},
      {"fresh, drawn through vias", 11, "p7", true, true, false, 11, ""},
      {"runway data changed, no vias", 10, "p7", false, false, false, 0, "Runway data changed - choose a new route"},
      {"runway data changed, vias", 10, "p7", true, true, true, 0, ""},
      {"network published anew", 11, "p6", true, true, true, 11, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLocal();
    ftgPanelIcao = "KROC";
    ftgPanelCallsign = "ASA1";
    // Just requested, as a parked draft usually is: editing does not need the pilot's acceptance.
    SetFlight(false);
    FtgDraft draft;
    draft.edges = Route();
    draft.runwayRevision = c.runwayRevision;
    draft.netRev = c.netRev;
    draft.endM = 120;
    draft.endMarkLat = 43.12;
    draft.endMarkLon = -77.67;
    // Vias and flag are set together. A row without them leaves draft.vias empty, so the later
    // check of ftgStepNodes expects an empty list there.
    if (c.viasDrawn) draft.vias = vias;
    draft.viasDrawn = c.viasDrawn;
    ftgDrafts[kKey] = draft;

    Act(kActionDraftEdit);
    EXPECT_EQ(Note(), c.note);
    EXPECT_EQ(ftgDrafts.count(kKey), 1u) << "the draft stays until sent or dropped";
    if (!c.loaded) {
      EXPECT_TRUE(ftgPreviewCallsign.empty());
      EXPECT_FALSE(ftgPreviewShown);
      continue;
    }
    EXPECT_EQ(ftgPreviewCallsign, "ASA1");
    EXPECT_EQ(ftgPreviewIcao, "KROC");
    EXPECT_TRUE(ftgPreviewShown);
    EXPECT_TRUE(ftgRouteBuildMode);
    EXPECT_EQ(ftgStepMode, c.viasDrawn);
    EXPECT_EQ(ftgStepNodes, draft.vias);
    EXPECT_EQ(ftgPreviewRunwayRevision, c.previewRunwayRevision);
    // Holds for the p6 draft too: the preview takes the current publication, not the draft's,
    // because the rebuild will run on the current network.
    EXPECT_EQ(ftgPreviewPubRev, "p7") << "what the preview is made on now";
    EXPECT_EQ(ftgStepRebuild, c.rebuilt);
    EXPECT_EQ(ftgPreviewEdges.order, c.rebuilt ? std::vector<std::int32_t>{} : Route());
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(ftgGreensEnd.along, 120) << "its greens-end mark comes back with it";
  }
}

// Discarding an edit drops the preview and its mark, and only that: the
// draft, the route the service holds and the queue are left alone.
TEST_F(FtgActions, DiscardingChangesDropsThePreviewOnly) {
  SetFlight(true);
  ftgDrafts[kKey].edges = {106};
  Draw(Route());
  ftgRouteBuildMode = ftgStepMode = ftgEndMarkRestore = true;
  ftgStepNodes = {"1586"};
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd.along = 200;
  }
  Act(kActionDiscard);
  EXPECT_FALSE(ftgPreviewShown);
  EXPECT_FALSE(ftgRouteBuildMode);
  EXPECT_FALSE(ftgStepMode);
  EXPECT_FALSE(ftgEndMarkRestore);
  EXPECT_TRUE(ftgStepNodes.empty());
  EXPECT_TRUE(ftgPreviewEdges.order.empty());
  EXPECT_TRUE(ftgPreviewPubRev.empty());
  EXPECT_EQ(ftgDrafts.count(kKey), 1u);
  EXPECT_TRUE(Outbox().empty());
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_EQ(ftgGreensEnd.along, -1);
}

// Adds nothing to ScopeScreen; it gives the menu tests a screen to pass to the command handler.
class MenuScreen : public ScopeScreen {};

// Goes the way of a menu button: prefix, separator and action in one text through
// HandleFtgCommand. Unlike Act, this passes the click-again check, so risky buttons have to be
// pressed twice. The action then finds its plug-in through the finder set by the fixture.
AfterCommand Press(ScopeScreen& screen, const std::string& action) {
  CommandCall call;
  call.text = "fam" + std::string(1, kKeySeparator) + action;
  return HandleFtgCommand(screen, call);
}

// One record, clickAgain, holds the armed button, so arming another button or another flight
// replaces it. A second click counts when button, flight and time all match.
TEST_F(FtgActions, RiskyMenuButtonsActOnlyOnASecondClickWithinThreeSecondsForTheSameFlight) {
  SetFlight(true);
  MenuScreen screen;
  // Lists the kinds queued so far. An empty list after a press means that the press merely armed
  // the button.
  const auto kinds = [] {
    std::vector<std::string> k;
    for (const FtgOp& op : Outbox()) k.push_back(op.kind);
    return k;
  };
  Press(screen, "clear");
  EXPECT_TRUE(kinds().empty());
  EXPECT_EQ(clickAgain.command, "clear");
  EXPECT_TRUE(ftgAircraftMenuOpen) << "armed, the menu stays open to say so";
  Press(screen, "cancel");
  EXPECT_TRUE(kinds().empty()) << "another button arms itself instead";
  ftgPanelCallsign = "DAL2";
  Press(screen, "cancel");
  EXPECT_TRUE(kinds().empty()) << "another flight arms anew";
  ftgPanelCallsign = "ASA1";
  // Arms clear for ASA1 again, since the last armed button was cancel for DAL2. The clock is in
  // nanoseconds: 3.1 s later the click is too late and arms anew, and 2.9 s after that the next
  // one acts, although 6 s have passed since the first.
  Press(screen, "clear");
  AdvanceClockForTest(3'100'000'000LL);
  Press(screen, "clear");
  EXPECT_TRUE(kinds().empty()) << "3.1 s later it only arms again";
  AdvanceClockForTest(2'900'000'000LL);
  Press(screen, "clear");
  EXPECT_EQ(kinds(), std::vector<std::string>{"route"});
  // Acting uses up the armed state, so a further click would have to arm the button again.
  EXPECT_TRUE(clickAgain.command.empty());
}

// The menu's three lists open one at a time; "back" buttons close theirs.
TEST_F(FtgActions, TheMenusListsOpenOneAtATimeAndTheirBackButtonsCloseThem) {
  MenuScreen screen;
  struct Lists {
    bool std, hold, handoff;
    bool operator==(const Lists&) const = default;
  };
  const struct {
    Lists before;
    const char* action;
    Lists after;
  } cases[] = {
      {{true, false, false}, "stdhpick", {false, true, false}},
      {{false, true, false}, "stdhpick", {false, false, false}},
      {{false, false, true}, "stdhpick", {false, true, false}},
      {{true, true, false}, "stdback", {false, false, false}},
      {{false, false, true}, "stdback", {false, false, true}},
      {{false, false, true}, "hoback", {false, false, false}},
      {{true, false, false}, "hoback", {true, false, false}},
      {{true, false, false}, "hopick", {false, false, true}},
      {{false, false, true}, "hopick", {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " from " + std::to_string(c.before.std) + std::to_string(c.before.hold) +
                 std::to_string(c.before.handoff));
    // List flags, entries, scroll and menu state are set before each press to values the press has
    // to change or keep. The scroll of 8 and the closed menu would otherwise already look like the
    // expected result.
    ftgStdListOpen = c.before.std;
    ftgHoldListOpen = c.before.hold;
    ftgHandoffListOpen = c.before.handoff;
    stdRouteList.assign(1, StdRouteListEntry{});
    stdListScroll = 8;
    ftgAircraftMenuOpen = false;
    Press(screen, c.action);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside would split the macro's argument.
    EXPECT_TRUE((Lists{ftgStdListOpen, ftgHoldListOpen, ftgHandoffListOpen} == c.after));
    EXPECT_TRUE(ftgAircraftMenuOpen) << "the menu stays open";
    const std::string action = c.action;
    if (action == "stdback") EXPECT_TRUE(stdRouteList.empty());
    // Checked on presses that close the list as well, such as "stdhpick" with the hold list open.
    if (action == "stdhpick" || action == "hopick") EXPECT_EQ(stdListScroll, 0) << "a list opens at its top";
  }
}

// Accept and reject share the operation kind "horesp" and differ in its flag. Accepting also shows
// the flight's route, rejecting does not, and adopting makes this controller the session's owner
// in the local copy right away.
TEST_F(FtgActions, HandoffAnswersChangeTheLocalCopyAndLeaveTheScreenAlone) {
  SetFlight(true);
  MenuScreen screen;
  EXPECT_EQ(Press(screen, "hoacc"), AfterCommand::kNoRefresh);
  EXPECT_TRUE(ftgShownRoutes.count("ASA1"));
  // The accept has just shown the route; emptied here so that the check after the reject can tell
  // that rejecting does not show it.
  ftgShownRoutes.clear();
  // Reject is one of the buttons that ask for a second click: the two presses queue one operation,
  // as the total of three shows.
  Press(screen, "horej");
  Press(screen, "horej");
  EXPECT_FALSE(ftgShownRoutes.count("ASA1"));
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Owned by another controller beforehand, because SetFlight had already put KROC_TWR there and
    // the check after the adopt would prove nothing.
    ftgStateByAirport["KROC"].sessions["ASA1"] = FtgSession{"KROC_APRON", "", "", "", "", false, true};
  }
  Press(screen, "adopt");
  const std::deque<FtgOp> outbox = Outbox();
  ASSERT_EQ(outbox.size(), 3u);
  EXPECT_EQ(outbox[0].kind, "horesp");
  EXPECT_TRUE(outbox[0].flag);
  EXPECT_EQ(outbox[1].kind, "horesp");
  EXPECT_FALSE(outbox[1].flag);
  EXPECT_EQ(outbox[2].kind, "adopt");
  std::lock_guard<std::mutex> lock(stateMutex);
  const FtgSession& session = ftgStateByAirport["KROC"].sessions["ASA1"];
  EXPECT_EQ(session.by, "KROC_TWR");
  EXPECT_FALSE(session.orphan);
}

// The rows show the order of the reasons. A message on the set is reported even though that row
// does not mark the set as fetched, and a set that holds a route is answered with "none matches"
// rather than "not fetched".
TEST_F(FtgActions, WhyNoStandardRouteSaysWhatIsMissing) {
  MenuScreen screen;
  const struct {
    const char* name;
    // Runs under stateMutex on an emptied ftgStdRouteSets, so it writes the map directly. Indexing
    // it creates the airport's entry; the first row leaves it absent.
    std::function<void()> setUp;
    const char* note;
  } cases[] = {
      {"not fetched", [] {}, "Standard routes for KROC have not been fetched yet - try again in a moment"},
      {"the set's own message", [] { ftgStdRouteSets["KROC"].message = "Standard routes unavailable"; },
       "Standard routes unavailable"},
      {"none published", [] { ftgStdRouteSets["KROC"].fetched = true; }, "No standard routes are published at KROC"},
      {"none fits", [] { ftgStdRouteSets["KROC"].routes.push_back(FtgStandardRoute{}); },
       "No standard route matches this flight's direction or runway"},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ftgStdRouteSets.clear();
      c.setUp();
    }
    Press(screen, "stdwhy");
    EXPECT_EQ(Note(), c.note) << c.name;
  }
}

// A pick is valid for the publication the candidates were computed on. When ftgJoinPubRev matches
// the network, the candidate's edges, message and runway revision go to the preview and the note.
// When it does not, the candidates are thrown away and the preview is left alone.
TEST_F(FtgActions, APickedJoinRouteBecomesThePreviewUnlessTheNetworkWasPublishedAnew) {
  ProductLogScope log;
  MenuScreen screen;
  // The pick is handed the screen, whose own copy of the network needs the publication p7 too.
  screen.taxiNetworkCopy["KROC"] = ftgtest::KrocNetwork();
  screen.taxiNetworkCopy["KROC"].pubRev = "p7";
  ftgPreviewCallsign = "ASA1";
  ftgPreviewIcao = "KROC";
  const auto offer = [] {
    FtgJoinRoute near;
    near.edges = {106};
    near.label = "F2";
    FtgJoinRoute far;
    far.edges = {106, 98, 97};
    far.label = "F2 F";
    far.message = "turns behind the aircraft";
    // The fraction shows how the log writes lengths: 123.9 is cut to 123, not rounded to 124.
    far.lengthM = 123.9;
    far.startsBehind = true;
    joinCandidates = {near, far};
    ftgJoinRunwayRevision = 11;
  };
  offer();
  ftgJoinPubRev = "p7";
  // Indexes count from 0 here and from 1 in the log, so index 1 is the candidate "F2 F" and is
  // logged as pick 2.
  PickJoinRoute(screen, "KROC", 1);
  EXPECT_EQ(ftgPreviewEdges.order, (std::vector<std::int32_t>{106, 98, 97}));
  EXPECT_EQ(ftgPreviewPubRev, "p7");
  EXPECT_EQ(ftgPreviewRunwayRevision, 11u);
  EXPECT_TRUE(ftgPreviewShown);
  EXPECT_EQ(joinPicked, 1);
  EXPECT_EQ(Note(), "turns behind the aircraft");
  EXPECT_EQ(log.Lines("ftg join pick"),
            std::vector<std::string>{"ftg join pick 2 (F2 F) for ASA1 @ KROC: 3 edges, 123 m, starts behind"});

  offer();
  // Candidates from p6 against a network at p7. Index 0 is within the list, so the publication
  // alone causes the refusal.
  ftgJoinPubRev = "p6";
  PickJoinRoute(screen, "KROC", 0);
  EXPECT_TRUE(joinCandidates.empty());
  EXPECT_EQ(ftgPreviewEdges.order, (std::vector<std::int32_t>{106, 98, 97})) << "the preview stays";
}

// A holdIndex of -1 means that the route runs to its own end. With two holds, "stdhp:1" takes the
// second one, and 7 lies beyond the list and becomes -1. Going back to -1 by "stdhp:-1" is guarded
// by a second click, because the route names a bar at its end.
TEST_F(FtgActions, AHoldingPointBeyondTheListEndsTheRouteAndDroppingANamedHoldTakesASecondClick) {
  MenuScreen screen;
  FtgStandardRoute route;
  route.id = 1;
  route.endkind = "bar";
  route.endbar = "A-22";
  // The route is placed in the screen's copy of the sets, and the id 1 in ftgRouteBuild ties the
  // build to it.
  screen.stdRouteSetCopy["KROC"].routes = {route};
  ftgRouteBuild.routeId = 1;
  ftgRouteBuild.icao = "KROC";
  ftgRouteBuild.callsign = "ASA1";
  ftgRouteBuild.runwayRevision = 11;
  ftgRouteBuild.holds.resize(2);
  ftgHoldListOpen = true;
  Press(screen, "stdhp:1");
  EXPECT_EQ(ftgRouteBuild.holdIndex, 1);
  EXPECT_TRUE(ftgRouteBuild.endChosen);
  EXPECT_FALSE(ftgHoldListOpen);
  Press(screen, "stdhp:7");
  EXPECT_EQ(ftgRouteBuild.holdIndex, -1) << "beyond the list: the end of the route";
  // Puts a hold back, since a holdIndex already at -1 could not show whether the first click
  // changed anything.
  ftgRouteBuild.holdIndex = 0;
  Press(screen, "stdhp:-1");
  EXPECT_EQ(ftgRouteBuild.holdIndex, 0) << "the route names its bar: armed only";
  Press(screen, "stdhp:-1");
  EXPECT_EQ(ftgRouteBuild.holdIndex, -1);
}

TEST(FtgEditVias, EachEdgeGivesTheNodeItRunsTo) {
  const TaxiNetwork& network = ftgtest::KrocNetwork();
  const std::vector<std::string> vias = RebuildEditVias(network, Route());
  ASSERT_EQ(vias.size(), Route().size());
  // Every via is an end of its edge and the start of the next one.
  std::vector<const TaxiEdge*> edges;
  // The outer loop runs over the route, so edges[i] is the route's i-th edge whatever the order in
  // network.edges. The pointers lead into that vector and stay good while network lives.
  for (const std::int32_t id : Route())
    for (const TaxiEdge& e : network.edges)
      if (e.id == id) edges.push_back(&e);
  // Fails if an id is missing from the network or occurs twice, either of which would shift edges
  // against vias.
  ASSERT_EQ(edges.size(), Route().size());
  for (std::size_t i = 0; i < vias.size(); ++i) {
    EXPECT_TRUE(edges[i]->a == vias[i] || edges[i]->b == vias[i]) << i;
    if (i + 1 < vias.size()) {
      EXPECT_TRUE(edges[i + 1]->a == vias[i] || edges[i + 1]->b == vias[i]) << i;
    }
  }
  // The route run backwards gives the nodes the other way.
  const std::vector<std::int32_t> back(Route().rbegin(), Route().rend());
  const std::vector<std::string> backVias = RebuildEditVias(network, back);
  ASSERT_EQ(backVias.size(), vias.size());
  // With edges S-A, A-B and B-C the vias are A, B, C and the reversed ones B, A, S. So backVias[0]
  // is vias[1] and backVias[1] is vias[0]. The last reversed via is the start S, which is not
  // among the forward vias, hence the loop stops one short.
  for (std::size_t i = 0; i + 1 < vias.size(); ++i) EXPECT_EQ(backVias[i], vias[vias.size() - 2 - i]);
  // An edge the network lacks: nothing.
  EXPECT_TRUE(RebuildEditVias(network, {106, 98, 999999}).empty());
}

// Facts of a flight for the decision table: built from a few words.
FtgFlightFacts Facts(std::initializer_list<const char*> words) {
  // With no words this is a flight that can do FTG, has no request or session and is seen by
  // KROC_TWR; words add to that. "draft" is a draft waiting to be sent, while "draftSending" sets
  // draftExists without draftWaiting.
  FtgFlightFacts f;
  f.me = "KROC_TWR";
  f.capable = true;
  // The words are copied into std::string so that == compares their text and not pointers. A word
  // that is not known fails the test, since a misspelt fact would otherwise be silently left out.
  for (const std::string w : words) {
    if (w == "active") f.active = true;
    else if (w == "requested") f.requested = true;
    else if (w == "other") { f.mine = false; f.by = "KROC_GND"; }
    else if (w == "routeSent") f.routeSent = true;
    else if (w == "stopped") f.stopped = true;
    else if (w == "hoToMe") f.handoffToMe = true;
    else if (w == "hoToOther") f.handoffToOther = true;
    else if (w == "orphan") f.orphan = true;
    else if (w == "reqByOther") f.requester = "KROC_GND";
    else if (w == "reqByMe") f.requester = "KROC_TWR";
    else if (w == "incapable") f.capable = false;
    else if (w == "draft") { f.draftExists = true; f.draftWaiting = true; }
    else if (w == "draftSending") f.draftExists = true;
    else if (w == "editing") f.editingThis = true;
    else if (w == "previewEdges") f.previewHasEdges = true;
    else if (w == "noNetwork") f.networkUnavailable = true;
    else ADD_FAILURE() << w;
  }
  return f;
}

// DecideFtgFunction is checked as a plain mapping from id and facts to a decision, without the
// fixture or shared state. Rows with several facts fix which reason wins: an orphan of another
// controller gives "adopt it first" before "controlled by". 7131 toggles between stop and go,
// while 7132 and 7133 go one way and refuse when already there.
TEST(FtgTagFunctionDecision, EachFunctionActsOrRefusesAsTheFlightStands) {
  const struct {
    int id;
    // The words live in arrays that last as long as cases, because the lists are initialised
    // directly in its braces. Copying a row elsewhere would not copy the words.
    std::initializer_list<const char*> facts;
    Kind kind;
    const char* text;
    // Left out in most rows. It is true where a refusal should open the menu as well, as for 7122
    // without a session.
    bool openToo = false;
  } cases[] = {
      {7121, {}, Kind::kOpenMenu, ""},
      {7121, {"incapable"}, Kind::kIgnore, ""},
      {7121, {"incapable", "requested"}, Kind::kOpenMenu, ""},
      {7122, {}, Kind::kRefuse, "no FTG session to hand off", true},
      {7122, {"active", "draft"}, Kind::kRefuse, "send the draft first - it lives only on this scope"},
      {7122, {"active"}, Kind::kHandoffMenu, ""},
      {7122, {"active", "hoToOther"}, Kind::kOpenMenu, ""},
      {7123, {"incapable"}, Kind::kToggleShown, ""},
      {7124, {"active"}, Kind::kRefuse, "FTG is already active - use End"},
      {7124, {"requested", "reqByOther"}, Kind::kRefuse, "requested by KROC_GND"},
      {7124, {"requested", "reqByMe"}, Kind::kMenuCommand, "cancel"},
      {7124, {}, Kind::kMenuCommand, "request"},
      {7124, {"incapable"}, Kind::kIgnore, ""},
      {7125, {"active", "routeSent"}, Kind::kRefuse, "a route is already sent - clear it first"},
      {7125, {"active", "other"}, Kind::kRefuse, "controlled by KROC_GND"},
      {7125, {"requested"}, Kind::kMenuCommand, "std"},
      {7126, {"active", "routeSent"}, Kind::kRefuse, "a route is already sent - edit or clear it"},
      {7127, {"active"}, Kind::kMenuCommand, "step"},
      {7128, {"active", "routeSent", "other"}, Kind::kRefuse, "controlled by KROC_GND"},
      {7128, {"active", "routeSent"}, Kind::kMenuCommand, "modify"},
      {7128, {}, Kind::kRefuse, "nothing to edit - no route and no draft"},
      {7128, {"draft"}, Kind::kMenuCommand, "dedit"},
      {7129, {"active", "other", "draft"}, Kind::kRefuse, "controlled by KROC_GND"},
      {7129, {"active", "editing", "previewEdges"}, Kind::kMenuCommand, "confirm"},
      {7129, {"active", "editing"}, Kind::kRefuse, "nothing to send - draw a route first"},
      {7129, {"active", "draftSending"}, Kind::kRefuse, "already sending"},
      {7129, {"requested", "draft"}, Kind::kRefuse, "draft parked - the pilot has not accepted yet"},
      {7129, {"active", "draft"}, Kind::kMenuCommand, "dconfirm"},
      {7129, {"incapable", "requested", "draft"}, Kind::kIgnore, ""},
      {7130, {"editing"}, Kind::kMenuCommand, "discard"},
      {7130, {}, Kind::kRefuse, "nothing to discard"},
      {7130, {"draftSending"}, Kind::kRefuse, "already sending"},
      {7130, {"draft"}, Kind::kMenuCommand, "dclear"},
      {7131, {}, Kind::kRefuse, "no FTG session"},
      {7131, {"active", "hoToMe"}, Kind::kRefuse, "accept the handoff first"},
      {7131, {"active", "orphan", "other"}, Kind::kRefuse, "adopt it first"},
      {7131, {"active", "other"}, Kind::kRefuse, "controlled by KROC_GND"},
      {7131, {"active", "stopped"}, Kind::kListCommand, "fpgo"},
      {7131, {"active"}, Kind::kListCommand, "fpstop"},
      {7132, {"active", "stopped"}, Kind::kRefuse, "already stopped"},
      {7132, {"active"}, Kind::kListCommand, "fpstop"},
      {7133, {"active"}, Kind::kRefuse, "not stopped"},
      {7133, {"active", "stopped"}, Kind::kListCommand, "fpgo"},
      {7134, {"active", "stopped"}, Kind::kMenuCommand, "clear"},
      {7134, {"active", "routeSent", "other"}, Kind::kRefuse, "controlled by KROC_GND"},
      {7134, {"active"}, Kind::kRefuse, "no route to clear"},
      {7135, {"active", "other"}, Kind::kRefuse, "controlled by KROC_GND - only its controller can END it"},
      {7135, {}, Kind::kRefuse, "no FTG session"},
      {7135, {"requested"}, Kind::kEndPopup, ""},
      {7136, {"active", "orphan"}, Kind::kMenuCommand, "adopt"},
      {7136, {"orphan"}, Kind::kRefuse, "nothing to adopt"},
      {7137, {"active", "hoToMe"}, Kind::kMenuCommand, "hoacc"},
      {7138, {"active"}, Kind::kRefuse, "no handoff offered to you"},
      {7138, {"active", "hoToMe"}, Kind::kMenuCommand, "horej"},
      {7139, {"active", "hoToOther"}, Kind::kMenuCommand, "hocancel"},
      {7139, {"active", "hoToOther", "other"}, Kind::kRefuse, "no pending handoff of yours"},
      // Without a published network nothing can be started; the menus open
      // and every other function gives its own reason.
      {7124, {"noNetwork"}, Kind::kRefuse, "FTG is not available here - no published taxi network"},
      {7125, {"noNetwork"}, Kind::kRefuse, "FTG is not available here - no published taxi network"},
      {7126, {"noNetwork"}, Kind::kRefuse, "FTG is not available here - no published taxi network"},
      {7127, {"noNetwork"}, Kind::kRefuse, "FTG is not available here - no published taxi network"},
      {7124, {"noNetwork", "requested", "reqByMe"}, Kind::kMenuCommand, "cancel"},
      {7121, {"noNetwork"}, Kind::kOpenMenu, ""},
      {7122, {"noNetwork"}, Kind::kRefuse, "no FTG session to hand off", true},
      {7128, {"noNetwork"}, Kind::kRefuse, "nothing to edit - no route and no draft"},
      {7129, {"noNetwork"}, Kind::kRefuse, "nothing to send - draw a route first"},
      {7130, {"noNetwork"}, Kind::kRefuse, "nothing to discard"},
      {7131, {"noNetwork"}, Kind::kRefuse, "no FTG session"},
      {7134, {"noNetwork"}, Kind::kRefuse, "no route to clear"},
      {7135, {"noNetwork"}, Kind::kRefuse, "no FTG session"},
      {7136, {"noNetwork"}, Kind::kRefuse, "nothing to adopt"},
      {7137, {"noNetwork"}, Kind::kRefuse, "no handoff offered to you"},
      {7139, {"noNetwork"}, Kind::kRefuse, "no pending handoff of yours"},
      {7131, {"noNetwork", "active", "stopped"}, Kind::kListCommand, "fpgo"},
  };
  for (const auto& c : cases) {
    // The id and its facts go into the failure message, because the loop over cases would
    // otherwise not tell which row failed.
    std::string label = std::to_string(c.id);
    for (const char* w : c.facts) label += std::string(" ") + w;
    const FtgFunctionDecision d = DecideFtgFunction(c.id, Facts(c.facts));
    EXPECT_EQ(d.kind, c.kind) << label;
    EXPECT_EQ(d.text, c.text) << label;
    EXPECT_EQ(d.openMenuToo, c.openToo) << label;
  }
}

}  // namespace
