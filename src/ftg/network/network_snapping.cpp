/*
 * Answers where an aircraft stands on the taxi network by measuring flat-earth distances to edge
 * segments and nodes, and joins that place to a target node by a route. Each snap has two paths, a
 * lookup in a prebuilt latitude/longitude grid and a scan of the whole network, and both feed the
 * same selection step so that ties are settled alike. The grid only narrows the candidates; exact
 * distances decide. The route function takes the edge under the aircraft, compares leaving by
 * either end, and falls back to a given node when neither way works. Nothing is kept between
 * calls: the index and the graph belong to the caller or live for one call.
 */
#include "ftg/network/network_snapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "ftg/network/route_metric.h"
#include "ftg/network/shortest_paths.h"
#include "state/geometry.h"

namespace {

// The reach is exclusive for edges, since an edge must be strictly nearer than this, but inclusive
// for nodes.
constexpr double kEdgeReachM = 40.0;
constexpr double kNodeReachM = 500.0;
// Larger than any distance on the ground, so it also serves as the cost of a way that does not
// reach the target.
constexpr double kNoSnapDistance = 1e18;
constexpr std::int32_t kMaxCellsPerSide = 256;
// An item touching more cells than this goes on the list looked at by every query, which bounds
// the size of the grid's item list.
constexpr std::int64_t kMaxCellsPerItem = 64;
// Below this cosine (within about half a degree of a pole) the grid is not
// used: a metre east is too many degrees of longitude.
constexpr double kSmallestCosine = 0.01;

// Starts inside out, so the first point added sets all four bounds and a box without points is not
// finite. A NaN coordinate fails the comparisons in min and max and leaves the bounds as they
// were.
struct Box {
  double minLat = std::numeric_limits<double>::infinity();
  double maxLat = -std::numeric_limits<double>::infinity();
  double minLon = std::numeric_limits<double>::infinity();
  double maxLon = -std::numeric_limits<double>::infinity();

