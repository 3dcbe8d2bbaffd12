// Per-airport availability notices: whether an airport's map, runway data and
// light status can be had, and which reports of that are due for the chat.
// Guarded by stateMutex.
#pragma once

#include <map>
#include <set>
#include <string>

struct AvailabilityNotice {
  std::string text;  // empty: available
  bool flag = false;
  double dueAt = 0.0;       // NowSeconds when the notice may be reported
  double reportedAt = -1.0; // NowSeconds of the last report; -1 never
  std::string reportedText; // what was last reported
};

struct AvailabilityStore {
  explicit AvailabilityStore(std::string storeName) : name(std::move(storeName)) {}

  std::map<std::string, AvailabilityNotice> entries;  // airport -> notice
  std::set<std::string> airports;
  std::string name;  // "airport map", "runway data" or "light status"
};
