// The ground-map export's costs, side by side in one run:
//  - SimplifyPolyline (and the kept points collected) against
//    boost::geometry::simplify on the same polylines, 0.5 m; the set-up checks
//    that both keep the same points;
//  - the GRP map reader on a generated 16 MiB map text (two 8 MiB files, the
//    limits of the reader): reading the files, parsing for an airport whose
//    maps make up half the text, parsing for an airport that has none, and
//    the whole document with its hash;
//  - what one timer call pays of an export (a slice of the sector walk): on
//    the KROC sample and on a sector of 6000 elements of 512 points near the
//    airport, with that 16 MiB map text waiting for the export thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <nlohmann/json.hpp>

#include "config/settings.h"
#include "groundmap/document.h"
#include "groundmap/export.h"
#include "groundmap/grp_files.h"
#include "groundmap/grp_parser.h"
#include "groundmap/polyline.h"
#include "groundmap/sector_host.h"
#include "state/ground_map_queue.h"
#include "state/shared_state.h"

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostLine = bg::model::linestring<BoostPoint>;

// ------------------------------------------------------------ simplification

struct Polylines {
  std::vector<std::vector<LocalPoint>> ours;
  std::vector<BoostLine> boost;
};

// 64 random walks of `n` points in metres: steps of about 1 to 3 m with
// sideways jitter, as digitised taxiway edges are.
const Polylines& PolylinesOf(int n) {
  static std::map<int, Polylines> made;
  Polylines& p = made[n];
  if (!p.ours.empty()) return p;
  std::mt19937 random(static_cast<unsigned>(n));
  std::normal_distribution<double> step(0.0, 1.0);
  for (int line = 0; line < 64; ++line) {
    std::vector<LocalPoint> points;
    BoostLine boostLine;
    double x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
      x += 1.0 + std::abs(step(random));
      y += step(random);
      points.push_back({x, y});
      boostLine.push_back(BoostPoint(x, y));
    }
    // Both must keep the same points, or the comparison means nothing.
    BoostLine simplified;
    bg::simplify(boostLine, simplified, 0.5);
    const std::vector<bool> keep = SimplifyPolyline(points, 0.5);
    std::size_t k = 0;
    bool same = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!keep[i]) continue;
      same = same && k < simplified.size() && simplified[k].x() == points[i].x && simplified[k].y() == points[i].y;
      ++k;
    }
    if (!same || k != simplified.size()) {
      std::fprintf(stderr, "groundmap_bench: SimplifyPolyline and boost::geometry::simplify keep different points "
                           "(%d points, line %d)\n", n, line);
      std::exit(1);
    }
    p.ours.push_back(std::move(points));
    p.boost.push_back(std::move(boostLine));
  }
  return p;
}

