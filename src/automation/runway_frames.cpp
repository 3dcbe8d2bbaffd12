/*
 * Turns runway records into single directions, each with a threshold, a vector along the runway, a
 * length and a bearing. BuildAutomationRunway splits a record into its two ends and has
 * SetUpRunwayFrame work out the geometry of each. AddReverseRunwayDirections runs on the finished
 * list, because its test for an opposite reads the lengths and bearings set there. Nothing is kept
 * between calls: results go into the caller's list.
 */
#include "automation/runway_frames.h"

#include <cmath>

#include "state/keys.h"
#include "util/text.h"

double WrapDegrees(double degrees) {
  // fmod keeps the sign of its dividend, hence the correction below: −190 gives −10, then 350,
  // then 170. An input of 180 comes out as −180.
  double wrapped = std::fmod(degrees + 180.0, 360.0);
  if (wrapped < 0.0) wrapped += 360.0;
  return wrapped - 180.0;
}

RunwayFrame::RunwayFrame(const AutomationRunway& runway)
    : lat0_(runway.thresholdLat),
      lon0_(runway.thresholdLon),
      ux_(runway.ux),
      uy_(runway.uy),
      eastPerDegree_(kFrameMetresPerDegree * std::cos(runway.thresholdLat * kDegToRad)) {}

LatLon PointAlongRunway(const AutomationRunway& runway, double along) {
  return {runway.thresholdLat + along * runway.uy / kFrameMetresPerDegree,
          runway.thresholdLon + along * runway.ux / (std::cos(runway.thresholdLat * kDegToRad) * kFrameMetresPerDegree)};
}

void SetUpRunwayFrame(AutomationRunway& direction, double lat1, double lon1, double lat2, double lon2, double width,
                      const std::string& designator) {
  direction.designator = designator;
  direction.thresholdLat = lat1;
  direction.thresholdLon = lon1;
  direction.halfWidth = width > 1.0 ? width * 0.5 : 25.0;
  const double east = (lon2 - lon1) * kDegToRad * kEarthRadiusM * std::cos(lat1 * kDegToRad);
  const double north = (lat2 - lat1) * kDegToRad * kEarthRadiusM;
  double length = std::hypot(east, north);
  // Ends that coincide would otherwise divide by zero; below a metre, (ux, uy) is shorter than a
  // unit vector.
  if (length < 1.0) length = 1.0;
  direction.length = length;
  direction.ux = east / length;
  direction.uy = north / length;
  // East goes first in atan2, so the angle runs clockwise from north: due west gives −90, stored
  // as 270.
  direction.bearing = std::fmod(std::atan2(direction.ux, direction.uy) / kDegToRad + 360.0, 360.0);
}

bool IsRunwayClaimed(const std::unordered_map<std::string, bool>& claims, const RunwayGeometry& runway) {
  const auto it = claims.find(MakeCompositeKey(runway.icao, TrimmedBlanks(runway.name)));
  return it != claims.end() && it->second;
}

bool IsThlDirectionInop(const std::unordered_set<std::string>& inopKeys, const RunwayGeometry& runway,
                        const std::string& designator) {
  return inopKeys.count(MakeCompositeKey(runway.icao, "THL-" + designator)) > 0;
}

void BuildAutomationRunway(const std::unordered_set<std::string>& inopKeys, std::vector<AutomationRunway>& list,
                           const RunwayGeometry& runway, bool checkInop) {
  std::string first = runway.name;
  std::string second;
  // A name without a slash leaves `second` empty, so `usable` drops the reverse direction.
  if (const std::size_t slash = runway.name.find('/'); slash != std::string::npos) {
    first = TrimBlanks(std::string_view(runway.name).substr(0, slash));
    second = TrimBlanks(std::string_view(runway.name).substr(slash + 1));
  }
  const auto usable = [&](const std::string& designator) {
    return !designator.empty() && designator != "?" &&
           !(checkInop && IsThlDirectionInop(inopKeys, runway, designator));
  };

  AutomationRunway forward;
  SetUpRunwayFrame(forward, runway.a.lat, runway.a.lon, runway.b.lat, runway.b.lon, runway.width, first);
  forward.airport = runway.icao;
  forward.displacedThreshold = runway.dispA;
  if (forward.length < 500.0) return;
  if (usable(first)) list.push_back(forward);

  AutomationRunway reverse;
  SetUpRunwayFrame(reverse, runway.b.lat, runway.b.lon, runway.a.lat, runway.a.lon, runway.width, second);
  reverse.airport = runway.icao;
  reverse.displacedThreshold = runway.dispB;
  if (usable(second)) list.push_back(reverse);
}

namespace {

// `j` runs against `i`: its threshold lies at i's far end.
bool IsOpposite(const AutomationRunway& i, const AutomationRunway& j) {
  if (j.airport != i.airport) return false;
  // The wrap matters across north: bearings 350 and 170 differ by −360 here, which becomes 0.
  if (std::fabs(WrapDegrees(j.bearing - i.bearing - 180.0)) > 15.0) return false;
  const FramePoint p = RunwayFrame(i).Measure(j.thresholdLat, j.thresholdLon);
  return std::fabs(p.cross) < 100.0 && std::fabs(p.along - i.length) < 300.0;
}

}  // namespace

std::size_t AddReverseRunwayDirections(std::vector<AutomationRunway>& list) {
  // Fixed before the loop, so appended reverses get no reverse of their own. The inner search does
  // see them, so a duplicate direction finds the reverse already made for its twin.
  const std::size_t count = list.size();
  for (std::size_t i = 0; i < count; ++i) {
    bool found = false;
    for (std::size_t j = 0; j < list.size() && !found; ++j) found = j != i && IsOpposite(list[i], list[j]);
    if (found) continue;
    // A reference into the list: push_back may move the elements, so everything needed from it is
    // read before that.
    const AutomationRunway& from = list[i];
    const LatLon farEnd = PointAlongRunway(from, from.length);
    AutomationRunway reverse;
    SetUpRunwayFrame(reverse, farEnd.lat, farEnd.lon, from.thresholdLat, from.thresholdLon,
                     2.0 * from.halfWidth > 1.0 ? 2.0 * from.halfWidth : 50.0, from.designator);
    reverse.airport = from.airport;
    list.push_back(std::move(reverse));
  }
  return list.size();
}
