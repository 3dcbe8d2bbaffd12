// The route searches of follow-the-greens beside Boost.Graph on the same
// graph and weights, and the snapping of 300 aircraft to each airport's
// network.
//
//   Search/<net>/Ours          ShortestPathOnNetwork from one node over the
//                              whole graph (runway links allowed), with the
//                              tie-breaks by node id
//   Search/<net>/Boost         Boost's Dijkstra from the same node over an
//                              adjacency list of the same links and costs
//   RunwayFree/<net>/Ours      FindRunwayFreePath between node pairs that
//                              have a runway-free path, the graph given
//   RunwayFree/<net>/Boost     Boost's Dijkstra on the runway-free links,
//                              stopped at the target, then the path read back
//   Snap300/<airport>/...      NearestNetworkEdge and SnapToTaxiNetwork for
//                              300 aircraft about the airport, with the
//                              network's index and with the plain scans
//
// Boost's side is its fastest use: dijkstra_shortest_paths_no_color_map_no_init
// with distance and predecessor maps kept between searches (only the entries
// a search touched are reset for the next), and a stop at the target without
// an exception: when the target is taken its distance is set aside as
// infinite, which Boost reads as "nothing left to reach", and put back after.
//
// <net>: every airport of the airport folder (taxinet.json, runways.json when
// there is one), Synth169 (a made-up network of 169 nodes and 222 edges with
// a runway across it, the size of a large airport's) and Grid10k (100 x 100
// nodes 40 m apart with a little jitter, a row of runway edges). The folder
// is the first argument that is not a flag, else VARNOKE_AIRPORT_DIR, else
// the repository's data/airports; it is either one airport's folder or a
// folder of them, one per ICAO code:
//
//   route_search_bench [airport folder] [benchmark flags]
//
// An iteration searches from each of 64 sources, or between each of 64
// pairs, once; the time per search is the iteration's over 64 (items per
// second). Each case runs kRepetitions times, the repetitions of all cases
// interleaved (support/interleaved.h); compare the medians.
#include <benchmark/benchmark.h>

// GCC takes an edge iterator of Boost.Graph for one it may read before
// setting; it does not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths_no_color_map.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ftg/network/network_snapping.h"
#include "ftg/network/shortest_paths.h"
#include "ftg/network/taxi_graph.h"
#include "interleaved.h"
#include "service/taxi_network_reader.h"

