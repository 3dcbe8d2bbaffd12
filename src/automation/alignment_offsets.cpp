/*
 * Applies stop-bar alignment offsets to lead-on polylines and to the centres of runway entrances.
 * RefreshRelEntrances copies the anchors and collects the bar offsets under stateMutex, then
 * BuildRelEntrances works on those copies with the lock released. Anchors and bars meet through
 * the same composite key of airport and id. OffsetPolyline stands apart and gets its bar straight
 * from the caller.
 */
#include "automation/alignment_offsets.h"

#include <mutex>

#include "state/geometry.h"
#include "state/keys.h"
#include "state/shared_state.h"

// A result that refers to `scratch` holds only until the next call that refills it.
const std::vector<LatLon>& OffsetPolyline(const LeadOnLine& line, const StopBar* bar, std::vector<LatLon>& scratch) {
  if (!line.displayLights.empty()) return line.displayLights;
  if (!bar || bar->displayPoints.empty()) return line.lights;
  const LatLon offset = AlignmentOffset(*bar);
  scratch.clear();
  scratch.reserve(line.lights.size());
  for (const LatLon& p : line.lights) scratch.push_back(LatLon{p.lat + offset.lat, p.lon + offset.lon});
  return scratch;
}

std::unordered_map<std::string, LatLon> CollectBarOffsets(const std::vector<StopBar>& bars) {
  std::unordered_map<std::string, LatLon> offsets;
  // When bars share a key, the last one with display points wins.
  for (const StopBar& bar : bars)
    if (!bar.displayPoints.empty()) offsets[MakeCompositeKey(bar.airport, bar.id)] = AlignmentOffset(bar);
  return offsets;
}

std::vector<RelEntrance> BuildRelEntrances(const std::vector<RelAnchor>& anchors,
                                           const std::unordered_map<std::string, LatLon>& barOffsets) {
  std::vector<RelEntrance> entrances;
  for (const RelAnchor& anchor : anchors) {
    // The size test also keeps the division for the mean below away from zero.
    if (anchor.nodes.size() < 2 || anchor.inop) continue;
    RelEntrance entrance;
    entrance.airport = anchor.airport;
    entrance.id = anchor.id;
    for (const LatLon& p : anchor.nodes) {
      entrance.centre.lat += p.lat;
      entrance.centre.lon += p.lon;
    }
    entrance.centre.lat /= static_cast<double>(anchor.nodes.size());
    entrance.centre.lon /= static_cast<double>(anchor.nodes.size());
    if (const auto offset = barOffsets.find(MakeCompositeKey(anchor.airport, anchor.id)); offset != barOffsets.end()) {
      entrance.centre.lat += offset->second.lat;
      entrance.centre.lon += offset->second.lon;
    }
    for (const std::string& runway : anchor.runways)
      if (!runway.empty() && runway != "APRON") entrance.runways.push_back(runway);
    if (!entrance.runways.empty()) entrances.push_back(std::move(entrance));
  }
  return entrances;
}

void RefreshRelEntrances(RelEntrances& entrances) {
  std::vector<RelAnchor> anchors;
  std::unordered_map<std::string, LatLon> offsets;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    anchors = relAnchors;
    // Read under the same lock as the tables, so the number belongs to exactly the data copied
    // here.
    entrances.builtFrom = changeCounter;
    offsets = CollectBarOffsets(barTable);
  }
  entrances.list = BuildRelEntrances(anchors, offsets);
}
