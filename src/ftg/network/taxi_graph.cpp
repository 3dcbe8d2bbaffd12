#include "ftg/network/taxi_graph.h"

#include <algorithm>
#include <cmath>

#include "ftg/network/route_metric.h"
#include "state/geometry.h"

namespace {

constexpr double kRunwayFactor = 4.0;
constexpr double kSampleSpacingM = 25.0;

// The range of sample numbers j in [1, k - 1] whose position p + d * j / k
// (one coordinate) can lie within [low, high]; empty when first > last. A
// number more on each side: the test that follows is exact, this only keeps
// it from walking the samples far from the strip.
struct SampleRange {
  double first = 1.0;
  double last = 0.0;
};

SampleRange Intersect(SampleRange range, double start, double delta, double k, double low, double high) {
  if (delta == 0.0) {
    if (start < low || start > high) range.last = range.first - 1.0;
    return range;
  }
  double from = (low - start) * k / delta;
  double to = (high - start) * k / delta;
  if (from > to) std::swap(from, to);
  range.first = std::max(range.first, std::floor(from) - 1.0);
  range.last = std::min(range.last, std::ceil(to) + 1.0);
  return range;
}

// Whether a sample of segment p-q (k samples apart) lies on the strip. The
// samples are walked only where the strip's box lets them be, so a segment
// of any length costs about the strip's length in samples.
bool SegmentSamplesOnStrip(const LatLon& p, const LatLon& q, double k, const RunwayStrip& strip) {
  const double latPad = strip.halfWidth / kMetresPerDegree;
  const double lowLat = std::min(strip.a.lat, strip.b.lat) - latPad;
  const double highLat = std::max(strip.a.lat, strip.b.lat) + latPad;
  SampleRange range{1.0, k - 1.0};
  range = Intersect(range, p.lat, q.lat - p.lat, k, lowLat, highLat);
  // The east scale is smallest where the box is farthest from the equator.
  const double cosine = std::cos(std::max(std::fabs(lowLat), std::fabs(highLat)) * kPiP1 / 180.0);
  if (cosine > 1e-6 && std::fabs(highLat) < 90.0 && std::fabs(lowLat) < 90.0) {
    const double lonPad = strip.halfWidth / (kMetresPerDegree * cosine);
    range = Intersect(range, p.lon, q.lon - p.lon, k, std::min(strip.a.lon, strip.b.lon) - lonPad,
                      std::max(strip.a.lon, strip.b.lon) + lonPad);
  }
  for (double j = range.first; j <= range.last; j += 1.0) {
    const LatLon sample{p.lat + (q.lat - p.lat) * j / k, p.lon + (q.lon - p.lon) * j / k};
    if (PointToSegmentMetres(sample, strip.a, strip.b) <= strip.halfWidth) return true;
  }
  return false;
}

}  // namespace

RunwayStrip RunwayStripOf(const RunwayGeometry& runway) {
  return RunwayStrip{runway.a, runway.b, runway.width / 2.0 + 8.0};
}

bool IsEdgeOnRunway(const std::vector<LatLon>& points, const std::vector<RunwayStrip>& strips) {
  if (strips.empty()) return false;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const LatLon& p = points[i];
    const LatLon& q = points[i + 1];
    const double length = FlatDistance(p, q, p.lat);
    if (!std::isfinite(length)) continue;
    const double k = std::max(std::ceil(length / kSampleSpacingM), 2.0);
    for (const RunwayStrip& strip : strips) {
      if (SegmentSamplesOnStrip(p, q, k, strip)) return true;
    }
  }
  return false;
}

bool IsOnRunway(const LatLon& point, const std::vector<RunwayGeometry>& runways) {
  if (runways.empty()) return false;
  const double cosine = CosineOfLatitude(point.lat);
  return std::any_of(runways.begin(), runways.end(), [&](const RunwayGeometry& runway) {
    return PointToSegmentMetres(point, runway.a, runway.b, cosine) <= runway.width / 2.0 + 8.0;
  });
}

TaxiGraph MarkRunwayEdges(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways) {
  if (!network.available) return {};
  std::vector<RunwayStrip> strips;
  strips.reserve(runways.size());
  for (const RunwayGeometry& runway : runways) strips.push_back(RunwayStripOf(runway));

  struct EdgeLinks {
    const TaxiEdge* edge;
    double cost;
    bool runway;
  };
  std::vector<EdgeLinks> usable;
  usable.reserve(network.edges.size());
  for (const TaxiEdge& edge : network.edges) {
    if (edge.points.size() < 2) continue;
    const bool onRunway = edge.rwy || IsEdgeOnRunway(edge.points, strips);
    const double cost = EdgeCostMetres(edge.points) * (onRunway ? kRunwayFactor : 1.0);
    if (!std::isfinite(cost)) continue;
    usable.push_back({&edge, cost, onRunway});
  }

  TaxiGraph graph;
  graph.nodeIds.reserve(usable.size() * 2);
  for (const EdgeLinks& item : usable) {
    graph.nodeIds.push_back(item.edge->a);
    graph.nodeIds.push_back(item.edge->b);
  }
  std::sort(graph.nodeIds.begin(), graph.nodeIds.end());
  graph.nodeIds.erase(std::unique(graph.nodeIds.begin(), graph.nodeIds.end()), graph.nodeIds.end());
  graph.numberOf.reserve(graph.nodeIds.size());
  for (std::size_t n = 0; n < graph.nodeIds.size(); ++n) graph.numberOf.emplace(graph.nodeIds[n], static_cast<std::int32_t>(n));

  // Counted first, then filled in edge order, so each node's links keep it.
  graph.firstLink.assign(graph.nodeIds.size() + 1, 0);
  std::vector<std::pair<std::int32_t, std::int32_t>> ends;
  ends.reserve(usable.size());
  for (const EdgeLinks& item : usable) {
    const std::int32_t a = graph.numberOf.at(item.edge->a);
    const std::int32_t b = graph.numberOf.at(item.edge->b);
    ends.emplace_back(a, b);
    ++graph.firstLink[a + 1];
    ++graph.firstLink[b + 1];
  }
  for (std::size_t n = 1; n < graph.firstLink.size(); ++n) graph.firstLink[n] += graph.firstLink[n - 1];
  graph.links.resize(graph.firstLink.back());
  std::vector<std::uint32_t> next(graph.firstLink.begin(), graph.firstLink.end() - 1);
  for (std::size_t i = 0; i < usable.size(); ++i) {
    const auto [a, b] = ends[i];
    const EdgeLinks& item = usable[i];
    graph.links[next[a]++] = TaxiLink{b, item.edge->id, item.cost, item.runway};
    graph.links[next[b]++] = TaxiLink{a, item.edge->id, item.cost, item.runway};
  }
  return graph;
}
