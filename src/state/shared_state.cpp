/*
 * Gives the process-wide state its storage and holds the few functions that work on it directly.
 * None of them locks stateMutex: AddFtgNotice relies on its caller's hold, and the wake functions
 * take only the small mutex of their own counter. Each wake moves that counter first and signals
 * afterwards, so the count, not the signal, is the lasting record that work was queued.
 * HeldLightWake sits in front of the light lane's wake: it gathers the requests of one thread and
 * settles them in a single step when the outermost hold ends.
 */
#include "state/shared_state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/http/service_address.h"
#include "platform/sys/clock.h"
#include "platform/sys/system.h"

namespace {

// A variable that is set but empty counts as unset, so it yields the fallback too. The value is
// copied, because the pointer from getenv may not outlive a later change of the environment.
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return (value && *value) ? std::string(value) : std::string(fallback);
}

}  // namespace

// Process id 4660 with tick count 4294967312 (0x100000010) gives "es-00001234-00000010": the mask
// drops the upper half of the tick count, so that part repeats after about 49.7 days. The text
// always has 20 characters plus the terminator, which fits the buffer.
std::string FormatScopeId(std::uint32_t processId, std::uint64_t tickCount) {
  char text[32];
  std::snprintf(text, sizeof text, "es-%08x-%08x", static_cast<unsigned>(processId),
                static_cast<unsigned>(tickCount & 0xFFFFFFFFu));
  return text;
}

// ---------------------------------------------------------------- locks and wake-up

std::mutex stateMutex;
std::mutex wakeMutex;
std::condition_variable wakeCondition;
std::uint32_t wakeCount = 0;
std::mutex serviceWakeMutex;
std::condition_variable serviceWakeCondition;
std::uint32_t serviceWakeCount = 0;
std::mutex lightWakeMutex;
EventWait lightWakeEvent;
std::uint32_t lightWakeCount = 0;
std::mutex ftgStopWakeMutex;
std::condition_variable ftgStopWakeCondition;
std::uint32_t ftgStopWakeCount = 0;

// ---------------------------------------------------------------- counters and flags

std::uint64_t changeCounter = 1;
std::atomic<bool> ownershipChanged{false};
bool controllerEligible = false;
std::int32_t controllerFacility = 0;
std::int32_t lastConnectionType = -999;
std::atomic<std::int32_t> releaseAllRequest{0};
std::int32_t ihpCommandSeq = 0;
std::atomic<bool> serviceStop{false};
std::atomic<bool> pollStop{false};
std::atomic<bool> serverReachable{false};
std::atomic<bool> pollReachable{false};
std::atomic<bool> signInPromptDue{false};
std::atomic<bool> deviceLinkRequested{false};
std::atomic<bool> deviceLinked{false};
std::atomic<bool> deviceLinkFailed{false};
std::atomic<std::uint64_t> deviceLinkStartTick{0};
std::string deviceLinkCode;
std::string deviceLinkSecret;
std::string deviceLinkShortCode;
std::atomic<bool> airportsChanged{false};
std::atomic<bool> activeAirportsRead{false};
std::atomic<bool> panelPairRequested{false};
std::atomic<bool> groundExportRequested{false};
std::atomic<bool> settingsDirty{false};
std::atomic<bool> lvpChanged{false};
std::atomic<bool> serverVersionKnown{false};
std::atomic<bool> thlLogEnabled{false};
std::atomic<bool> leadLogEnabled{false};
std::atomic<bool> relLogEnabled{false};

// ---------------------------------------------------------------- airports and maps

std::vector<std::string> activeAirports;
std::map<std::string, LatLon> airportPositions;
std::set<std::string> activeDepartureRunways;
std::set<std::string> activeArrivalRunways;
std::uint64_t mapTablesStamp = 0;
StampedTable<StopBar> barTable{mapTablesStamp};
StampedTable<LeadOnLine> leadOnLines{mapTablesStamp};
std::vector<LeadOffRow> leadOffRows;
std::vector<RelAnchor> relAnchors;
std::vector<RunwayGeometry> runwayGeometries;
std::unordered_set<std::string> inopKeys;
std::unordered_map<std::string, bool> leadOnServerStates;
std::set<std::string> panelLeadOffRows;

// ---------------------------------------------------------------- light commands and status

std::deque<LightCommand> lightCommandOutbox;
std::map<std::string, PendingBarCommand> pendingBarCommands;
std::map<std::string, PendingIhpCommand> pendingIhpCommands;
std::unordered_map<std::string, std::int64_t> recentBarClears;
std::deque<std::string> lightCommandNotices;
std::unordered_map<std::string, std::int64_t> autoRelightDue;
std::unordered_set<std::string> manualOnBars;
std::map<std::string, double> lightStatusStamps;
AvailabilityStore lightStatusCache("light status");
AvailabilityStore airportMapCache("airport map");
AvailabilityStore runwayDataCache("runway data");
std::deque<LightStatusPost> lightStatusOutbox;
std::deque<LeadOffInhibitPost> leadOffInhibitOutbox;
std::deque<ThlFramesUploadJob> thlFramesOutbox;
std::set<std::string> heldLeadOnKeys;

// ---------------------------------------------------------------- claims, LVP, runway data

