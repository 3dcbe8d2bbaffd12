// The sector file's own ground drawing near an airport: GEO lines and REGIONS
// polygons, kept by element name (the GRP map files refer to them by name)
// and written into the ground-map document as simplified point arrays.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host/RevaDiridPlugIn.h"
#include "state/geometry.h"
#include "state/records.h"

using LatLonLine = std::vector<LatLon>;

// Element name (blanks trimmed; "" for none) -> its polylines or polygons.
struct SectorShapeMaps {
  std::map<std::string, std::vector<LatLonLine>> geo;
  std::map<std::string, std::vector<LatLonLine>> regions;
  int stored = 0;  // polylines and polygons stored, GEO and REGIONS together
};

// At most this many polylines are stored per airport; the walk stops there.
inline constexpr int kMaxSectorShapes = 6000;
// At most this many points are read of one element.
inline constexpr int kMaxElementPoints = 512;

// Offers one sector element to an airport's maps: stored when one of its
// points lies within 4 km of the reference east-west and north-south and it
// has two points or more. `airport.point` is the reference position. A GEO element whose first point continues the last
// point of a polyline of the same name (within 1e-7 degree) extends that
// polyline. Pure.
void AddSectorElement(SectorShapeMaps& shapes, const AirportReference& airport, bool region,
                      const std::string& name, const LatLonLine& points);

// A walk of the active sector file's GEO, then REGIONS elements that offers
// each element to every airport's maps (one per entry of `airports`, in
// order) while that airport holds fewer than kMaxSectorShapes. It may be
// left after any element and resumed at a later timer call: the host's
// element handles last only for one call, so a resumed walk steps over the
// elements it has read already.
struct SectorWalk {
  std::vector<AirportReference> airports;
  std::vector<SectorShapeMaps> shapes;  // one per airport
  int stage = 0;         // 0 GEO, 1 REGIONS, 2 done
  std::size_t read = 0;  // elements of the stage's type read so far
};

// Starts a walk for `airports`.
SectorWalk StartSectorWalk(std::vector<AirportReference> airports);

// Reads elements until the walk is over (true) or `pointBudget` points were
// read in this call (false); an element is always read whole. Host thread;
// no lock held.
bool ContinueSectorWalk(RevaDiridPlugIn::CPlugIn& host, SectorWalk& walk, std::size_t pointBudget);

// The whole walk in one call. Host thread; no lock held.
std::vector<SectorShapeMaps> CollectSectorShapes(RevaDiridPlugIn::CPlugIn& host,
                                                 const std::vector<AirportReference>& airports);

// The document's "sector" array: every GEO polyline in name order, then every
// REGIONS polygon, each {"pts", "region"}. Names are not written. Pure.
nlohmann::json SectorShapesDocument(const SectorShapeMaps& shapes, double lat0, double lon0,
                                    const std::atomic<bool>* stop = nullptr);
