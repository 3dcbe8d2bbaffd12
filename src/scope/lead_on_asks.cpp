/*
 * Works through the waiting lead-on asks and opens a pick window for each bar where that is
 * possible. ProcessLeadOnAsks first copies the named bars under stateMutex, then handles the asks
 * without the lock: each one is dropped, answered by a window, or kept with the reason it still
 * waits. OpenLeadOnPickWindow reports failure through the shared pickWindowFailure text. The
 * caller must not hold stateMutex.
 */
#include "scope/lead_on_asks.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "scope/bar_shapes.h"
#include "scope/scope_screen.h"
#include "state/claims.h"
#include "state/keys.h"
#include "state/lead_on_asks.h"
#include "state/lead_on_windows.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

constexpr const char* kFiveOpen = "five pick windows are already open";
constexpr const char* kNoNodes = "the bar has no nodes";
constexpr const char* kOffScreen = "the bar is outside this screen's radar area";
constexpr const char* kNotMine = "the bar is not mine";

// The bars the asks name, as they are now: only those on the map and in
// service, and of those the ones on a runway that is not this controller's.
struct AskedBars {
  std::map<std::string, StopBar> bars;
  std::set<std::string> notMine;
};

AskedBars FindAskedBars() {
  AskedBars found;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const LeadOnAsk& ask : leadOnAsks) {
    // A name without a separator cannot name a bar; it is left out of the result, and its ask is
    // dropped later.
    if (ask.name.find(kKeySeparator) == std::string::npos) continue;
    const KeyParts parts = SplitItemKey(ask.name);
    for (const StopBar& bar : barTable) {
      if (bar.airport != parts.airport || bar.id != parts.item) continue;
      if (!bar.inop) {
        found.bars.emplace(ask.name, bar);
        if (!IsBarRunwayMine(bar, barClaims)) found.notMine.insert(ask.name);
      }
      // The first bar with this airport and id decides, even when it is out of service.
      break;
    }
  }
  return found;
}

}  // namespace

bool OpenLeadOnPickWindow(ScopeScreen& screen, const StopBar& bar) {
  // The limit stops only new windows; a bar whose window is already open gets past this test.
  if (!FindPickWindow(bar.airport, bar.id) && pickWindows.size() >= static_cast<std::size_t>(kMaxPickWindows)) {
    pickWindowFailure = kFiveOpen;
    return false;
  }
  const std::vector<LatLon>& nodes = bar.displayPoints.empty() ? bar.nodes : bar.displayPoints;
  // Coordinates that are not finite have no meaningful pixel and would make the area test below
  // worthless.
  if (nodes.empty() || !std::isfinite(nodes.front().lat) || !std::isfinite(nodes.front().lon)) {
    pickWindowFailure = kNoNodes;
    return false;
  }
  const POINT at = ToScreenPixel(screen, nodes.front());
  const RECT area = screen.GetRadarArea();
  if (at.x < area.left || at.x > area.right || at.y < area.top || at.y > area.bottom) {
    pickWindowFailure = kOffScreen;
    return false;
  }
  if (!PlacePickWindow(bar.airport, bar.id, at.x + 10, at.y + 10, 1)) {
    pickWindowFailure = kFiveOpen;
    return false;
  }
  WriteLogLine("lead-on " + bar.airport + "/" + bar.id + ": cannot choose - opened the pick menu");
  screen.RequestRefresh();
  return true;
}

void ProcessLeadOnAsks(ScopeScreen& screen) {
  if (leadOnAsks.empty()) return;
  const AskedBars asked = FindAskedBars();
  const double now = NowSeconds();
  const std::vector<LeadOnAsk> expired = TakeExpiredLeadOnAsks(now);
  // The index moves on only when an ask stays, because erasing one shifts the next into its place.
  for (std::size_t i = 0; i < leadOnAsks.size();) {
    LeadOnAsk& ask = leadOnAsks[i];
    const auto bar = asked.bars.find(ask.name);
    if (bar == asked.bars.end()) {
      // Its bar left the map or went out of service: nobody is to be asked.
      leadOnAsks.erase(leadOnAsks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (pickWindows.size() >= static_cast<std::size_t>(kMaxPickWindows)) {
      ask.reason = kFiveOpen;
      // While all windows are taken the ask's expiry is pushed forward, but never beyond dropAt:
      // if now plus the lifetime is 140 and dropAt is 130, it expires at 130.
      ask.expiresAt = std::min(ask.dropAt, now + kAskLifetimeSec);
    } else if (asked.notMine.count(ask.name)) {
      // The ask stays with its expiry unchanged, so a window can still open if the runway is
      // claimed in time.
      ask.reason = kNotMine;
    } else {
      // Cleared first, so a reason left by an earlier attempt is not taken for this one's.
      pickWindowFailure.clear();
      if (OpenLeadOnPickWindow(screen, bar->second)) {
        leadOnAsks.erase(leadOnAsks.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ask.reason = pickWindowFailure;
    }
    ++i;
  }
  LogExpiredLeadOnAsks(expired);
}
