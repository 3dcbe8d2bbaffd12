/*
 * Turns a radar target's reported position into its nearest airport's code.
 */
#include "state/target_airport.h"

#include "state/geometry.h"

std::string AirportOfTarget(const RevaDiridPlugIn::CRadarTarget& target) {
  if (!target.IsValid()) return "";
  const RevaDiridPlugIn::CRadarTargetPositionData position = target.GetPosition();
  // A valid target may still lack a position to look up.
  if (!position.IsValid()) return "";
  const RevaDiridPlugIn::CPosition at = position.GetPosition();
  return FindNearestAirport(at.m_Latitude, at.m_Longitude);
}
