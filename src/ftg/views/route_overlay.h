// The follow-the-greens map overlay as plain computations: how a session's
// route is chained from the network's edges with the metres along it, where
// the aircraft stands on it, which points of an edge are lit, held behind a
// red bar or taxied past, which pen an edge takes, where marks fall along a
// pixel line, and the diagnostic "ftg draw" line. DrawFtgRoutePreview
// (ftg_view.h) is the adapter that draws them. Pure.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "scope/bar_shapes.h"
#include "state/ftg_state.h"
#include "state/records.h"
#include "state/taxi_network.h"

// A distance of 1e18 means none; above 1e17 counts as none.
inline constexpr double kNoMetres = 1e18;
inline bool IsNoMetres(double metres) { return metres > 1e17; }

// Each channel x 1.65, at most 255: the lit part of a route this controller
// shows.
COLORREF LightenColour(COLORREF colour);

// Each channel / 3 + 16: greens held behind a red bar.
COLORREF HeldColour(COLORREF colour);

// Metres as the diagnostic line writes them: "-" for none, else the value
// plus 0.5 cut toward zero (-1, no position on the route, reads "0").
std::string FormatMetres(double metres);

// True when the pixel lies outside the radar area widened by 20 px.
bool IsOffScreen(POINT point, const RECT& area);

// True when nobody else runs the flight's session: no state, no session, or
// its controller ("by") is empty or `me`.
bool IsMineOrUnowned(const FtgServerState* state, const std::string& callsign, const std::string& me);

// The edges the network lists ("na") for the flight's scenery: the state's
// "scenery" key for it, else its session's "plat" + "|" + "pub" when "plat"
// is set; null when there is no key or the network lists nothing for it.
const std::unordered_set<std::int32_t>* SceneryEdgeSet(const FtgServerState& state, const TaxiNetwork& network,
                                                        const std::string& callsign);

// The network's edges by id, the first of a repeated id.
using EdgeIndex = std::unordered_map<std::int32_t, const TaxiEdge*>;
EdgeIndex IndexNetworkEdges(const TaxiNetwork& network);

// One edge of a chained route: where it begins along the route, its length
// (metres) and whether it runs against its stored direction.
struct RoutePiece {
  std::int32_t edge = -1;
  double start = 0.0;
  double length = 0.0;
  bool reversed = false;
};

// A session's route chained on the network: the pieces in route order
// (missing ids and edges of fewer than two points left out), the polyline,
// and its length. A gap between two pieces that do not touch counts into
// the length. As ChainRouteEdges, a route of one piece runs from the end
// nearer `start` (where the route begins; null: as the network stores it).
struct ChainedRoute {
  std::vector<RoutePiece> pieces;
  std::vector<LatLon> points;
  double length = 0.0;
};
ChainedRoute ChainSessionRoute(const EdgeIndex& edges, const std::vector<std::int32_t>& route,
                               const LatLon* start = nullptr);

// Where the aircraft stands on a route: metres along it to the nearest point
// and metres off it, in a plane around the aircraft. along -1 and offset 1e18
// for a route of fewer than two points.
struct RouteProgress {
  double along = -1.0;
  double offset = kNoMetres;
};
RouteProgress LocateOnRoute(const std::vector<LatLon>& route, const LatLon& aircraft);

// The metres along the route behind which the taxied part is not drawn:
// `behind` metres back from an aircraft on it (within 120 m), else 0.
double DeadAlong(const RouteProgress& progress, double behind);

// One session route's claim on one of its edges: metres along the route
// where the edge begins, its length, and along the route the taxied limit,
// the first red bar ahead and the greens' end.
struct EdgeWindow {
  double start = 0.0;
  double length = 0.0;
  double dead = 0.0;
  double barS = kNoMetres;
  double endS = kNoMetres;
  bool reversed = false;
};

// How one point of an edge is drawn.
enum class GreenClass : std::uint8_t { kOff, kLit, kHeld };

