/*
 * Indexes the host's radar targets by callsign in one pass from RadarTargetSelectFirst through
 * RadarTargetSelectNext, ending at the first invalid target. Targets with a null or empty callsign
 * are skipped, and in both maps the first target of a callsign wins.
 */
#include "ftg/session/ftg_radar.h"

std::unordered_map<std::string, LatLon> FtgRadarPositions(RevaDiridPlugIn::CPlugIn& plugin) {
  std::unordered_map<std::string, LatLon> positions;
  for (RevaDiridPlugIn::CRadarTarget target = plugin.RadarTargetSelectFirst(); target.IsValid();
       target = plugin.RadarTargetSelectNext(target)) {
    const char* callsign = target.GetCallsign();
    if (!callsign || !*callsign) continue;
    const RevaDiridPlugIn::CPosition at = target.GetPosition().GetPosition();
    positions.emplace(callsign, LatLon{at.m_Latitude, at.m_Longitude});
  }
  return positions;
}

std::unordered_map<std::string, std::optional<LatLon>> FtgRadarPoses(RevaDiridPlugIn::CPlugIn& plugin) {
  std::unordered_map<std::string, std::optional<LatLon>> poses;
  for (RevaDiridPlugIn::CRadarTarget target = plugin.RadarTargetSelectFirst(); target.IsValid();
       target = plugin.RadarTargetSelectNext(target)) {
    const char* callsign = target.GetCallsign();
    // The count test comes before the position is read, so the first target settles the entry: a
    // later duplicate with a position cannot replace a stored nullopt.
    if (!callsign || !*callsign || poses.count(callsign)) continue;
    const RevaDiridPlugIn::CRadarTargetPositionData data = target.GetPosition();
    if (!data.IsValid()) {
      poses.emplace(callsign, std::nullopt);
      continue;
    }
    const RevaDiridPlugIn::CPosition at = data.GetPosition();
    poses.emplace(callsign, LatLon{at.m_Latitude, at.m_Longitude});
  }
  return poses;
}
