// Per-airport availability notices: whether an airport's map, runway data and
// light status can be had. A notice is delayed, shown once (or every 30 s
// while it repeats), and "recovered" is reported once when a shown notice
// goes away, so a flapping connection does not flood the chat. Guarded by
// stateMutex.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct AvailabilityNotice {
  std::string text;      // never empty
  bool repeats = false;  // shown again every 30 s while it stays
  bool dirty = false;    // changed since it was last shown
  bool shown = false;    // reported at least once
  double repeatAt = 0.0; // NowSeconds of the next repeat
  double showAt = 0.0;   // NowSeconds before which it is not reported
};

struct AvailabilityStore {
  explicit AvailabilityStore(std::string storeName) : name(std::move(storeName)) {}

  std::map<std::string, AvailabilityNotice> notices;  // airport -> notice
  std::set<std::string> clearedKeys;  // shown notices withdrawn, recovery not yet reported
  std::string name;                   // "airport map", "runway data" or "light status"
};

// Posts, replaces or (empty text) withdraws an airport's notice. The same text
// with the same repeat flag changes nothing, so its delay keeps running.
// Caller holds stateMutex.
void PostAirportNotice(AvailabilityStore& store, const std::string& airport, const std::string& text,
                       bool repeats, double now, double delaySeconds);

// The lines due at `now` ("<name> <airport>: <text>", then the recoveries),
// joined by " | "; empty when nothing is due. Caller holds stateMutex.
std::string TakeDueReport(AvailabilityStore& store, double now);

// Forgets the airport: its notice and any recovery not yet reported. Caller
// holds stateMutex.
void ForgetAirportInStore(AvailabilityStore& store, const std::string& airport);

// Keeps the notices and pending recoveries of the listed airports only (an
// empty list empties the store). Caller holds stateMutex.
void RetainListedKeysInStore(AvailabilityStore& store, const std::vector<std::string>& airports);
