/*
 * Turns lists of taxi edge ids into polylines and reshapes them as routes. Ids are resolved
 * through maps of pointers into the network's edges: for drawing and notes the last edge of a
 * repeated id wins, for chaining legs and taking curves the first. Chaining legs gives an edge
 * list and the nodes its cuts removed, and the note builder compares both to name points the route
 * no longer passes. No state is kept between calls.
 */
#include "ftg/network/route_geometry.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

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

LastEdgeById IndexEdgesLastWins(const TaxiNetwork& network) {
  LastEdgeById byId;
  byId.reserve(network.edges.size());
  // Assignment, unlike emplace, lets a later edge replace an earlier one. The pointers hold while
  // network.edges is neither resized nor destroyed.
  for (const TaxiEdge& edge : network.edges) byId[edge.id] = &edge;
  return byId;
}

std::vector<LatLon> ChainRouteEdges(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds,
                                    const LatLon* start) {
  return ChainRouteEdges(IndexEdgesLastWins(network), edgeIds, start);
}

std::vector<LatLon> ChainRouteEdgesFrom(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds,
                                        const std::string& startNode) {
  const auto node = network.nodes.find(startNode);
  return ChainRouteEdges(network, edgeIds, node == network.nodes.end() ? nullptr : &node->second);
}

std::vector<LatLon> ChainRouteEdges(const LastEdgeById& byId, const std::vector<std::int32_t>& edgeIds,
                                    const LatLon* start) {
  std::vector<std::vector<LatLon>> parts;
  for (const std::int32_t id : edgeIds) {
    const auto it = byId.find(id);
    if (it != byId.end() && it->second->points.size() >= 2) parts.push_back(it->second->points);
  }
  // If the first edge ends 40 m from the second edge's nearer end and starts 0 m from it, 40 > 0
  // turns it round. A tie keeps the stored direction.
  if (parts.size() >= 2 &&
      DistanceToNearerEnd(parts[0].back(), parts[1]) > DistanceToNearerEnd(parts[0].front(), parts[1]))
    std::reverse(parts[0].begin(), parts[0].end());
  // Alone, the edge runs from the end the route starts at; a tie keeps it.
  if (parts.size() == 1 && start && FromPoint(*start, parts[0].back()) < FromPoint(*start, parts[0].front()))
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

// The separator keeps the two ids apart: without it the pairs "1", "23" and "12", "3" would both
// read "123".
std::string CurvePairKey(const std::string& a, const std::string& b) {
  return a < b ? a + '\x1F' + b : b + '\x1F' + a;
}

// A pass makes at most one replacement, then the scan restarts, as the indices have shifted. The
// run's first and last node stay, so the caller's position after the run still holds. With nodes
// A, B, C, D, edges 1, 2, 3 and curve 9 between B and D, i = 1 and span = 2 match: edges become 1,
// 9 and nodes A, B, D.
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
        // Without this check a curve already taken would be replaced by itself in pass after pass,
        // and later places would not get their turn.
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
    // Follows edges while they touch the current node at either end. t stops on the edge that does
    // not fit; the next round meets it with an empty run and counts the break.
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
    // The broken edge is left at its a end if the next edge touches that, else at b. An unknown
    // edge does not move the current node, so a known edge after it can go on from there.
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

namespace {

// One edge of a walk: the node it leaves from and the node it reaches ("",
// "" for an edge the network lacks), and whether it goes on from the step
// before it.
struct WalkStep {
  std::int32_t edge = -1;
  std::string from;
  std::string to;
  bool joined = false;
};

// The first step and steps of unknown edges stay unjoined. An index past the end, as after a cut
// at the tail, does nothing.
void Rejoin(std::vector<WalkStep>& steps, std::size_t at) {
  if (at < steps.size()) steps[at].joined = at > 0 && !steps[at].from.empty() && steps[at - 1].to == steps[at].from;
}

}  // namespace

std::vector<std::int32_t> ChainLegs(const TaxiNetwork& network, const std::vector<RouteLeg>& legs,
                                    std::vector<std::string>* passedOver) {
  std::unordered_map<std::int32_t, const TaxiEdge*> byId;
  for (const TaxiEdge& edge : network.edges) byId.emplace(edge.id, &edge);
  std::vector<WalkStep> steps;
  for (const RouteLeg& leg : legs) {
    std::string at = leg.start;
    for (const std::int32_t id : leg.edges) {
      WalkStep step{id, "", "", false};
      const auto found = byId.find(id);
      if (found != byId.end()) {
        const TaxiEdge& edge = *found->second;
        const bool forward = edge.a == at;
        // An edge that does not touch the node reached is walked from a to b. Within a leg its
        // from then differs from the previous to, so Rejoin marks the start of a new stretch.
        step.from = forward || edge.b == at ? at : edge.a;
        step.to = forward ? edge.b : edge.b == at ? edge.a : edge.b;
        at = step.to;
      }
      steps.push_back(std::move(step));
      Rejoin(steps, steps.size() - 1);
    }
  }

  // Maps an edge to its step among those before k, where no edge occurs twice. In A-B, B-C, C-B,
  // B-D by edges 1, 2, 2, 3 the second 2 is met at k = 2 and returns to B, last left at step 1:
  // steps 1 and 2 go, C is passed over and the route is 1, 3.
  std::unordered_map<std::int32_t, std::size_t> taken;
  for (std::size_t k = 0; k < steps.size();) {
    const auto [earlier, first] = taken.try_emplace(steps[k].edge, k);
    if (first) {
      ++k;
      continue;
    }
    std::size_t stretch = k;
    while (stretch > 0 && steps[stretch].joined) --stretch;
    std::size_t from = k + 1;  // no cut back to a node: the edge alone goes
    // The closed walk is sought inside one unbroken stretch; when the edge was taken in an earlier
    // stretch, this step is dropped alone.
    if (steps[k].joined && earlier->second >= stretch) {
      // The smallest closed walk: back to the last time the walk left the
      // node it returns to, so a loop taken before that stays.
      for (std::size_t i = k + 1; i-- > stretch;) {
        if (steps[i].from == steps[k].to) {
          from = i;
          break;
        }
      }
    }
    const std::size_t cutFrom = from <= k ? from : k;
    // The node step k arrives at is not listed, since the walk still stands there after the cut.
    if (passedOver && from <= k) {
      for (std::size_t i = cutFrom; i < k; ++i) passedOver->push_back(steps[i].to);
    }
    for (std::size_t i = cutFrom; i <= k; ++i) {
      const auto entry = taken.find(steps[i].edge);
      // The earlier use of the repeated edge can lie before the cut, as in A-B, B-C, C-A, A-B; its
      // entry must survive, so an entry goes only when it points at a removed step.
      if (entry != taken.end() && entry->second == i) taken.erase(entry);
    }
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(cutFrom), steps.begin() + static_cast<std::ptrdiff_t>(k + 1));
    // The step that slides into the gap has a new predecessor, and it has not been examined yet,
    // so k resumes on it.
    Rejoin(steps, cutFrom);
    k = cutFrom;
  }

  std::vector<std::int32_t> route;
  route.reserve(steps.size());
  for (const WalkStep& step : steps) route.push_back(step.edge);
  return route;
}

