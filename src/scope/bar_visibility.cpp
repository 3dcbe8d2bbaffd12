#include "scope/bar_visibility.h"

#include <algorithm>

#include "config/settings.h"
#include "state/keys.h"

bool IsBarRunwayHeld(const StopBar& bar, const std::unordered_map<std::string, std::string>& holders) {
  return std::any_of(bar.runways.begin(), bar.runways.end(), [&](const std::string& runway) {
    const auto it = holders.find(MakeCompositeKey(bar.airport, runway));
    return it != holders.end() && !it->second.empty();
  });
}

bool IsBarHidden(const StopBar& bar, bool lvpOn, const std::unordered_map<std::string, std::string>& holders) {
  const bool ihpOnly = bar.type == "ihp";
  // Nobody's runway: the unclaimed switches hide it, even out of service.
  if (!IsBarRunwayHeld(bar, holders) && (ihpOnly ? hideUnclaimedIhp.load() : hideUnclaimedBars.load()))
    return true;
  // An out-of-service bar stays in sight, so the controller knows why it stays dark.
  if (bar.inop) return false;
  const int ihpMode = hideIhp.load();
  if (ihpOnly && ihpMode == 2) return true;
  if (bar.ihpLit && !bar.on) return false;
  if (bar.noentry && bar.lvp == 3 && hideNoentry.load()) return true;
  if (ihpOnly && !bar.ihpControllable && ihpMode == 1) return true;
  if (bar.lvp == 2 && !bar.on && cat23OnlyInLvp.load() && !lvpOn) return true;
  return false;
}
