// The FTG session upkeep on a fake host: aircraft that left the radar,
// drafts pruned by age and absence, flights forgotten with their airport,
// send ids, saved stops, notes and the light-status check before a route.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "../state/state_fixture.h"
#include "ftg/builder/route_preview.h"
#include "ftg/session/light_status_check.h"
#include "ftg/session/saved_stops.h"
#include "ftg/session/send_ids.h"
#include "ftg/session/upkeep.h"
#include "platform/sys/clock.h"
#include "scope/ftg_overlay.h"
#include "state/shared_state.h"
#include "support/fake_host.h"
#include "support/whole_second.h"
#include "util/log.h"

namespace {

class SessionUpkeep : public ::testing::Test {
 protected:
  SessionUpkeep() : scope_(host_) {
    ResetSharedState();
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"KROC", "LZIB"};
  }
  ~SessionUpkeep() override {
    ftgAircraftMenuOpen = false;
    ftgPanelCallsign.clear();
    ResetSharedState();
  }

  void OnRadar(const std::string& callsign) {
    FakeTarget target;
    target.callsign = callsign;
    target.lat = 43.12;
    target.lon = -77.67;
    host_.targets.push_back(target);
  }
  void OffRadar(const std::string& callsign) {
    std::erase_if(host_.targets, [&](const FakeTarget& t) { return t.callsign == callsign; });
  }
  static void Seconds(int seconds) { AdvanceClockForTest(seconds * kNanosecondsPerSecond); }

  static FtgDraft Draft(std::uint64_t sendId = 0, bool failed = false) {
    FtgDraft draft;
    draft.edges = {1, 2, 3};
    draft.sendId = sendId;
    draft.sendFailed = failed;
    draft.createdAt = WallClockSeconds();
    return draft;
  }

  void Upkeep() {
    TrackMissingFtgAircraft(plugin_);
    PruneFtgDrafts(plugin_);
    ForgetLeftFtgFlights();
  }

  FakeHost host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
};

TEST_F(SessionUpkeep, AnAircraftMissingFor30SecondsIsGoneUntilItComesBack) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport["KROC"].routes["ASA1"] = {1, 2};
  }
  OnRadar("ASA1");
  TrackMissingFtgAircraft(plugin_);
  EXPECT_TRUE(ftgMissingSince.empty());
  OffRadar("ASA1");
  AwaitNextWholeSecond(WallClockSeconds);
  TrackMissingFtgAircraft(plugin_);
  Seconds(29);
  TrackMissingFtgAircraft(plugin_);
  EXPECT_FALSE(IsFtgAircraftGone("KROC", "ASA1")) << "29 s";
  Seconds(1);
  EXPECT_TRUE(IsFtgAircraftGone("KROC", "ASA1")) << "30 s";
  OnRadar("ASA1");
  TrackMissingFtgAircraft(plugin_);
  EXPECT_FALSE(IsFtgAircraftGone("KROC", "ASA1"));
  EXPECT_TRUE(ftgMissingSince.empty());
  OffRadar("ASA1");
  AwaitNextWholeSecond(WallClockSeconds);
  TrackMissingFtgAircraft(plugin_);
  Seconds(29);
  EXPECT_FALSE(IsFtgAircraftGone("KROC", "ASA1")) << "the count starts again";

  // A flight with nothing left here is no longer watched.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport.clear();
  }
  TrackMissingFtgAircraft(plugin_);
  EXPECT_TRUE(ftgMissingSince.empty());
}

TEST_F(SessionUpkeep, DraftsOfGoneAircraftAndOldOnesAreDroppedButNotThoseOnTheirWay) {
  ftgDrafts["KROC|GONE"] = Draft();
  ftgDrafts["KROC|SENT"] = Draft(5);
  ftgDrafts["KROC|FAIL"] = Draft(6, true);
  ftgDrafts["KROC|HERE"] = Draft();
  ftgDrafts["NOBAR"] = Draft();
  OnRadar("HERE");
  Upkeep();
  EXPECT_EQ(ftgDrafts.count("NOBAR"), 0u) << "a key without a flight";
  Seconds(30);
  Upkeep();
  EXPECT_EQ(ftgDrafts.count("KROC|GONE"), 0u);
  EXPECT_EQ(ftgDrafts.count("KROC|FAIL"), 0u) << "a failed send is local again";
  EXPECT_EQ(ftgDrafts.count("KROC|SENT"), 1u) << "on its way";
  EXPECT_EQ(ftgDrafts.count("KROC|HERE"), 1u);

  Seconds(1800 - 30);
  Upkeep();
  EXPECT_EQ(ftgDrafts.count("KROC|HERE"), 1u) << "1800 s old";
  Seconds(1);
  Upkeep();
  EXPECT_EQ(ftgDrafts.count("KROC|HERE"), 0u) << "1801 s old";
  EXPECT_EQ(ftgDrafts.count("KROC|SENT"), 1u);
}

