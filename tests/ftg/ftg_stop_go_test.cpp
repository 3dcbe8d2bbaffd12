// STOP, GO, END and the emergency stop of the FTG list panel: what each
// queues for the service worker, what this scope keeps of the route, and the
// refusals that change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "../state/state_fixture.h"
#include "ftg/actions/ftg_stop_go.h"
#include "ftg/actions/ftg_tags.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/session/send_ids.h"
#include "ftg/session/upkeep.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "state/ftg_outbox.h"
#include "state/ftg_state_apply.h"
#include "state/ftg_words.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "support/fake_host.h"
#include "util/loaded_plugin.h"
#include "util/log.h"

namespace {

// ResumeFtgRoute takes a scope screen, so the GO test hands it this one; the stop, end and
// emergency stop calls take none.
class StopGoScreen : public ScopeScreen {};

// Every test starts from one picture of KROC as seen by KROC_TWR: ASA1 is the controller's own
// flight with route 1, 2, 3 lit up to 250.0, and DAL2 is active but held by KROC_GND with no
// route. The tests call the action functions directly, then compare the queued operations, the
// airport state and the saved stops with this starting point, so changing a value here changes
// what several tests prove.
class FtgStopGo : public ::testing::Test {
 protected:
  FtgStopGo() : scope_(host_) {
    // The routes, claims and queues are globals that outlive a test, so they are emptied before
    // anything is filled in. This comes before the lock below, which is then held to the end of
    // the constructor.
    ResetSharedState();
    ftgShownRoutes.clear();
    ftgRememberedRoutes.clear();
    ftgAircraftMenuOpen = false;
    // The airport state, callsign, claims, words and outboxes are handled under stateMutex in
    // these tests, while saved stops, drafts, notes and shown routes are used without it.
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "KROC_TWR";
    TaxiNetwork network;
    network.pubRev = "p7";
    network.available = true;
    taxiNetworks["KROC"] = network;
    // STOP copies this revision into the saved stop and GO compares it again, so 11 here must
    // match the default in SavedStop, or a plain resume would be refused as changed runway data.
    runwayDataRevisions["KROC"] = 11;
    // A stamp of now counts as fresh light status; the GO test sets it 31 seconds back to get the
    // waiting outcome.
    lightStatusStamps["KROC"] = NowSeconds();
    FtgServerState& state = ftgStateByAirport["KROC"];
    state.active = {"ASA1", "DAL2"};
    state.sessions["ASA1"].by = "KROC_TWR";
    state.sessions["DAL2"].by = "KROC_GND";
    state.routes["ASA1"] = {1, 2, 3};
    state.ends["ASA1"] = 250.0;
    state.greens = {1, 2};
  }
  ~FtgStopGo() override {
    ftgShownRoutes.clear();
    ftgAircraftMenuOpen = false;
    ftgPanelCallsign.clear();
    ftgPanelIcao.clear();
    ResetSharedState();
  }

  // This and the three readers below take stateMutex themselves and return copies. The mutex is
  // not recursive, so a test must not call them while it holds the lock; that is why the tests
  // lock only in inner blocks or after their last reader call.
  static std::string Notice() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return NewestFtgNotice();
  }
  static std::deque<FtgOp> Outbox() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgOutbox;
  }
  // The emergency stop's stops, for the stop lane.
  static std::deque<FtgOp> Urgent() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgUrgentOutbox;
  }
  static FtgServerState State() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgStateByAirport["KROC"];
  }
  // Builds a stop as if STOP had saved it earlier. The defaults agree with the fixture's network
  // p7 and runway revision 11, so it can be resumed unless a case changes one side. The end of
  // 120.0 differs from the fixture's 250.0, so a resumed operation shows that its end came from
  // the saved stop.
  static FtgStopSaved SavedStop(std::vector<std::int32_t> edges, std::string netRev = "p7",
                                std::uint64_t runwayRevision = 11) {
    FtgStopSaved stop;
    stop.netRev = std::move(netRev);
    stop.edges = std::move(edges);
    stop.endM = 120.0;
    stop.runwayRevision = runwayRevision;
    return stop;
  }

  // Members are built in the order declared and destroyed in reverse, so host_ must stay above
  // scope_, which is constructed from it.
  FakeHost host_;
  FakeHostScope scope_;
  StopGoScreen screen_;
};

