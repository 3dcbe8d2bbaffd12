// The automatic re-light: a bar the controller cleared in automatic mode is
// switched on again when its time (autoRelightDue) has come.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "state/records.h"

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

// Re-lights armed again after a late landing (late_landings.h), told to the
// controller once the service took their ON: key(ICAO, bar id) -> the due
// time (steady ns) armed. A re-light armed since for another time is not
// told. Guarded.
extern std::unordered_map<std::string, std::int64_t> toldRelights;

// The chat text for such a re-light. Pure.
std::string RelitText(const std::string& name, const std::string& airport);

// The service took the command of `entry`, the pending command of `key`:
// when that is a re-light to be told, the controller hears it now
// (lightCommandNotices), once. Caller holds stateMutex.
void NoteRelightTaken(const std::string& key, PendingBarCommand& entry);

// The chat text for a re-light the service refused; `why` names its status
// (and the service's reason). Pure.
std::string RelightRefusedText(const std::string& name, const std::string& airport, const std::string& why);

// Switches on every bar whose re-light is due, with its link group, when it is
// still off, in service, shown in the airport's current visibility set, and
// still this controller's to drive (eligible, token not rejected, one of its
// runways claimed); every due entry is consumed either way, except while the
// bar's clear is still without its outcome (not acknowledged, or its request
// still running), and while the bar's airport is out of the active airports
// or its records, their states or its claims are not in yet: it waits for
// that. A bar
// gone from its airport's installed map drops its re-light. A re-light made
// again after its ON never went out (relightRetries) keeps the count of those
// before it. A re-light to be told (toldRelights) is told once the service
// took it (NoteRelightTaken). Takes stateMutex; the caller must not hold it.
void RelightDueBars();
