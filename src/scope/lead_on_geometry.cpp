/*
 * Measures lead-on lines against stop bars in metres north and east of a local point. BarGeometry
 * turns the airport's other red bars into Blockers, then walks the line's lights until one is
 * blocked. BarGeometryForMenu asks it about the authored points and then looks for another active
 * bar's line passing the first light. LineLights picks the coordinates, and the offset functions
 * let callers look up bar alignments by key. Nothing is kept between calls.
 */
#include "scope/lead_on_geometry.h"

#include <algorithm>
#include <cmath>

#include "state/geometry.h"
#include "state/keys.h"

namespace {

constexpr double kDegree = kPiP1 / 180.0;

const StopBar* FindBar(const std::vector<StopBar>& bars, const std::string& airport, const std::string& id) {
  for (const StopBar& bar : bars)
    if (bar.airport == airport && bar.id == id) return &bar;
  return nullptr;
}

// The line's own display lights win. Without them the authored lights move by the bar's alignment
// offset, or stay put when the bar is not found or has no display points.
std::vector<LatLon> LineLights(const LeadOnLine& line, const std::vector<StopBar>& bars, bool useAdjusted) {
  if (!useAdjusted) return line.lights;
  if (!line.displayLights.empty()) return line.displayLights;
  const StopBar* own = FindBar(bars, line.airport, line.bar);
  if (!own || own->displayPoints.empty()) return line.lights;
  const LatLon offset = AlignmentOffset(*own);
  std::vector<LatLon> shifted = line.lights;
  for (LatLon& p : shifted) {
    p.lat += offset.lat;
    p.lon += offset.lon;
  }
  return shifted;
}

// A red bar a lead-on line may run into, in metres around its centre.
struct Blocker {
  LatLon centre;
  double face = 0.0;  // radians
  double sideMin = 0.0;
  double sideMax = 0.0;
};

// East is scaled by the cosine of the bar's latitude: at 60 degrees north a degree of longitude
// counts as half a degree of latitude.
void NorthEast(const Blocker& b, const LatLon& p, double& north, double& east) {
  north = (p.lat - b.centre.lat) * kMetresPerDegree;
  east = (p.lon - b.centre.lon) * kMetresPerDegree * std::cos(b.centre.lat * kDegree);
}

// The smallest and largest latitude and longitude of some lights.
struct LightBox {
  double latMin = 1e18, latMax = -1e18, lonMin = 1e18, lonMax = -1e18;
};

LightBox BoxOf(const std::vector<LatLon>& lights) {
  LightBox box;
  for (const LatLon& p : lights) {
    box.latMin = std::min(box.latMin, p.lat);
    box.latMax = std::max(box.latMax, p.lat);
    box.lonMin = std::min(box.lonMin, p.lon);
    box.lonMax = std::max(box.lonMax, p.lon);
  }
  return box;
}

// Metres to the right of the way the bar faces: facing north (0) this is the east value, facing
// east (90 degrees) it is minus north.
double Side(const Blocker& b, double north, double east) { return east * std::cos(b.face) - north * std::sin(b.face); }

}  // namespace

AlignmentOffsets CollectAlignmentOffsets(const std::vector<StopBar>& bars) {
  AlignmentOffsets offsets;
  for (const StopBar& bar : bars)
    if (!bar.displayPoints.empty()) offsets[MakeCompositeKey(bar.airport, bar.id)] = AlignmentOffset(bar);
  return offsets;
}

LatLon OffsetOf(const AlignmentOffsets& offsets, const std::string& airport, const std::string& id) {
  if (offsets.empty()) return {};
  const auto it = offsets.find(MakeCompositeKey(airport, id));
  return it == offsets.end() ? LatLon{} : it->second;
}

COLORREF LevelColour(int level) {
  static constexpr COLORREF kColours[8] = {RGB(64, 200, 224),  RGB(236, 166, 60), RGB(180, 140, 232),
                                           RGB(155, 216, 74),  RGB(232, 124, 176), RGB(70, 201, 160),
                                           RGB(232, 138, 74),  RGB(111, 168, 255)};
  // Level 8 takes entry 7 and level 9 entry 0 again; a level below 1 must not reach the modulo,
  // which could give a negative index.
  return kColours[level >= 1 ? (level - 1) % 8 : 0];
}