// STOP moves the lit route out of the airport state and into the saved stop, which is all GO has
// to work from later: the edges, the end, and the network and runway revisions they were valid
// for.
TEST_F(FtgStopGo, StopKeepsTheServiceRouteForGoAndQueuesTheStop) {
  ASSERT_TRUE(StopFtgRoute("KROC", "ASA1"));
  const auto saved = ftgStopSavedByKey.find("KROC|ASA1");
  ASSERT_NE(saved, ftgStopSavedByKey.end());
  EXPECT_EQ(saved->second.edges, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(saved->second.netRev, "p7");
  EXPECT_EQ(saved->second.endM, 250.0);
  EXPECT_EQ(saved->second.runwayRevision, 11u);
  EXPECT_GT(saved->second.seq, 0u);

  const std::deque<FtgOp> outbox = Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  // A stop travels as a route operation with the flag set and no edges. The flag matters, because
  // a route operation with no edges and no flag is a clear.
  EXPECT_EQ(outbox[0].kind, "route");
  EXPECT_TRUE(outbox[0].flag);
  EXPECT_TRUE(outbox[0].edges.empty());
  const FtgServerState state = State();
  EXPECT_FALSE(state.routes.count("ASA1"));
  EXPECT_FALSE(state.ends.count("ASA1"));
  EXPECT_EQ(state.sessions.at("ASA1").stop, "stop");
  // Locked only now, since Outbox() and State() above take the same mutex. The word is read
  // through a pointer into shared data, so the lock has to last until the final check.
  std::lock_guard<std::mutex> lock(stateMutex);
  const FtgWord* word = NewestFtgWord("KROC|ASA1");
  ASSERT_NE(word, nullptr) << "shown stopped until a state read after the service took it";
  EXPECT_EQ(word->kind, FtgWordKind::kStop);
  EXPECT_EQ(word->seq, outbox[0].word);
}

// With both a draft and a service route present, the draft's 7, 8 become the route to resume and
// the service's 1, 2, 3 are kept behind it in serverRoute. The send id 42 is carried over too.
TEST_F(FtgStopGo, StopOfASentDraftKeepsTheDraftWithTheServiceRouteBehindIt) {
  FtgDraft draft;
  draft.edges = {7, 8};
  draft.sendId = 42;
  draft.netRev = "p7";
  ftgDrafts["KROC|ASA1"] = draft;
  ASSERT_TRUE(StopFtgRoute("KROC", "ASA1"));
  const FtgStopSaved& saved = ftgStopSavedByKey.at("KROC|ASA1");
  EXPECT_EQ(saved.edges, (std::vector<std::int32_t>{7, 8}));
  EXPECT_EQ(saved.sendId, 42u);
  ASSERT_TRUE(saved.serverRoute);
  EXPECT_EQ(saved.serverRoute->edges, (std::vector<std::int32_t>{1, 2, 3}));
}

// Ownership is judged from the session in the known state. DAL2's names KROC_GND, so the stop is
// refused and nothing is queued; LZIB has no state at all, so no other controller is known and the
// stop goes out.
TEST_F(FtgStopGo, StopIsRefusedForAnotherControllersFlightButQueuedWhereThereIsNoState) {
  EXPECT_FALSE(StopFtgRoute("KROC", "DAL2"));
  EXPECT_EQ(Notice(), "FTG: DAL2 is controlled by KROC_GND - only its controller can STOP it");
  EXPECT_TRUE(Outbox().empty());

  EXPECT_TRUE(StopFtgRoute("LZIB", "AUA1"));
  ASSERT_EQ(Outbox().size(), 1u);
  EXPECT_EQ(Outbox()[0].icao, "LZIB");
}

// Each row changes one condition of a GO that would otherwise succeed. Besides the outcome, it
// says whether the saved stop survives and whether the reason appears as a panel notice or as a
// note on the flight. An ended session, a republished network or a route already lit drops the
// saved stop; stale lights, another controller or changed runway data keep it.
TEST_F(FtgStopGo, GoSendsTheSavedRouteAgainOnlyWhenItCanStillBeLit) {
  const struct {
    const char* name;
    // Runs while the loop holds stateMutex, so a setUp writes the shared state directly and must
    // not lock or call the fixture's readers.
    std::function<void()> setUp;
    FtgResume outcome;
    bool kept;
    std::string notice;
    std::string note;
  } cases[] = {
      {"resumed", [] {}, FtgResume::kResumed, true, "", ""},
      {"stale light status",
       [] { lightStatusStamps["KROC"] = NowSeconds() - 31.0; },
       FtgResume::kWaitForLights, true, "", "Light status unavailable - wait before sending a route"},
      {"session ended", [] { ftgStateByAirport["KROC"].active.clear(); }, FtgResume::kRefused, false,
       "FTG: ASA1's session ended - nothing to resume", ""},
      {"route lit again", [] {}, FtgResume::kAlreadyRunning, false, "", ""},
      {"controlled by another", [] { ftgStateByAirport["KROC"].sessions["ASA1"].by = "KROC_GND"; },
       FtgResume::kRefused, true, "FTG: ASA1 is controlled by KROC_GND - adopt/handoff first", ""},
      {"network republished", [] { taxiNetworks["KROC"].pubRev = "p8"; }, FtgResume::kRefused, false,
       "FTG: the taxi network was republished - re-route ASA1 manually", ""},
      {"runway data changed", [] { runwayDataRevisions["KROC"] = 12; }, FtgResume::kRefused, true, "",
       "Runway data unavailable or changed - clear the stopped route and draw a new one"},
  };
  for (const auto& c : cases) {
    // Also discards the fixture's own state. Its lit route for ASA1 would otherwise make a GO look
    // already running.
    ResetSharedState();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      myCallsign = "KROC_TWR";
      TaxiNetwork network;
      network.pubRev = "p7";
      taxiNetworks["KROC"] = network;
      runwayDataRevisions["KROC"] = 11;
      lightStatusStamps["KROC"] = NowSeconds();
      FtgServerState& state = ftgStateByAirport["KROC"];
      state.active = {"ASA1"};
      state.sessions["ASA1"].by = "KROC_TWR";
      // This row is recognised by its name, as its setUp is empty. If the row is renamed, the name
      // has to change here too, or no route is lit and the GO simply resumes.
      if (std::string(c.name) == "route lit again") state.routes["ASA1"] = {1};
      c.setUp();
    }
    ftgShownRoutes.clear();
    ftgStopSavedByKey["KROC|ASA1"] = SavedStop({4, 5});
    EXPECT_EQ(ResumeFtgRoute(screen_, "KROC", "ASA1"), c.outcome) << c.name;
    EXPECT_EQ(ftgStopSavedByKey.count("KROC|ASA1") > 0, c.kept) << c.name;
    EXPECT_EQ(Notice(), c.notice) << c.name;
    const auto note = ftgNotes.find("KROC|ASA1");
    EXPECT_EQ(note == ftgNotes.end() ? "" : note->second.text, c.note) << c.name;
    const std::deque<FtgOp> outbox = Outbox();
    if (c.outcome == FtgResume::kResumed) {
      ASSERT_EQ(outbox.size(), 1u);
      EXPECT_EQ(outbox[0].edges, (std::vector<std::int32_t>{4, 5}));
      EXPECT_EQ(outbox[0].rev, "p7");
      EXPECT_EQ(outbox[0].end, 120.0);
      EXPECT_EQ(outbox[0].runwayRev, 11u);
      EXPECT_NE(outbox[0].sendId, 0u);
      // The saved stop is not dropped when GO is queued. It stays, with reserved holding the send
      // id of the resume, so a pending resume can still be recognised; the emergency stop relies
      // on this.
      EXPECT_EQ(ftgStopSavedByKey.at("KROC|ASA1").reserved, outbox[0].sendId) << "the resume is tied to the stop";
      EXPECT_TRUE(ftgShownRoutes.count("ASA1"));
    } else {
      EXPECT_TRUE(outbox.empty()) << c.name;
    }
  }
  ftgStopSavedByKey.clear();
  EXPECT_EQ(ResumeFtgRoute(screen_, "KROC", "ASA1"), FtgResume::kNothingSaved);
}

