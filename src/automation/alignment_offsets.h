// Where the automation applies a stop bar's alignment (its display points
// against its authored nodes, state/geometry.h): the polyline a lead-on line
// is judged on, and the runway-entrance anchors reduced to a centre point and
// their runways for the REL tick.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/records.h"

// The polyline `line` is judged on: its own display lights when it has them
// (they are aligned already), else its authored lights moved by the
// alignment of `bar` (null: none). The moved copy is made in `scratch`;
// the result refers to `scratch` or to `line`. Pure.
const std::vector<LatLon>& OffsetPolyline(const LeadOnLine& line, const StopBar* bar, std::vector<LatLon>& scratch);

// One usable runway-entrance anchor.
struct RelEntrance {
  std::string airport;
  std::string id;
  LatLon centre;                     // mean of its points, moved by its bar's alignment
  std::vector<std::string> runways;  // never empty, without "APRON"
  friend bool operator==(const RelEntrance&, const RelEntrance&) = default;
};

// The entrances of the REL tick, with the changeCounter they were built from.
struct RelEntrances {
  std::vector<RelEntrance> list;
  std::uint64_t builtFrom = 0;
};

// key(ICAO, bar id) -> AlignmentOffset for every bar with display points.
std::unordered_map<std::string, LatLon> CollectBarOffsets(const std::vector<StopBar>& bars);

// The entrances of the anchors that have two points or more, are in service
// and serve a runway; an anchor whose id is a bar's moves with that bar.
// Pure.
std::vector<RelEntrance> BuildRelEntrances(const std::vector<RelAnchor>& anchors,
                                           const std::unordered_map<std::string, LatLon>& barOffsets);

// Rebuilds `entrances` from relAnchors and barTable, recording the
// changeCounter it read. Takes stateMutex; the caller must not hold it.
void RefreshRelEntrances(RelEntrances& entrances);
