// Which runway directions the THL and REL engines work on: those of the
// runways this controller holds the "thl" or "rel" claim of.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "state/automation_runway.h"
#include "state/records.h"

struct RunwaySelection {
  std::vector<AutomationRunway> thl;
  std::vector<AutomationRunway> rel;  // with reverse directions
  std::size_t relCount = 0;           // rel's size
  std::string thlText;  // "KROC/04 KROC/22", "(none enabled)" or "(no runway geometry yet)"
  std::string relText;
};

// The selection from the runway data, the claim maps and the INOP keys (an
// out-of-service THL leaves the THL list only). Pure.
RunwaySelection SelectRunwayDirections(const std::vector<RunwayGeometry>& runways,
                                       const std::unordered_map<std::string, bool>& thlClaims,
                                       const std::unordered_map<std::string, bool>& relClaims,
                                       const std::unordered_set<std::string>& inopKeys);