std::vector<PlacedPoint> NumberedPoints(const std::string& what, const std::vector<std::string>& nodes) {
  std::vector<PlacedPoint> points;
  points.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) points.push_back({nodes[i], what + " " + std::to_string(i + 1)});
  return points;
}

std::string LeftOutNote(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds,
                        const std::string& start, const std::vector<PlacedPoint>& points,
                        const std::vector<std::string>& cutOut) {
  const auto isCut = [&](const std::string& node) {
    return std::find(cutOut.begin(), cutOut.end(), node) != cutOut.end();
  };
  if (edgeIds.empty() || std::none_of(points.begin(), points.end(),
                                      [&](const PlacedPoint& point) { return isCut(point.node); }))
    return {};
  const LastEdgeById byId = IndexEdgesLastWins(network);
  // A node cut at one place may still be passed at another, so being in cutOut is not enough to be
  // named.
  std::unordered_set<std::string> passed{start};
  for (const std::int32_t id : edgeIds) {
    const auto edge = byId.find(id);
    if (edge == byId.end()) continue;
    passed.insert(edge->second->a);
    passed.insert(edge->second->b);
  }
  std::vector<std::string> names;
  for (const PlacedPoint& point : points) {
    if (point.name.empty() || !isCut(point.node) || passed.count(point.node) ||
        std::find(names.begin(), names.end(), point.name) != names.end())
      continue;
    names.push_back(point.name);
  }
  if (names.empty()) return {};
  std::string note;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) note += i + 1 == names.size() ? " and " : ", ";
    note += names[i];
  }
  // No empty name gets into names, so note[0] exists; the cast keeps toupper's argument in the
  // range it accepts.
  note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
  return note + (names.size() == 1 ? " is" : " are") + " left out of the route";
}

std::string AppendRemark(const std::string& remark, const std::string& more) {
  if (remark.empty()) return more;
  if (more.empty()) return remark;
  return remark + ". " + more;
}
