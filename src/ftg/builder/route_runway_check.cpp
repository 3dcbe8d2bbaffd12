/*
 * Compares a route's runway revision with the installed one under a single lock, so the verdict
 * and the note's reason rest on the same state; an installed revision of 0 means missing data, any
 * other mismatch a change.
 */
#include "ftg/builder/route_runway_check.h"

#include <mutex>

#include "ftg/session/ftg_notes.h"
#include "ftg/session/menu_flight.h"
#include "scope/ftg_overlay.h"
#include "state/map_status.h"
#include "state/shared_state.h"

bool CheckRouteRunwayData(const std::string& icao, std::uint64_t runwayRevision, const std::string& callsign) {
  std::uint64_t installed = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (runwayRevision != 0 && RunwayDataMatches(runwayDataRevisions, icao, runwayRevision)) return true;
    installed = GetRunwayDataRevision(runwayDataRevisions, icao);
  }
  SetFtgNote(icao, callsign.empty() ? ftgPanelCallsign : callsign,
             installed != 0 ? kRunwayDataChanged : kRunwayDataUnavailable, 0);
  ftgAircraftMenuOpen = true;
  return false;
}
