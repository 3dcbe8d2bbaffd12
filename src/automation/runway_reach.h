// Where around its runway directions an engine can judge an aircraft at
// all, as rectangles of each direction's frame, and the boxes of latitude
// and longitude that hold them, grouped by airport: each tick finds with a
// few comparisons per aircraft which directions it may concern, instead of
// measuring every aircraft in every direction's frame. The boxes only leave
// out aircraft that no rectangle can hold; the engines measure the others
// exactly. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "automation/runway_frames.h"
#include "state/automation_runway.h"
#include "state/traffic.h"

// A rectangle of a direction's frame: along from alongMin to alongMax (may
// be infinite), at most crossMax to either side, for the targets no faster
// than maxKnots (reported ground speed).
struct ReachArea {
  std::size_t direction = 0;  // into the runway list
  double alongMin = 0.0;
  double alongMax = 0.0;
  double crossMax = 0.0;
  double maxKnots = std::numeric_limits<double>::infinity();
};

// (target, direction): the target may lie in one of the direction's areas.
using ReachPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

class RunwayReach {
 public:
  RunwayReach() = default;
  RunwayReach(const std::vector<AutomationRunway>& runways, const std::vector<ReachArea>& areas);

  // Every (target, direction) whose area, grown by `growth`[target] metres
  // on every side (0 without `growth`; a negative or not finite growth holds
  // everything), holds the target, with a metre to spare for rounding:
  // targets in their order, the directions of one target in list order.
  void Gather(const std::vector<TrafficTarget>& targets, const std::vector<double>* growth, ReachPairs& pairs) const;

 private:
  struct Box {
    double latMin = 0.0, latMax = 0.0, lonMin = 0.0, lonMax = 0.0;
    double latPerMetre = 0.0, lonPerMetre = 0.0;  // what a metre of growth adds
    double maxKnots = 0.0;
    bool Holds(const TrafficTarget& t, double growth) const;
    void Take(const Box& other);  // grows to hold `other` too
  };
  // A direction with its areas, measured in its frame once per target.
  struct Direction {
    std::uint32_t index = 0;
    Box box;  // holds every area
    RunwayFrame frame;
    std::vector<ReachArea> areas;
    bool Holds(const TrafficTarget& t, double growth) const;
  };
  // An airport's directions, in list order.
  struct Group {
    std::string airport;
    Box box;  // every direction's box
    std::vector<Direction> directions;
  };
  std::vector<Group> groups_;
};

// The targets `pairs` name (each once, in order) and, per direction (of
// `directions`), the places of its targets in that list, in order.
void SplitReachPairs(const ReachPairs& pairs, std::size_t directions, std::vector<std::uint32_t>& targets,
                     std::vector<std::vector<std::uint32_t>>& places);
