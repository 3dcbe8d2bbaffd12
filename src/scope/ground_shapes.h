// The sector file's ground drawing near an airport (its GEO lines and
// REGIONS), which the lead-on mini windows draw under their bars. A screen
// keeps the shapes of one airport and reads the host's sector file again
// only when a window of another airport is drawn.
#pragma once

#include <string>
#include <vector>

#include "platform/host/RevaDiridPlugIn.h"
#include "state/records.h"

struct GroundShape {
  std::vector<LatLon> points;  // two or more
  bool filled = false;         // a REGION; a GEO line is drawn open
};

struct GroundShapeCache {
  std::string icao;  // the airport the shapes were read for; empty at first
  std::vector<GroundShape> shapes;
};

// At most this many shapes, each of at most kGroundShapePoints points, are
// kept: the read stops once the list grows past kGroundShapeCap.
inline constexpr std::size_t kGroundShapeCap = 4000;
inline constexpr int kGroundShapePoints = 256;

// Fills `cache` for `icao` unless it holds that airport already: every GEO
// line, then every REGION, of which a point lies within 4 km of `centre`
// east-west and north-south, with two points or more (points read up to one
// at exactly (0, 0)). Logs "mini window ground: <icao> -> <n> sector shapes"
// unless the read stopped at the cap. Without a host (`host` null) the
// airport gets no shapes. Host thread; no lock.
void LoadGroundShapes(RevaDiridPlugIn::CPlugIn* host, GroundShapeCache& cache, const std::string& icao,
                      LatLon centre);
