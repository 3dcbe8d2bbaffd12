// What the lead-on mini windows drew of each lead-on line, in window pixels,
// so that a click in a window picks the line drawn nearest to it, whichever
// hit area took the click. A screen keeps the list of its last full refresh.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"

struct ScreenPolygon {
  std::string id;  // the bar key, key(ICAO, bar id)
  int kind = 0;    // the line's number, from 1
  std::vector<POINT> points;
};

// The 0-based index of the line of `barKey` with a drawn segment nearest to
// `point` (the first segment of equal ones); `fallback` when no polygon of
// two points or more is that bar's. Pure.
int NearestDrawnLine(const std::vector<ScreenPolygon>& polygons, const std::string& barKey, POINT point,
                     int fallback);
