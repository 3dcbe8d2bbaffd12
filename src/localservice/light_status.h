// The light-status document of an airport and the light commands that change
// it. Every function expects the caller to hold stateMutex.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "localservice/state.h"

// The document as served: every light's state, "IHP-<id>" as lit by its
// override when one is set, "ihpOverride", "inop" and "mapRev".
nlohmann::json BuildLightStatusDocument(const AirportState& airport);

// The airport-map document as served, with its entity tag: the stored map
// with the live "lvp", "inop" and "mapRev". Rebuilt only after they changed.
const std::string& ServedHoldsText(AirportState& airport);
const std::string& ServedHoldsEtag(AirportState& airport);

// One requested switch: a light-status name and its wanted value (a boolean;
// null for an IHP means back to automatic).
struct LightSwitch {
  std::string name;
  nlohmann::json value;
};

// Why a set of switches by `account` must be refused: its HTTP status (400
// malformed, 403 a runway claimed by another account, 404 unknown light, 409
// out of service) and message; status 0 when every switch may be applied.
struct SwitchVerdict {
  int status = 0;
  std::string error;
};
SwitchVerdict CheckLightSwitches(const ServiceState& state, const AirportState& airport,
                                 const std::vector<LightSwitch>& switches,
                                 const std::string& account);

// Applies switches that passed CheckLightSwitches. A bar takes its linked
// bars along (same link, neither out of service nor no-entry).
void ApplyLightSwitches(ServiceState& state, AirportState& airport,
                        const std::vector<LightSwitch>& switches);
