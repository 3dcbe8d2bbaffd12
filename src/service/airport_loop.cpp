// The airport loop of a pass.
#include "platform/http/https_client.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"

namespace {

// The light status of an airport without a poll lane, kept for the commit.
bool ReadLegacyLightStatus(const PassSnapshot& pass, const std::string& airport, LightKeySets& statusCache) {
  std::string body;
  const bool ok = HttpGet(apiHost, 443, "/api/status/" + airport + "?mapRev=1&ihp=1", body, pass.token);
  StoreMapStatus(statusCache, airport, ok, body);
  return ok;
}

}  // namespace

bool RunAirportLoop(const PassSnapshot& pass, const LightFlushContext& flush, LightKeySets& statusCache) {
  bool reached = false;
  for (const std::string& airport : pass.airports) {
    const bool legacy = !pass.laneAirports.count(airport);
    if (legacy && ReadLegacyLightStatus(pass, airport, statusCache)) reached = true;
    if (FetchAirportMap(pass, airport)) reached = true;
    if (ReadAirportClaims(pass, airport)) reached = true;
    // A command queued while this loop runs waits one airport at most.
    FlushLightOutbox(flush);
  }
  return reached;
}
