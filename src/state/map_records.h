// Reading the small records of the service's claim list answer, and what a
// reloaded airport map carries over from the old records.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "state/records.h"

// One element of the claim list's "claims": "icao", "runway", "kind" (default
// "bar"), "callsign". False (entry untouched) when the element is not an
// object, a member is not text, or "icao" or "runway" is empty.
bool ReadClaimEntry(const nlohmann::json& element, ClaimEntry& entry);

// One runway of the claim list answer: "icao" and the ends "a", "b" as
// [latitude, longitude] are required; "name", "width" (45 m), "dispA" and
// "dispB" (0 m) are optional. False (runway untouched) when a required member
// is missing or any member has the wrong type.
bool ReadRunwayGeometry(const nlohmann::json& element, RunwayGeometry& runway);

// Each fresh lead-on line takes the evaluation (evalOn, evalCode) of the old
// line with the same airport and id, so a map reload does not flicker lines.
void CarryOverLeadOnEvaluation(std::vector<LeadOnLine>& fresh, const std::vector<LeadOnLine>& old);