// The refusal for DAL2 comes first and must leave the outbox empty, so the single cancel found
// later can only be ASA1's. Everything this scope can hold about ASA1 is then filled in, so that
// each check after END sees a value that was really cleared.
TEST_F(FtgStopGo, EndCancelsTheSessionAndForgetsWhatThisScopeKeptOfIt) {
  EXPECT_FALSE(EndFtgSession("KROC", "DAL2"));
  EXPECT_EQ(Notice(), "FTG: DAL2 is controlled by KROC_GND - only its controller can END it");
  EXPECT_TRUE(Outbox().empty());

  ftgStopSavedByKey["KROC|ASA1"] = SavedStop({4});
  ftgRememberedRoutes["KROC|ASA1"] = FtgRememberedRoute{};
  ftgShownRoutes.insert("ASA1");
  ftgPreviewCallsign = "ASA1";
  ftgPreviewIcao = "KROC";
  ftgPreviewShown = true;
  SetPreviewRoute({1, 2});
  // Edited node by node, its sent greens-end mark still to be put back.
  ftgRouteBuildMode = ftgStepMode = true;
  ftgStepNodes = {"N1", "N2"};
  ftgEndMarkRestore = true;
  ASSERT_TRUE(EndFtgSession("KROC", "ASA1"));
  ASSERT_EQ(Outbox().size(), 1u);
  EXPECT_EQ(Outbox()[0].kind, "cancel");
  EXPECT_FALSE(ftgStopSavedByKey.count("KROC|ASA1"));
  EXPECT_FALSE(ftgRememberedRoutes.count("KROC|ASA1"));
  EXPECT_FALSE(ftgShownRoutes.count("ASA1"));
  EXPECT_FALSE(ftgPreviewShown);
  EXPECT_TRUE(ftgPreviewCallsign.empty());
  EXPECT_TRUE(ftgPreviewEdges.ids.empty());
  EXPECT_FALSE(ftgRouteBuildMode);
  EXPECT_FALSE(ftgStepMode) << "the next route drawn is not taken for this one's nodes";
  EXPECT_TRUE(ftgStepNodes.empty());
  EXPECT_FALSE(ftgEndMarkRestore);
}

