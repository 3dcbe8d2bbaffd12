// SelectThlRelRunways: copies the runway data and claims under stateMutex,
// builds both lists without it, logs them and installs them in the
// automation's state.
#include "automation/runway_selection.h"

#include <mutex>

#include "automation/automation_state.h"
#include "automation/runway_frames.h"
#include "automation/ticks.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

std::string ListText(const std::vector<AutomationRunway>& list, bool haveRunways) {
  // Tells missing runway data apart from data in which no direction was selected.
  if (!haveRunways) return "(no runway geometry yet)";
  if (list.empty()) return "(none enabled)";
  std::string text;
  for (const AutomationRunway& r : list) {
    if (!text.empty()) text += ' ';
    text += r.airport + "/" + r.designator;
  }
  return text;
}

}  // namespace

RunwaySelection SelectRunwayDirections(const std::vector<RunwayGeometry>& runways,
                                       const std::unordered_map<std::string, bool>& thlClaims,
                                       const std::unordered_map<std::string, bool>& relClaims,
                                       const std::unordered_set<std::string>& inopKeys) {
  RunwaySelection selection;
  for (const RunwayGeometry& runway : runways) {
    // A runway claimed for both is built twice, once into each list; only the THL pass looks at
    // the INOP keys.
    if (IsRunwayClaimed(thlClaims, runway)) BuildAutomationRunway(inopKeys, selection.thl, runway, true);
    if (IsRunwayClaimed(relClaims, runway)) BuildAutomationRunway(inopKeys, selection.rel, runway, false);
  }
  // Both texts are made before the reverses are added, so the log names the directions that came
  // from the runway data and not the added ones.
  selection.thlText = ListText(selection.thl, !runways.empty());
  selection.relText = ListText(selection.rel, !runways.empty());
  selection.relCount = AddReverseRunwayDirections(selection.rel);
  return selection;
}

void SelectThlRelRunways(RevaDiridPlugIn::CPlugIn&) {
  std::vector<RunwayGeometry> runways;
  std::unordered_map<std::string, bool> thl, rel;
  std::unordered_set<std::string> inop;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    runways = runwayGeometries;
    // Cleared before the claims are copied: a change flagged while the lists are being built stays
    // set for a later run instead of being wiped at the end.
    ownershipChanged.store(false);
    thl = thlClaims;
    rel = relClaims;
    inop = inopKeys;
  }
  RunwaySelection selection = SelectRunwayDirections(runways, thl, rel, inop);
  WriteLogLine("THL runways: " + selection.thlText);
  WriteLogLine("REL runways: " + selection.relText);
  automationState.thl.thlRunways = std::move(selection.thl);
  RelTables& tables = automationState.rel;
  // The list and its count are replaced together; the count already includes the added reverses.
  tables.relRunways = std::move(selection.rel);
  tables.relRunwayCount = selection.relCount;
  // The entrances are checked against the runway data again when it changed.
  RunwayNamesByAirport names;
  for (const RunwayGeometry& runway : runways) names[runway.icao].insert(runway.name);
  // Only names per airport are compared, so a record with new coordinates or width but the same
  // name does not mark the entrances stale.
  if (names != tables.runwayNames) {
    tables.runwayNames = std::move(names);
    tables.entrancesStale = true;
  }

  // The shared elevations are read under a fresh lock, as the first was released after the copy.
  // They are merged in: an airport no longer listed keeps its last value.
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const auto& [icao, feet] : airportElevationsFt) tables.publishedElevations[icao] = feet;
}
