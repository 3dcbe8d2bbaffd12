// Runway directions in a flat local frame, built from the service's runway
// data: what the THL and REL engines measure traffic against. Pure.
//
// Frame of a direction R, with R = 6378137 m: north = dlat·deg·R, east =
// dlon·deg·R·cos(threshold latitude); along = uy·north + ux·east, cross =
// ux·north − uy·east (negative on the right of the direction of travel).
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "state/automation_runway.h"
#include "state/records.h"

inline constexpr double kEarthRadiusM = 6378137.0;
inline constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
inline constexpr double kFrameMetresPerDegree = 111319.49079327357;  // kEarthRadiusM·kDegToRad

// h − b wrapped into [−180, 180).
double WrapDegrees(double degrees);

struct FramePoint {
  double along = 0.0;
  double cross = 0.0;
};

// A direction's frame with its cosine taken once, for measuring many points.
class RunwayFrame {
 public:
  explicit RunwayFrame(const AutomationRunway& runway);
  FramePoint Measure(double lat, double lon) const {
    const double north = (lat - lat0_) * kFrameMetresPerDegree;
    const double east = (lon - lon0_) * eastPerDegree_;
    return {uy_ * north + ux_ * east, ux_ * north - uy_ * east};
  }

 private:
  double lat0_, lon0_, ux_, uy_, eastPerDegree_;
};

// The point `along` metres down the direction's centre line (the frame's
// degree conversion), e.g. the far end for along = length.
LatLon PointAlongRunway(const AutomationRunway& runway, double along);

// Fills `direction` from its threshold (lat1, lon1) and far end (lat2, lon2);
// the airport and displaced threshold are the caller's.
void SetUpRunwayFrame(AutomationRunway& direction, double lat1, double lon1, double lat2, double lon2, double width,
                      const std::string& designator);

// The record's key (ICAO 0x1F name trimmed of blanks) holds true in `claims`.
bool IsRunwayClaimed(const std::unordered_map<std::string, bool>& claims, const RunwayGeometry& runway);

// key(ICAO, "THL-" + designator) is out of service.
bool IsThlDirectionInop(const std::unordered_set<std::string>& inopKeys, const RunwayGeometry& runway,
                        const std::string& designator);

// Appends the record's usable directions (a to b, then b to a) to `list`:
// none for a runway shorter than 500 m; a direction without a designator, or
// "?", or (with `checkInop`) whose THL is out of service is left out.
void BuildAutomationRunway(const std::unordered_set<std::string>& inopKeys, std::vector<AutomationRunway>& list,
                           const RunwayGeometry& runway, bool checkInop);

// Gives every direction of `list` that has no opposite (same airport, bearing
// within 15° of the reverse, threshold within 100 m across and 300 m along
// of its far end) a reverse direction under the same designator, from its
// far end. Returns the list's size afterwards.
std::size_t AddReverseRunwayDirections(std::vector<AutomationRunway>& list);
