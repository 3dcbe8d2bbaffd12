#include "scope/lead_on_windows.h"

#include <algorithm>
#include <mutex>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/shared_state.h"

std::map<std::string, LeadOnMiniWindow> leadOnMiniWindows;
std::vector<LeadOnPickWindow> pickWindows;
std::map<std::string, POINT> miniWindowPlaces;
std::map<std::string, POINT> miniWindowOffsets;

namespace {

// The mini window being dragged, as it was when the drag began. Host thread.
struct MiniWindowDragStart {
  bool active = false;
  std::string key;
  POINT offset{0, 0};
  POINT place{0, 0};
};
MiniWindowDragStart miniWindowDrag;

// An open window within 12 px of (x, y) in both directions.
bool PickWindowNear(int x, int y) {
  for (const LeadOnPickWindow& w : pickWindows) {
    if (w.x > x - 12 && w.x < x + 12 && w.y > y - 12 && w.y < y + 12) return true;
  }
  return false;
}

}  // namespace

LeadOnPickWindow* FindPickWindow(const std::string& airport, const std::string& barId) {
  for (LeadOnPickWindow& w : pickWindows) {
    if (w.airport == airport && w.barId == barId) return &w;
  }
  return nullptr;
}

bool PlacePickWindow(const std::string& airport, const std::string& barId, int x, int y, int pinned) {
  if (LeadOnPickWindow* open = FindPickWindow(airport, barId)) {
    open->x = x;
    open->y = y;
    open->pinned = pinned;
    return true;
  }
  if (pickWindows.size() >= static_cast<size_t>(kMaxPickWindows)) return false;
  // Cascaded, so a new window never hides one opened at the same spot.
  for (int moves = 0; moves < 6 && PickWindowNear(x, y); ++moves) {
    x += 16;
    y += 16;
  }
  LeadOnPickWindow window;
  window.airport = airport;
  window.barId = barId;
  window.x = x;
  window.y = y;
  window.pinned = pinned;
  pickWindows.push_back(std::move(window));
  return true;
}

void DragMiniWindow(const std::string& key, int left, int top, bool released) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const auto place = miniWindowPlaces.find(key);
  if (place != miniWindowPlaces.end()) {
    // The host reports where the title is now, not how far it moved since the
    // last step, and the window may not have been drawn again in between: so
    // the offset is set from the drag's start, never added to.
    if (!miniWindowDrag.active || miniWindowDrag.key != key) {
      const auto offset = miniWindowOffsets.find(key);
      miniWindowDrag = {true, key, offset == miniWindowOffsets.end() ? POINT{0, 0} : offset->second, place->second};
    }
    miniWindowOffsets[key] = POINT{miniWindowDrag.offset.x + left - miniWindowDrag.place.x,
                                   miniWindowDrag.offset.y + top - miniWindowDrag.place.y};
  }
  if (released) miniWindowDrag = MiniWindowDragStart{};
}

void ClosePickWindow(const std::string& airport, const std::string& barId) {
  pickWindows.erase(std::remove_if(pickWindows.begin(), pickWindows.end(),
                                   [&](const LeadOnPickWindow& w) {
                                     return w.airport == airport && w.barId == barId;
                                   }),
                    pickWindows.end());
}

bool ExpireLeadOnMiniWindows() {
  std::vector<std::string> expired;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const std::int64_t now = SteadyNanoseconds();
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
    if (window && window->pinned) ClosePickWindow(parts.airport, parts.item);
  }
  return !expired.empty();
}