// The class of the point `alongEdge` metres into an edge of `edgeLength`
// metres (both along its own polyline, so a route that runs the edge
// backwards measures it from the same end points): lit as soon as one window
// lights it (between its dead limit and the greens' end, before the red
// bar), else held when one holds it behind the bar, else off.
GreenClass ClassifyEdgePoint(double alongEdge, double edgeLength, const std::vector<EdgeWindow>& windows);

// Where on an edge of `edgeLength` metres (along its own polyline) some
// window's taxied limit, red bar or greens' end falls, strictly inside the
// edge, ascending and each once: the points at which the drawing must turn,
// wherever the edge's own points lie.
std::vector<double> EdgeCuts(double edgeLength, const std::vector<EdgeWindow>& windows);

// One point of an edge as its greens are drawn: the edge's own point `own`
// (t 0), or a point a fraction t of the way from it to the next one, where
// a window's limit falls; with its class.
struct EdgeRunPoint {
  std::size_t own = 0;
  double t = 0.0;
  GreenClass kind = GreenClass::kOff;
};

// The points of an edge whose own `count` points lie `along` metres along
// it (ascending): each own point, and between two of them a point wherever
// a window's taxied limit, red bar or greens' end falls, so that a long
// straight edge turns there; each classed by the windows. `points` is
// emptied first (the overlay hands the same buffer to every edge).
void ClassEdgePoints(const double* along, std::size_t count, const std::vector<EdgeWindow>& windows,
                     std::vector<EdgeRunPoint>& points);

// A run of points of one class, first..last inclusive.
struct GreenRun {
  GreenClass kind = GreenClass::kOff;
  std::size_t first = 0;
  std::size_t last = 0;
};

// The runs worth drawing (two points or more, never off). Where lit turns
// to held or back, the point of the change ends one run and starts the next;
// an off point ends a run and is not drawn. `runs` is emptied first (the
// overlay hands the same buffer to every edge).
void SplitGreenRuns(const std::vector<GreenClass>& classes, std::vector<GreenRun>& runs);

// What an edge is to the pass (see EdgePen).
struct EdgeMarks {
  bool lit = false;           // the service lights its greens
  bool inPreview = false;     // part of the route being edited here
  bool previewDraft = false;  // that route is a draft (its pilot has not accepted)
  bool inShown = false;       // on a route the controller shows
  bool inMine = false;        // ... of a flight this controller runs (or nobody does)
  bool inDraft = false;       // on a shown draft
  bool inStopped = false;     // on a shown stopped route
  bool marked = false;        // listed for the pilot's scenery
};

// The pen an edge is drawn with.
struct EdgePen {
  bool dashed = false;
  COLORREF colour = 0;
  int width = 1;
  bool crosses = false;  // X marks along it
};

inline constexpr COLORREF kSceneryMarkColour = RGB(236, 166, 60);

// The first matching row of the overlay's table: scenery-marked route edges
// dashed amber with crosses, then the preview, lit, shown, draft and stopped
// edges, and the plain network below all of them. `width` is the route
// width setting.
EdgePen ChooseEdgePen(const EdgeMarks& marks, int width, COLORREF draftColour, COLORREF routeColour);

// A place along a pixel polyline with the unit direction of its segment.
struct PolylinePlace {
  double x = 0.0;
  double y = 0.0;
  double dx = 0.0;
  double dy = 0.0;
};

// Places every `spacing` px of pixel length, the first `first` px from the
// first point, carried across vertices; segments shorter than 1e-6 px are
// passed over; at most `limit` places.
std::vector<PolylinePlace> PlacesAlongPolyline(const std::vector<POINT>& points, double first, double spacing,
                                               int limit);

// What the "ftg draw" line says of one session route.
struct FtgDrawFacts {
  std::size_t pieces = 0;
  std::size_t routeEdges = 0;
  double length = 0.0;
  double along = -1.0;
  double offset = kNoMetres;
  double dead = 0.0;
  double endS = kNoMetres;
  double barS = kNoMetres;
  std::string barLabel;
  bool hasGap = false;
  long gap = 0;
  std::size_t redBars = 0;
  friend bool operator==(const FtgDrawFacts&, const FtgDrawFacts&) = default;
};
std::string FormatFtgDrawLine(const FtgDrawFacts& facts);
