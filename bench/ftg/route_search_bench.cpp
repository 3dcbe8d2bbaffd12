// The route searches of follow-the-greens beside Boost.Graph on the same
// graph and weights, and the snapping of 300 aircraft to KROC's network.
//
//   Search/<net>/Ours          ShortestPathOnNetwork from one node over the
//                              whole graph (runway links allowed), with the
//                              tie-breaks by node id
//   Search/<net>/Boost         dijkstra_shortest_paths from the same node on
//                              an adjacency list of the same links and costs
//   RunwayFree/<net>/Ours      FindRunwayFreePath between node pairs that
//                              have a runway-free path, the graph given
//   RunwayFree/<net>/Boost     dijkstra_shortest_paths on the runway-free
//                              links, then the path read back (Boost has no
//                              target to stop at)
//   RunwayFree/<net>/BoostStop the same, stopped at the target by a visitor
//                              that throws
//   Snap300/...                NearestNetworkEdge and SnapToTaxiNetwork for
//                              300 aircraft about KROC, with the network's
//                              index and with the plain scans
//
// <net>: KROC and LZIB (their taxinet.json and runways), Grid10k (100 x 100
// nodes 40 m apart with a little jitter, a row of runway edges). Repetitions
// run interleaved (support/interleaved_main.cpp).
#include <benchmark/benchmark.h>

// GCC takes an edge iterator of Boost.Graph for one it may read before
// setting; it does not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ftg/network/network_snapping.h"
#include "ftg/network/shortest_paths.h"
#include "ftg/network/taxi_graph.h"
#include "service/taxi_network_reader.h"

namespace {

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, double, boost::property<boost::edge_index_t, std::int32_t>>>;
using Vertex = boost::graph_traits<BoostGraph>::vertex_descriptor;

struct Airport {
  TaxiNetwork network;
  std::vector<RunwayGeometry> runways;
  TaxiGraph graph;
  BoostGraph all;         // every link
  BoostGraph runwayFree;  // the links off runways
  std::vector<std::int32_t> sources;                  // node numbers
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // joined without runways
};

nlohmann::json ReadJson(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

std::string DataFile(const std::string& airport, const std::string& file) {
  return std::string(VARNOKE_SOURCE_DIR) + "/data/airports/" + airport + "/" + file;
}

BoostGraph BoostOf(const TaxiGraph& graph, bool withRunways) {
  BoostGraph boosted(graph.NodeCount());
  for (std::size_t n = 0; n < graph.NodeCount(); ++n) {
    for (const TaxiLink& link : graph.LinksOf(static_cast<std::int32_t>(n))) {
      if (link.runway && !withRunways) continue;
      boost::add_edge(n, static_cast<std::size_t>(link.neighbour), {link.cost, link.edgeId}, boosted);
    }
  }
  return boosted;
}

void Finish(Airport& airport) {
  airport.graph = MarkRunwayEdges(airport.network, airport.runways);
  airport.all = BoostOf(airport.graph, true);
  airport.runwayFree = BoostOf(airport.graph, false);
  std::mt19937 random(11);
  const std::size_t count = airport.graph.NodeCount();
  for (int i = 0; i < 64; ++i) airport.sources.push_back(static_cast<std::int32_t>(random() % count));
  while (airport.pairs.size() < 64) {
    const auto from = static_cast<std::int32_t>(random() % count);
    const auto to = static_cast<std::int32_t>(random() % count);
    std::string message;
    const auto path = FindRunwayFreePath(airport.network, airport.runways, airport.graph.nodeIds[from],
                                         airport.graph.nodeIds[to], message, &airport.graph);
    if (!path.empty() && message.empty()) airport.pairs.emplace_back(from, to);
  }
}

Airport Sample(const std::string& icao) {
  Airport airport;
  TaxiNetworkCleanup cleanup;
  airport.network = ReadTaxiNetwork(ReadJson(DataFile(icao, "taxinet.json")), 0, cleanup);
  for (const nlohmann::json& entry : ReadJson(DataFile(icao, "runways.json")).at("runways")) {
    RunwayGeometry runway;
    runway.a = {entry.at("a")[0].get<double>(), entry.at("a")[1].get<double>()};
    runway.b = {entry.at("b")[0].get<double>(), entry.at("b")[1].get<double>()};
    runway.width = entry.value("width", 45.0);
    airport.runways.push_back(runway);
  }
  Finish(airport);
  return airport;
}

Airport Grid(int side) {
  Airport airport;
  TaxiNetwork& network = airport.network;
  network.available = true;
  network.pubRev = "grid";
  std::mt19937 random(5);
  std::uniform_real_distribution<double> jitter(-5.0, 5.0);
  const auto id = [side](int x, int y) {
    std::string name = "n";
    name += std::to_string(y * side + x);
    return name;
  };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double north = y * 40.0 + jitter(random);
      const double east = x * 40.0 + jitter(random);
      network.nodes[id(x, y)] = {50.0 + north / 111320.0, 8.0 + east / (111320.0 * 0.6427876)};
    }
  }
  std::int32_t next = 1;
  const auto link = [&](int x0, int y0, int x1, int y1, bool runway) {
    TaxiEdge edge;
    edge.id = next++;
    edge.a = id(x0, y0);
    edge.b = id(x1, y1);
    edge.rwy = runway;
    edge.points = {network.nodes.at(edge.a), network.nodes.at(edge.b)};
    network.edges.push_back(std::move(edge));
  };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (x + 1 < side) link(x, y, x + 1, y, y == side / 2);
      if (y + 1 < side) link(x, y, x, y + 1, false);
    }
  }
  Finish(airport);
  return airport;
}