  void Add(const LatLon& point) {
    minLat = std::min(minLat, point.lat);
    maxLat = std::max(maxLat, point.lat);
    minLon = std::min(minLon, point.lon);
    maxLon = std::max(maxLon, point.lon);
  }
  bool Finite() const {
    return std::isfinite(minLat) && std::isfinite(maxLat) && std::isfinite(minLon) && std::isfinite(maxLon);
  }
};

// A box around `point` that holds every point within `metres` of it when
// the east offset is scaled by `cosine` or more. A little wider than exact,
// for rounding: the box only chooses what the exact test looks at.
Box BoxAround(const LatLon& point, double metres, double cosine) {
  const double latPad = metres / kMetresPerDegree * (1.0 + 1e-9) + 1e-12;
  // A degree of longitude shrinks with the cosine, so the pad grows: at cosine 0.5 it is twice the
  // latitude pad.
  const double lonPad = metres / (kMetresPerDegree * cosine) * (1.0 + 1e-9) + 1e-12;
  return Box{point.lat - latPad, point.lat + latPad, point.lon - lonPad, point.lon + lonPad};
}

std::int32_t CellOf(double value, double origin, double step, std::int32_t count) {
  const double cell = std::floor((value - origin) / step);
  // Written as a negated test so that NaN lands in cell 0 along with values below the origin. The
  // upper limit is tested before the cast because a huge double does not fit an int32.
  if (!(cell > 0.0)) return 0;
  return cell >= count - 1 ? count - 1 : static_cast<std::int32_t>(cell);
}

// Both ends are inclusive; a row1 of row0 - 1 makes an empty range that the filing loops skip.
struct CellRange {
  std::int32_t row0, row1, col0, col1;
  std::int64_t Count() const { return std::int64_t{row1 - row0 + 1} * (col1 - col0 + 1); }
};

CellRange CellsOf(const SnapGrid& grid, const Box& box) {
  return {CellOf(box.minLat, grid.lat0, grid.latStep, grid.rows), CellOf(box.maxLat, grid.lat0, grid.latStep, grid.rows),
          CellOf(box.minLon, grid.lon0, grid.lonStep, grid.cols), CellOf(box.maxLon, grid.lon0, grid.lonStep, grid.cols)};
}

// Files each item by the cells its box touches. Cells clamp at the grid's
// sides, the same way when filing and when asking, so an item and a query
// box that overlap always share a cell.
SnapGrid BuildGrid(const std::vector<Box>& boxes, double cellMetres) {
  SnapGrid grid;
  Box all;
  for (const Box& box : boxes) {
    if (!box.Finite()) continue;
    all.Add({box.minLat, box.minLon});
    all.Add({box.maxLat, box.maxLon});
  }
  // With no finite box there is no extent to divide. The grid keeps zero rows, and queries see
  // only the everywhere list.
  if (!all.Finite()) {
    for (std::size_t i = 0; i < boxes.size(); ++i) grid.everywhere.push_back(static_cast<std::int32_t>(i));
    return grid;
  }
  // The cosine of the middle latitude only shapes the cells to be roughly square. Filing and
  // asking both work in degrees, so it cannot change which boxes meet.
  const double cosine = std::max(CosineOfLatitude((all.minLat + all.maxLat) / 2.0), kSmallestCosine);
  grid.lat0 = all.minLat;
  grid.lon0 = all.minLon;
  // Cells grow when the network is too large for the cap. With 40 m cells, an extent of 10 km
  // gives 251 rows, while 20 km needs 500 steps, so the step becomes 20000 / 255, about 78 m, and
  // the rows stay at 256.
  grid.latStep = std::max(cellMetres / kMetresPerDegree, (all.maxLat - all.minLat) / (kMaxCellsPerSide - 1));
  grid.lonStep = std::max(cellMetres / (kMetresPerDegree * cosine), (all.maxLon - all.minLon) / (kMaxCellsPerSide - 1));
  grid.rows = std::min<std::int32_t>(kMaxCellsPerSide, static_cast<std::int32_t>((all.maxLat - all.minLat) / grid.latStep) + 1);
  grid.cols = std::min<std::int32_t>(kMaxCellsPerSide, static_cast<std::int32_t>((all.maxLon - all.minLon) / grid.lonStep) + 1);

  const std::size_t cells = static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.cols);
  std::vector<CellRange> ranges(boxes.size());
  // Counting pass of a counting sort. Each count goes one slot past its cell, so the running sum
  // turns it into start offsets: cells holding 2, 0 and 1 items give 0, 2, 0, 1 and then 0, 2, 2,
  // 3.
  std::vector<std::uint32_t> counts(cells + 1, 0);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    ranges[i] = CellsOf(grid, boxes[i]);
    if (!boxes[i].Finite() || ranges[i].Count() > kMaxCellsPerItem) {
      grid.everywhere.push_back(static_cast<std::int32_t>(i));
      ranges[i].row1 = ranges[i].row0 - 1;  // filed nowhere else
      continue;
    }
    for (std::int32_t r = ranges[i].row0; r <= ranges[i].row1; ++r) {
      for (std::int32_t c = ranges[i].col0; c <= ranges[i].col1; ++c) ++counts[static_cast<std::size_t>(r) * grid.cols + c + 1];
    }
  }
  for (std::size_t c = 1; c <= cells; ++c) counts[c] += counts[c - 1];
  // Copied before the filling pass, which uses counts as write cursors and moves each one to the
  // end of its cell.
  grid.start = counts;
  grid.items.resize(counts[cells]);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::int32_t r = ranges[i].row0; r <= ranges[i].row1; ++r) {
      for (std::int32_t c = ranges[i].col0; c <= ranges[i].col1; ++c) {
        grid.items[counts[static_cast<std::size_t>(r) * grid.cols + c]++] = static_cast<std::int32_t>(i);
      }
    }
  }
  return grid;
}

// Calls `visit` with every item whose box may touch `box`; an item filed in
// several cells may come more than once.
template <typename Visit>
void ForEachCandidate(const SnapGrid& grid, const Box& box, Visit&& visit) {
  // These items have no cell, so they must be offered before the early return for a missing grid.
  for (const std::int32_t item : grid.everywhere) visit(item);
  if (grid.rows == 0 || !box.Finite()) return;
  const CellRange range = CellsOf(grid, box);
  for (std::int32_t r = range.row0; r <= range.row1; ++r) {
    const std::size_t row = static_cast<std::size_t>(r) * grid.cols;
    // Cells of one row lie next to each other in items, so the whole column range is a single run.
    // The extra last entry of start closes the run of the final cell.
    for (std::uint32_t k = grid.start[row + range.col0]; k < grid.start[row + range.col1 + 1]; ++k) visit(grid.items[k]);
  }
}

