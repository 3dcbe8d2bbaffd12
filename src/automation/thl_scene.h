// One THL tick's view of the traffic around the THL runways: the aircraft in
// snapshot order and, per runway direction, those within its reach measured
// in its frame. Every THL scan (prediction, recording, log) reads these, so
// an aircraft far from a runway costs one frame measure per runway and tick.
// Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "automation/kinematics.h"
#include "automation/runway_frames.h"
#include "automation/runway_reach.h"
#include "config/settings.h"
#include "state/automation_runway.h"
#include "state/engines.h"
#include "state/traffic.h"

// One aircraft of the tick, as its track has it.
struct ThlTarget {
  std::string callsign;
  TrafficTarget sample;
  double acceleration = 0.0;  // m/s², of its track
};

// An aircraft near a runway direction, measured in its frame.
struct FramedTarget {
  std::size_t index = 0;  // into ThlScene::targets
  double along = 0.0;
  double cross = 0.0;
};

// The THL runway list with what depends on it alone: each direction's frame
// and the directions it crosses. Rebuilt only when the list or zonePad
// changes.
struct ThlRunwaySet {
  std::vector<AutomationRunway> runways;
  double zonePad = 0.0;
  std::vector<RunwayFrame> frames;
  // Per direction R, in list order, every other direction O with
  // IntersectTracks(R, O).
  std::vector<std::vector<std::pair<std::size_t, RunwayCrossing>>> crossings;
};

ThlRunwaySet PrepareThlRunways(const std::vector<AutomationRunway>& runways, double zonePad);

struct ThlScene {
  std::vector<ThlTarget> targets;  // snapshot order: the order of every scan
  // Per direction: in snapshot order, the aircraft within its reach (along
  // −max(armBack, 300) .. length + 300 and at most max(crossNear, 1000)
  // across), and every aircraft on its extended strip (halfWidth + sideExt
  // across, any along).
  std::vector<std::vector<FramedTarget>> near;
  // The records of the tick's snapshot; the targets may be only those that
  // ThlReachAreas holds.
  std::size_t traffic = 0;
};

// Measures every target against every direction and keeps the near ones.
void BuildThlScene(const ThlEngine& params, const ThlRunwaySet& set, std::vector<ThlTarget> targets,
                   ThlScene& scene);

// The same, measuring against direction r only the targets of
// candidates[r] (indices into `targets`, ascending): those in r's areas of
// ThlReachAreas, beyond which nothing of r concerns an aircraft.
void BuildThlScene(const ThlEngine& params, const ThlRunwaySet& set, std::vector<ThlTarget> targets,
                   const std::vector<std::vector<std::uint32_t>>& candidates, ThlScene& scene);

// Where each direction of `set` can concern an aircraft at all: the scene's
// reach around it, and, on the strip of a direction another one crosses,
// as far as a target timed at speedCap can still meet that one's departure
// at the crossing.
std::vector<ReachArea> ThlReachAreas(const ThlEngine& params, const ThlRunwaySet& set);

// The reported ground speed in m/s.
inline double GroundSpeedMs(const TrafficTarget& sample) { return sample.groundSpeedKt * kMetresPerSecondPerKnot; }
