// The steps of a service worker pass that live outside the frame, each in its
// own file. A step catches only what it can finish its work without: the
// frame runs each one inside its own error handling. All run on the service
// worker thread and take stateMutex only for short copies and writes; none
// may be called with it held, except the parts of the commit marked "Caller
// holds stateMutex". Times are SteadyNanoseconds values kept by the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/airport_phase.h"
#include "service/cached_reads.h"
#include "service/ftg_fetch_steps.h"
#include "service/ftg_outbox.h"
#include "service/pass_snapshot.h"
#include "service/server_waits.h"
#include "service/step_due_times.h"

// Lead-on tuning: every 10 min GET "/api/es/leadparams" into leadOnTuning.
void RunLeadOnTuningStep(std::int64_t& lastRequestAt);

// Device link: start one when deviceLinkRequested was raised; poll a running
// one ("/api/link/start", "/api/link/poll").
void StartDeviceLinkStep();
void PollDeviceLinkStep();

// Configuration: every 5 min GET "/api/es/config" into esConfig; the next
// time goes to `due`.
void RunConfigurationStep(StepDueTimes& due);

// State push: POST "/api/es/state" (with a token) when the airports changed
// or the push period passed since the last push (a time kept for the
// process), then the pinned settings; not before the host timer read the
// airports.
void RunStatePushStep();

// Panel: pairing on request, and the queued ground-map uploads.
void RunPanelPairingStep();
void RunGroundMapUploadStep();

// Active pilots: every 15 s GET "/api/varnoke-active", not while the
// service's wait for it runs (the end of that wait is the frame's to note);
// the next time goes to `due`.
void RunActivePilotsStep(ServerWaits& waits, StepDueTimes& due);

// A new token: the per-airport data of the old one goes (the controller's
// FTG words stay) and the own-claims read is due at once. Every
// pass: the held maps follow the pass's airports, and once the gate accepts
// the token again after refusing it, the maps' back-offs of a 401 end.
void ResetOnTokenChange(const PassSnapshot& pass, AirportReads& reads, std::int64_t& ownClaimsAt);

// With a token: release of all claims on request, the taken claim requests,
// the LVP declarations and the THL frames.
void ReleaseAllClaimsStep(PassSnapshot& pass, std::int64_t& ownClaimsAt);
void SendClaimRequests(PassSnapshot& pass);
void SendLvpDeclarations(const PassSnapshot& pass);
void SendThlFrames(PassSnapshot& pass);

// The airport loop, for each airport of the pass in order: the light-status
// read of an airport without a poll lane, its map, the status applied to the
// map's records, its claims, then the light work handed to the light lane.
// Everything read stays in `airportPass` for the commit. True when any of its
// reads reached the service.
bool RunAirportLoop(const PassSnapshot& pass, AirportReads& reads, AirportPass& airportPass);
// One airport's map: refreshed through the cache when due (at once when
// `mapRevision` names another map), its availability noted and its stamp
// kept in the pass. Unless `mayAsk` (the service refused the token): then
// the held map serves unasked and its notice goes, the refusal's own notice
// saying why. True when the service answered with a current map.
bool FetchAirportMap(const PassSnapshot& pass, const std::string& airport, const std::string& mapRevision,
                     bool mayAsk, AirportReads& reads, AirportPass& airportPass);
// The airport's fetched map (when one is available) read into the pass's
// records; a fault in the document ends its reading with a log line.
void ReadFetchedAirportMap(const std::string& airport, const AirportReads& reads, AirportPass& airportPass);
// Unless the service's wait for it runs (held in `waits`).
bool ReadAirportClaims(const PassSnapshot& pass, const std::string& airport, ServerWaits& waits);

// Installs what the airport loop read (maps, light states, claims, LVP,
// ownership) in one hold of stateMutex, then the periodic automatic re-claim
// check; changeCounter moves only when the installed tables differ from those
// they replace. A pass that read what the last install was read from installs
// nothing and runs only the timed bookkeeping.
void CommitAirportLoop(const PassSnapshot& pass, AirportReads& reads, AirportPass& airportPass,
                       std::int64_t& reclaimAt);

// Without a token or without airports: the maps and light states go (all of
// them without a token), and so does the per-airport state of airports no
// longer listed.
void ClearAirportMaps(const PassSnapshot& pass);

// The claim side of the commit: settles the claim intents of the airports
// the worker read and expires old claim pins (the per-airport tables are
// kept to the active airports by PruneAirportTables). Caller holds
// stateMutex.
void CommitAirportClaims(const PassSnapshot& pass, double now);
// The automatic re-claim check's period: two checks are never closer.
inline constexpr std::int64_t kReclaimPeriodNs = 5'000'000'000;
// The automatic re-claim check once kReclaimPeriodNs passed since the last
// (`reclaimAt`), while eligible and the claims were not revoked (the period
// runs on either way). Caller holds stateMutex.
void RunAutoReclaimCheck(const PassSnapshot& pass, std::int64_t& reclaimAt);

// Prunes the per-airport tables to the airports active now (none without a
// token) and rebuilds the INOP set. Returns the airports it kept.
std::vector<std::string> PruneAirportTables();

// Own claims: every 25 s GET "/api/claims/mine" (token gate), not while the
// service's wait for it runs.
void RunOwnClaimsStep(const PassSnapshot& pass, std::int64_t& ownClaimsAt, ServerWaits& waits);

// Runway data of the airports with airport state, applied when it changed,
// with the per-airport "runway data" notices.
void RunRunwayDataStep(AirportReads& reads);

// Claim heartbeat: every 20 s while eligible.
void RunClaimHeartbeatStep(const PassSnapshot& pass, std::int64_t& heartbeatAt);

// What the FTG state reads keep for as long as the worker runs: the entity
// tags and documents per airport, and the passes with airports since the
// last read, and the waits the service asked for.
struct FtgStateReads {
  FtgStateCache cache;
  int passCount = 0;
  ServerWaits waits;
};

// Follow-the-greens: the queued operations, taxi networks, standard routes
// (service/ftg_outbox.h, service/ftg_fetch_steps.h) and, every second pass,
// the FTG state of airports without a poll lane.
void RunFtgSteps(const PassSnapshot& pass, FtgStateReads& stateReads, FtgNetworkReads& networkReads,
                 FtgOperationWaits& operationWaits);

// The FTG state of the pass's airports without a poll lane, read every
// second pass with airports (without the token) and installed unless a lane
// took the airport over meanwhile; the states of airports no longer active
// go. Without airports the cache and the installed states are emptied. An
// airport whose read met a 429 or 503 with Retry-After is not asked again
// before that wait is over. `request` is RequestFtgState but for tests.
using FtgAirportRequest =
    std::function<bool(const std::string& airport, const std::string& ifNoneMatch, std::string& body, int& status,
                       std::string& etag, int& retryAfter)>;
void RunFtgStateStep(const PassSnapshot& pass, FtgStateReads& reads,
                     const FtgAirportRequest& request = RequestFtgState);
