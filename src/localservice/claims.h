// Runway claims as the service keeps them: one holder (an account, with the
// callsign and radar scope it claimed from) per airport, runway and kind, and
// the documents that tell a client about them, relative to the account
// asking. Every function expects the caller to hold stateMutex.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "localservice/state.h"

// True for "bar", "thl" and "rel".
bool IsClaimKind(const std::string& kind);

// Gives the claim to `claim.account`. Refused (false, with the holder's
// callsign in `holder`) when another account holds it; claiming again only
// refreshes callsign and scope.
bool TakeClaim(ServiceState& state, const Claim& claim, std::string& holder);

// Gives up the account's claim. Refused (false, `holder` set) when another
// account holds it; releasing a free claim is no error.
bool ReleaseClaim(ServiceState& state, const std::string& icao, const std::string& runway,
                  const std::string& kind, const std::string& account, std::string& holder);

// Releases the account's claims; with a `scope`, only those claimed from it
// or from no known scope. Returns how many went.
std::size_t ReleaseAccountClaims(ServiceState& state, const std::string& account, const std::string& scope);

// The ownership document of an airport for `account`: one entry per runway
// its lights name or a claim names, {"callsign", "mine"} of the bar claim
// and "thl"/"rel" objects of the same form; a free claim has no members.
nlohmann::json BuildOwnershipDocument(const ServiceState& state, const AirportState& airport,
                                      const std::string& account);

// The account's claims ({"claims": [{"icao","runway","kind","callsign"}]})
// with the runway geometry of the airports they are at ("runways": [{"icao",
// "name","a","b","width",...}]).
nlohmann::json BuildClaimList(const ServiceState& state, const std::string& account);

// Every airport's field LVP state: {ICAO: on}.
nlohmann::json BuildFieldLvp(const ServiceState& state);

// True when the account holds a bar claim at the airport.
bool HoldsBarClaimAt(const ServiceState& state, const std::string& icao, const std::string& account);
