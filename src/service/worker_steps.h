// The steps of a service worker pass that live outside the frame, each in its
// own file. Every step catches nothing itself: the frame runs each one inside
// its own error handling. All run on the service worker thread and take
// stateMutex only for short copies and writes; none may be called with it
// held. Times are SteadyNanoseconds values kept by the frame.
#pragma once

#include <cstdint>

#include "service/light_flush.h"
#include "service/pass_snapshot.h"
#include "state/map_status.h"

// Lead-on tuning: every 10 min GET "/api/es/leadparams" into leadOnTuning.
void RunLeadOnTuningStep(std::int64_t& lastRequestAt);

// Device link: start one when deviceLinkRequested was raised; poll a running
// one ("/api/link/start", "/api/link/poll").
void StartDeviceLinkStep();
void PollDeviceLinkStep();

// Configuration: every 5 min GET "/api/es/config" into esConfig.
void RunConfigurationStep();

// State push: POST "/api/es/state" when the airports changed or the push
// period passed, then the pinned settings.
void RunStatePushStep();

// Panel: pairing on request, and the queued ground-map uploads.
void RunPanelPairingStep();
void RunGroundMapUploadStep();

// Active pilots: every 15 s GET "/api/varnoke-active".
void RunActivePilotsStep();

// A new token: the per-airport data of the old one goes and the own-claims
// read is due at once.
void ResetOnTokenChange(const PassSnapshot& pass, std::int64_t& ownClaimsAt);

// With a token: release of all claims on request, the taken claim requests,
// the LVP declarations and the THL frames.
void ReleaseAllClaimsStep(PassSnapshot& pass, std::int64_t& ownClaimsAt);
void SendClaimRequests(PassSnapshot& pass);
void SendLvpDeclarations(const PassSnapshot& pass);
void SendThlFrames(PassSnapshot& pass);

// The airport loop, for each airport of the pass in order: the light-status
// read of an airport without a poll lane (kept in `statusCache`), its map,
// its claims, then a flush of the light outbox. True when any of its reads
// reached the service.
bool RunAirportLoop(const PassSnapshot& pass, const LightFlushContext& flush, LightKeySets& statusCache);
// One airport's map read and its claims read; true when they reached the
// service with a current answer.
bool FetchAirportMap(const PassSnapshot& pass, const std::string& airport);
bool ReadAirportClaims(const PassSnapshot& pass, const std::string& airport);

// Installs what the airport loop read (maps, light states, claims, LVP,
// ownership), then the periodic automatic re-claim check.
void CommitAirportLoop(const PassSnapshot& pass, LightKeySets& statusCache, std::int64_t& reclaimAt);

// The claims part of the commit: settles and expires the claim pins, keeps
// the claim tables to the active airports and, every 5 s, runs the automatic
// re-claim check while eligible. Caller holds stateMutex.
void CommitAirportClaims(const PassSnapshot& pass, std::int64_t& reclaimAt);

// Prunes the per-airport tables to the airports active now and rebuilds the
// INOP set.
void PruneAirportTables();

// Own claims: every 25 s GET "/api/claims/mine" (token gate).
void RunOwnClaimsStep(const PassSnapshot& pass, std::int64_t& ownClaimsAt);

// Runway data of the airports with claim state, applied when it changed.
void RunRunwayDataStep();

// Claim heartbeat: every 20 s while eligible.
void RunClaimHeartbeatStep(const PassSnapshot& pass, std::int64_t& heartbeatAt);

// Follow-the-greens: the queued operations, taxi networks, standard routes
// and, every second pass, the FTG state of airports without a poll lane.
void RunFtgSteps(const PassSnapshot& pass);
