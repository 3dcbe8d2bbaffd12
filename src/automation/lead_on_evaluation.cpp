/*
 * Stateless helpers that turn bars, runway keys and polylines into the compact values the lead-on
 * evaluation works with. Whatever must last between calls is kept by the caller, as with the
 * counter DetectRepeatedChanges updates.
 */
#include "automation/lead_on_evaluation.h"

#include <cstdio>
#include <cstring>

#include "state/geometry.h"
#include "state/keys.h"

BarSummary SummariseBar(const StopBar& bar) {
  BarSummary summary;
  summary.id = bar.id;
  summary.face = bar.face;
  summary.lvp = bar.lvp;
  const std::vector<LatLon>& points = EffectiveBarPoints(bar);
  // Without points the centre keeps its default and a division by zero is avoided.
  if (!points.empty()) {
    for (const LatLon& p : points) {
      summary.centre.lat += p.lat;
      summary.centre.lon += p.lon;
    }
    summary.centre.lat /= static_cast<double>(points.size());
    summary.centre.lon /= static_cast<double>(points.size());
  }
  return summary;
}

std::set<std::string> GetBarMemo(const std::set<std::string>& activeDepartureRunways, const std::string& airport) {
  std::set<std::string> runways;
  const std::string prefix = airport + kKeySeparator;
  // The set is sorted, so keys with the prefix lie together and the walk ends at the first other
  // one.
  for (auto it = activeDepartureRunways.lower_bound(prefix);
       it != activeDepartureRunways.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
    runways.insert(it->substr(prefix.size()));
  }
  return runways;
}

bool DetectRepeatedChanges(ClaimChangeCounter& counter, bool mine, bool present, double value, double now, int n,
                           double t) {
  // A held claim clears the count but remembers the current value, so that same update is not
  // counted if the claim is then lost.
  if (mine) {
    counter.lastValue = present ? value : -1.0;
    counter.count = 0;
    counter.firstTime = -1.0;
    return false;
  }
  if (present && value != counter.lastValue) {
    counter.lastValue = value;
    if (counter.count == 0) counter.firstTime = now;
    ++counter.count;
  }
  // With n 3 and t 10, new values seen at 100, 104 and 111 give count 3 over 11 s, which is true.
  return counter.count >= n && counter.firstTime >= 0 && now - counter.firstTime >= t;
}

std::uint64_t PolylineFingerprint(const std::vector<LatLon>& polyline) {
  std::uint64_t hash = 0x14650FB0739D0383ull ^ static_cast<std::uint64_t>(polyline.size());
  auto mix = [&](double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    hash ^= bits;
    hash *= 0x100000001B3ull;
  };
  for (const LatLon& p : polyline) {
    mix(p.lat);
    mix(p.lon);
  }
  return hash == 0 ? 1 : hash;
}

std::string FormatOneDecimal(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", x);
  return text;
}