namespace {

constexpr int kRepetitions = 9;

using BoostGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double, boost::property<boost::edge_index_t, std::int32_t>>>;
using Vertex = boost::graph_traits<BoostGraph>::vertex_descriptor;

struct Airport {
  std::string name;
  bool sample = false;  // read from the airport folder: its aircraft are snapped too
  TaxiNetwork network;
  std::vector<RunwayGeometry> runways;
  TaxiGraph graph;
  BoostGraph all;         // every link
  BoostGraph runwayFree;  // the links off runways
  std::vector<std::int32_t> sources;                         // node numbers
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // joined without runways
};

nlohmann::json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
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

// The graphs, 64 sources and 64 pairs joined by a runway-free path; false
// when the network has no such pairs to search between.
bool Finish(Airport& airport) {
  airport.graph = MarkRunwayEdges(airport.network, airport.runways);
  airport.all = BoostOf(airport.graph, true);
  airport.runwayFree = BoostOf(airport.graph, false);
  const std::size_t count = airport.graph.NodeCount();
  if (count < 2) return false;
  std::mt19937 random(11);
  for (int i = 0; i < 64; ++i) airport.sources.push_back(static_cast<std::int32_t>(random() % count));
  for (int tries = 0; airport.pairs.size() < 64 && tries < 100000; ++tries) {
    const auto from = static_cast<std::int32_t>(random() % count);
    const auto to = static_cast<std::int32_t>(random() % count);
    std::string message;
    const auto path = FindRunwayFreePath(airport.network, airport.runways, airport.graph.nodeIds[from],
                                         airport.graph.nodeIds[to], message, &airport.graph);
    if (!path.empty() && message.empty()) airport.pairs.emplace_back(from, to);
  }
  return !airport.pairs.empty();
}

std::unique_ptr<Airport> Sample(const std::filesystem::path& folder) {
  auto airport = std::make_unique<Airport>();
  airport->name = folder.filename().string();
  airport->sample = true;
  TaxiNetworkCleanup cleanup;
  airport->network = ReadTaxiNetwork(ReadJson(folder / "taxinet.json"), 0, cleanup);
  if (std::filesystem::exists(folder / "runways.json")) {
    for (const nlohmann::json& entry : ReadJson(folder / "runways.json").at("runways")) {
      RunwayGeometry runway;
      runway.a = {entry.at("a")[0].get<double>(), entry.at("a")[1].get<double>()};
      runway.b = {entry.at("b")[0].get<double>(), entry.at("b")[1].get<double>()};
      runway.width = entry.value("width", 45.0);
      airport->runways.push_back(runway);
    }
  }
  if (!Finish(*airport)) {
    std::fprintf(stderr, "%s: no two nodes joined without runways, left out\n", airport->name.c_str());
    return nullptr;
  }
  return airport;
}

// Nodes on a side x side square 40 m apart with up to 5 m of jitter, and
// links between neighbours as `keep` picks them; `runway` marks the links
// that lie on a runway.
std::unique_ptr<Airport> Grid(const std::string& name, int side,
                              const std::function<bool(int x, int y, bool east)>& keep,
                              const std::function<bool(int x, int y, bool east)>& runway) {
  auto airport = std::make_unique<Airport>();
  airport->name = name;
  TaxiNetwork& network = airport->network;
  network.available = true;
  network.pubRev = name;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> jitter(-5.0, 5.0);
  const auto id = [side](int x, int y) {
    std::string text = "n";
    text += std::to_string(y * side + x);
    return text;
  };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double north = y * 40.0 + jitter(random);
      const double east = x * 40.0 + jitter(random);
      network.nodes[id(x, y)] = {50.0 + north / 111320.0, 8.0 + east / (111320.0 * 0.6427876)};
    }
  }
  std::int32_t next = 1;
  const auto link = [&](int x0, int y0, int x1, int y1, bool onRunway) {
    TaxiEdge edge;
    edge.id = next++;
    edge.a = id(x0, y0);
    edge.b = id(x1, y1);
    edge.rwy = onRunway;
    edge.points = {network.nodes.at(edge.a), network.nodes.at(edge.b)};
    network.edges.push_back(std::move(edge));
  };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (x + 1 < side && keep(x, y, true)) link(x, y, x + 1, y, runway(x, y, true));
      if (y + 1 < side && keep(x, y, false)) link(x, y, x, y + 1, runway(x, y, false));
    }
  }
  Finish(*airport);
  return airport;
}

std::unique_ptr<Airport> Grid10k() {
  constexpr int kSide = 100;
  return Grid(
      "Grid10k", kSide, [](int, int, bool) { return true; },
      [](int, int y, bool east) { return east && y == kSide / 2; });
}

// 13 x 13 nodes joined by a random spanning tree of the grid's links and as
// many more of them as make 222 edges; the east links of the middle row are
// a runway.
std::unique_ptr<Airport> Synth169() {
  constexpr int kSide = 13;
  constexpr std::size_t kEdges = 222;
  struct GridLink {
    int x, y;
    bool east;
  };
  std::vector<GridLink> links;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (x + 1 < kSide) links.push_back({x, y, true});
      if (y + 1 < kSide) links.push_back({x, y, false});
    }
  }
  std::mt19937 random(169);
  std::shuffle(links.begin(), links.end(), random);
  std::vector<int> parent(kSide * kSide);
  std::iota(parent.begin(), parent.end(), 0);
  const std::function<int(int)> root = [&](int n) { return parent[n] == n ? n : parent[n] = root(parent[n]); };
  std::vector<bool> chosen(links.size(), false);
  std::size_t count = 0;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const GridLink& l = links[i];
    const int a = root(l.y * kSide + l.x);
    const int b = root(l.east ? l.y * kSide + l.x + 1 : (l.y + 1) * kSide + l.x);
    if (a == b) continue;
    parent[a] = b;
    chosen[i] = true;
    ++count;
  }
  for (std::size_t i = 0; i < links.size() && count < kEdges; ++i) {
    if (!chosen[i]) {
      chosen[i] = true;
      ++count;
    }
  }
  std::vector<std::vector<bool>> kept(2, std::vector<bool>(kSide * kSide, false));  // [east][node]
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (chosen[i]) kept[links[i].east ? 1 : 0][links[i].y * kSide + links[i].x] = true;
  }
  return Grid(
      "Synth169", kSide, [&kept](int x, int y, bool east) { return kept[east ? 1 : 0][y * kSide + x]; },
      [](int, int y, bool east) { return east && y == kSide / 2; });
}

