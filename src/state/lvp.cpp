#include "state/lvp.h"

#include <algorithm>

#include "state/shared_state.h"

bool IsLvpOn(const LvpState& state, const std::string& airport,
             const std::vector<std::string>& active, const std::unordered_set<std::string>& flagged) {
  if (const auto it = state.lvpStates.find(airport); it != state.lvpStates.end()) return it->second.on;
  return DeriveLvpState(state, airport, active, flagged);
}

bool DeriveLvpState(const LvpState& state, const std::string& airport,
                    const std::vector<std::string>& active,
                    const std::unordered_set<std::string>& flagged) {
  if (std::find(active.begin(), active.end(), airport) != active.end()) return flagged.count(airport) > 0;
  const auto it = state.lvpReported.find(airport);
  return it != state.lvpReported.end() && it->second;
}

bool IsLvpOnAt(const std::string& airport) {
  return IsLvpOn(lvpState, airport, activeAirports, lvpAirports);
}
