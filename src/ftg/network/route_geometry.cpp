#include "ftg/network/route_geometry.h"

#include <algorithm>

#include "ftg/network/route_metric.h"
#include "util/log.h"

namespace {

// Metres from a polyline's point to `to`, with the cosine at that point.
double FromPoint(const LatLon& point, const LatLon& to) { return FlatDistance(point, to, point.lat); }

}  // namespace

double DistanceToNearerEnd(const LatLon& point, const std::vector<LatLon>& polyline) {
  if (polyline.empty()) return 1e18;
  return std::min(FromPoint(point, polyline.back()), FromPoint(point, polyline.front()));
}

std::vector<LatLon> ChainRouteEdges(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds) {
  // A repeated id in the network: the last edge wins.
  std::unordered_map<std::int32_t, const TaxiEdge*> byId;
  for (const TaxiEdge& edge : network.edges) byId[edge.id] = &edge;

  std::vector<std::vector<LatLon>> parts;
  for (const std::int32_t id : edgeIds) {
    const auto it = byId.find(id);
    if (it != byId.end() && it->second->points.size() >= 2) parts.push_back(it->second->points);
  }
  if (parts.size() >= 2 &&
      DistanceToNearerEnd(parts[0].back(), parts[1]) > DistanceToNearerEnd(parts[0].front(), parts[1]))
    std::reverse(parts[0].begin(), parts[0].end());

  std::vector<LatLon> chain;
  for (std::vector<LatLon>& part : parts) {
    if (!chain.empty() && FromPoint(part.front(), chain.back()) > FromPoint(part.back(), chain.back()))
      std::reverse(part.begin(), part.end());
    for (const LatLon& point : part) {
      if (chain.empty() || !(point == chain.back())) chain.push_back(point);
    }
  }
  return chain;
}

std::string CurvePairKey(const std::string& a, const std::string& b) {
  return a < b ? a + '\x1F' + b : b + '\x1F' + a;
}

void ShortcutWithCurves(const CurveMap& curves, std::vector<std::int32_t>& runEdges,
                        std::vector<std::string>& runNodes) {
  const std::size_t lastPass = 2 * runEdges.size() + 4;
  for (std::size_t pass = 0; pass <= lastPass; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < runEdges.size() && !changed; ++i) {
      for (std::size_t span = runEdges.size() - i; span >= 1 && !changed; --span) {
        const std::string& a = runNodes[i];
        const std::string& b = runNodes[i + span];
        if (a == b) continue;
        const auto curve = curves.find(CurvePairKey(a, b));
        if (curve == curves.end()) continue;
        const auto first = runEdges.begin() + static_cast<std::ptrdiff_t>(i);
        const auto last = first + static_cast<std::ptrdiff_t>(span);
        if (std::find(first, last, curve->second) != last) continue;
        const std::int32_t shortcut = curve->second;
        runEdges.erase(first + 1, last);
        runEdges[i] = shortcut;
        runNodes.erase(runNodes.begin() + static_cast<std::ptrdiff_t>(i + 1),
                       runNodes.begin() + static_cast<std::ptrdiff_t>(i + span));
        changed = true;
      }
    }
    if (!changed) return;
  }
}

std::vector<std::int32_t> ApplyJunctionCurves(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds,
                                              const std::string& startNode, int* breaks) {
  if (breaks) *breaks = 0;
  CurveMap curves;
  // The first edge with an id, as a scan of the list finds it.
  std::unordered_map<std::int32_t, const TaxiEdge*> byId;
  for (const TaxiEdge& edge : network.edges) {
    byId.emplace(edge.id, &edge);
    if (edge.cseg) curves.emplace(CurvePairKey(edge.a, edge.b), edge.id);
  }
  if (edgeIds.empty() || startNode.empty() || curves.empty()) return edgeIds;
  const auto find = [&](std::size_t t) -> const TaxiEdge* {
    if (t >= edgeIds.size()) return nullptr;
    const auto it = byId.find(edgeIds[t]);
    return it == byId.end() ? nullptr : it->second;
  };

  std::vector<std::int32_t> out;
  std::string current = startNode;
  int breaksSeen = 0;
  std::size_t t = 0;
  while (t < edgeIds.size()) {
    std::vector<std::string> runNodes{current};
    std::vector<std::int32_t> runEdges;
    for (; t < edgeIds.size(); ++t) {
      const TaxiEdge* edge = find(t);
      if (!edge) break;
      if (edge->a == current) {
        current = edge->b;
      } else if (edge->b == current) {
        current = edge->a;
      } else {
        break;
      }
      runEdges.push_back(edge->id);
      runNodes.push_back(current);
    }
    if (!runEdges.empty()) {
      ShortcutWithCurves(curves, runEdges, runNodes);
      out.insert(out.end(), runEdges.begin(), runEdges.end());
      continue;
    }
    // This edge does not continue from where the route stands.
    out.push_back(edgeIds[t]);
    ++breaksSeen;
    if (const TaxiEdge* edge = find(t)) {
      const TaxiEdge* next = find(t + 1);
      current = next && (next->a == edge->a || next->b == edge->a) ? edge->a : edge->b;
    }
    ++t;
  }
  if (breaksSeen > 0) {
    WriteLogLine("ftg sweeps: route is not one chain (" + std::to_string(breaksSeen) +
                 " break(s)) - junction curves applied per contiguous run");
  }
  if (breaks) *breaks = breaksSeen;
  return out;
}
