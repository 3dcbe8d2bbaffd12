/*
 * Holds a notice back until its showAt time, then reports it through TakeDueReport, which also
 * marks it as shown. A withdrawn notice leaves a recovery line behind if it was shown and
 * otherwise goes silently.
 */
#include "state/availability.h"

void PostAirportNotice(AvailabilityStore& store, const std::string& airport, const std::string& text,
                       bool repeats, double now, double delaySeconds) {
  const auto it = store.notices.find(airport);
  if (text.empty()) {
    if (it == store.notices.end()) return;
    // A notice posted at 100 with a delay of 5 and withdrawn at 103 was never reported, so no
    // recovery is announced.
    if (it->second.shown) store.clearedKeys.insert(airport);
    store.notices.erase(it);
    return;
  }
  if (it != store.notices.end() && it->second.text == text && it->second.repeats == repeats) return;
  store.notices[airport] = {text, repeats, true, false, 0.0, now + delaySeconds};
  // A new problem cancels a recovery that was still waiting to be reported.
  store.clearedKeys.erase(airport);
}

std::string TakeDueReport(AvailabilityStore& store, double now) {
  std::string report;
  const std::string prefix = store.name.empty() ? std::string() : store.name + " ";
  auto add = [&](const std::string& line) { report += (report.empty() ? "" : " | ") + prefix + line; };
  for (auto& [airport, notice] : store.notices) {
    if (now < notice.showAt) continue;
    // The dirty flag brings the first report; later ones need `repeats` and 30 s since the last.
    if (!notice.dirty && !(notice.repeats && now >= notice.repeatAt)) continue;
    add(airport + ": " + notice.text);
    notice.dirty = false;
    notice.shown = true;
    notice.repeatAt = now + 30.0;
  }
  for (const std::string& airport : store.clearedKeys) add(airport + ": recovered");
  store.clearedKeys.clear();
  return report;
}

void ForgetAirportInStore(AvailabilityStore& store, const std::string& airport) {
  store.notices.erase(airport);
  store.clearedKeys.erase(airport);
}

void RetainListedKeysInStore(AvailabilityStore& store, const std::vector<std::string>& airports) {
  const std::set<std::string> keep(airports.begin(), airports.end());
  std::erase_if(store.notices, [&](const auto& entry) { return !keep.count(entry.first); });
  std::erase_if(store.clearedKeys, [&](const std::string& airport) { return !keep.count(airport); });
}