void BM_SimplifyPolyline(benchmark::State& state) {
  const Polylines& lines = PolylinesOf(static_cast<int>(state.range(0)));
  std::vector<LocalPoint> kept;
  for (auto _ : state) {
    for (const std::vector<LocalPoint>& line : lines.ours) {
      const std::vector<bool> keep = SimplifyPolyline(line, 0.5);
      kept.clear();
      for (std::size_t i = 0; i < line.size(); ++i)
        if (keep[i]) kept.push_back(line[i]);
      benchmark::DoNotOptimize(kept.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.ours.size()) * state.range(0));
}

void BM_BoostSimplify(benchmark::State& state) {
  const Polylines& lines = PolylinesOf(static_cast<int>(state.range(0)));
  BoostLine kept;
  for (auto _ : state) {
    for (const BoostLine& line : lines.boost) {
      kept.clear();
      bg::simplify(line, kept, 0.5);
      benchmark::DoNotOptimize(kept.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.boost.size()) * state.range(0));
}

BENCHMARK(BM_SimplifyPolyline)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_BoostSimplify)->Arg(64)->Arg(512)->Arg(4096);

// ------------------------------------------------------------ the map reader

const double kLat0 = 43.1162225, kLon0 = -77.6706885;

std::string Coordinate(double degrees, char positive, char negative) {
  const char h = degrees < 0 ? negative : positive;
  degrees = std::abs(degrees);
  const int d = static_cast<int>(degrees);
  const int m = static_cast<int>((degrees - d) * 60);
  const double s = ((degrees - d) * 60 - m) * 60;
  char text[32];
  std::snprintf(text, sizeof text, "%c%03d.%02d.%06.3f", h, d, m, s);
  return text;
}

// One map block of about 100 lines: a region, a polyline of COORD lines, a
// run of LINE segments, bare coordinate lines and labels.
void AppendMap(std::string& text, const std::string& folder, int index, std::mt19937& random) {
  std::uniform_real_distribution<double> spread(-0.02, 0.02);
  const double lat = kLat0 + spread(random), lon = kLon0 + spread(random);
  text += "MAP:map " + std::to_string(index) + "\nFOLDER:" + folder + "\nCOLOR:c:f\nCOORDTYPE:X:REGION\n";
  for (int i = 0; i < 20; ++i)
    text += "COORD:" + Coordinate(lat + 1e-4 * std::cos(i * 0.3), 'N', 'S') + ":" +
            Coordinate(lon + 1e-4 * std::sin(i * 0.3), 'E', 'W') + "\n";
  text += "COORDTYPE:X:POLYLINE\nSTYLE:dash:2\n";
  for (int i = 0; i < 30; ++i) text += "COORD:" + std::to_string(lat + i * 2e-5) + ":" + std::to_string(lon + (i % 3) * 1e-5) + "\n";
  text += "STYLE:solid:1\n";
  for (int i = 0; i < 30; ++i)
    text += "LINE:" + std::to_string(lat + i * 3e-5) + ":" + std::to_string(lon) + ":" +
            std::to_string(lat + (i + 1) * 3e-5) + ":" + std::to_string(lon + (i % 2) * 1e-5) + "\n";
  text += "COORDTYPE:X:POLYGON\n";
  for (int i = 0; i < 10; ++i)
    text += Coordinate(lat - i * 1e-5, 'N', 'S') + " " + Coordinate(lon - (i % 4) * 1e-5, 'E', 'W') + "\n";
  for (int i = 0; i < 5; ++i) text += "TEXT:" + std::to_string(lat) + ":" + std::to_string(lon + i * 1e-4) + ":Stand " + std::to_string(i) + "\n";
}

struct BigMap {
  std::string folder;
  std::vector<std::string> files;
  std::string text;  // as LoadGrpMapText joins them
};

// Two 8 MiB files in a folder of their own: every other map is KROC's.
const BigMap& BigMapFiles() {
  static BigMap map;
  if (!map.files.empty()) return map;
  map.folder = std::filesystem::temp_directory_path() / ("groundmap-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(map.folder);
  std::mt19937 random(7);
  int index = 0;
  for (const char* name : {"a.txt", "b.txt"}) {
    std::string text = "COLORDEF:c:200:180:0\nCOLORDEF:f:88:88:92\n";
    for (;;) {
      std::string block;
      AppendMap(block, index % 2 == 0 ? "KROC ground" : "KBUF ground", index, random);
      if (text.size() + block.size() > kMaxGrpFileBytes) break;
      text += block;
      ++index;
    }
    const std::string path = map.folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    map.files.push_back(path);
  }
  map.text = LoadGrpMapText(map.folder, {});
  std::atexit([] { std::filesystem::remove_all(map.folder); });
  return map;
}

void BM_LoadGrpMapText(benchmark::State& state) {
  const BigMap& map = BigMapFiles();
  for (auto _ : state) benchmark::DoNotOptimize(LoadGrpMapText(map.folder, {}).size());
  state.SetBytesProcessed(state.iterations() * static_cast<long>(map.text.size()));
}

void BM_ParseGrpMaps(benchmark::State& state, const char* icao) {
  const BigMap& map = BigMapFiles();
  const SectorShapeMaps shapes;
  std::size_t maps = 0;
  for (auto _ : state) maps = ParseGrpMaps(map.text, icao, shapes, kLat0, kLon0).size();
  state.SetBytesProcessed(state.iterations() * static_cast<long>(map.text.size()));
  state.counters["maps"] = static_cast<double>(maps);
}

void BM_BuildGroundMapDocument(benchmark::State& state) {
  const BigMap& map = BigMapFiles();
  const AirportReference airport{"KROC", {kLat0, kLon0}};
  std::size_t bytes = 0;
  for (auto _ : state) bytes = BuildGroundMapDocument(airport, {}, map.text).body.size();
  state.SetBytesProcessed(state.iterations() * static_cast<long>(map.text.size()));
  state.counters["documentKB"] = static_cast<double>(bytes / 1024);
}

BENCHMARK(BM_LoadGrpMapText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseGrpMaps, half_the_maps, "KROC")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseGrpMaps, none_of_the_maps, "EDDF")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildGroundMapDocument)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ the host thread's part

// KROC's sector as the host gives it, or a sector of 6000 GEO elements of 512
// points each near KROC (the most the export reads of one airport).
SectorHost& HostOf(bool worst) {
  static SectorHost kroc, largest;
  SectorHost& host = worst ? largest : kroc;
  if (!host.elements.empty()) return host;
  const nlohmann::json sector = nlohmann::json::parse(std::ifstream(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/sector.json"));
  host.AddAirport("KROC", sector["arp"][0], sector["arp"][1]);
  if (!worst) {
    for (const char* key : {"geo", "regions"}) {
      for (const nlohmann::json& shape : sector[key]) {
        std::vector<LatLon> points;
        for (const nlohmann::json& p : shape["pts"]) points.push_back({p[0], p[1]});
        if (std::string(key) == "geo") host.AddGeo(shape["name"].get<std::string>(), points);
        else host.AddRegion(shape["name"].get<std::string>(), points);
      }
    }
  } else {
    for (int e = 0; e < kMaxSectorShapes; ++e) {
      std::vector<LatLon> points;
      for (int i = 0; i < kMaxElementPoints; ++i) points.push_back({kLat0 + e * 1e-6 + i * 1e-6, kLon0 + (i % 2) * 1e-5});
      std::string name("G");
      name += std::to_string(e);
      host.AddGeo(name, points);
    }
  }
  return host;
}

// One timer call's share of an export: a slice of the sector walk (the last
// one starts the export thread, whose work is not timed).
void BM_ExportTimerCall(benchmark::State& state) {
  SectorHost& host = HostOf(state.range(0) != 0);
  SectorHostScope scope(host);
  BareGroundMapPlugIn plugin;
  const BigMap& map = BigMapFiles();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"KROC"};
    grpMapsSetting = map.folder;
  }
  long calls = 0, exports = 0;
  double slowest = 0;  // the longest single call: the bound that matters
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ExportGroundMaps(plugin);
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ++calls;
    if (groundExportRequested.exchange(false)) continue;  // the walk goes on at the next call
    state.PauseTiming();
    ++exports;
    FinishGroundMapExport();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      groundMapUploadQueue.clear();
    }
    state.ResumeTiming();
  }
  StopGroundMapExport();
  state.counters["elements"] = static_cast<double>(host.elements.size() - 1);
  state.counters["slowestCallMs"] = slowest;
  state.counters["callsPerExport"] = exports ? static_cast<double>(calls) / static_cast<double>(exports) : 0;
}

BENCHMARK(BM_ExportTimerCall)->ArgName("largest_sector")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
