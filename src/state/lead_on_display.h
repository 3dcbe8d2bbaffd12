// What the lead-on evaluation and the controller's picks leave per stop bar
// for the scope: the lines picked by hand, the status text and the aircraft
// the bar's lines are lit for. All keyed by key(ICAO, bar id) and guarded by
// stateMutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "state/records.h"

// The lead-on lines the controller picked for a dropped bar, from the bar
// menu or a pick window: bit i = line i of the bar in map order; 0 = every
// line off. Lasts until the bar is lit again.
extern std::map<std::string, std::uint32_t> leadOnPicks;

// Why the bar's lines are lit or dark, as the mini window shows it.
extern std::map<std::string, std::string> leadOnStatusTexts;

// The callsign of the aircraft the bar's lines are lit for.
extern std::map<std::string, std::string> leadOnSubjects;

// The line is out of service: the airport map marks it, or `inopKeys` (the
// INOP keys, key(ICAO, light name)) names "LEAD-" + its id. Pure.
bool IsLeadOnLineInop(const LeadOnLine& line, const std::unordered_set<std::string>& inopKeys);
