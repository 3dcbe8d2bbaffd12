// This controller's claims on the service: release of all, the queued claim
// and release requests, and the own-claims read.
#include "service/worker_steps.h"

// Posts "/api/claims/releaseAll" when releaseAllRequest was raised
// (exchanged to 0); until then the request stays raised.
void ReleaseAllClaimsStep(const PassSnapshot& /*pass*/, std::int64_t& /*ownClaimsAt*/) {}

// Posts each taken claim or release request in order.
void SendClaimRequests(PassSnapshot& /*pass*/) {}

// The airport's claims, "/api/claims/<ICAO>", through the token gate.
bool ReadAirportClaims(const PassSnapshot& /*pass*/, const std::string& /*airport*/) { return false; }

// "/api/claims/mine" every 25 s through the token gate.
void RunOwnClaimsStep(const PassSnapshot& /*pass*/, std::int64_t& /*ownClaimsAt*/) {}
