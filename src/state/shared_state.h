// The plug-in's shared state: process-wide globals reached directly by every
// subsystem. Three threads come here: the host thread (H), the service worker
// (W) and the poll thread (P).
//
// Rules that bind every writer:
//  1. "Guarded" globals are read and written only while stateMutex is held.
//     Code needing a consistent view of several copies them under one hold;
//     no thread holds stateMutex across a request or a wait on wakeCondition.
//  2. After every change a screen must show, the writer increments
//     changeCounter while it still holds stateMutex.
//  3. The worker threads never call the host: they leave a PendingNotice, an
//     atomic flag or a guarded queue, and OnHostTimer drains it.
//
// Lock order: stateMutex, then wakeMutex, serviceWakeMutex, lightWakeMutex or
// ftgStopWakeMutex; stateMutex, then logMutex. Code holding wakeMutex,
// serviceWakeMutex, lightWakeMutex, ftgStopWakeMutex or logMutex never takes
// stateMutex. All three are plain,
// non-recursive mutexes: taking one twice is a deadlock. The light lane's
// own locks (service/light_sender.cpp) come before stateMutex: its
// LightWorkStarter runs with no lock held (HeldLightWake).
//
// Globals of the other subsystems (settings, screens, scope display,
// automation working tables, follow-the-greens, ground-map export, HTTPS
// client) are declared with the code that owns them; the log switch, the
// product's name and the module handle with the utilities (util/), the plug-in
// object and the live screens in host/.
//
// Index:  locks and wake-up | counters and flags | airports and maps |
//         light commands and status | claims, LVP, runway data |
//         identity and documents | parameter blocks
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/sys/event_wait.h"
#include "state/airport_state.h"
#include "state/availability.h"
#include "state/engines.h"
#include "state/lvp_state.h"
#include "state/records.h"
#include "state/stamped_table.h"
#include "state/token_auth_state.h"

// ---------------------------------------------------------------- locks and wake-up

extern std::mutex stateMutex;
extern std::mutex wakeMutex;                  // guards wakeCount
extern std::condition_variable wakeCondition; // the poll thread waits here between polls
extern std::uint32_t wakeCount;               // incremented under wakeMutex at every wake-up
// The service worker's own wake-up: its sleep slices wait on
// serviceWakeCondition and end their wait when serviceWakeCount moved (at
// unload).
extern std::mutex serviceWakeMutex;                  // guards serviceWakeCount
extern std::condition_variable serviceWakeCondition;
extern std::uint32_t serviceWakeCount;
// The light lane's wake-up (service/light_sender.h): it waits on
// lightWakeEvent and sends the light work as soon as lightWakeCount moved.
extern std::mutex lightWakeMutex;  // guards lightWakeCount
extern EventWait lightWakeEvent;
extern std::uint32_t lightWakeCount;
// The FTG stop lane's wake-up (service/ftg_stop_lane.h): it waits on
// ftgStopWakeCondition and sends the emergency stops (ftgUrgentOutbox) as
// soon as ftgStopWakeCount moved. Taken after stateMutex, never before it.
extern std::mutex ftgStopWakeMutex;  // guards ftgStopWakeCount
extern std::condition_variable ftgStopWakeCondition;
extern std::uint32_t ftgStopWakeCount;

// ---------------------------------------------------------------- counters and flags

extern std::uint64_t changeCounter;  // guarded; starts at 1; +1 per visible change
extern std::atomic<bool> ownershipChanged;
extern bool controllerEligible;            // guarded; written by every timer call
extern std::int32_t controllerFacility;    // guarded
extern std::int32_t lastConnectionType;    // host thread; starts at -999
// 0 none, 1 eligibility lost, 2 ".vrn releaseall"; the worker takes it by exchange.
extern std::atomic<std::int32_t> releaseAllRequest;
extern std::int32_t ihpCommandSeq;  // host thread; pre-incremented per IHP command
extern std::atomic<bool> serviceStop;
extern std::atomic<bool> pollStop;
extern std::atomic<bool> serverReachable;
extern std::atomic<bool> pollReachable;
extern std::atomic<bool> signInPromptDue;
extern std::atomic<bool> deviceLinkRequested;
extern std::atomic<bool> deviceLinked;
extern std::atomic<bool> deviceLinkFailed;
extern std::atomic<std::uint64_t> deviceLinkStartTick;  // GetTickCount64 at start; 0 none
// The running device link as its start reply gave it (guarded): code and
// secret go back to the service only; the short code is shown to the
// controller.
extern std::string deviceLinkCode;
extern std::string deviceLinkSecret;
extern std::string deviceLinkShortCode;
extern std::atomic<bool> airportsChanged;
// The host timer has read this plug-in's active airports (set by every read,
// cleared when a plug-in object is made): the state push waits for it, so
// it never tells the service a token without its airports.
extern std::atomic<bool> activeAirportsRead;
extern std::atomic<bool> panelPairRequested;
extern std::atomic<bool> groundExportRequested;
extern std::atomic<bool> settingsDirty;
extern std::atomic<bool> lvpChanged;
extern std::atomic<bool> serverVersionKnown;
extern std::atomic<bool> thlLogEnabled;
extern std::atomic<bool> leadLogEnabled;
extern std::atomic<bool> relLogEnabled;

