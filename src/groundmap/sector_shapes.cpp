/*
 * Gathers the sector file's GEO lines and REGIONS polygons near each airport and writes them as
 * JSON. ContinueSectorWalk reads elements from the host in slices and offers each to
 * AddSectorElement, which filters by distance and joins GEO pieces. SectorWalk carries the
 * position and the results between slices, so the same object must be passed until the walk
 * returns true.
 */
#include "groundmap/sector_shapes.h"

#include <cmath>

#include "groundmap/polyline.h"
#include "util/text.h"

namespace {

constexpr double kNearMetres = 4000.0;
constexpr double kJoinDegrees = 1e-7;

// A box test on the points alone: a line that crosses the box without a point inside it does not
// count. At latitude 60 a degree of longitude is half as long as one of latitude, so 4 km is about
// 0.072 degree east-west and 0.036 north-south.
bool IsNear(const LatLonLine& points, const AirportReference& airport) {
  const double eastScale = MetresPerDegreeLongitude(airport.point.lat);
  for (const LatLon& p : points) {
    if (std::fabs((p.lon - airport.point.lon) * eastScale) < kNearMetres &&
        std::fabs((p.lat - airport.point.lat) * kMetresPerDegree) < kNearMetres)
      return true;
  }
  return false;
}

bool Continues(const LatLonLine& line, const LatLon& first) {
  const LatLon& last = line.back();
  return std::fabs(last.lat - first.lat) < kJoinDegrees && std::fabs(last.lon - first.lon) < kJoinDegrees;
}

// The element's points up to the first index the host has none for or that
// is exactly (0, 0), at most kMaxElementPoints.
LatLonLine ReadElementPoints(const RevaDiridPlugIn::CSectorElement& element) {
  LatLonLine points;
  for (int i = 0; i < kMaxElementPoints; ++i) {
    RevaDiridPlugIn::CPosition position;
    if (!element.GetPosition(&position, i)) break;
    if (position.m_Latitude == 0.0 && position.m_Longitude == 0.0) break;
    points.push_back({position.m_Latitude, position.m_Longitude});
  }
  return points;
}

void AppendShapes(nlohmann::json& out, const std::map<std::string, std::vector<LatLonLine>>& byName, bool region,
                  double lat0, double lon0, const std::atomic<bool>* stop) {
  for (const auto& [name, lines] : byName) {
    for (const LatLonLine& line : lines)
      out.push_back({{"pts", EncodePolylinePoints(line, lat0, lon0, stop)}, {"region", region}});
  }
}

}  // namespace

void AddSectorElement(SectorShapeMaps& shapes, const AirportReference& airport, bool region,
                      const std::string& name, const LatLonLine& points) {
  // The size test also guarantees that stored lines are not empty, which Continues relies on when
  // it calls back().
  if (points.size() < 2 || !IsNear(points, airport)) return;
  if (region) {
    shapes.regions[name].push_back(points);
    ++shapes.stored;
    return;
  }
  std::vector<LatLonLine>& lines = shapes.geo[name];
  for (LatLonLine& line : lines) {
    if (Continues(line, points.front())) {
      // The first point is skipped because the line already ends with it: A-B followed by B-C
      // becomes A-B-C. `stored` stays the same, as no new polyline was added.
      line.insert(line.end(), points.begin() + 1, points.end());
      return;
    }
  }
  lines.push_back(points);
  ++shapes.stored;
}

SectorWalk StartSectorWalk(std::vector<AirportReference> airports) {
  SectorWalk walk;
  // Sized before the next line moves `airports` away.
  walk.shapes.resize(airports.size());
  walk.airports = std::move(airports);
  return walk;
}

bool ContinueSectorWalk(RevaDiridPlugIn::CPlugIn& host, SectorWalk& walk, std::size_t pointBudget) {
  using RevaDiridPlugIn::CSectorElement;
  auto anyRoomLeft = [&walk] {
    for (const SectorShapeMaps& s : walk.shapes)
      if (s.stored < kMaxSectorShapes) return true;
    return false;
  };
  std::size_t points = 0;
  for (; walk.stage < 2; ++walk.stage, walk.read = 0) {
    const bool region = walk.stage == 1;
    const int type = region ? RevaDiridPlugIn::SECTOR_ELEMENT_REGIONS : RevaDiridPlugIn::SECTOR_ELEMENT_GEO;
    CSectorElement e = host.SectorFileElementSelectFirst(type);
    // Replays the elements of earlier calls to get a fresh handle at the right place; this relies
    // on the host giving them in the same order.
    for (std::size_t skipped = 0; skipped < walk.read && e.IsValid(); ++skipped) e = host.SectorFileElementSelectNext(e, type);
    for (; e.IsValid() && anyRoomLeft(); e = host.SectorFileElementSelectNext(e, type)) {
      // Tested before an element is read, so none is cut in half. With a budget of 1000, two
      // elements of 512 points cost 1026 and the third waits for the next call. A budget of 0
      // makes no progress.
      if (points >= pointBudget) return false;
      const char* rawName = e.GetName();
      const std::string name = TrimBlanks(rawName ? rawName : "");
      const LatLonLine line = ReadElementPoints(e);
      // The extra 1 makes elements without points use up budget too.
      points += line.size() + 1;
      ++walk.read;
      for (std::size_t i = 0; i < walk.airports.size(); ++i) {
        if (walk.shapes[i].stored < kMaxSectorShapes)
          AddSectorElement(walk.shapes[i], walk.airports[i], region, name, line);
      }
    }
  }
  return true;
}

std::vector<SectorShapeMaps> CollectSectorShapes(RevaDiridPlugIn::CPlugIn& host,
                                                 const std::vector<AirportReference>& airports) {
  SectorWalk walk = StartSectorWalk(airports);
  // -1 converts to the largest size_t, a budget meant not to run out, so one call finishes the
  // walk.
  ContinueSectorWalk(host, walk, static_cast<std::size_t>(-1));
  return std::move(walk.shapes);
}

nlohmann::json SectorShapesDocument(const SectorShapeMaps& shapes, double lat0, double lon0,
                                    const std::atomic<bool>* stop) {
  nlohmann::json out = nlohmann::json::array();
  AppendShapes(out, shapes.geo, false, lat0, lon0, stop);
  AppendShapes(out, shapes.regions, true, lat0, lon0, stop);
  return out;
}
