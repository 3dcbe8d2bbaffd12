#include "scope/lead_on_windows.h"

#include <algorithm>
#include <mutex>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/shared_state.h"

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

}  // namespace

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