// Gives infinity for an edge of fewer than two points, which has no segment to measure.
double EdgeDistance(const TaxiEdge& edge, const LatLon& position, double cosine) {
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < edge.points.size(); ++i) {
    nearest = std::min(nearest, PointToSegmentMetres(position, edge.points[i], edge.points[i + 1], cosine));
  }
  return nearest;
}

// Judges only the nearest edge and does not try the next one: with a runway edge at 5 m and a
// taxiway at 12 m the answer is -1. Callers pass an edge of at least two points, so front and back
// exist.
std::int32_t EdgeUnderAircraft(const TaxiEdge* best, const std::vector<RunwayGeometry>& runways, const LatLon& position) {
  if (!best || best->rwy) return -1;
  if (IsOnRunway(best->points.front(), runways) || IsOnRunway(best->points.back(), runways) ||
      IsOnRunway(position, runways))
    return -1;
  return best->id;
}

// When this is false the snaps scan the whole network. A grid without rows still counts as usable
// if its items are on the everywhere list.
bool GridUsable(const SnapGrid& grid, double cosine) { return cosine >= kSmallestCosine && (grid.rows > 0 || !grid.everywhere.empty()); }

const TaxiEdge* FirstEdgeWithId(const TaxiNetwork& network, std::int32_t id) {
  for (const TaxiEdge& edge : network.edges) {
    if (edge.id == id) return &edge;
  }
  return nullptr;
}

}  // namespace

TaxiNetworkIndex IndexTaxiNetwork(const TaxiNetwork& network) {
  TaxiNetworkIndex index;
  index.nodes.reserve(network.nodes.size());
  for (const auto& [id, position] : network.nodes) {
    index.nodes.push_back({id, position, CosineOfLatitude(position.lat)});
  }
  // The order makes a node's position in the list its tie-break rank, equal to the rank the scan
  // without an index gives it.
  std::sort(index.nodes.begin(), index.nodes.end(),
            [](const TaxiNetworkIndex::Node& x, const TaxiNetworkIndex::Node& y) { return x.id < y.id; });

  std::vector<Box> boxes;
  for (std::size_t e = 0; e < network.edges.size(); ++e) {
    const std::vector<LatLon>& points = network.edges[e].points;
    if (points.size() < 2) continue;
    for (std::size_t p = 0; p + 1 < points.size(); ++p) {
      // The segment and its box are pushed together because the grid stores one number for both:
      // item i is segments[i] and boxes[i].
      index.segments.push_back({static_cast<std::int32_t>(e), static_cast<std::int32_t>(p)});
      Box box;
      box.Add(points[p]);
      box.Add(points[p + 1]);
      boxes.push_back(box);
    }
  }
  index.segmentGrid = BuildGrid(boxes, kEdgeReachM);
  boxes.assign(index.nodes.size(), Box{});
  for (std::size_t i = 0; i < index.nodes.size(); ++i) boxes[i].Add(index.nodes[i].position);
  // Cells of half the reach: unless the cells were stretched, a query box 1000 m high crosses
  // about five rows.
  index.nodeGrid = BuildGrid(boxes, kNodeReachM / 2.0);
  return index;
}