const Airport& AirportNamed(const std::string& name) {
  static const Airport kroc = Sample("KROC");
  static const Airport lzib = Sample("LZIB");
  static const Airport grid = Grid(100);
  return name == "KROC" ? kroc : name == "LZIB" ? lzib : grid;
}

void SearchOurs(benchmark::State& state, const std::string& name) {
  const Airport& airport = AirportNamed(name);
  std::vector<std::vector<SearchSource>> sources;
  for (const std::int32_t node : airport.sources) sources.push_back({{airport.graph.nodeIds[node], 0.0, 1}});
  TaxiSearchTables tables;
  std::size_t i = 0;
  for (auto _ : state) {
    ShortestPathOnNetwork(tables, airport.graph, sources[i++ % sources.size()], true);
    benchmark::DoNotOptimize(tables.nodes.data());
  }
}

void SearchBoost(benchmark::State& state, const std::string& name) {
  const Airport& airport = AirportNamed(name);
  std::vector<double> distance(boost::num_vertices(airport.all));
  std::vector<Vertex> predecessor(boost::num_vertices(airport.all));
  std::size_t i = 0;
  for (auto _ : state) {
    const Vertex source = static_cast<Vertex>(airport.sources[i++ % airport.sources.size()]);
    boost::dijkstra_shortest_paths(airport.all, source,
                                   boost::predecessor_map(predecessor.data()).distance_map(distance.data()));
    benchmark::DoNotOptimize(distance.data());
  }
}

void RunwayFreeOurs(benchmark::State& state, const std::string& name) {
  const Airport& airport = AirportNamed(name);
  std::string message;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = airport.pairs[i++ % airport.pairs.size()];
    const std::vector<std::int32_t> path = FindRunwayFreePath(
        airport.network, airport.runways, airport.graph.nodeIds[from], airport.graph.nodeIds[to], message, &airport.graph);
    benchmark::DoNotOptimize(path.data());
  }
}

