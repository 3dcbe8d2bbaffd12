// The airport loop of a pass: per airport its light status (airports without
// a poll lane), its map, the status applied to the map's records, its claims
// and a flush of the light outbox. Nothing here changes what the screens
// show; the commit installs it all at once. A pass whose reads are those of
// the last install (InstalledReads) leaves its maps unread: the commit has
// nothing new to install.
#include <exception>
#include <mutex>

#include "platform/sys/clock.h"
#include "service/poll_thread.h"
#include "service/light_sender.h"
#include "service/token_auth.h"
#include "service/worker_steps.h"
#include "state/keys.h"
#include "state/light_status.h"
#include "state/served_lights.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// The light status of an airport without a poll lane, kept for the commit.
// True when a document of the status form was stored; `stamp` is then the
// fingerprint of its text, else 0. While the service's wait for it runs the
// status is not asked for and counts as not read. Takes stateMutex to note
// what it shows of the automation's lights; the caller must not hold it.
bool ReadLegacyLightStatus(const PassSnapshot& pass, const std::string& airport, ServerWaits& waits,
                           LightKeySets& status, std::uint64_t& stamp) {
  std::string body;
  const std::int64_t began = SteadyNanoseconds();
  const bool ok = GetUnlessAskedToWait(waits, "/api/status/" + airport + "?mapRev=1&ihp=1", pass.token, body);
  const bool stored = StoreMapStatus(status, airport, ok, body);
  stamp = stored ? TextFingerprint(body) : 0;
  if (stored) {
    status.readBegan[airport] = began;
    std::lock_guard<std::mutex> lock(stateMutex);
    NoteServedAutomationLights(airport, status.documents[airport],
                               static_cast<double>(began) / static_cast<double>(kNanosecondsPerSecond), NowSeconds());
  }
  return stored;
}

// The map revision an airport's light status announced ("" when none). For
// an airport a lane serves it takes stateMutex; the caller must not hold it.
std::string AnnouncedMapRevision(const std::string& airport, bool lanePolled, const AirportPass& airportPass) {
  if (!lanePolled) return GetMapRevision(airportPass.status, airport);
  std::lock_guard<std::mutex> lock(stateMutex);
  const auto state = airportStates.airports.find(airport);
  return state != airportStates.airports.end() ? state->second.mapRevision : std::string();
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
                                     IhpMemberNames(airportPass.maps.bars, airport));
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
  for (auto& [key, landing] : result.lateLandings) airportPass.lateLandings[key] = landing;
  for (auto& [key, lit] : result.leadStates) airportPass.leadStates[key] = lit;
}

// The airport's fetched map read into the pass's records, and its light
// status (without a poll lane) applied to them. Takes stateMutex for the
// application; the caller must not hold it.
void ReadIntoRecords(const PassSnapshot& pass, const std::string& airport, AirportPass& airportPass,
                     const AirportReads& reads) {
  ReadFetchedAirportMap(airport, reads, airportPass);
  if (airportPass.statusStored.count(airport) && airportPass.mapAvailable.count(airport)) {
    airportPass.heldAirportMaps[airport] = CopyAirportRecords(airportPass.maps, airport);
  }
  if (!pass.laneAirports.count(airport)) ApplyAirportStatus(airport, airportPass);
}

// The pass has the airports, lanes and token of the last install, and
// nothing moved changeCounter since. Takes stateMutex; the caller must not
// hold it.
bool PassAsInstalled(const PassSnapshot& pass, const InstalledReads& installed) {
  if (!installed.valid || installed.tokenGeneration != pass.tokenGeneration ||
      installed.airports != pass.airports || installed.legacyAirports != pass.legacyAirports) {
    return false;
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  if (changeCounter != installed.changeCounter || activeAirports != pass.airports) return false;
  for (const std::string& airport : pass.legacyAirports) {
    if (pollLaneAirports.count(airport)) return false;
  }
  return true;
}

// The airport's reads of this pass are those of the last install.
bool AirportAsInstalled(const std::string& airport, const AirportPass& airportPass,
                        const InstalledReads& installed) {
  const auto stampOf = [&airport](const std::map<std::string, std::uint64_t>& stamps) {
    const auto it = stamps.find(airport);
    return it != stamps.end() ? it->second : std::uint64_t{0};
  };
  return stampOf(airportPass.mapStamps) == stampOf(installed.mapStamps) &&
         stampOf(airportPass.statusStamps) == stampOf(installed.statusStamps);
}

// The reads of every airport in pass order: while each reads as at the last
// install (`asInstalled`), its records wait in `unread`; the first that does
// not has them all read, in airport order.
void ReadAirports(const PassSnapshot& pass, AirportReads& reads, AirportPass& airportPass, bool& asInstalled,
                  std::vector<std::string>& unread) {
  for (const std::string& airport : pass.airports) {
    const bool lanePolled = pass.laneAirports.count(airport) > 0;
    // Known per airport: a claims read of the one before may have found it.
    const bool tokenRefused = TokenRefusedFor(pass.tokenGeneration);
    bool statusStored = false;
    if (!lanePolled) {
      std::uint64_t stamp = 0;
      if (!tokenRefused) {
        statusStored = ReadLegacyLightStatus(pass, airport, reads.serverWaits, airportPass.status, stamp);
      }
      airportPass.statusStamps[airport] = stamp;
      if (statusStored) {
        airportPass.statusStored.insert(airport);
      } else {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!pollLaneAirports.count(airport)) lightStatusStamps.erase(NormalizeIcao(airport));
      }
    }
    const std::string mapRevision = AnnouncedMapRevision(airport, lanePolled, airportPass);
    const bool mapAnswered = FetchAirportMap(pass, airport, mapRevision, !tokenRefused, reads, airportPass);
    if (mapAnswered || statusStored) airportPass.reached = true;

    if (asInstalled && !AirportAsInstalled(airport, airportPass, reads.installed)) {
      asInstalled = false;
      for (const std::string& waiting : unread) ReadIntoRecords(pass, waiting, airportPass, reads);
      unread.clear();
    }
    if (asInstalled) {
      unread.push_back(airport);
    } else {
      ReadIntoRecords(pass, airport, airportPass, reads);
    }

    if (ReadAirportClaims(pass, airport, reads.serverWaits)) airportPass.reached = true;
    // Light work queued without a wake-up waits one airport at most.
    HandOverLightWork();
  }
}

}  // namespace

bool RunAirportLoop(const PassSnapshot& pass, AirportReads& reads, AirportPass& airportPass) {
  bool asInstalled = PassAsInstalled(pass, reads.installed);
  std::vector<std::string> unread;
  try {
    ReadAirports(pass, reads, airportPass, asInstalled, unread);
  } catch (...) {
    // The commit that follows installs what was read; nothing left unread
    // may go missing from it.
    for (const std::string& waiting : unread) ReadIntoRecords(pass, waiting, airportPass, reads);
    throw;
  }
  // Something may have changed the tables while the loop ran.
  if (asInstalled && PassAsInstalled(pass, reads.installed)) {
    airportPass.unchanged = true;
  } else {
    for (const std::string& waiting : unread) ReadIntoRecords(pass, waiting, airportPass, reads);
  }
  return airportPass.reached;
}