std::int32_t NearestNetworkEdge(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                const LatLon& position, const TaxiNetworkIndex* index) {
  const double cosine = CosineOfLatitude(position.lat);
  // Starting at the reach itself makes the strict comparison below turn away an edge at exactly 40
  // m.
  double bestDistance = kEdgeReachM;
  std::int32_t best = -1;  // position in network.edges
  // The nearest edge, and of equally near edges the earliest: the answer of
  // a scan in list order, whatever order the index offers them in.
  const auto take = [&](std::int32_t e, double distance) {
    // If edges 3 and 7 are both 12 m away, 3 wins in either order. A segment offered twice changes
    // nothing, which the grid relies on because it may repeat items.
    if (distance < bestDistance || (best >= 0 && distance == bestDistance && e < best)) {
      bestDistance = distance;
      best = e;
    }
  };
  if (index && GridUsable(index->segmentGrid, cosine)) {
    // Segment by segment: an edge near enough to win has its nearest
    // segment among those near the aircraft. The squares only spare the
    // exact distance of segments that cannot win.
    double bound = bestDistance * bestDistance * (1.0 + 1e-9);
    ForEachCandidate(index->segmentGrid, BoxAround(position, kEdgeReachM, cosine), [&](std::int32_t i) {
      if (static_cast<std::size_t>(i) >= index->segments.size()) return;
      const TaxiNetworkIndex::Segment& segment = index->segments[i];
      if (static_cast<std::size_t>(segment.edge) >= network.edges.size()) return;
      const std::vector<LatLon>& points = network.edges[segment.edge].points;
      if (static_cast<std::size_t>(segment.point) + 1 >= points.size()) return;
      double north = 0.0;
      double east = 0.0;
      PointToSegmentOffset(position, points[segment.point], points[segment.point + 1], cosine, north, east);
      // The negated form also drops a NaN offset.
      if (!(north * north + east * east <= bound)) return;
      take(segment.edge, std::hypot(north, east));
      // Tightens as better edges turn up: from about 1600 at the start to about 144 once an edge
      // at 12 m is held.
      bound = bestDistance * bestDistance * (1.0 + 1e-9);
    });
  } else {
    for (std::size_t e = 0; e < network.edges.size(); ++e) {
      if (network.edges[e].points.size() >= 2) take(static_cast<std::int32_t>(e), EdgeDistance(network.edges[e], position, cosine));
    }
  }
  return EdgeUnderAircraft(best >= 0 ? &network.edges[best] : nullptr, runways, position);
}

std::string SnapToTaxiNetwork(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                              const LatLon& position, std::string& message, const TaxiNetworkIndex* index) {
  message.clear();
  const bool onRunway = IsOnRunway(position, runways);
  constexpr double kReachSquared = kNodeReachM * kNodeReachM;
  bool near = false;
  double bestDistance = kNoSnapDistance;
  double bestSquared = kNoSnapDistance;
  std::size_t bestOrdinal = 0;
  const std::string* best = nullptr;
  // The nearest node within reach and, of equally near ones, the one first in
  // id order. The squares only spare the exact distance of nodes that cannot
  // win: they differ from the exact squares by rounding alone.
  const auto consider = [&](std::size_t ordinal, const std::string& id, const LatLon& node, double cosine) {
    const double north = (node.lat - position.lat) * kMetresPerDegree;
    const double east = (node.lon - position.lon) * kMetresPerDegree * cosine;
    const double squared = north * north + east * east;
    if (!(squared <= kReachSquared * (1.0 + 1e-9))) return;
    // Asked only once a node is held, because a node refused for lying on a runway must not
    // tighten the limit.
    if (best && squared > bestSquared * (1.0 + 1e-9)) return;
    const double distance = std::hypot(north, east);
    if (!(distance <= kNodeReachM)) return;
    // Set before the runway test, so that afterwards a node in reach but on the runway can be told
    // from no node in reach; the two cases get different messages.
    near = true;
    if (best && !(distance < bestDistance || (distance == bestDistance && ordinal < bestOrdinal))) return;
    // Comes last so that the runway test runs only for nodes that would otherwise win. From a
    // runway, a node on it at 10 m is passed over for one clear of it at 60 m.
    if (onRunway && IsOnRunway(node, runways)) return;
    bestDistance = distance;
    bestSquared = squared;
    bestOrdinal = ordinal;
    best = &id;
  };

  // The latitude band any node within reach lies in, and its smallest cosine:
  // the widest the longitude reach can be.
  const double bandCosine = CosineOfLatitude(std::min(90.0, std::fabs(position.lat) + kNodeReachM / kMetresPerDegree));
  if (index && GridUsable(index->nodeGrid, bandCosine)) {
    ForEachCandidate(index->nodeGrid, BoxAround(position, kNodeReachM, bandCosine), [&](std::int32_t i) {
      if (static_cast<std::size_t>(i) >= index->nodes.size()) return;
      const TaxiNetworkIndex::Node& node = index->nodes[i];
      consider(static_cast<std::size_t>(i), node.id, node.position, node.cosine);
    });
  } else {
    // Sorted pointers give the same ranks as the index without copying the nodes, whatever order
    // the map yields.
    std::vector<const std::pair<const std::string, LatLon>*> nodes;
    nodes.reserve(network.nodes.size());
    for (const auto& entry : network.nodes) nodes.push_back(&entry);
    std::sort(nodes.begin(), nodes.end(), [](const auto* x, const auto* y) { return x->first < y->first; });
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      consider(i, nodes[i]->first, nodes[i]->second, CosineOfLatitude(nodes[i]->second.lat));
    }
  }
  if (best) return *best;
  message = near ? kNoNodeClearOfRunway : kNotOnTaxiNetwork;
  return {};
}