TEST_F(SessionUpkeep, ADraftIsMarkedAcceptedOnceThePilotAccepted) {
  ftgDrafts["KROC|ASA1"] = Draft();
  OnRadar("ASA1");
  Upkeep();
  EXPECT_FALSE(ftgDrafts["KROC|ASA1"].accepted);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport["KROC"].active = {"ASA1"};
  }
  Upkeep();
  EXPECT_TRUE(ftgDrafts["KROC|ASA1"].accepted);
  EXPECT_TRUE(IsFtgFlightActive("KROC", "ASA1"));
  EXPECT_FALSE(IsFtgFlightActive("LZIB", "ASA1"));
}

TEST_F(SessionUpkeep, FlightsOfAnAirportNoLongerActiveOrOfAGoneAircraftAreForgotten) {
  OnRadar("ASA1");
  OnRadar("ASA2");
  for (const char* key : {"KROC|ASA1", "LZIB|ASA2"}) {
    ftgDrafts[key] = Draft();
    ftgNotes[key] = {"note", 0};
    ftgRememberedRoutes[key] = {};
    ftgAtEndSince[key] = NowSeconds();
    ftgStopSavedByKey[key] = {};
  }
  ftgDrafts["LZIB|SENT"] = Draft(9);
  OnRadar("SENT");
  Upkeep();
  EXPECT_EQ(ftgNotes.size(), 2u);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"KROC"};
  }
  Upkeep();
  for (const auto* table : {&ftgNotes}) EXPECT_EQ(table->count("LZIB|ASA2"), 0u);
  EXPECT_EQ(ftgDrafts.count("LZIB|ASA2"), 0u);
  EXPECT_EQ(ftgRememberedRoutes.count("LZIB|ASA2"), 0u);
  EXPECT_EQ(ftgAtEndSince.count("LZIB|ASA2"), 0u);
  EXPECT_EQ(ftgStopSavedByKey.count("LZIB|ASA2"), 0u);
  EXPECT_EQ(ftgDrafts.count("LZIB|SENT"), 1u) << "on its way: its report settles it";
  EXPECT_EQ(ftgNotes.count("KROC|ASA1"), 1u);

  OffRadar("ASA1");
  Upkeep();
  Seconds(30);
  Upkeep();
  EXPECT_TRUE(ftgNotes.empty());
  EXPECT_TRUE(ftgRememberedRoutes.empty());
  EXPECT_TRUE(ftgStopSavedByKey.empty());
  EXPECT_EQ(ftgDrafts.count("KROC|ASA1"), 0u);
}

TEST_F(SessionUpkeep, ADraftIsUnsentUntilTheWorkerTookIt) {
  EXPECT_FALSE(IsFtgDraftUnsent("KROC|ASA1")) << "no draft";
  ftgDrafts["KROC|ASA1"] = Draft();
  EXPECT_TRUE(IsFtgDraftUnsent("KROC|ASA1")) << "never queued";
  ftgDrafts["KROC|ASA1"] = Draft(3);
  EXPECT_FALSE(IsFtgDraftUnsent("KROC|ASA1")) << "queued just now";
  Seconds(30);
  EXPECT_TRUE(IsFtgDraftUnsent("KROC|ASA1")) << "not taken within 30 s";
  ftgDrafts["KROC|ASA1"].onItsWay = true;
  EXPECT_FALSE(IsFtgDraftUnsent("KROC|ASA1"));
  ftgDrafts["KROC|ASA1"].sendFailed = true;
  EXPECT_TRUE(IsFtgDraftUnsent("KROC|ASA1"));
}

TEST_F(SessionUpkeep, SendIdsAreWithdrawnOnlyBeforeTheWorkerTakesThem) {
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_FALSE(AddFtgSendId(0));
  EXPECT_TRUE(AddFtgSendId(4));
  EXPECT_TRUE(AddFtgSendId(4)) << "twice before the worker took it";
  MarkFtgSendIdSent(5);
  EXPECT_FALSE(AddFtgSendId(5));
  EXPECT_TRUE(HasFtgSendId(5));
  EXPECT_TRUE(IsFtgSendIdListed(5));
  EXPECT_FALSE(HasFtgSendId(4));
  EXPECT_FALSE(HasFtgSendId(0));
  MarkFtgSendIdSent(0);
  EXPECT_EQ(ftgSendIds.sent.count(0), 0u);
}