int BarGeometry(const LeadOnLine& line, const std::vector<StopBar>& bars, bool lvpOn, bool useAdjusted) {
  const std::vector<LatLon> lights = LineLights(line, bars, useAdjusted);
  const int n = static_cast<int>(lights.size());
  if (n < 2) return n;

  const int visibility = lvpOn ? 2 : 1;
  std::vector<Blocker> blockers;
  for (const StopBar& bar : bars) {
    if (bar.airport != line.airport || bar.id == line.bar || bar.inop) continue;
    // A dark no-entry bar still blocks when its lvp is 0 (either class) or has the current class's
    // bit; other bars block only while lit.
    if (!bar.on && !(bar.noentry && (bar.lvp == 0 || (bar.lvp & visibility) != 0))) continue;
    const std::vector<LatLon>& points =
        useAdjusted && !bar.displayPoints.empty() ? bar.displayPoints : bar.nodes;
    if (points.size() < 2) continue;
    Blocker b;
    for (const LatLon& p : points) {
      b.centre.lat += p.lat;
      b.centre.lon += p.lon;
    }
    b.centre.lat /= static_cast<double>(points.size());
    b.centre.lon /= static_cast<double>(points.size());
    b.face = bar.face * kDegree;
    b.sideMin = 1e18;
    b.sideMax = -1e18;
    for (const LatLon& p : points) {
      double north = 0, east = 0;
      NorthEast(b, p, north, east);
      b.sideMin = std::min(b.sideMin, Side(b, north, east));
      b.sideMax = std::max(b.sideMax, Side(b, north, east));
    }
    blockers.push_back(b);
  }
  if (blockers.empty()) return n;

  // About -0.71: the step must point within 45 degrees of straight against the bar's face. For a
  // bar facing north, a step 4 m south and 3 m east gives -0.8 and counts; 3 m south and 4 m east
  // gives -0.6 and does not.
  const double headOn = -std::cos(45.0 * kDegree);
  for (int i = 0; i < n; ++i) {
    // Light 0 has no predecessor and borrows the step from light 0 to light 1; later lights use
    // the step leading to them.
    const LatLon& from = lights[std::max(i - 1, 0)];
    const LatLon& to = lights[std::max(i, 1)];
    const double stepNorth = (to.lat - from.lat) * kMetresPerDegree;
    const double stepEast = (to.lon - from.lon) * kMetresPerDegree * std::cos(from.lat * kDegree);
    const double step = std::hypot(stepNorth, stepEast);
    for (const Blocker& b : blockers) {
      double north = 0, east = 0;
      NorthEast(b, lights[i], north, east);
      const double along = north * std::cos(b.face) + east * std::sin(b.face);
      if (along < -30.0 || along > -0.5) continue;
      // Two lights on the same spot give a step of 0 and no direction; testing that first avoids
      // dividing by it.
      if (!(step > 0) || (stepNorth * std::cos(b.face) + stepEast * std::sin(b.face)) / step > headOn) continue;
      const double side = Side(b, north, east);
      if (side < b.sideMin - 3.0 || side > b.sideMax + 3.0) continue;
      return i;
    }
  }
  return n;
}

bool BarGeometryForMenu(const LeadOnLine& line, const std::vector<LeadOnLine>& lines,
                        const std::vector<StopBar>& bars, const std::unordered_map<std::string, std::string>& holders,
                        const std::unordered_map<std::string, bool>& states, bool lvpOn) {
  if (line.lights.empty()) return false;
  const StopBar* own = FindBar(bars, line.airport, line.bar);
  if (!own) return false;
  const int visibility = lvpOn ? 2 : 1;
  const bool active = (own->lvp & visibility) != 0;
  // No-entry lines stay unmarked when the bar is of the current class or of both (lvp 0); the
  // other class goes on to the checks below.
  if (own->noentry) {
    if (own->lvp == 0 || active) return false;
  } else if (active) {
    return IsLeadOnLineOn(line, own, holders, states);
  }
  if (own->on && !own->inop) return false;
  // The line has lights, so 0 can only mean that its very first light is blocked.
  if (BarGeometry(line, bars, lvpOn, false) == 0) return false;

  std::vector<std::string> activeIds;
  for (const StopBar& bar : bars)
    if (bar.airport == line.airport && (bar.lvp & visibility) != 0) activeIds.push_back(bar.id);

  // The line's lights' box grown by 3 m.
  constexpr double kThreeMetres = 0.000026949335249730506;
  LightBox box = BoxOf(line.lights);
  // The floor of 0.2 limits the growth to five times the latitude's, however close to a pole.
  const double lonGrowth = kThreeMetres / std::max(std::cos(box.latMin * kDegree), 0.2);
  box.latMin -= kThreeMetres;
  box.latMax += kThreeMetres;
  box.lonMin -= lonGrowth;
  box.lonMax += lonGrowth;

  const LatLon& first = line.lights.front();
  const double lonScale = kMetresPerDegree * std::cos(first.lat * kDegree);
  for (const LeadOnLine& other : lines) {
    if (other.airport != line.airport || other.id == line.id || other.lights.empty()) continue;
    if (std::find(activeIds.begin(), activeIds.end(), other.bar) == activeIds.end()) continue;
    const LightBox otherBox = BoxOf(other.lights);
    const bool overlaps = otherBox.latMin <= box.latMax && box.latMin <= otherBox.latMax &&
                          otherBox.lonMin <= box.lonMax && box.lonMin <= otherBox.lonMax;
    if (!overlaps) continue;
    for (const LatLon& q : other.lights) {
      const double north = (q.lat - first.lat) * kMetresPerDegree;
      const double east = (q.lon - first.lon) * lonScale;
      // The first line in table order with a light this close settles the answer; later ones are
      // not looked at.
      if (std::sqrt(north * north + east * east) <= 3.0)
        return IsLeadOnLineOn(other, FindBar(bars, other.airport, other.bar), holders, states);
    }
  }
  return true;
}
