// The claim and LVP side of the airport commit: the claims the airport loop
// read, settled into the claim maps, and the automatic re-claims. They wait
// for the claims and ownership code; until then the commit calls them and
// nothing changes.
#include "service/worker_steps.h"

void LogAirportClaimChanges(const PassSnapshot& /*pass*/) {}

void CommitAirportClaims(const PassSnapshot& /*pass*/, const std::vector<std::string>& /*active*/,
                         double /*now*/) {}

void ReportUnansweredLvpDeclarations() {}

void RunAutoReclaimCheck(const PassSnapshot& /*pass*/, std::int64_t& /*reclaimAt*/) {}
