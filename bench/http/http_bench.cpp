// The HTTPS client against the local service, beside the same requests on a
// bare libcurl easy handle. Both trust the same CA set (the system's bundle
// and the service's throw-away CA; the bare handle parses it for each new
// connection, our client keeps it parsed), ask for the same encodings and read with libcurl's default buffer, so the
// difference is the client's own work per request (the pool, the options,
// the header and time-out bookkeeping, its multi-handle loop).
//
// Each benchmark makes one request through our client and one on the bare
// handle in turn, which of them first alternating, and times each on its
// own: both sides see the same moment of a machine whose load drifts. Its
// counters are each side's median in microseconds, the ratio of the medians
// (ours / bare) and the median of each pair's ratio; the time is that of both
// requests.
//
// On a kept connection, the same one for both sides (the bare handle runs in
// libcurl's multi loop on our pool's connection, so the service answers both
// on one connection and one of its threads; on connections of their own the
// two sides drifted apart by up to 10 % from run to run with the threads'
// places): the version GET, a light-command POST, the KROC airport map
// (36.5 KB once decoded) and its 304 revalidation. On a cold connection (a
// TCP connect and a TLS handshake per request): the version GET, with the
// pool emptied before each request on our side and a new easy handle and
// curl_easy_perform on the bare side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bare_handle.h"
#include "platform/http/connection_pool.h"
#include "platform/http/http_route.h"
#include "platform/http/https_client.h"
#include "platform/http/service_address.h"
#include "support/local_service.h"

namespace {

const char* const kVersionPath = "/api/version?platform=revadirid";
const char* const kMapPath = "/api/holds/KROC";
const char* const kCommandPath = "/api/status/KROC";
const char* const kToken = "BENCH-TOKEN";
const char* const kCommandOff = R"({"id":"A1","on":false})";
const char* const kCommandOn = R"({"id":"A1","on":true})";

// A freshly started service answers its first requests markedly slower
// (threads and allocator warming up); without this, whichever loop ran
// first paid for it.
void WarmUp(const LocalService& service) {
  BareHandle handle(service, kVersionPath);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until && handle.Perform() == 200) {
  }
}

// The repository's sample airports, KROC among them.
const LocalService& Service() {
  static const LocalService service;
  static const bool warm = (WarmUp(service), true);
  (void)warm;
  return service;
}

// The map's entity tag, as the first read gives it.
std::string MapEtag() {
  BareHandle handle(Service(), kMapPath);
  return handle.Perform() == 200 ? handle.etag() : std::string();
}

// ------------------------------------------------------------ side by side

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// One request of each side per iteration, `ours` first in every other one;
// each returns false when its request failed. One untimed request of each
// side first opens the connections a kept-connection benchmark keeps.
void SideBySide(benchmark::State& state, const std::function<bool()>& ours, const std::function<bool()>& bare) {
  if (!ours() || !bare()) {
    state.SkipWithError("the service did not answer");
    return;
  }
  std::vector<double> oursUs;
  std::vector<double> bareUs;
  std::vector<double> pairRatios;
  bool oursFirst = true;
  for (auto _ : state) {
    double pair = 0.0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool ourTurn = (turn == 0) == oursFirst;
      const std::int64_t start = NowNs();
      const bool ok = ourTurn ? ours() : bare();
      const double us = static_cast<double>(NowNs() - start) / 1000.0;
      if (!ok) {
        state.SkipWithError(ourTurn ? "our request failed" : "the bare request failed");
        return;
      }
      (ourTurn ? oursUs : bareUs).push_back(us);
      pair += us;
    }
    oursFirst = !oursFirst;
    pairRatios.push_back(oursUs.back() / bareUs.back());
    state.SetIterationTime(pair / 1e6);
  }
  const double ourMedian = Median(oursUs);
  const double bareMedian = Median(bareUs);
  state.counters["ours_us"] = ourMedian;
  state.counters["bare_us"] = bareMedian;
  state.counters["ratio"] = bareMedian > 0.0 ? ourMedian / bareMedian : 0.0;
  state.counters["pair_ratio"] = Median(pairRatios);
}

#define SIDE_BY_SIDE(name) BENCHMARK(name)->UseManualTime()->MinTime(2.0)->Repetitions(5)

// ------------------------------------------------------------ kept connection

void BM_VersionGetKeptConnection(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  BareHandle handle(Service(), kVersionPath);
  std::string body;
  SideBySide(
      state, [&] { return HttpGet(kDefaultApiHost, 443, kVersionPath, body, ""); },
      [&] { return handle.PerformOnPooledConnection() == 200; });
}
SIDE_BY_SIDE(BM_VersionGetKeptConnection);

// A light command as the worker posts it, switching one KROC bar off and on.
void BM_LightCommandPost(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  BareHandle handle(Service(), kCommandPath, kCommandOff);
  std::string body;
  bool ourOn = false;
  bool bareOn = false;
  SideBySide(
      state,
      [&] {
        ourOn = !ourOn;
        return HttpPost(kDefaultApiHost, 443, kCommandPath, ourOn ? kCommandOn : kCommandOff, body, kToken);
      },
      [&] {
        bareOn = !bareOn;
        handle.SetBody(bareOn ? kCommandOn : kCommandOff);
        return handle.PerformOnPooledConnection() == 200;
      });
}
SIDE_BY_SIDE(BM_LightCommandPost);

// The whole map, as a first read or a changed map brings it.
void BM_AirportMapGet(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  BareHandle handle(Service(), kMapPath);
  std::string body;
  SideBySide(
      state, [&] { return HttpGet(kDefaultApiHost, 443, kMapPath, body, kToken); },
      [&] { return handle.PerformOnPooledConnection() == 200; });
  state.counters["bytes"] = static_cast<double>(body.size());
}
SIDE_BY_SIDE(BM_AirportMapGet);

// The map revalidated with its entity tag: 304, no body.
void BM_AirportMapRevalidate(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  const std::string etag = MapEtag();
  if (etag.empty()) {
    state.SkipWithError("the map came without an entity tag");
    return;
  }
  BareHandle handle(Service(), kMapPath, "", etag);
  std::string body;
  int status = 0;
  SideBySide(
      state,
      [&] {
        HttpGetWithHeaders(kDefaultApiHost, 443, kMapPath, body, kToken, etag, &status, nullptr, nullptr, nullptr);
        return status == 304;
      },
      [&] { return handle.PerformOnPooledConnection() == 304; });
}
SIDE_BY_SIDE(BM_AirportMapRevalidate);

// ------------------------------------------------------------ cold connection

void BM_VersionGetColdConnection(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  std::string body;
  SideBySide(
      state,
      [&] {
        ClosePooledConnectionsForTest();
        return HttpGet(kDefaultApiHost, 443, kVersionPath, body, "");
      },
      [&] {
        BareHandle handle(Service(), kVersionPath);
        return handle.Perform() == 200;
      });
  ClosePooledConnectionsForTest();
}
SIDE_BY_SIDE(BM_VersionGetColdConnection);

}  // namespace
