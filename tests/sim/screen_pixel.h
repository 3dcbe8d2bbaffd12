// The pixel the simulated host draws a position at on a scenario screen
// without rotation: its flat projection around the screen's centre. Written
// out here for the tests that read the sim's pictures beside the plug-in's
// own code, where the sim's projection is not linked.
#pragma once

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/gdi/wintypes.h"

// `Position`: anything with `lat` and `lon` in degrees.
template <class Position>
POINT ScreenPixel(const nlohmann::json& screen, const Position& p) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kMetresPerDegree = 6371008.8 * kPi / 180.0;
  const double centreLat = screen["centre"][0], centreLon = screen["centre"][1];
  const double mpp = screen["metresPerPixel"];
  const double east = (p.lon - centreLon) * kMetresPerDegree * std::cos(centreLat * kPi / 180.0);
  const double north = (p.lat - centreLat) * kMetresPerDegree;
  return {static_cast<LONG>(std::lround(screen["width"].get<double>() / 2.0 + east / mpp)),
          static_cast<LONG>(std::lround(screen["height"].get<double>() / 2.0 - north / mpp))};
}
