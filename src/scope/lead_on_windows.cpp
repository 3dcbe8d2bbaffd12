#include "scope/lead_on_windows.h"

#include <algorithm>
#include <mutex>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/shared_state.h"

std::map<std::string, LeadOnMiniWindow> leadOnMiniWindows;
std::vector<LeadOnPickWindow> pickWindows;

LeadOnPickWindow* FindPickWindow(const std::string& airport, const std::string& barId) {
  for (LeadOnPickWindow& w : pickWindows) {
    if (w.airport == airport && w.barId == barId) return &w;
  }
  return nullptr;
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
