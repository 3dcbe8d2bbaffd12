// Shared pieces of the state and host tests: a bare plug-in object to ask the
// (fake) host through, a reset of the shared tables these tests touch, and
// the product log of a temporary plug-in folder.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ftg/session/rolling_window.h"
#include "ftg/session/route_starts.h"
#include "ftg/session/send_ids.h"
#include "ftg/session/upkeep.h"
#include "ftg/status/state_publishing.h"
#include "ftg/status/tag_labels.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "platform/http/answer_watch.h"
#include "scope/blink.h"
#include "scope/lead_on_windows.h"
#include "state/active_airports.h"
#include "state/ftg_words.h"
#include "state/ground_map_queue.h"
#include "state/keys.h"
#include "state/lead_off_switches.h"
#include "state/lead_on_asks.h"
#include "state/lead_on_display.h"
#include "state/light_commands.h"
#include "state/relight.h"
#include "state/served_lights.h"
#include "state/shared_state.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"
#include "state/thl_display.h"
#include "state/unanswered_commands.h"
#include "state/unread_light_status.h"
#include "state/vacc_cache.h"
#include "support/temp_dir.h"
#include "util/log.h"
#include "util/paths.h"

// A plug-in object without workers, for code that only asks the host.
class BareHostPlugIn : public RevaDiridPlugIn::CPlugIn {
 public:
  BareHostPlugIn() : CPlugIn(RevaDiridPlugIn::COMPATIBILITY_CODE, "Varnoke", "1.6.2", "test", "test") {}
};

// Puts every shared table the timer touches back to its load-time value.
inline void ResetSharedState() {
  std::lock_guard<std::mutex> lock(stateMutex);
  activeAirports.clear();
  airportPositions.clear();
  activeDepartureRunways.clear();
  activeArrivalRunways.clear();
  ForgetReportedAirportCodesForTest();
  barTable.clear();
  leadOnLines.clear();
  leadOffRows.clear();
  relAnchors.clear();
  inopKeys.clear();
  leadOnServerStates.clear();
  panelLeadOffRows.clear();
  lightStatusStamps.clear();
  lightStatusUnread.clear();
  runwayDataRevisions.clear();
  runwayRevisions.clear();
  runwayDataAirports.clear();
  airportElevationsFt.clear();
  runwayGeometries.clear();
  lightCommandOutbox.clear();
  pendingBarCommands.clear();
  pendingIhpCommands.clear();
  recentBarClears.clear();
  lightCommandNotices.clear();
  unansweredBarCommands.clear();
  relightRetries.clear();
  toldRelights.clear();
  ResetHttpAnswerWatchForTest();
  autoRelightDue.clear();
  manualOnBars.clear();
  claimList.clear();
  airportStates = AirportStateStore{};
  barClaims.clear();
  thlClaims.clear();
  relClaims.clear();
  barClaimOwners.clear();
  thlClaimOwners.clear();
  relClaimOwners.clear();
  ownershipReceivedAt.clear();
  autoReclaimPass = 0;
  ihpCommandSeq = 0;
  lvpChanged.store(false);
  barClaimIntents.clear();
  thlClaimIntents.clear();
  relClaimIntents.clear();
  claimRequestSeq.clear();
  claimOutbox.clear();
  autoReclaimKeys.clear();
  autoReclaimState.clear();
  lvpState = LvpState{};
  lvpAirports.clear();
  authToken.clear();
  tokenAuth = TokenAuthState{};
  myCallsign.clear();
  controllerCallsign.clear();
  controllerEligible = false;
  controllerFacility = 0;
  lastConnectionType = -999;
  releaseAllRequest.store(0);
  serverVersion.clear();
  serverVersionKnown.store(false);
  trafficJson.clear();
  ftgStateJson.clear();
  thlFramesOutbox.clear();
  leadOffInhibitOutbox.clear();
  leadOffMemory = LeadOffMemory{};
  thlDisplayRunways.clear();
  refusedThlLights.clear();
  vaccSettings = VaccSettingsState{};
  generalNotice = PendingNotice{};
  connectionNotice = PendingNotice{};
  ftgNotice.clear();
  for (AvailabilityStore* s : {&airportMapCache, &lightStatusCache, &runwayDataCache}) {
    s->notices.clear();
    s->clearedKeys.clear();
  }
  deviceLinked.store(false);
  deviceLinkFailed.store(false);
  deviceLinkRequested.store(false);
  deviceLinkStartTick.store(0);
  deviceLinkCode.clear();
  deviceLinkSecret.clear();
  deviceLinkShortCode.clear();
  pilotClientCallsigns.clear();
  ftgCapableCallsigns.clear();
  esConfig = EsConfig{};
  leadOnTuning = LeadOnTuning{};
  leadOnTuningRevision.clear();
  panelPairRequested.store(false);
  signInPromptDue.store(false);
  settingsDirty.store(false);
  groundExportRequested.store(false);
  panelPairRequested.store(false);
  groundMapUploadQueue.clear();
  groundMapLastHash.clear();
  airportsChanged.store(false);
  ownershipChanged.store(false);
  ftgStateByAirport.clear();
  ftgOutbox.clear();
  taxiNetworks.clear();
  ftgRequestedKeys.clear();
  ftgRouteRunwayRevisions.clear();
  ftgUrgentOutbox.clear();
  ftgWords.clear();
  ftgWordsInDoubt.clear();
  ftgUrgentStopsSending.clear();
  ftgStopsToSendAgain.clear();
  ftgFlightsAsServed.clear();
  ftgStatesToReadAgain.clear();
  ftgPreviewInvalidated.store(false);
  ftgSendIds = FtgSendIdSets{};
  ftgChatReplies.clear();
  ftgStdRouteSets.clear();
  ftgRouteNotesIn.clear();
  ftgRoutesAccepted.clear();
  ftgRoutesFailed.clear();
  ftgDrafts.clear();
  ftgRouteStarts.clear();
  ftgStopSavedByKey.clear();
  ftgNotes.clear();
  ftgRememberedRoutes.clear();
  ftgMissingSince.clear();
  ftgAtEndSince.clear();
  ftgSequence = 0;
  ResetFtgStatusLabelMemory();
  ResetFtgWindowMemory();
  ResetFtgStatePublishing();
  ftgWindowTables = FtgWindowTables{};
  leadOnMiniWindows.clear();
  pickWindows.clear();
  leadOnPicks.clear();
  leadOnStatusTexts.clear();
  leadOnSubjects.clear();
  leadOnAsks.clear();
  heldLeadOnKeys.clear();
  thlRedecideKeys.clear();
  relRedecideKeys.clear();
  servedAutomationLights.clear();
  lightStatusOutbox.clear();
  blinkPhase = false;
}

