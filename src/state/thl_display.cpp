/*
 * Holds the THL state shared with the screens and detects changes that matter to them.
 */
#include "state/thl_display.h"

#include "state/keys.h"
#include "state/shared_state.h"

std::vector<ThlRunway> thlDisplayRunways;
std::set<std::string> refusedThlLights;

void MarkThlRefused(const std::string& airport, const std::string& name, bool refused) {
  if (!name.starts_with("THL-")) return;
  // Drops the four-character prefix: "THL-25L" is keyed by "25L".
  const std::string key = MakeCompositeKey(airport, name.substr(4));
  // Both calls report a real change, so repeating a mark leaves changeCounter alone.
  const bool changed = refused ? refusedThlLights.insert(key).second : refusedThlLights.erase(key) > 0;
  if (changed) ++changeCounter;
}

bool ThlMarksDiffer(const std::vector<ThlRunway>& a, const std::vector<ThlRunway>& b) {
  std::vector<const ThlRunway*> redA, redB;
  for (const ThlRunway& r : a)
    if (r.red) redA.push_back(&r);
  for (const ThlRunway& r : b)
    if (r.red) redB.push_back(&r);
  if (redA.size() != redB.size()) return true;
  // Compared pairwise, so the same red runways in another order differ.
  for (std::size_t i = 0; i < redA.size(); ++i)
    if (!(*redA[i] == *redB[i])) return true;
  return false;
}
