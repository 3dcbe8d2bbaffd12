/*
 * Reads the sector file's lines and regions around one airport into a screen's cache.
 * LoadGroundShapes walks the host's elements, has ReadShapePoints copy the points of each, and
 * keeps those with a point near the centre. The cache is keyed by airport alone, so repeated calls
 * for the same one return at once.
 */
#include "scope/ground_shapes.h"

#include <cmath>

#include "state/geometry.h"
#include "util/log.h"

namespace {

// Compared on each axis separately, so the area is a square of 8 km a side, not a circle.
constexpr double kShapeNearMetres = 4000.0;

// The element's points, up to the first at exactly (0, 0) and at most
// kGroundShapePoints of them.
std::vector<LatLon> ReadShapePoints(const RevaDiridPlugIn::CSectorElement& element) {
  std::vector<LatLon> points;
  RevaDiridPlugIn::CPosition position;
  for (int i = 0; i < kGroundShapePoints && element.GetPosition(&position, i); ++i) {
    if (position.m_Latitude == 0.0 && position.m_Longitude == 0.0) break;
    points.push_back(LatLon{position.m_Latitude, position.m_Longitude});
  }
  return points;
}

}  // namespace

void LoadGroundShapes(RevaDiridPlugIn::CPlugIn* host, GroundShapeCache& cache, const std::string& icao,
                      LatLon centre) {
  if (cache.icao == icao) return;
  // Set before reading, so an airport that yields no shapes, or a list cut short, is remembered
  // too and not read again at each draw.
  cache.icao = icao;
  cache.shapes.clear();
  if (!host) return;
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is half as
  // long as at the equator.
  const double metresPerDegreeLon = std::cos(centre.lat * kPiP1 / 180.0) * kMetresPerDegree;
  auto near = [&](const LatLon& p) {
    return std::fabs(p.lon - centre.lon) * metresPerDegreeLon < kShapeNearMetres &&
           std::fabs(p.lat - centre.lat) * kMetresPerDegree < kShapeNearMetres;
  };
  host->SelectActiveSectorfile();
  for (const int type : {RevaDiridPlugIn::SECTOR_ELEMENT_GEO, RevaDiridPlugIn::SECTOR_ELEMENT_REGIONS}) {
    for (RevaDiridPlugIn::CSectorElement element = host->SectorFileElementSelectFirst(type); element.IsValid();
         element = host->SectorFileElementSelectNext(element, type)) {
      std::vector<LatLon> points = ReadShapePoints(element);
      if (points.size() < 2) continue;
      bool isNear = false;
      // Only the points are tested, not the lines between them.
      for (const LatLon& p : points) isNear = isNear || near(p);
      if (!isNear) continue;
      cache.shapes.push_back(GroundShape{std::move(points), type == RevaDiridPlugIn::SECTOR_ELEMENT_REGIONS});
      // A sector file this busy around one airport is cut short, unannounced.
      if (cache.shapes.size() > kGroundShapeCap) return;
    }
  }
  WriteLogLine("mini window ground: " + icao + " -> " + std::to_string(cache.shapes.size()) + " sector shapes");
}
