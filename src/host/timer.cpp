// OnHostTimer: the pump that does everything the host thread does without a
// user action, in a fixed order, on every call. Each step is one line with its
// gate in front; its body lives with the subsystem that owns it. The worker
// threads never call the host: what they leave (atomic flags, pending
// notices, hand-over lists) is drained here.
//
// Also OnRunwaySetupChanged, the host's notice that active runways changed.
#include <mutex>
#include <string>
#include <vector>

#include "automation/ticks.h"
#include "config/settings_store.h"
#include "config/vacc_settings.h"
#include "ftg/session/rolling_window.h"
#include "ftg/session/upkeep.h"
#include "ftg/status/state_publishing.h"
#include "ftg/status/tag_labels.h"
#include "groundmap/export.h"
#include "host/command_reverts.h"
#include "host/plugin.h"
#include "host/screen.h"
#include "host/timer_notices.h"
#include "host/version_notice.h"
#include "scope/blink.h"
#include "scope/lead_on_windows.h"
#include "service/connection_notices.h"
#include "service/device_link.h"
#include "service/worker_wake.h"
#include "state/active_airports.h"
#include "state/controller.h"
#include "state/relight.h"
#include "state/shared_state.h"
#include "state/traffic.h"
#include "util/log.h"
#include "util/product.h"

namespace {

void RefreshAllScreens() {
  for (CVrnScreen* screen : liveScreens) screen->RequestRefresh();
}

// Refreshes the screens when changeCounter moved since the last refresh.
void RefreshScreensOnChange(std::uint64_t& lastSeen) {
  std::uint64_t counter = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    counter = changeCounter;
  }
  if (counter == lastSeen) return;
  lastSeen = counter;
  RefreshAllScreens();
}

// Pins applied or lifted: every screen draws the new values, and rolling
// windows of greens are sent again with a new distance.
void FollowPinnedSettings(const PinnedSettingsChange& change) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ++changeCounter;
    if (change.ftgWindowChanged) {
      ftgWindowTables.windowSent.clear();
      ftgWindowTables.windowSentBar.clear();
    }
  }
  RefreshAllScreens();
}

}  // namespace

void CVrnPlugIn::HostTimerBody() {
  // Documents the service worker pushes (each rebuilt at most every 4 s).
  BuildTrafficJson(*this);
  PublishFtgState(*this);

  // Device-link results and the sign-in prompt left by the worker.
  if (deviceLinked.exchange(false)) AnnounceDeviceLinked();
  if (deviceLinkFailed.exchange(false)) AnnounceDeviceLinkFailed();
  if (signInPromptDue.exchange(false)) PromptDeviceLink();

  // Own callsign.
  RefreshOwnCallsign(*this);

  // FTG blink while an aircraft stands at the end of its route.
  if (AnyFtgAircraftAtEnd()) {
    blinkPhase = !blinkPhase;
    RefreshAllScreens();
  } else {
    blinkPhase = false;
  }

  // Commands nobody acknowledged in 8 s go back; screens follow changes.
  RevertUnacknowledgedCommands();
  RefreshScreensOnChange(lastChangeCounter);

  // Settings changed by another thread.
  if (settingsDirty.exchange(false)) SaveSettings();

  // FTG session upkeep.
  UpdateFtgWindow(*this);
  TrackMissingFtgAircraft(*this);
  PruneFtgDrafts(*this);
  tagBlinkPhase = !tagBlinkPhase;
  UpdateFtgStatusLabels(*this);
  PruneSavedFtgStops();
  ForgetLeftFtgFlights();

  // First call: settings, token and airports.
  if (!loaded) {
    loaded = true;
    ReloadSettings();
    SaveSettings();
    RefreshActiveAirports(*this);
    AnnounceLoaded(*this);
  }

  // Settings and airports; the airports are re-read every fifth call.
  WatchSettingsFile();
  if (const PinnedSettingsChange pins = ApplyVaccSettings(appliedPinnedGeneration); pins.changed) {
    FollowPinnedSettings(pins);
  }
  if (++timerCalls == 5) {
    timerCalls = 0;
    RefreshActiveAirports(*this);
  }
  if (groundExportRequested.exchange(false)) ExportGroundMaps(*this);

  // Runway light automation.
  if (ownershipChanged.load()) SelectThlRelRunways(*this);
  RunThlTick(*this);
  UpdateLeadOffRows();
  RunRelTick(*this);

  // Version notice, once the service told its version.
  if (serverVersionKnown.load() && !versionNoticeShown) {
    versionNoticeShown = true;
    ShowVersionNotice();
  }

  // What the worker threads left to say; a stalled service is told before
  // the worker's pass of stalled requests ends.
  WatchForStalledService();
  ShowPendingNotices(*this);
  if (deviceLinkStartTick.load() == 0) ShowTokenVerdict();  // not while a sign-in runs
  ShowAvailabilityAndFtgHandOver(*this);
  ShowFtgNotice(*this);

  // Expired lead-on mini windows.
  if (ExpireLeadOnMiniWindows()) RefreshAllScreens();

  // Automatic re-light of cleared bars.
  RelightDueBars();

  // Connection type and eligibility; losing it releases the claims once.
  WatchEligibility(*this, wasEligible);

  // What this call left for the service worker's next pass.
  WakeWorkerForDueWork();
}

void CVrnPlugIn::RunwaySetupChangedBody() {
  std::vector<std::string> before;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    before = activeAirports;
  }
  RefreshActiveAirports(*this);
  std::vector<std::string> after;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    after = activeAirports;
  }
  if (before == after) return;
  DisplayUserMessage(pluginName, "", ("active airports: " + FormatAirportList(after)).c_str(), true, true,
                     false, false, false);
  // The push this brings forward carries the traffic of the new airports.
  BuildTrafficJsonNow(*this);
  airportsChanged.store(true);
}
