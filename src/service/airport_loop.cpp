// The airport loop of a pass: per airport its light status (airports without
// a poll lane), its map, the status applied to the map's records, its claims
// and a flush of the light outbox. Nothing here changes what the screens
// show; the commit installs it all at once.
#include <exception>
#include <mutex>

#include "platform/http/https_client.h"
#include "service/poll_thread.h"
#include "service/worker_steps.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// The light status of an airport without a poll lane, kept for the commit.
// True when a document of the status form was stored.
bool ReadLegacyLightStatus(const PassSnapshot& pass, const std::string& airport, LightKeySets& status) {
  std::string body;
  const bool ok = HttpGet(apiHost, 443, "/api/status/" + airport + "?mapRev=1&ihp=1", body, pass.token);
  return StoreMapStatus(status, airport, ok, body);
}

// The map revision an airport's light status announced ("" when none). For
// an airport a lane serves it takes stateMutex; the caller must not hold it.
std::string AnnouncedMapRevision(const std::string& airport, bool lanePolled, const AirportPass& airportPass) {
  if (!lanePolled) return GetMapRevision(airportPass.status, airport);
  std::lock_guard<std::mutex> lock(stateMutex);
  const auto state = airportStates.airports.find(airport);
  return state != airportStates.airports.end() ? state->second.mapRevision : std::string();
}

// "IHP-" + id of the airport's records with IHP lights.
std::vector<std::string> AirportIhpNames(const AirportMapPass& maps, const std::string& airport) {
  std::vector<std::string> names;
  for (const StopBar& bar : maps.bars) {
    if (bar.airport == airport && IsSpecialRecord(bar)) names.push_back("IHP-" + bar.id);
  }
  return names;
}

// Copies of the airport's records as the map gave them.
AirportMapEntry CopyAirportRecords(const AirportMapPass& maps, const std::string& airport) {
  AirportMapEntry entry;
  for (const StopBar& bar : maps.bars) {
    if (bar.airport == airport) entry.bars.push_back(bar);
  }
  for (const RelAnchor& anchor : maps.relAnchors) {
    if (anchor.airport == airport) entry.anchors.push_back(anchor);
  }
  return entry;
}

// The light status read for the airport applied to its records of the pass.
// An airport without its map is only marked waiting. Takes stateMutex for the
// application and for what it leaves; the caller must not hold it.
void ApplyAirportStatus(const std::string& airport, AirportPass& airportPass) {
  const bool mapAvailable = airportPass.mapAvailable.count(airport) > 0;
  const std::set<std::string> inopNames = AirportInopNames(airportPass.maps, airport);
  ClaimKeySets result;
  bool applied = false;
  try {
    applied = ApplyCachedLightStatus(airportPass.status, airport, mapAvailable, airportPass.maps.bars,
                                     airportPass.maps.relAnchors, airport, airportPass.maps.bars,
                                     airportPass.maps.relAnchors, inopNames, result,
                                     AirportIhpNames(airportPass.maps, airport));
  } catch (const std::exception& e) {
    WriteLogLine("light status " + airport + ": not applied (" + e.what() + ")");
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  // The poll thread may have taken the airport over meanwhile: its lane
  // speaks for it now.
  const bool laneOwned = pollLaneAirports.count(airport) > 0;
  if (!applied) {
    if (!laneOwned) lightStatusStamps.erase(NormalizeIcao(airport));
    return;
  }
  if (!laneOwned) airportStates.airports[airport].inopNames = result.inopNames;
  airportPass.appliedKeys.insert(result.overlaidKeys.begin(), result.overlaidKeys.end());
  for (auto& [key, lit] : result.leadStates) airportPass.leadStates[key] = lit;
}

}  // namespace

bool RunAirportLoop(const PassSnapshot& pass, SignInPromptGate& signInPrompt, AirportReads& reads,
                    AirportPass& airportPass) {
  for (const std::string& airport : pass.airports) {
    const bool lanePolled = pass.laneAirports.count(airport) > 0;
    bool statusStored = false;
    if (!lanePolled) {
      statusStored = ReadLegacyLightStatus(pass, airport, airportPass.status);
      if (!statusStored) {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!pollLaneAirports.count(airport)) lightStatusStamps.erase(NormalizeIcao(airport));
      }
    }
    const std::string mapRevision = AnnouncedMapRevision(airport, lanePolled, airportPass);
    const bool mapAnswered = FetchAirportMap(pass, airport, mapRevision, reads, airportPass);
    if (statusStored && airportPass.mapAvailable.count(airport)) {
      airportPass.heldAirportMaps[airport] = CopyAirportRecords(airportPass.maps, airport);
    }
    if (mapAnswered || statusStored) airportPass.reached = true;
    if (!lanePolled) ApplyAirportStatus(airport, airportPass);
    if (ReadAirportClaims(pass, airport)) airportPass.reached = true;
    // A command queued while this loop runs waits one airport at most.
    FlushLightOutbox(&signInPrompt);
  }
  return airportPass.reached;
}
