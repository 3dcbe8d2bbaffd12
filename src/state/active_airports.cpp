#include "state/active_airports.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/host/RevaDiridPlugIn.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/text.h"

namespace {

std::string TrimmedText(const char* text) { return TrimBlanks(text ? text : ""); }

// Sector-file names that are no airport code, each logged once per load.
// Host thread only.
std::set<std::string> reportedUnusableCodes;

}  // namespace

void ForgetReportedAirportCodesForTest() { reportedUnusableCodes.clear(); }

std::string FormatAirportList(const std::vector<std::string>& codes) {
  if (codes.empty()) return "(none)";
  std::string joined;
  for (const std::string& code : codes) {
    if (!joined.empty()) joined += ',';
    joined += code;
  }
  return joined;
}

bool RefreshActiveAirports(RevaDiridPlugIn::CPlugIn& host) {
  using RevaDiridPlugIn::CPosition;
  using RevaDiridPlugIn::CSectorElement;

  // The host is asked with no lock held.
  std::vector<std::string> codes;
  std::map<std::string, LatLon> positions;
  std::set<std::string> departures;
  std::set<std::string> arrivals;

  host.SelectActiveSectorfile();
  for (CSectorElement e = host.SectorFileElementSelectFirst(RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT);
       e.IsValid(); e = host.SectorFileElementSelectNext(e, RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT)) {
    if (!e.IsElementActive(true, 0) && !e.IsElementActive(false, 0)) continue;
    // Codes are kept as the sector file spells them (trimmed only).
    const std::string code = TrimmedText(e.GetName());
    if (code.empty() || std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
    // Every per-airport request path ends in the code, so a name that is no
    // code never becomes an active airport.
    if (!IsPlausibleAirportCode(code)) {
      if (reportedUnusableCodes.insert(code).second) {
        WriteLogLine("active airports: skipped \"" + code + "\" - not an airport code (2 to 8 letters and digits)");
      }
      continue;
    }
    codes.push_back(code);
    CPosition position;
    if (e.GetPosition(&position, 0)) positions[code] = {position.m_Latitude, position.m_Longitude};
  }

  // Runway ends count whether or not their airport is listed above.
  for (CSectorElement e = host.SectorFileElementSelectFirst(RevaDiridPlugIn::SECTOR_ELEMENT_RUNWAY);
       e.IsValid(); e = host.SectorFileElementSelectNext(e, RevaDiridPlugIn::SECTOR_ELEMENT_RUNWAY)) {
    const std::string airport = TrimmedText(e.GetAirportName());
    if (airport.empty()) continue;
    for (int end = 0; end < 2; ++end) {
      const std::string designator = TrimmedText(e.GetRunwayName(end));
      if (designator.empty()) continue;
      if (e.IsElementActive(true, end)) departures.insert(MakeCompositeKey(airport, designator));
      if (e.IsElementActive(false, end)) arrivals.insert(MakeCompositeKey(airport, designator));
    }
  }

  std::lock_guard<std::mutex> lock(stateMutex);
  // Runways and positions are published even when the airport list stays.
  activeDepartureRunways = std::move(departures);
  activeArrivalRunways = std::move(arrivals);
  airportPositions = std::move(positions);
  activeAirportsRead.store(true);
  if (codes == activeAirports) return false;
  activeAirports = std::move(codes);
  WakePollThread();
  WriteLogLine("active airports: " + FormatAirportList(activeAirports));
  return true;
}