std::vector<std::int32_t> StartEdgeFromPosition(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                                const LatLon& position, const std::string& fallback,
                                                const std::string& target, std::string& message,
                                                std::string* startNode, const TaxiGraph* graph,
                                                const TaxiNetworkIndex* index) {
  TaxiGraph built;
  // Builds the graph on first need and keeps it in the outer pointer, so the search from the
  // second end reuses it.
  const auto graphOf = [&]() -> const TaxiGraph* {
    if (!graph) {
      built = MarkRunwayEdges(network, runways);
      graph = &built;
    }
    return graph;
  };
  const auto begin = [&](const std::string& node) {
    if (startNode) *startNode = node;
  };

  const std::int32_t under = NearestNetworkEdge(network, runways, position, index);
  const TaxiEdge* edge = under >= 0 ? FirstEdgeWithId(network, under) : nullptr;
  if (edge) {
    // The edge alone is the route when the target is one of its ends. It then begins at the
    // opposite end, and no search is run.
    if (target == edge->a || target == edge->b) {
      message.clear();
      begin(target == edge->a ? edge->b : edge->a);
      return {edge->id};
    }
    struct Way {
      const std::string* end;
      const std::string* other;
      std::vector<std::int32_t> path;
      std::string message;
      double cost = kNoSnapDistance;
    };
    // Each way has its own message, so only that of the chosen way reaches the caller.
    Way ways[2] = {{&edge->a, &edge->b, {}, {}, kNoSnapDistance}, {&edge->b, &edge->a, {}, {}, kNoSnapDistance}};
    for (Way& way : ways) {
      way.path = FindRunwayFreePath(network, runways, *way.end, target, way.message, graphOf());
      const auto endPosition = network.nodes.find(*way.end);
      if (!way.path.empty() && endPosition != network.nodes.end()) {
        const LatLon& at = endPosition->second;
        // The straight line to the end plus the path beyond it: 30 m to a and 400 m onward cost
        // 430, 120 m to b and 250 m onward cost 370, so the route leaves by b. A way with an empty
        // path keeps the huge cost and cannot win.
        way.cost = FlatDistance(position, at, at.lat) + SumEdgeLengths(network, way.path);
      }
    }
    if (std::min(ways[0].cost, ways[1].cost) < kNoSnapDistance) {
      Way& chosen = ways[0].cost <= ways[1].cost ? ways[0] : ways[1];
      message = chosen.message;
      // The path starts at the chosen end, so the edge under the aircraft is put in front and the
      // route begins at its other end. If the path already runs back over that edge first, adding
      // it would list it twice, and the route begins at the chosen end.
      if (chosen.path.front() != edge->id) {
        chosen.path.insert(chosen.path.begin(), edge->id);
        begin(*chosen.other);
      } else {
        begin(*chosen.end);
      }
      return chosen.path;
    }
  }
  begin(fallback);
  // Reached without an edge under the aircraft or after both ways failed. The graph is the
  // caller's, the one built above, or null if no search has needed one yet.
  return FindRunwayFreePath(network, runways, fallback, target, message, graph);
}

double SumEdgeLengths(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds) {
  // Going through the network against a set, not through the list, counts repeats once: ids 4, 9,
  // 4 with lengths 100 and 50 m give 150.
  const std::unordered_set<std::int32_t> listed(edgeIds.begin(), edgeIds.end());
  double total = 0.0;
  for (const TaxiEdge& edge : network.edges) {
    if (listed.count(edge.id)) total += PolylineMetres(edge.points);
  }
  return total;
}