TEST_F(SessionUpkeep, TheHandOverMarksTheDraftThatWentAsOnItsWay) {
  ftgDrafts["KROC|ASA1"] = Draft(NextFtgSequence());
  ftgDrafts["KROC|ASA2"] = Draft(NextFtgSequence());
  std::lock_guard<std::mutex> lock(stateMutex);
  MarkFtgSendIdSent(ftgDrafts["KROC|ASA1"].sendId);
  TakeFtgHandOver();
  EXPECT_TRUE(ftgDrafts["KROC|ASA1"].onItsWay);
  EXPECT_FALSE(ftgDrafts["KROC|ASA2"].onItsWay);
}

TEST_F(SessionUpkeep, AStopKeepsTheSentDraftWithTheServicesRouteShared) {
  ftgDrafts["KROC|ASA1"] = Draft();
  EXPECT_FALSE(SaveFtgStop("KROC|ASA1", nullptr)) << "never queued";
  ftgDrafts["KROC|ASA1"] = Draft(NextFtgSequence(), true);
  EXPECT_FALSE(SaveFtgStop("KROC|ASA1", nullptr)) << "its send failed";
  EXPECT_TRUE(ftgStopSavedByKey.empty());
  EXPECT_FALSE(SaveFtgStop("KROC|NONE", nullptr));

  FtgDraft draft = Draft(NextFtgSequence());
  draft.endM = 320;
  draft.netRev = "p1";
  draft.runwayRevision = 7;
  ftgDrafts["KROC|ASA1"] = draft;
  auto served = std::make_shared<FtgStopSaved>();
  served->edges = {9, 8};
  ASSERT_TRUE(SaveFtgStop("KROC|ASA1", served));
  const FtgStopSaved& saved = ftgStopSavedByKey.at("KROC|ASA1");
  EXPECT_EQ(saved.edges, draft.edges);
  EXPECT_EQ(saved.endM, 320);
  EXPECT_EQ(saved.netRev, "p1");
  EXPECT_EQ(saved.runwayRevision, 7u);
  EXPECT_EQ(saved.sendId, draft.sendId);
  EXPECT_EQ(saved.seq, draft.sendId + 1);
  EXPECT_EQ(ftgSequence, saved.seq);

  const std::shared_ptr<FtgStopSaved> loaded = LoadFtgStop("KROC|ASA1");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->edges, draft.edges);
  EXPECT_EQ(loaded->serverRoute, served) << "copies share the service's route";
  EXPECT_EQ(served.use_count(), 3);
  ftgStopSavedByKey.clear();
  EXPECT_EQ(LoadFtgStop("KROC|ASA1"), nullptr);
}

TEST_F(SessionUpkeep, NotesAreSetReplacedAndErased) {
  SetFtgNote("KROC", "ASA1", "", 0);
  EXPECT_TRUE(ftgNotes.empty());
  SetFtgNote("KROC", "ASA1", "one", 0);
  SetFtgNote("KROC", "ASA1", "two", 2);
  EXPECT_EQ(ftgNotes["KROC|ASA1"].text, "two");
  EXPECT_EQ(ftgNotes["KROC|ASA1"].kind, 2);
  ClearFtgNote("KROC", "ASA1");
  EXPECT_TRUE(ftgNotes.empty());
  ftgPanelCallsign = "ASA9";
  EXPECT_FALSE(PostFtgNote("KROC", "", "why"));
  EXPECT_EQ(ftgNotes["KROC|ASA9"].text, "why");
  EXPECT_TRUE(ftgAircraftMenuOpen);
}

TEST_F(SessionUpkeep, ARouteWaitsForAFreshLightStatus) {
  EXPECT_FALSE(CheckLightStatusFresh("KROC", "ASA1"));
  EXPECT_EQ(ftgNotes["KROC|ASA1"].text, "Light status unavailable - wait before sending a route");
  EXPECT_TRUE(ftgAircraftMenuOpen);
  ftgNotes.clear();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lightStatusStamps["KROC"] = NowSeconds();
  }
  EXPECT_TRUE(CheckLightStatusFresh("KROC", "ASA1"));
  EXPECT_TRUE(ftgNotes.empty());
  Seconds(31);
  EXPECT_FALSE(CheckLightStatusFresh("KROC", "ASA1"));
}

TEST_F(SessionUpkeep, AnAtEndTimeCountsFromThreeSeconds) {
  ftgAtEndSince["KROC|ASA1"] = 0.0;
  EXPECT_FALSE(AnyFtgAircraftAtEnd()) << "0 is none";
  ftgAtEndSince["KROC|ASA1"] = NowSeconds() - 2.0;
  EXPECT_FALSE(AnyFtgAircraftAtEnd());
  ftgAtEndSince["KROC|ASA2"] = NowSeconds() - 3.0;
  EXPECT_TRUE(AnyFtgAircraftAtEnd());
  ClearFtgAtEnd("KROC", "ASA2");
  EXPECT_FALSE(AnyFtgAircraftAtEnd());
}

}  // namespace
