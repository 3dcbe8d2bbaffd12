#include "scope/lead_on_windows.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/sys/clock.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/shared_state.h"

std::map<std::string, MiniWindowPlace> miniWindowPlaces;
std::map<std::string, POINT> miniWindowOffsets;

namespace {

bool IsActiveAirport(const std::string& airport) {
  return std::find(activeAirports.begin(), activeAirports.end(), airport) != activeAirports.end();
}

// A bar the windows may still show: on the map of an active airport. Caller
// holds stateMutex.
bool IsBarShown(const std::string& airport, const std::string& barId) {
  return IsActiveAirport(airport) && FindStopBar(barTable, airport, barId) != nullptr;
}

// Whether the bar has a lead-on line in the table. Caller holds stateMutex.
bool HasLeadOnLine(const std::string& airport, const std::string& barId) {
  return std::any_of(leadOnLines.begin(), leadOnLines.end(),
                     [&](const LeadOnLine& line) { return line.airport == airport && line.bar == barId; });
}

}  // namespace

void DragMiniWindow(const std::string& key, int left, int top) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const auto place = miniWindowPlaces.find(key);
  if (place == miniWindowPlaces.end()) return;
  miniWindowOffsets[key] = POINT{left - place->second.home.x, top - place->second.home.y};
}

bool ExpireLeadOnMiniWindows() {
  std::vector<std::string> expired;
  std::vector<KeyParts> gonePicks;
  bool closed = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const std::int64_t now = SteadyNanoseconds();
    for (auto it = leadOnMiniWindows.begin(); it != leadOnMiniWindows.end();) {
      const KeyParts parts = SplitItemKey(it->first);
      if (it->second.expiresAt <= now) {
        expired.push_back(it->first);
      } else if (!IsBarShown(parts.airport, parts.item) || !HasLeadOnLine(parts.airport, parts.item)) {
        // Its bar or its lines left the map: nothing true is left to show.
        miniWindowOffsets.erase(it->first);
        miniWindowPlaces.erase(it->first);
        closed = true;
      } else {
        ++it;
        continue;
      }
      it = leadOnMiniWindows.erase(it);
    }
    for (const LeadOnPickWindow& window : pickWindows)
      if (!IsBarShown(window.airport, window.barId)) gonePicks.push_back({window.airport, window.barId});
  }
  for (const std::string& key : expired) {
    const KeyParts parts = SplitItemKey(key);
    const LeadOnPickWindow* window = FindPickWindow(parts.airport, parts.item);
    if (window && window->pinned) ClosePickWindow(parts.airport, parts.item);
  }
  for (const KeyParts& parts : gonePicks) ClosePickWindow(parts.airport, parts.item);
  return closed || !expired.empty() || !gonePicks.empty();
}
