/*
 * Keeps the ordered list of open asks and the hook that redraws the screens. AddLeadOnAsk appends
 * or renews an ask and then requests a redraw; TakeExpiredLeadOnAsks later hands over the overdue
 * ones, which LogExpiredLeadOnAsks writes out.
 */
#include "state/lead_on_asks.h"

#include <algorithm>
#include <iterator>

#include "state/keys.h"
#include "util/log.h"

std::vector<LeadOnAsk> leadOnAsks;
std::string pickWindowFailure;

namespace {

ScreensRefresher screensRefresher = nullptr;

}  // namespace

void SetScreensRefresher(ScreensRefresher refresher) { screensRefresher = refresher; }

void RequestScreensRefresh() {
  if (screensRefresher) screensRefresher();
}

void AddLeadOnAsk(const StopBar& bar) {
  const std::string name = MakeCompositeKey(bar.airport, bar.id);
  const double now = NowSeconds();
  const auto it = std::find_if(leadOnAsks.begin(), leadOnAsks.end(),
                               [&](const LeadOnAsk& ask) { return ask.name == name; });
  if (it != leadOnAsks.end()) {
    // With a first ask at 0, dropAt is 60: asking again at 30 gives 38, but at 55 it gives 60 and
    // not 63. The reason of a failed attempt is kept.
    it->expiresAt = std::min(it->dropAt, now + kAskLifetimeSec);
  } else {
    leadOnAsks.push_back(LeadOnAsk{name, now + kAskLifetimeSec, now + kAskLongestLifeSec, ""});
  }
  RequestScreensRefresh();
}

bool RemoveLeadOnAsk(const std::string& name) {
  const auto it = std::find_if(leadOnAsks.begin(), leadOnAsks.end(),
                               [&](const LeadOnAsk& ask) { return ask.name == name; });
  if (it == leadOnAsks.end()) return false;
  leadOnAsks.erase(it);
  return true;
}

std::vector<LeadOnAsk> TakeExpiredLeadOnAsks(double now) {
  std::vector<LeadOnAsk> expired;
  // The stable partition keeps both groups in their order of asking. An ask whose expiresAt equals
  // now still stays.
  const auto kept = std::stable_partition(leadOnAsks.begin(), leadOnAsks.end(),
                                          [&](const LeadOnAsk& ask) { return !(now > ask.expiresAt); });
  // The expired tail must be moved out before the erase destroys it.
  std::move(kept, leadOnAsks.end(), std::back_inserter(expired));
  leadOnAsks.erase(kept, leadOnAsks.end());
  return expired;
}

std::string FormatAskExpiry(const LeadOnAsk& ask) {
  return "expired unopened - " + (ask.reason.empty() ? std::string("no screen ever claimed it") : ask.reason);
}

void LogExpiredLeadOnAsks(const std::vector<LeadOnAsk>& expired) {
  for (const LeadOnAsk& ask : expired) WriteLogLine("lead-on ask " + KeyForDisplay(ask.name) + ": " + FormatAskExpiry(ask));
}
