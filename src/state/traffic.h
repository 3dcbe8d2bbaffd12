// The host's traffic, read once per use: the per-timer-call snapshot that the
// automation reads instead of asking the host again, and the traffic document
// the service worker pushes to the service. Host thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "state/records.h"

namespace RevaDiridPlugIn {
class CPlugIn;
}

struct TrafficTarget {
  std::string callsign;
  LatLon position;
  double altitudeFt = 0.0;     // pressure altitude
  double groundSpeedKt = 0.0;  // reported
  double headingDeg = 0.0;     // reported, from true north
  double sampledAt = 0.0;      // NowSeconds of the collection
  double receivedTime = 0.0;   // the host's age of the position report
  // Of the correlated flight plan; empty or false without one.
  std::string origin;
  std::string aircraftType;
  std::string arrivalRunway;
  std::string departureRunway;
  bool hasPlan = false;
  bool departing = false;  // its ground state is exactly "DEPA"
};

struct TrafficSnapshot {
  std::vector<TrafficTarget> targets;  // host order
  // CollectTraffic numbers its snapshots from 1, so a reader that keeps
  // something per snapshot knows one it has seen; 0: made by hand.
  std::uint64_t serial = 0;
};

inline constexpr std::int64_t kTrafficPeriodNs = 4'000'000'000;  // at most one document per 4 s
// A document is built this long before the state push it goes out with: more
// than one host timer period (1 s), so a timer call falls in it.
inline constexpr std::int64_t kTrafficLeadNs = 1'500'000'000;

// When the service worker's next state push is due (SteadyNanoseconds); 0
// until the worker first looked. The worker stores it at every pass, the
// host thread reads it to build the traffic document only for a push.
extern std::atomic<std::int64_t> statePushDueAt;
inline constexpr double kTrafficRadiusM = 12000.0;  // farther from every active airport: not sent
inline constexpr std::size_t kTrafficMaxTargets = 300;

// Rebuilds `snapshot` from every radar target with valid position data and
// a callsign, reusing its storage, under a new serial; `now` (NowSeconds)
// stamps each target. Takes no lock.
void CollectTraffic(RevaDiridPlugIn::CPlugIn& host, double now, TrafficSnapshot& snapshot);

// The traffic document for the targets within 12 km of one of `airports`
// (attributed to the nearest, the first code on a tie), at most 300: the
// empty text when none, else a compact JSON array with sorted keys, written
// straight into one reserved text exactly as the JSON library would dump it.
// Host texts that are not valid UTF-8 are written with replacement
// characters, so this never throws on what the host gives. Takes no lock.
std::string BuildTrafficDocument(RevaDiridPlugIn::CPlugIn& host,
                                 const std::map<std::string, LatLon>& airports);

// Replaces trafficJson with a fresh document once 4 s passed since the last
// build (the first call always builds) and the next state push is due within
// kTrafficLeadNs (or not known yet), so no document is built that no push
// sends. Takes stateMutex twice, briefly, never while asking the host; the
// caller must not hold it.
void BuildTrafficJson(RevaDiridPlugIn::CPlugIn& host);

// Replaces trafficJson with a fresh document at once, for a push brought
// forward (the active airports changed): the last one may be a push period
// old and made for other airports. Same locking as BuildTrafficJson.
void BuildTrafficJsonNow(RevaDiridPlugIn::CPlugIn& host);

// What BuildTrafficJson writes the document with.
using TrafficDocumentWriter = std::string (*)(RevaDiridPlugIn::CPlugIn& host,
                                              const std::map<std::string, LatLon>& airports);

// Test only: BuildTrafficJson writes with `writer` from now on (null:
// BuildTrafficDocument again), so a benchmark can time the host timer with
// another writer beside ours. Host thread only.
void SetTrafficDocumentWriterForTest(TrafficDocumentWriter writer);