// The first press finds no claims and changes nothing, so ASA1's route is still lit for the
// second. That one counts 2: ASA1 for its lit route and DAL2 for its pending resume. DAL2 belongs
// to KROC_GND, so unlike STOP the emergency stop does not ask who controls the flight.
TEST_F(FtgStopGo, EmergencyStopStopsEveryRouteAtTheAirportsThisControllerHoldsClaimsAt) {
  EXPECT_EQ(EmergencyStopFtg(), 0) << "no claim: no airport of mine";
  EXPECT_EQ(Notice(), "FTG: EMERGENCY STOP - no routes to stop");

  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgNotice.clear();
    thlClaims[MakeCompositeKey("KROC", "04/22")] = true;
    barClaims[MakeCompositeKey("KROCX", "04/22")] = true;  // another airport that begins the same
    FtgServerState& lzib = ftgStateByAirport["LZIB"];
    lzib.routes["AUA1"] = {9};
  }
  // DAL2 has no route lit but a stop whose resume is on its way.
  FtgStopSaved resuming = SavedStop({5});
  // A non-zero reserved marks a resume under way; DAL2 has no lit route, so this is what gets it
  // stopped.
  resuming.reserved = 77;
  ftgStopSavedByKey["KROC|DAL2"] = resuming;
  EXPECT_EQ(EmergencyStopFtg(), 2);
  EXPECT_EQ(Notice(), "FTG: EMERGENCY STOP - stopping 2 flights");
  EXPECT_TRUE(Outbox().empty()) << "the stops go ahead of everything queued, on the stop lane";
  const std::deque<FtgOp> outbox = Urgent();
  ASSERT_EQ(outbox.size(), 2u);
  for (const FtgOp& op : outbox) {
    EXPECT_EQ(op.icao, "KROC");
    EXPECT_TRUE(op.flag);
    EXPECT_NE(op.word, 0u);
  }
  const FtgServerState state = State();
  EXPECT_TRUE(state.routes.empty());
  EXPECT_TRUE(state.greens.empty());
  EXPECT_EQ(state.sessions.at("ASA1").stop, "stop");
  EXPECT_EQ(state.sessions.at("DAL2").stop, "stop");
  EXPECT_TRUE(ftgStopSavedByKey.count("KROC|ASA1"));
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_EQ(NewestFtgWord("KROC|ASA1")->kind, FtgWordKind::kStop);
  EXPECT_EQ(NewestFtgWord("KROC|DAL2")->kind, FtgWordKind::kStop);
  EXPECT_EQ(ftgStateByAirport["LZIB"].routes.size(), 1u) << "no claim at LZIB";
}

