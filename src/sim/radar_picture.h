// The host's own radar picture, drawn under the plug-in's drawing: the
// sector (regions, runways with their designators, GEO lines) before the
// before-tags phase, the traffic (target, heading leader, tag with callsign,
// ground state and speed) before the after-lists phase.
#pragma once

#include "platform/gdi/wintypes.h"
#include "sim/projection.h"
#include "sim/sector.h"
#include "sim/traffic.h"

// Colours a test may look for in a screen's picture.
inline constexpr COLORREF kRadarBackground = RGB(24, 30, 38);
inline constexpr COLORREF kRunwayFill = RGB(104, 106, 112);
inline constexpr COLORREF kTargetColour = RGB(240, 240, 240);
inline constexpr COLORREF kCallsignColour = RGB(120, 230, 150);

class RadarPainter {
 public:
  RadarPainter();  // makes its fonts
  ~RadarPainter();
  RadarPainter(const RadarPainter&) = delete;
  RadarPainter& operator=(const RadarPainter&) = delete;

  // Fills the radar area with the background, then draws the regions, the
  // runways and the GEO lines, in that order (later lies on top).
  void DrawSector(HDC dc, const Sector& sector, const Projection& projection) const;

  // Draws every aircraft on the scope now.
  void DrawTraffic(HDC dc, const Traffic& traffic, const Projection& projection) const;

 private:
  HFONT designatorFont_;
  HFONT callsignFont_;
  HFONT detailFont_;
};