std::vector<ClaimEntry> claimList;
AirportStateStore airportStates;
std::unordered_map<std::string, bool> barClaims;
std::unordered_map<std::string, bool> thlClaims;
std::unordered_map<std::string, bool> relClaims;
std::unordered_map<std::string, std::string> barClaimOwners;
std::unordered_map<std::string, std::string> thlClaimOwners;
std::unordered_map<std::string, std::string> relClaimOwners;
std::unordered_map<std::string, double> ownershipReceivedAt;
std::unordered_map<std::string, bool> barClaimIntents;
std::unordered_map<std::string, bool> thlClaimIntents;
std::unordered_map<std::string, bool> relClaimIntents;
std::unordered_map<std::string, std::int32_t> claimRequestSeq;
std::deque<ClaimRequest> claimOutbox;
std::uint64_t ownClaimsForgotten = 0;
std::unordered_map<std::string, ReclaimRetry> autoReclaimKeys;
std::int32_t autoReclaimPass = 0;
std::unordered_map<std::string, std::unordered_map<std::string, std::int32_t>> autoReclaimState;
LvpState lvpState;
std::unordered_set<std::string> lvpAirports;
std::map<std::string, std::uint64_t> runwayDataRevisions;
std::map<std::string, std::uint64_t> runwayRevisions;
std::set<std::string> runwayDataAirports;
std::map<std::string, double> airportElevationsFt;

// ---------------------------------------------------------------- identity and documents

const std::string apiHost = EnvOr("VARNOKE_API_HOST", kDefaultApiHost);
const std::string siteUrl = EnvOr("VARNOKE_SITE_URL", kDefaultSiteUrl);
const std::string scopeId = FormatScopeId(GetCurrentProcessId(), GetTickCount64());
std::string authToken;
TokenAuthState tokenAuth;
std::string myCallsign;
std::string controllerCallsign;
std::string serverVersion;
std::string trafficJson;
std::string ftgStateJson;
PendingNotice generalNotice;
PendingNotice connectionNotice;
std::vector<std::string> ftgNotice;

// Only texts still waiting are compared, so the same notice can be queued again once the earlier
// one has been taken. An empty text is dropped. The search is linear, which suits a list that is
// emptied regularly.
void AddFtgNotice(std::string text) {
  if (text.empty() || std::find(ftgNotice.begin(), ftgNotice.end(), text) != ftgNotice.end()) return;
  ftgNotice.push_back(std::move(text));
}
std::unordered_set<std::string> pilotClientCallsigns;
std::unordered_set<std::string> ftgCapableCallsigns;
std::uint64_t pilotRosterRevision = 0;
std::thread serviceThread;
std::thread pollThread;

// ---------------------------------------------------------------- parameter blocks

EsConfig esConfig;
LeadOnTuning leadOnTuning;
std::string leadOnTuningRevision;
ThlEngine thlEngine;
RelEngine relEngine;
double barBaseScale = 1.0;

// The count moves under the mutex so that a waiter testing it under the same lock cannot miss a
// wake that falls between its test and its sleep. Notifying after the unlock spares the woken
// thread from blocking at once on a mutex still held here.
void WakePollThread() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex);
    ++wakeCount;
  }
  wakeCondition.notify_all();
}

void WakeFtgStopLane() {
  {
    std::lock_guard<std::mutex> lock(ftgStopWakeMutex);
    ++ftgStopWakeCount;
  }
  ftgStopWakeCondition.notify_all();
}

namespace {

// Atomic because the starter is installed and removed while other threads may be ending a hold.
std::atomic<LightWorkStarter> lightWorkStarter{nullptr};
// Both are per thread, so a hold delays only the wake-ups its own thread asks for; other threads
// still wake the lane at once.
thread_local int lightWakeHolds = 0;
thread_local bool lightWakeHeld = false;

}  // namespace

// Under a hold, any number of calls collapse into one flag and neither the count nor the event is
// touched. Otherwise the count moves before the signal, so a lane woken by it already finds the
// new count.
void WakeLightSender() {
  if (lightWakeHolds > 0) {
    lightWakeHeld = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(lightWakeMutex);
    ++lightWakeCount;
  }
  lightWakeEvent.Signal();
}

void SetLightWorkStarter(LightWorkStarter starter) { lightWorkStarter.store(starter); }

HeldLightWake::HeldLightWake() { ++lightWakeHolds; }

// Holds nest. With two open and a wake asked for in the inner one, the inner destructor lowers the
// count to 1 and returns, leaving the flag set; the outer one reaches 0 and acts on it. The
// decrement stands first in the condition so that it runs even when no wake was held.
HeldLightWake::~HeldLightWake() {
  if (--lightWakeHolds > 0 || !lightWakeHeld) return;
  // Cleared before the starter runs, so the next hold of this thread starts without a leftover
  // request.
  lightWakeHeld = false;
  const LightWorkStarter starter = lightWorkStarter.load();
  // A null starter, or one that returns false, falls through to an ordinary wake, so the held
  // request is never lost. As the hold count is 0 by now, that call reaches the lane instead of
  // setting the flag again.
  if (starter && starter()) return;
  WakeLightSender();
}

// Follows the same order as WakePollThread: count under the mutex, then notify without it.
void WakeServiceWorker() {
  {
    std::lock_guard<std::mutex> lock(serviceWakeMutex);
    ++serviceWakeCount;
  }
  serviceWakeCondition.notify_all();
}
