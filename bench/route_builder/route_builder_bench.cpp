// The route builder's work for one aircraft at a stand of KROC and of LZIB,
// each under 2 ms:
// - JoinCandidates: the up to four join routes from the aircraft to the
//   first node of a departure route, as the builder asks for them (the
//   search graph built inside), and with the graph and snap index built
//   beforehand, to show what the graph costs;
// - SelectStdRoute: a departure route chosen for the aircraft as the
//   builder does it without the host: its path, join node and holds laid,
//   the hold choices, the join candidates and the composed preview;
// - Recompose: the preview composed again after a pick (the join and the
//   hold known).
// Logging is off. Arguments: 0 KROC, 1 LZIB.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ftg/network/join_routes.h"
#include "ftg/network/network_snapping.h"
#include "ftg/network/std_route_composition.h"
#include "ftg/sample_airport.h"

namespace {

using namespace ftgtest;

struct Case {
  SampleAirport airport;
  SampleAirport::Gate gate;
  FtgStandardRoute route;
};

const Case& CaseOf(std::int64_t which) {
  static const std::vector<Case> cases = [] {
    std::vector<Case> all;
    SampleAirport kroc = LoadSampleAirport("KROC");
    const SampleAirport::Gate krocGate = kroc.GateNamed("GA_Tml_Gate");
    const FtgStandardRoute krocRoute = kroc.Route("DEP 22 A-22");
    all.push_back({std::move(kroc), krocGate, krocRoute});
    SampleAirport lzib = LoadSampleAirport("LZIB");
    const SampleAirport::Gate lzibGate = lzib.GateNamed("Stand 5");
    const FtgStandardRoute lzibRoute = lzib.Route("DEP 04 D-04");
    all.push_back({std::move(lzib), lzibGate, lzibRoute});
    return all;
  }();
  return cases.at(static_cast<std::size_t>(which));
}

std::string SnappedNode(const Case& c) {
  std::string message;
  return SnapToTaxiNetwork(c.airport.network, c.airport.runways, c.gate.position, message);
}

void JoinCandidates(benchmark::State& state) {
  const Case& c = CaseOf(state.range(0));
  const std::string snapped = SnappedNode(c);
  std::size_t offered = 0;
  for (auto _ : state) {
    const std::vector<FtgJoinRoute> routes =
        BuildRouteFromAircraft(c.airport.network, c.airport.runways, c.gate.position, c.gate.heading, snapped,
                               c.route.nodes.front(), kJoinRouteCount);
    offered = routes.size();
    benchmark::DoNotOptimize(routes.data());
  }
  state.SetLabel(c.airport.icao + ", " + std::to_string(offered) + " routes");
}
BENCHMARK(JoinCandidates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void JoinCandidatesPrebuiltGraph(benchmark::State& state) {
  const Case& c = CaseOf(state.range(0));
  const std::string snapped = SnappedNode(c);
  const TaxiGraph graph = MarkRunwayEdges(c.airport.network, c.airport.runways);
  const TaxiNetworkIndex index = IndexTaxiNetwork(c.airport.network);
  for (auto _ : state) {
    const std::vector<FtgJoinRoute> routes =
        BuildRouteFromAircraft(c.airport.network, c.airport.runways, c.gate.position, c.gate.heading, snapped,
                               c.route.nodes.front(), kJoinRouteCount, &graph, &index);
    benchmark::DoNotOptimize(routes.data());
  }
  state.SetLabel(c.airport.icao);
}
BENCHMARK(JoinCandidatesPrebuiltGraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void SelectStdRoute(benchmark::State& state) {
  const Case& c = CaseOf(state.range(0));
  const std::string snapped = SnappedNode(c);
  std::size_t edges = 0;
  for (auto _ : state) {
    FtgRouteBuildState build = LayStdRoute(c.airport.network, c.airport.runways, c.airport.bars, c.airport.icao,
                                           "BENCH1", c.route, c.gate.position);
    ChooseHolds(build, &c.route);
    const std::vector<FtgJoinRoute> candidates =
        BuildRouteFromAircraft(c.airport.network, c.airport.runways, c.gate.position, c.gate.heading, snapped,
                               build.JoinNode(), kJoinRouteCount);
    const StdRouteComposition composition = ComposeStdRoute(c.airport.network, c.airport.runways, build, c.route,
                                                            candidates, 0, &c.gate.position);
    edges = composition.edges.size();
    benchmark::DoNotOptimize(composition.edges.data());
  }
  state.SetLabel(c.airport.icao + ", " + std::to_string(edges) + " edges");
}
BENCHMARK(SelectStdRoute)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Recompose(benchmark::State& state) {
  const Case& c = CaseOf(state.range(0));
  FtgRouteBuildState build = LayStdRoute(c.airport.network, c.airport.runways, c.airport.bars, c.airport.icao,
                                         "BENCH1", c.route, c.gate.position);
  ChooseHolds(build, &c.route);
  const std::vector<FtgJoinRoute> candidates =
      BuildRouteFromAircraft(c.airport.network, c.airport.runways, c.gate.position, c.gate.heading, SnappedNode(c),
                             build.JoinNode(), kJoinRouteCount);
  for (auto _ : state) {
    const StdRouteComposition composition = ComposeStdRoute(c.airport.network, c.airport.runways, build, c.route,
                                                            candidates, 0, &c.gate.position);
    benchmark::DoNotOptimize(composition.edges.data());
  }
  state.SetLabel(c.airport.icao);
}
BENCHMARK(Recompose)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
