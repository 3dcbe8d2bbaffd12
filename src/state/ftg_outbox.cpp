/*
 * Holds the tables the worker and the host tick share, and the rules for whether an FTG operation
 * may go. For a window, ApplyWindowUpdate checks the back-off first, then lets MergeTimeWindow
 * validate and narrow it, and last compares the result with the accepted window.
 */
#include "state/ftg_outbox.h"

#include <algorithm>
#include <cmath>

FtgSendIdSets ftgSendIds;
std::vector<FtgRouteResult> ftgRoutesAccepted;
std::vector<FtgRouteResult> ftgRoutesFailed;
std::map<std::string, std::string> ftgRouteNotesIn;
std::vector<std::string> ftgChatReplies;
FtgWindowTables ftgWindowTables;

void MarkFtgSendIdSent(std::uint64_t sendId) {
  // 0 is the default of FtgOp::sendId and stands for no id.
  if (sendId != 0) ftgSendIds.sent.insert(sendId);
}

int GetFtgOpHoldReason(const FtgOp& op, bool flag, bool hasEdges, bool lightStatusFresh, bool runwayDataMatches,
                       bool passedWindowGate) {
  // The runway data is checked first, as a fresh light status would not cure a mismatch: with both
  // failing the answer is 2, not 1.
  if (op.kind == "route" && !flag && hasEdges) {
    if (!runwayDataMatches) return 2;
    return lightStatusFresh ? 0 : 1;
  }
  if (op.kind == "window") return !lightStatusFresh && !passedWindowGate ? 1 : 0;
  return 0;
}

void FtgWindowTables::Erase(const std::string& key) {
  windowSent.erase(key);
  windowSentBar.erase(key);
  windowLastAlong.erase(key);
  windowAcked.erase(key);
  windowRetryAt.erase(key);
  windowRetryKeys.erase(key);
}

bool BackOffAfterFailure(FtgWindowRetry& retry, double now) {
  retry.failures = std::min(retry.failures + 1, 6);
  // The doubling is cut at 5 s: failures 1, 2 and 3 wait 2, 4 and min(8, 5) = 5 s.
  retry.nextTry = now + std::min(std::pow(2.0, retry.failures), 5.0);
  return retry.failures == 1;
}

bool SameTimeWindow(const FtgWindow& a, const FtgWindow& b) {
  return a.s0 == b.s0 && a.s1 == b.s1 && a.holdBar == b.holdBar;
}

bool MergeTimeWindow(FtgWindow& window, const FtgWindowAck* last, bool fresh, const std::vector<std::int32_t>& edges,
                     const std::string& netRev, std::uint64_t runwayRevision) {
  if (!std::isfinite(window.s0) || !std::isfinite(window.s1) || window.s0 < 0.0 || window.s0 > window.s1)
    return false;
  if (fresh) return true;
  if (!last || runwayRevision == 0 || runwayRevision != last->runwayRevision || last->edges != edges ||
      last->netRev != netRev)
    return false;
  // A stale status: the lit stretch may only shrink towards what the
  // service took for this route.
  window.s1 = std::min(window.s1, last->s1);
  // Clamping to the new end keeps s0 <= s1 even without overlap: 120..200 against an accepted
  // 50..100 becomes 100..100.
  window.s0 = std::min(window.s1, std::max(window.s0, last->s0));
  // The accepted bar replaces a missing one or one at the same place or farther along; a nearer
  // bar stays.
  if (!last->holdBar.empty() && (window.holdBar.empty() || window.holdAt >= last->holdBarAtM)) {
    window.holdBar = last->holdBar;
    window.holdAt = last->holdBarAtM;
  }
  if (!window.holdBar.empty() && window.holdBar != last->holdBar && window.holdAt > window.s1) {
    window.holdBar.clear();
    window.holdAt = 1e18;
  }
  return true;
}

WindowUpdate ApplyWindowUpdate(FtgWindow& window, const FtgWindowAck* last, const FtgWindowRetry* retry, double now,
                               bool fresh, const std::vector<std::int32_t>& edges, const std::string& netRev,
                               std::uint64_t runwayRevision) {
  if (retry && now < retry->nextTry) return {true, false};
  const FtgWindow before = window;
  if (!MergeTimeWindow(window, last, fresh, edges, netRev, runwayRevision)) return {true, false};
  WindowUpdate update;
  update.proceed = fresh || !last || !SameTimeWindow(window, WindowOf(*last));
  // A narrowed window is less than what was wanted, so the flight is marked to be worked out
  // again.
  update.mark = window.s0 != before.s0 || window.s1 != before.s1 ? true : window.holdBar != before.holdBar;
  return update;
}
