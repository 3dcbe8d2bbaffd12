/*
 * Keeps the tables of open lead-on windows and places, finds and closes pick windows.
 * PlacePickWindow reuses the bar's window through FindPickWindow, so no bar gets two from it.
 */
#include "state/lead_on_windows.h"

#include <algorithm>

std::map<std::string, LeadOnMiniWindow> leadOnMiniWindows;
std::vector<LeadOnPickWindow> pickWindows;

namespace {

// An open window within 12 px of (x, y) in both directions.
bool PickWindowNear(int x, int y) {
  for (const LeadOnPickWindow& w : pickWindows) {
    // The bounds are strict: a window exactly 12 px away is not near, so one 16 px step clears the
    // window that caused it, though it may land near another.
    if (w.x > x - 12 && w.x < x + 12 && w.y > y - 12 && w.y < y + 12) return true;
  }
  return false;
}

}  // namespace

LeadOnPickWindow* FindPickWindow(const std::string& airport, const std::string& barId) {
  for (LeadOnPickWindow& w : pickWindows) {
    // The pointer leads into the vector and is valid only until a window is added or removed.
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
  // Checked after the search, so an open window can still be moved when the table is full.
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

void ClosePickWindow(const std::string& airport, const std::string& barId) {
  pickWindows.erase(std::remove_if(pickWindows.begin(), pickWindows.end(),
                                   [&](const LeadOnPickWindow& w) {
                                     return w.airport == airport && w.barId == barId;
                                   }),
                    pickWindows.end());
}
