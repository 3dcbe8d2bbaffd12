// The automatic re-light: a bar the controller cleared in automatic mode is
// switched on again when its time (autoRelightDue) has come.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// A re-light made again because its ON never went out in its 8 s: the due
// time it was made again for and how many re-lights of the bar in a row
// never went out.
struct RelightRetry {
  std::int64_t dueAt = 0;  // steady ns
  std::int32_t misses = 0;
};
extern std::unordered_map<std::string, RelightRetry> relightRetries;  // key(ICAO, bar id); guarded

// After this many re-lights of a bar in a row whose ON never went out, the
// controller is told (once per such streak).
inline constexpr std::int32_t kRelightMissesTold = 2;

// The chat text for a re-light that keeps failing to go out. Pure.
std::string RelightNotSentText(const std::string& name, const std::string& airport);

// Switches on every bar whose re-light is due, with its link group, when it is
// still off, in service, shown in the airport's current visibility set, and
// still this controller's to drive (eligible, token not rejected, one of its
// runways claimed); every due entry is consumed either way, except while the
// bar's clear is still without its outcome (not acknowledged, or its request
// still running): it waits for that. A re-light made again after its ON never
// went out (relightRetries) keeps the count of those before it. Takes
// stateMutex; the caller must not hold it.
void RelightDueBars();