// The edge ids from `from` to `to` along Boost's predecessors.
std::vector<std::int32_t> PathOf(const BoostGraph& graph, const std::vector<Vertex>& predecessor, Vertex from, Vertex to) {
  std::vector<std::int32_t> path;
  for (Vertex v = to; v != from; v = predecessor[v]) {
    const auto [edge, found] = boost::edge(predecessor[v], v, graph);
    path.push_back(found ? boost::get(boost::edge_index, graph, edge) : -1);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

struct Reached {};
struct StopAt : boost::default_dijkstra_visitor {
  Vertex target;
  explicit StopAt(Vertex t) : target(t) {}
  void examine_vertex(Vertex v, const BoostGraph&) const {
    if (v == target) throw Reached{};
  }
};

void RunwayFreeBoost(benchmark::State& state, const std::string& name, bool stop) {
  const Airport& airport = AirportNamed(name);
  std::vector<double> distance(boost::num_vertices(airport.runwayFree));
  std::vector<Vertex> predecessor(boost::num_vertices(airport.runwayFree));
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = airport.pairs[i++ % airport.pairs.size()];
    const auto params = boost::predecessor_map(predecessor.data()).distance_map(distance.data());
    if (stop) {
      try {
        boost::dijkstra_shortest_paths(airport.runwayFree, static_cast<Vertex>(from),
                                       params.visitor(StopAt(static_cast<Vertex>(to))));
      } catch (const Reached&) {
      }
    } else {
      boost::dijkstra_shortest_paths(airport.runwayFree, static_cast<Vertex>(from), params);
    }
    const std::vector<std::int32_t> path = PathOf(airport.runwayFree, predecessor, from, to);
    benchmark::DoNotOptimize(path.data());
  }
}

// 300 aircraft about KROC: two in three within 30 m of an edge, the rest
// anywhere within 1.5 km of the field.
std::vector<LatLon> Aircraft() {
  const Airport& airport = AirportNamed("KROC");
  std::mt19937 random(3);
  std::vector<LatLon> positions;
  std::uniform_real_distribution<double> near(-0.00027, 0.00027);
  std::uniform_real_distribution<double> far(-0.0135, 0.0135);
  const LatLon centre = airport.network.nodes.begin()->second;
  while (positions.size() < 300) {
    if (positions.size() % 3 != 2) {
      const TaxiEdge& edge = airport.network.edges[random() % airport.network.edges.size()];
      const LatLon& base = edge.points[random() % edge.points.size()];
      positions.push_back({base.lat + near(random), base.lon + near(random)});
    } else {
      positions.push_back({centre.lat + far(random), centre.lon + far(random)});
    }
  }
  return positions;
}

void SnapEdges(benchmark::State& state, bool indexed) {
  const Airport& airport = AirportNamed("KROC");
  const TaxiNetworkIndex index = IndexTaxiNetwork(airport.network);
  const std::vector<LatLon> aircraft = Aircraft();
  for (auto _ : state) {
    for (const LatLon& position : aircraft) {
      benchmark::DoNotOptimize(NearestNetworkEdge(airport.network, airport.runways, position, indexed ? &index : nullptr));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * aircraft.size()));
}

void SnapNodes(benchmark::State& state, bool indexed) {
  const Airport& airport = AirportNamed("KROC");
  const TaxiNetworkIndex index = IndexTaxiNetwork(airport.network);
  const std::vector<LatLon> aircraft = Aircraft();
  std::string message;
  for (auto _ : state) {
    for (const LatLon& position : aircraft) {
      benchmark::DoNotOptimize(
          SnapToTaxiNetwork(airport.network, airport.runways, position, message, indexed ? &index : nullptr));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * aircraft.size()));
}

void IndexNetwork(benchmark::State& state) {
  const Airport& airport = AirportNamed("KROC");
  for (auto _ : state) benchmark::DoNotOptimize(IndexTaxiNetwork(airport.network));
}

const bool kRegistered = [] {
  for (const std::string name : {"KROC", "LZIB", "Grid10k"}) {
    benchmark::RegisterBenchmark(("Search/" + name + "/Ours").c_str(), SearchOurs, name)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Search/" + name + "/Boost").c_str(), SearchBoost, name)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("RunwayFree/" + name + "/Ours").c_str(), RunwayFreeOurs, name)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("RunwayFree/" + name + "/Boost").c_str(), RunwayFreeBoost, name, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("RunwayFree/" + name + "/BoostStop").c_str(), RunwayFreeBoost, name, true)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Snap300/NearestNetworkEdge/Indexed", SnapEdges, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Snap300/NearestNetworkEdge/Plain", SnapEdges, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Snap300/SnapToTaxiNetwork/Indexed", SnapNodes, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Snap300/SnapToTaxiNetwork/Plain", SnapNodes, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Snap300/IndexTaxiNetwork", IndexNetwork)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
