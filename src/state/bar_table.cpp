/*
 * Finds stop bars by linear search; the const overload does the work for the writable forms.
 */
#include "state/bar_table.h"

#include <algorithm>

const StopBar* FindStopBar(const std::vector<StopBar>& bars, const std::string& airport, const std::string& id) {
  const auto it = std::find_if(bars.begin(), bars.end(),
                               [&](const StopBar& bar) { return bar.airport == airport && bar.id == id; });
  return it == bars.end() ? nullptr : &*it;
}

StopBar* FindStopBar(std::vector<StopBar>& bars, const std::string& airport, const std::string& id) {
  // Casting const away is valid because the vector came in as non-const.
  return const_cast<StopBar*>(FindStopBar(std::as_const(bars), airport, id));
}

StopBar* EditStopBar(StampedTable<StopBar>& bars, const std::string& airport, const std::string& id) {
  const StopBar* found = FindStopBar(bars.Read(), airport, id);
  // Edit is reached only for a found bar, so a miss leaves the stamp unmoved.
  return found ? &bars.Edit()[static_cast<std::size_t>(found - bars.Read().data())] : nullptr;
}
