// An airport's taxi network (taxinet.json) in a local frame, and the shortest
// way through it. Nodes are the network's points; each edge runs from node a
// to node b along its centreline. Edges are used both ways.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/local_frame.h"
#include "sim/path_line.h"

struct TaxiNode {
  std::string id;
  Vec2 at;
  bool hold = false;  // a runway holding point
};

struct TaxiEdge {
  std::size_t a = 0;
  std::size_t b = 0;
  std::string name;     // the taxiway's name, "" when it has none
  bool runway = false;  // runs along a runway
  PathLine line;        // from a to b
};

class TaxiGraph {
 public:
  std::vector<TaxiNode> nodes;
  std::vector<TaxiEdge> edges;

  std::optional<std::size_t> FindNode(const std::string& id) const;
  // The edges that meet at a node.
  const std::vector<std::size_t>& EdgesAt(std::size_t node) const { return edgesAt_[node]; }
  std::size_t OtherEnd(std::size_t edge, std::size_t node) const;
  // The edge's centreline walked from `node`, one of its ends.
  PathLine Walk(std::size_t edge, std::size_t node) const;

  std::size_t AddNode(TaxiNode node);
  std::size_t AddEdge(TaxiEdge edge);
  // A node at `point` on the network: an existing node within a metre of the
  // nearest centreline point, else a new one that splits the nearest edge
  // there. `offset` gets the distance from `point` to the network.
  std::size_t Attach(Vec2 point, double* offset);

 private:
  std::vector<std::vector<std::size_t>> edgesAt_;
};

// Reads a taxi network document: "nodes" (id -> [lat, lon]), "edges" ({"a",
// "b", "name", "rwy", "shape": [[lat, lon], ...]}) and "holdNodes" (ids).
// Other members are allowed. Throws InputError naming the place. An edge
// from a node back to itself leads nowhere: it is left out, with a line in
// `notes` when given.
TaxiGraph ReadTaxiNetwork(const nlohmann::json& doc, const LocalFrame& frame,
                          std::vector<std::string>* notes = nullptr);

struct PathCosts {
  // Length along runways counts this many times, so taxiing keeps off them
  // unless there is no other way.
  double runwayFactor = 10;
  std::optional<std::size_t> blockedEdge;
};

struct TaxiPath {
  std::vector<std::size_t> nodes;      // from the first to the last
  std::vector<std::size_t> edges;      // edges[i] joins nodes[i] and nodes[i + 1]
  std::vector<double> nodeAlong;       // each node's distance along `line`
  PathLine line;
};

// The cheapest way from node `from` to node `to` (Dijkstra), or nothing when
// there is none.
std::optional<TaxiPath> ShortestPath(const TaxiGraph& graph, std::size_t from, std::size_t to,
                                     const PathCosts& costs = {});
