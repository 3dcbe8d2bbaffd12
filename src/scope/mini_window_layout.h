// The geometry of a lead-on mini window, pure: where the window stands on the
// radar screen (beside its bar, below the windows placed before it, always
// inside the radar area), how the ground around its bar is turned and scaled
// into its map, and where a drawn line's hit area lies.
#pragma once

#include <vector>

#include "platform/gdi/wintypes.h"
#include "state/records.h"

inline constexpr int kMiniWindowWidth = 236;
inline constexpr int kMiniWindowHeight = 190;
// The map inside the window, relative to its corner (right and bottom
// outside), and the map's centre.
inline constexpr RECT kMiniMapArea{1, 22, 209, 186};
inline constexpr POINT kMiniMapCentre{105, 104};
// Numbered side buttons: as many as fit the map's height.
inline constexpr int kMiniSideButtonPitch = 24;
inline constexpr int kMiniSideButtons = (164 - 2) / kMiniSideButtonPitch;

// How the radar screen is turned: the direction of north on the screen,
// clockwise from straight up, as its cosine and sine.
struct ScreenTurn {
  double cos = 1.0;
  double sin = 0.0;
};

// Degrees of latitude of 500 m: the step north the turn is measured over.
inline constexpr double kTurnProbeDegrees = 0.0044915558749550845;

// The turn from the pixels of a point and of the point kTurnProbeDegrees
// north of it; none when the two coincide.
ScreenTurn TurnFromNorthStep(POINT at, POINT north);

// How one window draws the ground around its bar: centred on the bar, at
// least 60 m and at most 220 m (and 15 % more) each way, turned with the
// radar screen.
struct MiniWindowProjection {
  LatLon centre;
  double metresPerDegreeLon = 0.0;
  double halfBoxMetres = 0.0;   // the box a target must lie in to be drawn
  double pixelsPerMetre = 0.0;
  ScreenTurn turn;
  POINT origin{0, 0};  // the pixel of the centre

  POINT Project(LatLon point) const;
  // Within the box, east-west and north-south.
  bool InBox(LatLon point) const;
};

// The projection of a window whose corner is `corner`, for a bar with these
// effective points (at least one) and lines drawn through `linePoints`. A
// line point farther than 220 m from the bar's centre does not widen the
// view.
MiniWindowProjection ProjectAroundBar(const std::vector<LatLon>& barPoints,
                                      const std::vector<std::vector<LatLon>>& linePoints, ScreenTurn turn,
                                      POINT corner);

// The points a window draws a lead-on line through: its own adjusted lights,
// or its authored lights moved with its bar (`offset`).
std::vector<LatLon> MiniLinePoints(const LeadOnLine& line, LatLon offset);

// The corner of a window whose bar's first point is at `anchor`, dragged
// by `offset` ((0, 0): placed beside the bar). A window not placed by hand
// that would touch one of `placed` (within 6 px) moves down below it, the
// rectangles taken in order; then its rectangle joins `placed`. The window
// keeps 2 px from the area's left and top edges and its whole size inside the
// right and bottom ones; the left and top win in an area too small for it,
// also over the stacking.
POINT PlaceMiniWindow(const RECT& area, POINT anchor, POINT offset, std::vector<RECT>& placed);

// Where the window's home is: its corner without a drag, before stacking
// and clamping.
POINT MiniWindowHome(POINT anchor);

// The hit area of a line drawn within `bounds` (pixels, right and bottom
// inclusive): 6 px around it, cut to the map. Empty (right <= left or
// bottom <= top) when nothing of it is left.
RECT MiniLineHitArea(POINT corner, const RECT& bounds);
