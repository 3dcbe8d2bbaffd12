#include "state/thl_display.h"

std::vector<ThlRunway> thlDisplayRunways;

bool ThlMarksDiffer(const std::vector<ThlRunway>& a, const std::vector<ThlRunway>& b) {
  std::vector<const ThlRunway*> redA, redB;
  for (const ThlRunway& r : a)
    if (r.red) redA.push_back(&r);
  for (const ThlRunway& r : b)
    if (r.red) redB.push_back(&r);
  if (redA.size() != redB.size()) return true;
  for (std::size_t i = 0; i < redA.size(); ++i)
    if (!(*redA[i] == *redB[i])) return true;
  return false;
}