// ---------------------------------------------------------------- airports and maps (guarded)

extern std::vector<std::string> activeAirports;  // sector-file order
extern std::map<std::string, LatLon> airportPositions;
extern std::set<std::string> activeDepartureRunways;  // key(ICAO, runway)
extern std::set<std::string> activeArrivalRunways;
// Moves on every write of barTable or leadOnLines (StampedTable), so the
// lead-on tick knows whether the map it shares from tick to tick is current.
extern std::uint64_t mapTablesStamp;
extern StampedTable<StopBar> barTable;
extern StampedTable<LeadOnLine> leadOnLines;
// A line's drawn state is the lead-on tick's own output, read by the screens
// only: the tick writes it without moving the stamp.
template <>
inline constexpr bool kUnstampedField<&LeadOnLine::evalOn> = true;
template <>
inline constexpr bool kUnstampedField<&LeadOnLine::evalCode> = true;
extern std::vector<LeadOffRow> leadOffRows;
extern std::vector<RelAnchor> relAnchors;
extern std::vector<RunwayGeometry> runwayGeometries;
extern std::unordered_set<std::string> inopKeys;                    // key(ICAO, light name)
extern std::unordered_map<std::string, bool> leadOnServerStates;    // key(ICAO, lead-on id)
extern std::set<std::string> panelLeadOffRows;  // key(ICAO, row id): rows the lighting panel drives

// ---------------------------------------------------------------- light commands and status (guarded)

extern std::deque<LightCommand> lightCommandOutbox;  // H appends, W takes whole
extern std::map<std::string, PendingBarCommand> pendingBarCommands;  // key(ICAO, bar id)
extern std::map<std::string, PendingIhpCommand> pendingIhpCommands;  // key(ICAO, IHP id)
extern std::unordered_map<std::string, std::int64_t> recentBarClears;  // steady ns
// Chat lines about light commands that W and P leave for the host timer.
extern std::deque<std::string> lightCommandNotices;
extern std::unordered_map<std::string, std::int64_t> autoRelightDue;   // steady ns
extern std::unordered_set<std::string> manualOnBars;
extern std::map<std::string, double> lightStatusStamps;  // normalised ICAO -> NowSeconds
extern AvailabilityStore lightStatusCache;
extern AvailabilityStore airportMapCache;
extern AvailabilityStore runwayDataCache;
extern std::deque<LightStatusPost> lightStatusOutbox;
extern std::deque<LeadOffInhibitPost> leadOffInhibitOutbox;
extern std::set<std::string> heldLeadOnKeys;  // key(ICAO, lead-on id)
extern std::deque<ThlFramesUploadJob> thlFramesOutbox;  // H appends (at most 32), W takes whole

// ---------------------------------------------------------------- claims, LVP, runway data (guarded)

extern std::vector<ClaimEntry> claimList;
extern AirportStateStore airportStates;
extern std::unordered_map<std::string, bool> barClaims;  // key(ICAO, runway) -> mine
extern std::unordered_map<std::string, bool> thlClaims;
extern std::unordered_map<std::string, bool> relClaims;
extern std::unordered_map<std::string, std::string> barClaimOwners;  // -> holder's callsign
extern std::unordered_map<std::string, std::string> thlClaimOwners;
extern std::unordered_map<std::string, std::string> relClaimOwners;
extern std::unordered_map<std::string, double> ownershipReceivedAt;  // airport -> NowSeconds
extern std::unordered_map<std::string, bool> barClaimIntents;
extern std::unordered_map<std::string, bool> thlClaimIntents;
extern std::unordered_map<std::string, bool> relClaimIntents;
extern std::unordered_map<std::string, std::int32_t> claimRequestSeq;  // kind key
extern std::deque<ClaimRequest> claimOutbox;
// Moved whenever the controller's claims were given up as a whole; a claim
// request taken before it moved is not sent.
extern std::uint64_t ownClaimsForgotten;
extern std::unordered_map<std::string, ReclaimRetry> autoReclaimKeys;  // kind key
extern std::int32_t autoReclaimPass;
extern std::unordered_map<std::string, std::unordered_map<std::string, std::int32_t>>
    autoReclaimState;  // kind -> key(ICAO, runway) -> pass
