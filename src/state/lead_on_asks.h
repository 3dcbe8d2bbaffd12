// Lead-on asks: the bars for which the lead-on evaluation wants the
// controller to pick a line. An ask lives a few seconds in an ordered list; a
// radar screen's next refresh turns it into a pick window at the bar, and an
// ask no screen opened in its lifetime is logged and dropped. Host thread
// only: the list is not guarded by stateMutex.
#pragma once

#include <string>
#include <vector>

#include "state/records.h"

// One ask, named by its bar's key(ICAO, bar id); no two share a name.
struct LeadOnAsk {
  std::string name;
  double expiresAt = 0.0;  // NowSeconds; expired unopened once now is later
  double dropAt = 0.0;     // the latest expiresAt may be renewed to: creation + 60 s
  std::string reason;      // why the last attempt to open its window failed; empty until one did
};

extern std::vector<LeadOnAsk> leadOnAsks;  // host thread only
// Why the last attempt to open a pick window refused; emptied before each.
extern std::string pickWindowFailure;  // host thread only

inline constexpr double kAskLifetimeSec = 8.0;
inline constexpr double kAskLongestLifeSec = 60.0;

// Asks for a pick at `bar`: a new ask lives 8 s; asking again for the same
// bar renews it to now + 8 s, never past 60 s after the first ask. Every
// screen is asked to redraw so one of them picks the ask up. Host thread.
void AddLeadOnAsk(const StopBar& bar);

// Withdraws the ask of that name (exact); false when there is none. Host
// thread.
bool RemoveLeadOnAsk(const std::string& name);

// Takes the asks expired at `now` out of the list, in order. Host thread.
std::vector<LeadOnAsk> TakeExpiredLeadOnAsks(double now);

// "expired unopened - " and the ask's reason, or "no screen ever claimed it".
std::string FormatAskExpiry(const LeadOnAsk& ask);

// Logs each expired ask: "lead-on ask KROC/A1: expired unopened - ...".
// Takes no lock; the caller may hold stateMutex (the log nests inside it).
void LogExpiredLeadOnAsks(const std::vector<LeadOnAsk>& expired);

// Asks every open radar screen to redraw. host/ installs it with its screens;
// until then it does nothing. Host thread.
using ScreensRefresher = void (*)();
void SetScreensRefresher(ScreensRefresher refresher);
void RequestScreensRefresh();
