// The host's own radar picture, drawn under the plug-in's drawing: the
// sector (regions, runways with their designators, GEO lines) before the
// before-tags phase, the traffic (target, heading leader, tag with callsign,
// ground state and speed, and the plug-in's tag items) before the
// after-lists phase.
//
// A tag sits in a black box, so nothing under it (pavement, centre lines, the
// plug-in's drawing) shows through and every text stands out: a text whose
// colour would not read on black gets a white strip of its own
// (tag_label.h).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "sim/projection.h"
#include "sim/sector.h"
#include "sim/tag_colours.h"
#include "sim/tag_items.h"
#include "sim/tag_label.h"
#include "sim/traffic.h"

// Colours a test may look for in a screen's picture.
inline constexpr COLORREF kRadarBackground = RGB(24, 30, 38);
inline constexpr COLORREF kRunwayFill = RGB(104, 106, 112);
inline constexpr COLORREF kTargetColour = RGB(240, 240, 240);

// The font of the tag's detail and item lines, for tests that render a text
// the same way. Free it with DeleteObject.
HFONT CreateTagTextFont();

class RadarPainter {
 public:
  RadarPainter();  // makes its fonts
  ~RadarPainter();
  RadarPainter(const RadarPainter&) = delete;
  RadarPainter& operator=(const RadarPainter&) = delete;

  // Fills the radar area with the background, then draws the regions, the
  // runways and the GEO lines, in that order (later lies on top).
  void DrawSector(HDC dc, const Sector& sector, const Projection& projection) const;

  // Draws every aircraft on the scope now, with its tag and the plug-in's
  // items of it (from `tags`); where each tag went.
  // Tags keep off each other and off the aircraft where they can; the
  // detail line shows the altitude (hundreds of feet) once an aircraft is
  // 100 ft above the nearest airport of `sector`.
  std::vector<DrawnTag> DrawTraffic(HDC dc, const Traffic& traffic, const Sector& sector,
                                    const Projection& projection,
                                    const std::vector<AircraftTagItems>& tags) const;

 private:
  HFONT designatorFont_;
  HFONT callsignFont_;
  HFONT detailFont_;
};