// A test that runs with stateMutex held (lock_), the shared tables put back
// to their load-time values before and after it. A test lets go of lock_
// around code that takes stateMutex itself.
class LockedStateTest : public ::testing::Test {
 protected:
  LockedStateTest() {
    ResetSharedState();
    lock_ = std::unique_lock<std::mutex>(stateMutex);
  }
  ~LockedStateTest() override {
    if (lock_.owns_lock()) lock_.unlock();
    ResetSharedState();
  }

  std::unique_lock<std::mutex> lock_;
};

// Runs `fn` with stateMutex held; returns what it returns.
// The newest FTG notice waiting for the chat; "" when none waits. Caller
// holds stateMutex.
inline std::string NewestFtgNotice() { return ftgNotice.empty() ? std::string() : ftgNotice.back(); }

template <typename Fn>
auto Locked(Fn&& fn) {
  std::lock_guard<std::mutex> lock(stateMutex);
  return fn();
}

// Logging on into a fresh plug-in folder for the test's lifetime.
class ProductLogScope {
 public:
  ProductLogScope() {
    SetPluginFolderForTest(folder_.path());
    logEnabled.store(true);
  }
  ~ProductLogScope() {
    logEnabled.store(false);
    SetPluginFolderForTest("");
  }
  // The log's lines that begin with `prefix`, without their time stamps.
  std::vector<std::string> Lines(const std::string& prefix = "") const {
    return ProductLogLines(folder_.File("varnoke.log"), prefix);
  }
  const TempDir& folder() const { return folder_; }

 private:
  TempDir folder_;
};

// The composite keys of the bars B1 and B2 and of the runway 25C of EDDF.
inline const std::string kB1 = MakeCompositeKey("EDDF", "B1");
inline const std::string kB2 = MakeCompositeKey("EDDF", "B2");
inline const std::string k25C = MakeCompositeKey("EDDF", "25C");

inline StopBar MakeBar(const std::string& airport, const std::string& id, std::vector<std::string> runways,
                       bool on = false) {
  StopBar bar;
  bar.airport = airport;
  bar.id = id;
  bar.name = id;
  bar.nodes = {{50.0, 8.0}, {50.0001, 8.0001}};
  bar.runways = std::move(runways);
  bar.on = on;
  bar.serverOn = on;
  return bar;
}
