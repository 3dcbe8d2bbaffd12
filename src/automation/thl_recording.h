// What the traffic around a THL runway did while its THL was red: from 15
// ticks before a red until 5 ticks after it ended, one snapshot per tick,
// turned into one frames document per red episode for the service to replay.
// Pure; the tick queues the documents (state/thl_frames.h).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/thl_scene.h"

// One red period, in Unix seconds; stop is 0 while it lasts.
struct ThlSpan {
  double start = 0.0;
  double stop = 0.0;
};

// One aircraft measured against a runway direction.
struct TargetMeasure {
  double cross = 0.0;
  double along = 0.0;
  double relHeading = 0.0;    // wrap(heading − bearing)
  double acceleration = 0.0;  // of the aircraft's track
  double closing = 0.0;       // m/s at which |cross| shrinks
  double timeIn = kNever;     // s to enter the strip; kNever when not computed or never
  double timeClear = kNever;  // s to leave it; kNever when not computed
  bool inStrip = false;       // |cross| ≤ halfWidth + sideExt
};

struct ThlFrame {
  std::string callsign;
  double latitude = 0.0;
  double longitude = 0.0;
  std::int32_t heading = 0;      // degrees, rounded
  std::int32_t groundSpeed = 0;  // knots, rounded
  TargetMeasure measure;
};

struct ThlSnapshot {
  double time = 0.0;  // Unix seconds
  std::vector<ThlFrame> frames;
};

struct ThlRecording {
  std::deque<ThlSnapshot> snapshots;  // oldest first
  std::unordered_map<std::string, std::string> types;  // callsign -> first type seen
  std::vector<ThlSpan> spans;
  std::string armedCallsign;   // of the episode's first red
  std::string hazardCallsign;
  std::int32_t state = 0;  // kThlIdle, kThlRed or kThlTail
  std::int32_t tail = 0;   // ticks left in the tail
};

inline constexpr std::int32_t kThlIdle = 0;
inline constexpr std::int32_t kThlRed = 1;
inline constexpr std::int32_t kThlTail = 2;

inline constexpr std::size_t kThlLeadInSnapshots = 15;
inline constexpr std::size_t kThlEpisodeSnapshots = 400;
inline constexpr std::size_t kThlFrameAircraft = 24;  // per snapshot and per document
inline constexpr std::int32_t kThlTailTicks = 5;

// The sample (with its track's acceleration) measured in the direction's
// frame, `at` being its along and cross.
TargetMeasure MeasureTargetAgainstEntry(const ThlEngine& params, const AutomationRunway& runway, FramePoint at,
                                        const TrafficTarget& sample, double acceleration);

// Records one tick of runway `runway` into `rec`: the edges of its red, then
// a snapshot of the aircraft within 1000 m across and 300 m beyond its ends
// (at most 24, the armed and hazard aircraft first when there are more).
// When the tail after a red runs out, answers the episode's document and
// starts the recording afresh.
std::optional<std::string> RecordThlStateChange(ThlRecording& rec, const ThlEngine& params, const ThlRunwaySet& set,
                                                const ThlScene& scene, std::size_t runway, bool rising, bool falling,
                                                const std::string& armed, const std::string& hazard,
                                                double nowUnix);

// The episode's frames document as compact JSON (none when nothing was
// recorded); the recording starts afresh.
std::optional<std::string> TakeThlFramesDocument(const std::string& designator, ThlRecording& rec,
                                                 const ThlEngine& params);

// The system clock in Unix seconds, as the frames documents stamp them.
double UnixSecondsNow();