extern LvpState lvpState;
extern std::unordered_set<std::string> lvpAirports;
extern std::map<std::string, std::uint64_t> runwayDataRevisions;  // normalised ICAO
extern std::map<std::string, std::uint64_t> runwayRevisions;      // ICAO "|" runway
extern std::set<std::string> runwayDataAirports;        // the airports whose runway data is read
extern std::map<std::string, double> airportElevationsFt;  // ICAO -> field elevation, feet

// ---------------------------------------------------------------- identity and documents

extern const std::string apiHost;        // fixed at load
extern const std::string siteUrl;        // fixed at load
extern const std::string scopeId;        // "es-%08x-%08x" of process id and tick count
extern std::string authToken;            // guarded
extern TokenAuthState tokenAuth;         // guarded
extern std::string myCallsign;           // guarded
extern std::string controllerCallsign;   // guarded
extern std::string serverVersion;        // guarded
extern std::string trafficJson;          // guarded; H writes, W reads
extern std::string ftgStateJson;         // guarded; H writes, W reads
extern PendingNotice generalNotice;      // guarded
extern PendingNotice connectionNotice;   // guarded
// FTG notices for the chat, oldest first (guarded): the host timer shows
// and takes them all, so a notice never replaces one not yet shown.
extern std::vector<std::string> ftgNotice;
// Queues `text` unless the same text already waits to be shown. Caller
// holds stateMutex.
void AddFtgNotice(std::string text);
// The pilot-client roster (guarded), both sets from the same reply: the
// callsigns active with the pilot client, and those whose client can follow
// FTG routes.
extern std::unordered_set<std::string> pilotClientCallsigns;
extern std::unordered_set<std::string> ftgCapableCallsigns;
// Guarded. Moves whenever the worker replaced the roster with another one,
// so that what is built from it is built again only then.
extern std::uint64_t pilotRosterRevision;
extern std::thread serviceThread;
extern std::thread pollThread;

// ---------------------------------------------------------------- parameter blocks

extern EsConfig esConfig;          // guarded; replaced by the service worker
extern LeadOnTuning leadOnTuning;  // guarded
extern std::string leadOnTuningRevision;  // guarded
extern ThlEngine thlEngine;        // host thread
extern RelEngine relEngine;        // host thread
extern double barBaseScale;        // host thread; 1.0 outside a drawing

// ---------------------------------------------------------------- helpers

// Builds "es-%08x-%08x" from a process id and the low 32 bits of a tick count.
std::string FormatScopeId(std::uint32_t processId, std::uint64_t tickCount);

// Wakes the poll thread: increments wakeCount under wakeMutex and wakes every
// waiter. The caller may hold stateMutex (lock order), never wakeMutex.
void WakePollThread();
// Wakes the FTG stop lane: an emergency stop was queued. Any lock but
// ftgStopWakeMutex may be held.
void WakeFtgStopLane();

// Wakes the service worker out of its sleep slice: increments
// serviceWakeCount under serviceWakeMutex and wakes the waiter. Called at
// unload. The caller may hold stateMutex (lock order), never
// serviceWakeMutex.
void WakeServiceWorker();

// Wakes the light lane, which sends the queued light work at once:
// increments lightWakeCount under lightWakeMutex and wakes the waiter. Called
// after queueing light work. The caller may hold stateMutex (lock order),
// never lightWakeMutex. Inside a HeldLightWake of this thread it only notes
// that the lane is wanted.
void WakeLightSender();

// Sends the start of the queued light work from the calling thread, so that
// a controller's click reaches the wire without waiting for the lane's
// thread to wake; false when the lane must send it. The caller holds no lock.
using LightWorkStarter = bool (*)();
// Installed by the light lane while it runs (null: none).
void SetLightWorkStarter(LightWorkStarter starter);

// Holds the calling thread's wake-ups of the light lane until it ends; then,
// when one was held, the starter sends the work's start from this thread or
// the lane is woken. Declared before the stateMutex lock of the section that
// queues the work, so it ends after the lock was let go.
class HeldLightWake {
 public:
  HeldLightWake();
  ~HeldLightWake();
  HeldLightWake(const HeldLightWake&) = delete;
  HeldLightWake& operator=(const HeldLightWake&) = delete;
};