// GO landed (the handover has dropped the saved stop) while the poll lane's
// read of the state from before it, ASA1 stopped without a route, was on its
// way; EMER STOP comes before the next read.
TEST_F(FtgStopGo, EmergencyStopStopsARouteThatLandedAfterTheStateItSeesWasRead) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    barClaims[MakeCompositeKey("KROC", "04/22")] = true;
    QueueFtgOp({.kind = "route", .icao = "KROC", .callsign = "ASA1", .edges = {1, 2, 3}, .rev = "p7"});
    // The word is noted from the queued copy, because queueing is what gives an operation its word
    // number. Clearing the outbox afterwards leaves things as if the GO had been sent.
    NoteFtgWordTaken(ftgOutbox.back(), NowSeconds());
    ftgOutbox.clear();
    FtgServerState before = ftgStateByAirport["KROC"];
    before.routes.erase("ASA1");
    before.ends.erase("ASA1");
    before.sessions["ASA1"].stop = "stop";
    before.routes["DAL2"] = {5};
    // The state is dated one second before the GO was taken, so its missing route for ASA1 is
    // older than the word and must not win. DAL2's route 5 in the same state is accepted, which
    // makes the expected count 2.
    ApplyFtgState("KROC", before, NowSeconds() - 1.0);
    EXPECT_EQ(ftgStateByAirport["KROC"].routes.count("ASA1"), 1u) << "still shown lit";
  }
  EXPECT_EQ(EmergencyStopFtg(), 2);
  std::set<std::string> stopped;
  for (const FtgOp& op : Urgent()) {
    EXPECT_TRUE(op.flag);
    stopped.insert(op.callsign);
  }
  EXPECT_EQ(stopped, (std::set<std::string>{"ASA1", "DAL2"}));
}

// In doubt, stop: besides every route the state shows, EMER STOP stops each
// flight a word of this controller's leaves in doubt, though no state shows
// its route: one shown stopped by its own stop (someone may have resumed it
// since), a GO whose answer was cut short, a GO or a clear still on its way.
// An end the service took, and a flight of another airport, are left alone.
TEST_F(FtgStopGo, EmergencyStopStopsEveryFlightAWordOfTheControllersLeavesInDoubt) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    barClaims[MakeCompositeKey("KROC", "04/22")] = true;
    FtgServerState& state = ftgStateByAirport["KROC"];
    // With no route lit, each stop that follows has to come from a word. ASA1 stays active without
    // any word and is not stopped, which shows that being active is not enough.
    state.routes.clear();
    state.active = {"ASA1", "STP2", "CUT3", "GO4", "CLR5", "END6"};
    // Returns the operation as it stands in the outbox, with its word number, which the note calls
    // below need. It relies on the lock held by this block.
    const auto queue = [](const std::string& callsign, FtgOp op) {
      op.icao = "KROC";
      op.callsign = callsign;
      QueueFtgOp(op);
      return ftgOutbox.back();
    };
    // Stopped here, the stop taken: the state shows no route.
    NoteFtgWordTaken(queue("STP2", {.kind = "route", .flag = true}), NowSeconds());
    // A GO cut short: the flight shows as served, the word is in doubt.
    const FtgOp cut = queue("CUT3", {.kind = "route", .edges = {4}, .rev = "p7", .resume = true});
    // These three calls play a GO that went out and then lost its answer, in that order. CUT3 must
    // still be stopped, since the service may have lit the route.
    NoteFtgWordWentOut(cut, "12:00:00");
    ForgetFtgWord(cut);
    NoteFtgWordEnded(cut, false, NowSeconds());
    queue("GO4", {.kind = "route", .edges = {6}, .rev = "p7", .resume = true});
    queue("CLR5", {.kind = "route", .rev = "p7"});
    NoteFtgWordTaken(queue("END6", {.kind = "cancel"}), NowSeconds());
    FtgOp elsewhere{.kind = "route", .icao = "LZIB", .callsign = "AUA1", .edges = {9}, .rev = "x"};
    QueueFtgOp(elsewhere);
  }
  EXPECT_EQ(EmergencyStopFtg(), 4);
  std::set<std::string> stopped;
  for (const FtgOp& op : Urgent()) {
    EXPECT_TRUE(op.flag);
    EXPECT_EQ(op.icao, "KROC");
    stopped.insert(op.callsign);
  }
  EXPECT_EQ(stopped, (std::set<std::string>{"CLR5", "CUT3", "GO4", "STP2"}));
  EXPECT_EQ(Notice(), "FTG: EMERGENCY STOP - stopping 4 flights");
  std::lock_guard<std::mutex> lock(stateMutex);
  // The stop has to become the newest word for each flight, ahead of the GO or clear queued before
  // it, so that the flight shows as stopped.
  for (const char* key : {"KROC|CLR5", "KROC|CUT3", "KROC|GO4", "KROC|STP2"}) {
    EXPECT_EQ(NewestFtgWord(key)->kind, FtgWordKind::kStop) << key;
  }
}

}  // namespace
