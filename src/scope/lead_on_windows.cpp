/*
 * Keeps the drawn places and dragged offsets of mini windows, and ends those whose deadline has
 * passed. Expiry collects the keys under stateMutex and closes the matching pick windows only
 * after releasing it.
 */
#include "scope/lead_on_windows.h"

#include <mutex>
#include <vector>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/shared_state.h"

std::map<std::string, MiniWindowPlace> miniWindowPlaces;
std::map<std::string, POINT> miniWindowOffsets;

void DragMiniWindow(const std::string& key, int left, int top) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const auto place = miniWindowPlaces.find(key);
  if (place == miniWindowPlaces.end()) return;
  // With home at (100, 100), a title dragged to (130, 90) stores the offset (30, -10).
  miniWindowOffsets[key] = POINT{left - place->second.home.x, top - place->second.home.y};
}

bool ExpireLeadOnMiniWindows() {
  std::vector<std::string> expired;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const std::int64_t now = SteadyNanoseconds();
    // Only the deadline ends a window: one whose bar is off the map is not
    // drawn and comes back with its bar.
    for (auto it = leadOnMiniWindows.begin(); it != leadOnMiniWindows.end();) {
      if (it->second.expiresAt <= now) {
        expired.push_back(it->first);
        it = leadOnMiniWindows.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const std::string& key : expired) {
    const KeyParts parts = SplitItemKey(key);
    const LeadOnPickWindow* window = FindPickWindow(parts.airport, parts.item);
    // The pick window may already be gone, and one that is not pinned outlives its mini window.
    if (window && window->pinned) ClosePickWindow(parts.airport, parts.item);
  }
  return !expired.empty();
}
