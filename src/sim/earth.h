// The sim's small earth: a sphere for tracks and screen projections, and the
// slack with which scenario times (sums of decimal fractions) are compared.
#pragma once

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kEarthRadiusMetres = 6371008.8;

inline constexpr double kMetresPerDegree = kEarthRadiusMetres * kPi / 180.0;

inline double Radians(double degrees) { return degrees * kPi / 180.0; }

// Float times such as 3 * 0.1 land a hair beside the step they mean.
inline constexpr double kTimeSlack = 1e-9;