// One airport's folder, or a folder of them.
std::vector<std::unique_ptr<Airport>> Samples(const std::filesystem::path& folder) {
  std::vector<std::unique_ptr<Airport>> airports;
  std::vector<std::filesystem::path> folders;
  if (std::filesystem::exists(folder / "taxinet.json")) {
    folders.push_back(folder);
  } else if (std::filesystem::is_directory(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (std::filesystem::exists(entry.path() / "taxinet.json")) folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
  }
  for (const std::filesystem::path& one : folders) {
    if (auto airport = Sample(one)) airports.push_back(std::move(airport));
  }
  return airports;
}

// Each iteration searches from every source, or between every pair, once.
void CountSearches(benchmark::State& state, std::size_t perIteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
}

void SearchOurs(benchmark::State& state, const Airport& airport) {
  std::vector<std::vector<SearchSource>> sources;
  for (const std::int32_t node : airport.sources) sources.push_back({{airport.graph.nodeIds[node], 0.0, 1}});
  TaxiSearchTables tables;
  for (auto _ : state) {
    for (const std::vector<SearchSource>& source : sources) {
      ShortestPathOnNetwork(tables, airport.graph, source, true);
      benchmark::DoNotOptimize(tables.nodes.data());
    }
  }
  CountSearches(state, sources.size());
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Distance and predecessor maps kept between searches; a search notes the
// vertices it reached, and only those are reset for the next.
class BoostMaps {
 public:
  explicit BoostMaps(const BoostGraph& graph)
      : distance_(boost::num_vertices(graph), kInfinity), predecessor_(boost::num_vertices(graph)) {
    std::iota(predecessor_.begin(), predecessor_.end(), Vertex{0});
    reached_.reserve(boost::num_vertices(graph));
  }

  // From `from` over every link of `graph`, stopping once `to` is taken
  // (none: the whole component).
  void Search(const BoostGraph& graph, Vertex from, Vertex to = boost::graph_traits<BoostGraph>::null_vertex()) {
    for (const Vertex v : reached_) distance_[v] = kInfinity;
    reached_.clear();
    distance_[from] = 0.0;
    Visitor visitor{this, to};
    boost::dijkstra_shortest_paths_no_color_map_no_init(
        graph, from, predecessor_.data(), distance_.data(), boost::get(boost::edge_weight, graph),
        boost::get(boost::vertex_index, graph), std::less<double>(), std::plus<double>(), kInfinity, 0.0, visitor);
    if (stoppedAt_ != boost::graph_traits<BoostGraph>::null_vertex()) {
      distance_[stoppedAt_] = setAside_;
      stoppedAt_ = boost::graph_traits<BoostGraph>::null_vertex();
    }
  }

  const std::vector<double>& distance() const { return distance_; }
  const std::vector<Vertex>& predecessor() const { return predecessor_; }

 private:
  struct Visitor : boost::default_dijkstra_visitor {
    BoostMaps* maps;
    Vertex target;
    Visitor(BoostMaps* m, Vertex t) : maps(m), target(t) {}
    void discover_vertex(Vertex v, const BoostGraph&) const { maps->reached_.push_back(v); }
    // Taken: every path to it is known. Infinite, it tells the search that
    // nothing more can be reached, and the search returns.
    void examine_vertex(Vertex v, const BoostGraph&) const {
      if (v != target) return;
      maps->setAside_ = maps->distance_[v];
      maps->stoppedAt_ = v;
      maps->distance_[v] = kInfinity;
    }
  };

  std::vector<double> distance_;
  std::vector<Vertex> predecessor_;
  std::vector<Vertex> reached_;
  Vertex stoppedAt_ = boost::graph_traits<BoostGraph>::null_vertex();
  double setAside_ = 0.0;
};

void SearchBoost(benchmark::State& state, const Airport& airport) {
  BoostMaps maps(airport.all);
  for (auto _ : state) {
    for (const std::int32_t source : airport.sources) {
      maps.Search(airport.all, static_cast<Vertex>(source));
      benchmark::DoNotOptimize(maps.distance().data());
    }
  }
  CountSearches(state, airport.sources.size());
}

void RunwayFreeOurs(benchmark::State& state, const Airport& airport) {
  std::string message;
  for (auto _ : state) {
    for (const auto& [from, to] : airport.pairs) {
      const std::vector<std::int32_t> path = FindRunwayFreePath(airport.network, airport.runways,
                                                                airport.graph.nodeIds[from], airport.graph.nodeIds[to],
                                                                message, &airport.graph);
      benchmark::DoNotOptimize(path.data());
    }
  }
  CountSearches(state, airport.pairs.size());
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

void RunwayFreeBoost(benchmark::State& state, const Airport& airport) {
  BoostMaps maps(airport.runwayFree);
  for (auto _ : state) {
    for (const auto& [from, to] : airport.pairs) {
      maps.Search(airport.runwayFree, static_cast<Vertex>(from), static_cast<Vertex>(to));
      const std::vector<std::int32_t> path = PathOf(airport.runwayFree, maps.predecessor(), from, to);
      benchmark::DoNotOptimize(path.data());
    }
  }
  CountSearches(state, airport.pairs.size());
}

// 300 aircraft about the airport: two in three within 30 m of an edge, the
// rest anywhere within 1.5 km of a node.
std::vector<LatLon> Aircraft(const Airport& airport) {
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

void SnapEdges(benchmark::State& state, const Airport& airport, bool indexed) {
  const TaxiNetworkIndex index = IndexTaxiNetwork(airport.network);
  const std::vector<LatLon> aircraft = Aircraft(airport);
  for (auto _ : state) {
    for (const LatLon& position : aircraft) {
      benchmark::DoNotOptimize(NearestNetworkEdge(airport.network, airport.runways, position, indexed ? &index : nullptr));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * aircraft.size()));
}

void SnapNodes(benchmark::State& state, const Airport& airport, bool indexed) {
  const TaxiNetworkIndex index = IndexTaxiNetwork(airport.network);
  const std::vector<LatLon> aircraft = Aircraft(airport);
  std::string message;
  for (auto _ : state) {
    for (const LatLon& position : aircraft) {
      benchmark::DoNotOptimize(
          SnapToTaxiNetwork(airport.network, airport.runways, position, message, indexed ? &index : nullptr));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * aircraft.size()));
}

void IndexNetwork(benchmark::State& state, const Airport& airport) {
  for (auto _ : state) benchmark::DoNotOptimize(IndexTaxiNetwork(airport.network));
}

template <typename... Args>
void Register(const std::string& name, Args&&... args) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kRepetitions)
      ->DisplayAggregatesOnly(true);
}

void RegisterAll(const std::vector<std::unique_ptr<Airport>>& airports) {
  for (const auto& owned : airports) {
    const Airport& airport = *owned;
    const std::string& name = airport.name;
    Register("Search/" + name + "/Ours", SearchOurs, std::cref(airport));
    Register("Search/" + name + "/Boost", SearchBoost, std::cref(airport));
    Register("RunwayFree/" + name + "/Ours", RunwayFreeOurs, std::cref(airport));
    Register("RunwayFree/" + name + "/Boost", RunwayFreeBoost, std::cref(airport));
  }
  for (const auto& owned : airports) {
    const Airport& airport = *owned;
    if (!airport.sample) continue;
    const std::string prefix = "Snap300/" + airport.name;
    Register(prefix + "/NearestNetworkEdge/Indexed", SnapEdges, std::cref(airport), true);
    Register(prefix + "/NearestNetworkEdge/Plain", SnapEdges, std::cref(airport), false);
    Register(prefix + "/SnapToTaxiNetwork/Indexed", SnapNodes, std::cref(airport), true);
    Register(prefix + "/SnapToTaxiNetwork/Plain", SnapNodes, std::cref(airport), false);
    Register(prefix + "/IndexTaxiNetwork", IndexNetwork, std::cref(airport));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder = std::string(VARNOKE_SOURCE_DIR) + "/data/airports";
  if (const char* fromEnvironment = std::getenv("VARNOKE_AIRPORT_DIR"); fromEnvironment && *fromEnvironment) {
    folder = fromEnvironment;
  }
  std::vector<char*> flags{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--", 0) == 0) {
      flags.push_back(argv[i]);
    } else {
      folder = argv[i];
    }
  }
  std::vector<std::unique_ptr<Airport>> airports;
  try {
    airports = Samples(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), e.what());
    return 1;
  }
  if (airports.empty()) std::fprintf(stderr, "%s: no airport with a taxinet.json\n", folder.string().c_str());
  airports.push_back(Synth169());
  airports.push_back(Grid10k());
  RegisterAll(airports);
  return RunBenchmarksInterleaved(static_cast<int>(flags.size()), flags.data());
}
