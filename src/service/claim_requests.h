// The bodies of the claim, LVP and heartbeat posts. Pure; compact JSON with
// members in key order is what the JSON library writes.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "state/records.h"

// "/api/claims" for a claim, "/api/claims/release" for anything else.
std::string ClaimRequestPath(const ClaimRequest& request);

// "icao", "runway", "kind" (for "thl" and "rel" only); a claim adds
// "callsign", "facility", "scope", "v" and, for an automatic re-claim,
// "auto": true.
nlohmann::json BuildClaimRequestBody(const ClaimRequest& request, const std::string& callsign,
                                     std::int32_t facility);

// {"callsign" (only when not empty), "icao", "lvp"}.
nlohmann::json BuildLvpDeclarationBody(const std::string& airport, bool on, const std::string& callsign);

// {"callsign" (only when not empty), "scope" (unless left out), "v"}.
nlohmann::json BuildHeartbeatBody(const std::string& callsign, bool withScope);
