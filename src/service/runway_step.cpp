// Runway data of the airports with airport state.
#include <mutex>
#include <set>
#include <string>

#include "service/table_operations.h"
#include "service/worker_steps.h"
#include "state/keys.h"
#include "state/map_records.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// Installs a runway data set that differs from the one installed last. A
// listed airport whose runway data has not come keeps the runways it has
// (the claim list brings those of claimed airports): a failed read loses
// nothing.
void InstallRunwayData(const RunwayDataSet& data, const std::vector<std::string>& airports) {
  std::vector<RunwayGeometry> geometries;
  geometries.reserve(data.runways.size());
  for (const nlohmann::json& runway : data.runways) {
    RunwayGeometry geometry;
    if (ReadRunwayGeometry(runway, geometry)) geometries.push_back(std::move(geometry));
  }
  std::set<std::string> waiting;
  std::string read;  // the airports whose runway data came, for the log
  for (const std::string& airport : airports) {
    const std::string key = NormalizeIcao(airport);
    if (!data.fingerprints.count(key)) {
      waiting.insert(key);
    } else {
      read += (read.empty() ? "" : " ") + key;
    }
  }
  const std::size_t count = geometries.size();
  std::unique_lock<std::mutex> lock(stateMutex);
  for (const RunwayGeometry& held : runwayGeometries) {
    if (waiting.count(NormalizeIcao(held.icao))) geometries.push_back(held);
  }
  runwayGeometries = std::move(geometries);
  ownershipChanged.store(true);  // the THL and REL runways are chosen again
  runwayDataRevisions = data.fingerprints;
  for (const auto& [airport, elevation] : data.elevations) airportElevationsFt[airport] = elevation;
  // Route drawing waits for this line's airports: it says when they can.
  WriteLogLineAfter("runway data: " + (read.empty() ? std::string("none read yet") : read) + " (" +
                        std::to_string(count) + " runways)",
                    [&lock] { lock.unlock(); });
}

}  // namespace

void RunRunwayDataStep(AirportReads& reads) {
  std::vector<std::string> airports;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    airports = ListStateAirports();
  }
  RunwayDataSet data = LoadRunwayData(reads.runwayReader, NowSeconds(), airports);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const double now = NowSeconds();
    runwayDataAirports = std::set<std::string>(airports.begin(), airports.end());
    RetainListedKeysInStore(runwayDataCache, airports);
    for (const std::string& airport : airports) {
      const auto entry = reads.runwayReader.runwayCache.find(NormalizeIcao(airport));
      NoteFetchAvailability(runwayDataCache, airport,
                            entry != reads.runwayReader.runwayCache.end() ? &entry->second : nullptr, now);
    }
  }
  if (reads.appliedRunwayData && data == *reads.appliedRunwayData) return;
  InstallRunwayData(data, airports);
  reads.appliedRunwayData = std::move(data);
}
