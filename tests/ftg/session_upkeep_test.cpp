// The FTG session upkeep on a fake host: aircraft that left the radar,
// drafts pruned by age and absence, flights kept while the service lists them,
// forgotten once it does not; send ids, saved stops, notes and the
// light-status check before a route.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "../state/state_fixture.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/session/ftg_radar.h"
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

// Beyond kFtgAskEachUpTo flights the upkeep walks the radar once instead of
// asking the host for each aircraft, and between calls with the same flights
// it only looks at those whose aircraft left or came back. With 70 more
// flights whose aircraft never show, every flight of the table must fare as
// it does among few flights: missing from when it first left, back when it
// returns, forgotten when nothing is left of it.
TEST_F(SessionUpkeep, ManyFlightsAreWatchedAsFewAre) {
  enum Source { kRoute, kDraft, kStop };
  const struct {
    const char* key;
    Source source;
    bool onRadar[3];  // at each of the three calls
    bool dropped;     // no longer listed at the third call
    bool missing[3];  // an entry in ftgMissingSince after each call
    bool gone;        // 30 s after the first call, at the third
  } flights[] = {
      {"KROC|HERE", kRoute, {true, true, true}, false, {false, false, false}, false},
      {"KROC|AWAY", kRoute, {false, false, false}, false, {true, true, true}, true},
      {"KROC|LEFT", kRoute, {true, false, false}, false, {false, true, true}, false},
      {"KROC|BACK", kRoute, {false, true, true}, false, {true, false, false}, false},
      {"KROC|BLINK", kRoute, {false, true, false}, false, {true, false, true}, false},
      {"KROC|DROP", kRoute, {false, false, false}, true, {true, true, false}, false},
      {"LZIB|DUP", kRoute, {false, false, true}, false, {true, true, false}, false},  // the same callsign
      {"KROC|DUP", kDraft, {false, false, true}, false, {true, true, false}, false},  // at two airports
      {"KROC|DRAFT", kDraft, {true, false, false}, false, {false, true, true}, false},
      {"KROC|STOP", kStop, {false, false, false}, false, {true, true, true}, true},
      {"KROC|OLDSTOP", kStop, {false, false, false}, true, {true, true, false}, false},
  };
  const auto list = [&](bool padded, bool third) {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport.clear();
    ftgDrafts.clear();
    ftgStopSavedByKey.clear();
    for (const auto& f : flights) {
      if (third && f.dropped) continue;
      std::string icao, callsign;
      SplitFlightKey(f.key, icao, callsign);
      if (f.source == kRoute) ftgStateByAirport[icao].routes[callsign] = {1, 2};
      if (f.source == kDraft) ftgDrafts[f.key] = Draft();
      if (f.source == kStop) ftgStopSavedByKey[f.key] = {};
    }
    for (int i = 0; padded && i < 70; ++i) ftgStateByAirport["LZIB"].routes["IDLE" + std::to_string(i)] = {3};
  };
  const auto run = [&](bool padded) {
    ResetSharedState();
    std::vector<std::string> seen;
    for (int call = 0; call < 3; ++call) {
      if (call != 1) list(padded, call == 2);  // the second call finds the same flights
      host_.targets.clear();
      for (const auto& f : flights) {
        std::string icao, callsign;
        SplitFlightKey(f.key, icao, callsign);
        if (f.onRadar[call]) OnRadar(callsign);
      }
      if (call == 0) AwaitNextWholeSecond(WallClockSeconds);
      if (call == 1) Seconds(10);
      if (call == 2) Seconds(20);
      TrackMissingFtgAircraft(plugin_);
      for (const auto& f : flights) {
        SCOPED_TRACE(std::string(f.key) + (padded ? ", with 70 more flights" : "") + ", call " + std::to_string(call));
        EXPECT_EQ(ftgMissingSince.count(f.key), f.missing[call] ? 1u : 0u);
      }
    }
    for (const auto& f : flights) {
      std::string icao, callsign;
      SplitFlightKey(f.key, icao, callsign);
      EXPECT_EQ(IsFtgAircraftGone(icao, callsign), f.gone) << f.key << (padded ? ", with 70 more flights" : "");
    }
    EXPECT_EQ(ftgMissingSince.size(), padded ? 70u + 5u : 5u) << "every entry is of a flight still watched";
  };
  run(false);
  run(true);
  ASSERT_GT(70u, kFtgAskEachUpTo);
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

// What this scope keeps of a flight (its note, remembered route, end-zone
// time) stays while the service lists the flight, also
// while its aircraft is off the radar: a pilot who reconnects finds it
// again. A flight the service no longer lists is forgotten once its
// aircraft is gone or its airport no longer active.
TEST_F(SessionUpkeep, AFlightTheServiceStillListsIsKeptWhileItsAircraftIsOffTheRadar) {
  const struct {
    const char* key;
    const char* listed;  // "active", "requests" or "" at the key's airport
    bool onRadar;
    bool kept;
  } flights[] = {
      {"KROC|BACK", "active", false, true},    // the pilot reconnects later
      {"KROC|WAIT", "requests", false, true},  // asked for, the pilot away
      {"KROC|GONE", "", false, false},
      {"KROC|HERE", "", true, true},
      {"LZIB|AWAY", "", true, false},  // its airport is no longer active
  };
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const auto& f : flights) {
      std::string icao, callsign;
      ASSERT_TRUE(SplitFlightKey(f.key, icao, callsign));
      FtgServerState& state = ftgStateByAirport[icao];
      if (std::string(f.listed) == "active") state.active.push_back(callsign);
      if (std::string(f.listed) == "requests") state.requests.push_back(callsign);
    }
  }
  for (const auto& f : flights) {
    std::string icao, callsign;
    SplitFlightKey(f.key, icao, callsign);
    if (f.onRadar) OnRadar(callsign);
    ftgNotes[f.key] = {"note", 0};
    ftgRememberedRoutes[f.key] = {};
    ftgAtEndSince[f.key] = NowSeconds();
    ftgStopSavedByKey[f.key] = {};
    ftgDrafts[f.key] = Draft();
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"KROC"};
  }
  const auto upkeep = [this] {
    Upkeep();
    PruneSavedFtgStops();
  };
  upkeep();
  Seconds(40);
  upkeep();
  for (const auto& f : flights) {
    SCOPED_TRACE(f.key);
    EXPECT_EQ(ftgNotes.count(f.key), f.kept ? 1u : 0u);
    EXPECT_EQ(ftgRememberedRoutes.count(f.key), f.kept ? 1u : 0u);
    EXPECT_EQ(ftgAtEndSince.count(f.key), f.kept ? 1u : 0u);
    // A saved stop lasts as long as the session; a draft only here.
    EXPECT_EQ(ftgStopSavedByKey.count(f.key), std::string(f.listed) == "active" ? 1u : 0u);
    EXPECT_EQ(ftgDrafts.count(f.key), f.onRadar ? 1u : 0u);
  }

  // The session ends while the pilot is away: all of it goes.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport["KROC"].active.clear();
  }
  upkeep();
  EXPECT_EQ(ftgNotes.count("KROC|BACK"), 0u);
  EXPECT_EQ(ftgRememberedRoutes.count("KROC|BACK"), 0u);
  EXPECT_EQ(ftgStopSavedByKey.count("KROC|BACK"), 0u);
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
