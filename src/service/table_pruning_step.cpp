// Per-airport tables follow the active airports.
#include <mutex>

#include "service/table_operations.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"

std::vector<std::string> PruneAirportTables() {
  std::lock_guard<std::mutex> lock(stateMutex);
  // Without a token no airport keeps server state.
  const std::vector<std::string> listed = authToken.empty() ? std::vector<std::string>{} : activeAirports;
  PruneAirportStates(listed);
  const std::size_t barsBefore = barClaims.size() + barClaimOwners.size();
  const std::size_t selectionBefore = thlClaims.size() + relClaims.size();
  for (auto* claims : {&barClaims, &thlClaims, &relClaims}) RetainAirportFlags(*claims, listed);
  for (auto* owners : {&barClaimOwners, &thlClaimOwners, &relClaimOwners}) RetainAirportKeys(*owners, listed);
  // The THL and REL runway lists follow their claims; the bars show theirs.
  if (thlClaims.size() + relClaims.size() != selectionBefore) ownershipChanged.store(true);
  if (barClaims.size() + barClaimOwners.size() != barsBefore) ++changeCounter;
  RetainAirportFlags(leadOnServerStates, listed);
  RetainListedAirports(panelLeadOffRows, listed);
  RetainListedKeys(ownershipReceivedAt, listed);
  RetainNormalizedAirports(lightStatusStamps, listed);
  RebuildInopKeys();
  return listed;
}
