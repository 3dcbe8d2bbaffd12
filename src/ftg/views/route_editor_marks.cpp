/*
 * Draws the route editor's marks on top of an airport's edges: join candidates, listed standard
 * routes, holding points, network nodes and a hint, in that order, so later marks cover earlier
 * ones. DrawRouteEditorMarks sets the font, text mode and colour that the drawing helpers rely on
 * and puts them back at the end. What is drawn is chosen by the shared state of the route builder
 * and the preview, checked against the airport at hand. Clickable marks are registered under a key
 * of the airport and an index, node or edge id.
 */
#include "ftg/views/route_editor_marks.h"

#include <algorithm>
#include <cmath>

#include "ftg/builder/route_builder_state.h"
#include "ftg/network/route_geometry.h"
#include "ftg/views/overlay_pass.h"
#include "ftg/views/route_overlay.h"
#include "scope/screen_copies.h"
#include "scope/screen_object_types.h"
#include "state/geometry.h"
#include "state/keys.h"

namespace {

// Indexed by candidate position, so it needs at least as many colours as DrawJoinCandidates shows.
constexpr COLORREF kCandidateColours[] = {RGB(120, 215, 155), RGB(80, 200, 235), RGB(226, 120, 220),
                                          RGB(240, 160, 70)};
constexpr COLORREF kMarkBackground = RGB(14, 20, 30);
constexpr COLORREF kHoldChosen = RGB(232, 70, 63);
constexpr COLORREF kHoldOffered = RGB(236, 166, 60);
constexpr COLORREF kHintColour = RGB(120, 215, 155);
// Pixels between two badges of one route.
constexpr double kBadgeSpacing = 160.0;

// The margin lets a mark be drawn while its centre lies a little outside the area.
bool WithinArea(POINT p, const RECT& area, int margin) {
  return p.x >= area.left - margin && p.x <= area.right + margin && p.y >= area.top - margin &&
         p.y <= area.bottom + margin;
}

// Leaves its colour set in the context; DrawRouteEditorMarks restores the one from before.
void MarkText(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// Both selections are undone on return, the brush first, so the caller's pen and brush are
// unchanged.
void MarkCircle(OverlayPass& pass, POINT c, int radius, HPEN pen, HGDIOBJ brush) {
  ScopedSelect p(pass.dc, pen);
  ScopedSelect b(pass.dc, brush);
  Ellipse(pass.dc, c.x - radius, c.y - radius, c.x + radius, c.y + radius);
}

std::vector<POINT> PixelsOf(OverlayPass& pass, const std::vector<LatLon>& points) {
  std::vector<POINT> pixels;
  pixels.reserve(points.size());
  for (const LatLon& p : points) pixels.push_back(PixelOf(pass.screen, p));
  return pixels;
}

void DashedLine(OverlayPass& pass, const std::vector<POINT>& pixels, COLORREF colour, int width) {
  if (pixels.size() < 2) return;
  ScopedSelect pen(pass.dc, GetDashedPen(pass.screen, colour, width));
  MoveToEx(pass.dc, pixels.front().x, pixels.front().y, nullptr);
  for (std::size_t i = 1; i < pixels.size(); ++i) LineTo(pass.dc, pixels[i].x, pixels[i].y);
}

// The join routes on offer when there is a choice: each but the picked one
// as a dashed line (the picked one is the preview), each with its numbered
// marker and label.
void DrawJoinCandidates(OverlayPass& pass, const OverlayAirport& airport) {
  // The candidates' edge ids belong to one published network and one callsign; after a change of
  // either, or with a single candidate, nothing is offered.
  if (!airport.editHere || airport.icao != ftgJoinIcao || ftgJoinCallsign != ftgPreviewCallsign ||
      airport.network.pubRev != ftgJoinPubRev || joinCandidates.size() < 2)
    return;
  // Capped at the number of colours above.
  const std::size_t shown = std::min<std::size_t>(joinCandidates.size(), 4);
  for (std::size_t k = 0; k < shown; ++k) {
    const FtgJoinRoute& candidate = joinCandidates[k];
    const COLORREF colour = kCandidateColours[k];
    const bool picked = static_cast<std::int32_t>(k) == joinPicked;
    if (!picked) DashedLine(pass, PixelsOf(pass, ChainRouteEdges(airport.network, candidate.edges)), colour, 2);
    // Without a label point the dashed line stays, but there is no marker and nothing to click.
    if (!candidate.hasLabelPoint) continue;
    const POINT at = PixelOf(pass.screen, candidate.labelPoint);
    if (!WithinArea(at, pass.area, 40)) continue;
    MarkCircle(pass, at, 8, GetSolidPen(pass.screen, colour, picked ? 3 : 2),
           GetSolidBrush(pass.screen, picked ? colour : kMarkBackground));
    MarkText(pass.dc, at.x - 4, at.y - 7, std::to_string(k + 1), picked ? RGB(8, 18, 12) : colour);
    MarkText(pass.dc, at.x + 12, at.y - 7, candidate.label, colour);
    // The text width is estimated at 7 px a character. A label of 5 gives 35, so the clickable box
    // runs from 10 px left of the marker to 49 px right of it. The key holds the index from 0,
    // while the marker shows it from 1.
    const int labelWidth = 7 * static_cast<int>(candidate.label.size());
    pass.screen.RegisterScreenObject(kFtgJoinPick, MakeCompositeKey(airport.icao, std::to_string(k)),
                                     RECT{at.x - 10, at.y - 10, at.x + labelWidth + 14, at.y + 10}, false);
  }
}

// The standard routes the aircraft menu lists, dashed, named at their start,
// with their number in badges along them.
void DrawListedStdRoutes(OverlayPass& pass, const OverlayAirport& airport) {
  if (!airport.stdHere) return;
  // Shared by all routes of the airport, so badges of different routes keep clear of each other as
  // well.
  std::vector<POINT> badges;
  for (const StdRouteListEntry& entry : stdRouteList) {
    if (entry.icao != airport.icao) continue;
    const COLORREF colour = entry.colour;
    const std::vector<POINT> pixels = PixelsOf(pass, entry.points);
    if (pixels.size() >= 2) {
      ScopedSelect pen(pass.dc, GetDashedPen(pass.screen, colour, 3));
      Polyline(pass.dc, pixels.data(), static_cast<int>(pixels.size()));
    }
    if (!pixels.empty() && WithinArea(pixels.front(), pass.area, 0))
      MarkText(pass.dc, pixels.front().x + 8, pixels.front().y - 16, entry.name, colour);

    const std::string number = std::to_string(entry.ordinal);
    for (const PolylinePlace& place :
         PlacesAlongPolyline(pixels, FirstBadgeOffset(entry.ordinal), kBadgeSpacing, 40)) {
      POINT centre;
      // A place is passed over when all its spots are taken or the badge would fall outside the
      // area; only badges really drawn go on the list and block others.
      if (!PlaceBadge(place.x, place.y, place.dx, place.dy, badges, centre) || !WithinArea(centre, pass.area, 10))
        continue;
      badges.push_back(centre);
      MarkCircle(pass, centre, 7, GetSolidPen(pass.screen, colour, 1), GetSolidBrush(pass.screen, kMarkBackground));
      // A single digit is moved 3 px right to sit in the middle of the circle.
      MarkText(pass.dc, centre.x - 7 + (number.size() == 1 ? 3 : 0), centre.y - 7, number, colour);
    }
  }
}

// The red bar across the preview's end where the greens stop at the chosen
// holding point.
void DrawEndBar(OverlayPass& pass, const OverlayAirport& airport) {
  const std::vector<LatLon> route = ChainPreviewRoute(airport.network);
  if (route.size() < 2) return;
  const LatLon& end = route.back();
  const LatLon& before = route[route.size() - 2];
  // A degree of longitude shrinks with the cosine of the latitude, so east is scaled by it to be
  // in metres like north.
  const double cosine = std::cos(end.lat * kPiP2 / 180.0);
  double north = (end.lat - before.lat) * kMetresPerDegree;
  double east = (end.lon - before.lon) * kMetresPerDegree * cosine;
  double length = std::hypot(north, east);
  // Two coinciding end points would divide by zero; with 1 the direction stays near zero and the
  // bar shrinks to a point.
  if (length < 1e-9) length = 1.0;
  north /= length;
  east /= length;
  // 14 m to either side, at right angles to the last segment.
  const double dLat = east * 14.0 / kMetresPerDegree;
  const double dLon = -north * 14.0 / (kMetresPerDegree * cosine);
  const POINT a = PixelOf(pass.screen, LatLon{end.lat + dLat, end.lon + dLon});
  const POINT b = PixelOf(pass.screen, LatLon{end.lat - dLat, end.lon - dLon});
  ScopedSelect pen(pass.dc, GetSolidPen(pass.screen, kHoldChosen, 4));
  MoveToEx(pass.dc, a.x, a.y, nullptr);
  LineTo(pass.dc, b.x, b.y);
}

// The standard route's nodes ahead of the join, labelled, and the holding
// points at which its greens may end.
void DrawHoldingPoints(OverlayPass& pass, const OverlayAirport& airport) {
  const FtgRouteBuildState& build = ftgRouteBuild;
  // The build must be for this airport, the previewed callsign and this revision of the network,
  // because its node names are looked up in the network below.
  if (!airport.editHere || !build.Building() || build.icao != airport.icao || build.callsign != ftgPreviewCallsign ||
      build.netRev != airport.network.pubRev)
    return;
  // May be null while no holding point is chosen; then the offered ones are still drawn, without a
  // highlight or end bar.
  const FtgHoldCandidate* chosen = build.ChosenHold();
  const auto& nodes = airport.network.nodes;
  if (const FtgStandardRoute* route = FindStdRoute(pass.screen, airport.icao, build.routeId)) {
    // A negative join waypoint counts as 0, which labels the route from its first node.
    const std::size_t from = static_cast<std::size_t>(std::max(0, build.joinWaypoint));
    for (std::size_t i = from; i < route->nodes.size(); ++i) {
      const std::string& node = route->nodes[i];
      // The chosen holding point gets a filled square in the next loop instead of a circle.
      if (chosen && node == chosen->holdNode) continue;
      const auto at = nodes.find(node);
      if (at == nodes.end()) continue;
      const POINT p = PixelOf(pass.screen, at->second);
      if (!WithinArea(p, pass.area, 20)) continue;
      MarkCircle(pass, p, 6, GetSolidPen(pass.screen, RGB(255, 255, 255), 2), GetSolidBrush(pass.screen, RGB(18, 58, 92)));
      MarkText(pass.dc, p.x + 9, p.y - 15, NodeLabel(airport.network, airport.icao, node, pass.screen.barCopy),
             RGB(219, 231, 245));
    }
  }
  for (std::size_t i = 0; i < build.holds.size(); ++i) {
    const auto at = nodes.find(build.holds[i].holdNode);
    if (at == nodes.end()) continue;
    const POINT p = PixelOf(pass.screen, at->second);
    if (!WithinArea(p, pass.area, 40)) continue;
    const bool isChosen = static_cast<std::int32_t>(i) == build.holdIndex && chosen;
    {
      ScopedSelect pen(pass.dc, GetSolidPen(pass.screen, isChosen ? kHoldChosen : kHoldOffered, isChosen ? 3 : 2));
      ScopedSelect brush(pass.dc, GetSolidBrush(pass.screen, isChosen ? kHoldChosen : kMarkBackground));
      Rectangle(pass.dc, p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    }
    // Shown counting from 1, while the key registered below carries the index from 0, matching
    // holdIndex.
    MarkText(pass.dc, p.x - 4, p.y - 7, std::to_string(i + 1), isChosen ? RGB(20, 10, 10) : kHoldOffered);
    pass.screen.RegisterScreenObject(kFtgHoldPick, MakeCompositeKey(airport.icao, std::to_string(i)),
                                     RECT{p.x - 10, p.y - 10, p.x + 10, p.y + 10}, false);
  }
  if (chosen) DrawEndBar(pass, airport);
}

// A node is a via if it was picked in step mode or belongs to the route being built at this
// airport. The step nodes are not checked against an airport here; DrawNetworkNodes asks only
// where the nodes are route points.
bool IsVia(const OverlayAirport& airport, const std::string& node) {
  if (ftgStepMode && std::find(ftgStepNodes.begin(), ftgStepNodes.end(), node) != ftgStepNodes.end()) return true;
  const FtgRouteBuildState& build = ftgRouteBuild;
  return build.Building() && build.icao == airport.icao &&
         std::find(build.routeVias.begin(), build.routeVias.end(), node) != build.routeVias.end();
}

// Every visible network node as a route point to click; vias can be dragged.
void DrawNetworkNodes(OverlayPass& pass, const OverlayAirport& airport) {
  if (!airport.routeHere) return;
  for (const auto& [node, position] : airport.network.nodes) {
    if (airport.network.hiddenNodes.count(node)) continue;
    const POINT p = PixelOf(pass.screen, position);
    if (!WithinArea(p, pass.area, 0)) continue;
    const bool via = IsVia(airport, node);
    if (via) {
      MarkCircle(pass, p, 5, GetSolidPen(pass.screen, RGB(255, 150, 60), 2), GetSolidBrush(pass.screen, RGB(160, 82, 20)));
    } else {
      MarkCircle(pass, p, 4, GetSolidPen(pass.screen, RGB(80, 190, 255), 1), GetSolidBrush(pass.screen, RGB(24, 90, 140)));
    }
    // The ring around the dragged node is drawn with a hollow brush, so the mark beneath it stays
    // visible.
    if (ftgSegmentEdit.active && ftgSegmentEdit.dragNode == node)
      MarkCircle(pass, p, 10, GetSolidPen(pass.screen, RGB(90, 235, 150), 2), GetStockObject(NULL_BRUSH));
    pass.screen.RegisterScreenObject(kFtgNode, MakeCompositeKey(airport.icao, node),
                                     RECT{p.x - 6, p.y - 6, p.x + 6, p.y + 6}, via);
  }
}

// Shown while segments are edited, but not when nodes are the thing to click.
void DrawHint(OverlayPass& pass, const OverlayAirport& airport) {
  if (!airport.editHere || airport.routeHere) return;
  MarkText(pass.dc, pass.area.left + 12, pass.area.top + 60,
         "FTG PREVIEW: " + ftgPreviewCallsign + " (" + std::to_string(ftgPreviewEdges.ids.size()) +
             " seg) - click segments to adjust, Confirm from its badge",
         kHintColour);
}

}  // namespace

// Looks for a name in three steps: a stop bar close to the node, then the names of the edges
// meeting there, then the node's own id. A node the network lacks is returned as its id at once.
std::string NodeLabel(const TaxiNetwork& network, const std::string& icao, const std::string& node,
                      const std::vector<StopBar>& bars) {
  const auto at = network.nodes.find(node);
  if (at == network.nodes.end()) return node;
  const LatLon& p = at->second;
  // Metres per degree of longitude at the node's latitude, close enough for the short distances
  // compared here.
  const double kx = kMetresPerDegree * std::cos(p.lat * kPiP2 / 180.0);
  for (const StopBar& bar : bars) {
    if (bar.airport != icao) continue;
    // The display points are used only for a network in the esFrame and a bar that has them, so
    // that both positions are compared in the same frame.
    const std::vector<LatLon>& points = network.esFrame && !bar.displayPoints.empty() ? bar.displayPoints : bar.nodes;
    if (points.empty()) continue;
    const LatLon& middle = points[points.size() / 2];
    // The first bar in list order within 45 m of its middle point wins, not the nearest; a bar
    // without a name gives its id.
    if (std::hypot((middle.lat - p.lat) * kMetresPerDegree, (middle.lon - p.lon) * kx) < 45.0)
      return bar.name.empty() ? bar.id : bar.name;
  }
  // Edges named A and B meeting at the node give "A/B", in the order the network lists them.
  std::string label;
  for (const TaxiEdge& edge : network.edges) {
    if ((edge.a != node && edge.b != node) || edge.name.empty()) continue;
    if (label.find(edge.name) != std::string::npos) continue;
    if (!label.empty()) label += "/";
    label += edge.name;
  }
  return label.empty() ? node : label;
}

// Staggers the badges of routes that run together. Ordinals 1, 2 and 3 start at 120, 80 and 40 px,
// and 4 starts at 120 again. The second remainder keeps the step within 0 to 2 for ordinals below
// 1 too: 0 gives 40.
double FirstBadgeOffset(int ordinal) {
  const int step = ((ordinal - 1) % 3 + 3) % 3;
  return kBadgeSpacing - (step * 0.25 + 0.25) * kBadgeSpacing;
}

// Tries four spots at growing distance on one side of the line, at right angles to its direction.
// For a line running right (1, 0) they lie 11, 27, 43 and 59 px below it. If none is clear it
// returns false and leaves centre untouched.
bool PlaceBadge(double x, double y, double dx, double dy, const std::vector<POINT>& placed, POINT& centre) {
  for (const double offset : {11.0, 27.0, 43.0, 59.0}) {
    const POINT c{RoundPixel(x - dy * offset), RoundPixel(y + dx * offset)};
    const bool clear = std::none_of(placed.begin(), placed.end(), [&](const POINT& b) {
      // Exactly 16 px still counts as too close: with a badge at 11 px on the same spot, 27 is
      // refused and 43 taken.
      return std::abs(b.x - c.x) <= 16 && std::abs(b.y - c.y) <= 16;
    });
    if (clear) {
      centre = c;
      return true;
    }
  }
  return false;
}

// The box is widened by 4 px on each side because a level or upright edge has a box with no height
// or width and could hardly be clicked.
void RegisterEdgeObject(OverlayPass& pass, const OverlayAirport& airport, std::int32_t edgeId, RECT box) {
  pass.screen.RegisterScreenObject(kFtgRouteLine, MakeCompositeKey(airport.icao, std::to_string(edgeId)),
                                   RECT{box.left - 4, box.top - 4, box.right + 4, box.bottom + 4}, false);
}

void DrawRouteEditorMarks(OverlayPass& pass, const OverlayAirport& airport) {
  // Without the bold font the context keeps its own, and null here means there is nothing to
  // select back.
  HGDIOBJ oldFont = pass.screen.fontBold13 ? SelectObject(pass.dc, pass.screen.fontBold13) : nullptr;
  // Transparent text leaves the marks and lines behind the letters visible.
  const int oldMode = SetBkMode(pass.dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(pass.dc, kHintColour);
  DrawJoinCandidates(pass, airport);
  DrawListedStdRoutes(pass, airport);
  DrawHoldingPoints(pass, airport);
  DrawNetworkNodes(pass, airport);
  DrawHint(pass, airport);
  // Undoes whatever colour the last MarkText left, not just the one set above.
  SetTextColor(pass.dc, oldColour);
  SetBkMode(pass.dc, oldMode);
  if (oldFont) SelectObject(pass.dc, oldFont);
}
