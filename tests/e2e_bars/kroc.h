// KROC as the demo has it: the sample airport's data, runway 04/22 claimed
// for the demo's token by KROC_TWR and 10/28 by another controller, and a screen over
// the field, for the bar tests through the simulated host.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gdi/wintypes.h"
#include "sim/projection.h"
#include "state/records.h"
#include "support/json_file.h"
#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/test_paths.h"

inline std::string SampleAirports() { return std::string(VARNOKE_SOURCE_DIR) + "/data/airports"; }
inline const char* const kDemoToken = "DEMO-TOKEN-1";

// A KROC bar's screen-object id: the ICAO code, the unit separator, the id.
inline std::string KrocKey(const std::string& bar) { return "KROC\x1F" + bar; }

// The demo's screen: 1280 x 800 at 3.4 m per pixel over the field.
inline nlohmann::json KrocScreen(const std::string& name = "main") {
  return {{"name", name},      {"width", 1280}, {"height", 800}, {"offset", {0, 40}}, {"centre", {43.1178, -77.6708}},
          {"metresPerPixel", 3.4}, {"rotation", 0}};
}

inline Projection ProjectionOf(const nlohmann::json& screen) {
  Projection p;
  p.centreLat = screen["centre"][0];
  p.centreLon = screen["centre"][1];
  p.metresPerPixel = screen["metresPerPixel"];
  p.width = screen["width"];
  p.height = screen["height"];
  return p;
}

// A KROC tower scenario with the demo's token and the given settings.
inline nlohmann::json KrocScenario(double duration, const nlohmann::json& settings, nlohmann::json script) {
  return {{"name", "KROC bars"},
          {"duration", duration},
          {"timerPeriod", 1.0},
          {"refreshPeriod", 0.5},
          {"controller", {{"callsign", "KROC_TWR"}, {"isController", true}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", {SampleAirports() + "/KROC/sector.json"}},
          {"pluginFiles", {{"varnoke-token.txt", std::string(kDemoToken) + "\r\n"}, {"settings.json", settings}}},
          {"screens", {KrocScreen()}},
          {"script", std::move(script)}};
}

// The local service on the sample airports with the demo's claims.
class KrocService {
 public:
  // `dataDir`: the airports the service serves (a test's own copy, say).
  explicit KrocService(const std::string& dataDir = SampleAirports()) : service_(Options(dataDir)) {
    service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"kind", "bar"}, {"token", kDemoToken},
                  {"callsign", "KROC_TWR"}});
    service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "10/28"}, {"kind", "bar"}, {"callsign", "KROC_GND"}});
  }

  SimRun Run(const nlohmann::json& scenario, const std::string& outDir) const {
    SimRunOptions options;
    options.servicePort = service_.port();
    options.caFile = service_.caFile();
    return RunSim(scenario, outDir, options);
  }

  const LocalService& service() const { return service_; }

 private:
  static LocalService::Options Options(const std::string& dataDir) {
    LocalService::Options options;
    options.dataDir = dataDir;
    return options;
  }

  LocalService service_;
};

// One bar of KROC's map, with the points the plug-in draws.
struct KrocBar {
  std::string id;
  std::vector<std::string> runways;
  bool noentry = false;
  std::string type;
  std::vector<LatLon> points;
};

inline std::vector<KrocBar> KrocBars() {
  const nlohmann::json holds = ReadJsonFile(SampleAirports() + "/KROC/holds.json");
  const nlohmann::json& aligned = holds["esView"]["ids"];
  std::vector<KrocBar> bars;
  for (const nlohmann::json& item : holds["holds"]) {
    KrocBar bar;
    bar.id = item["id"];
    bar.runways = item["runways"].get<std::vector<std::string>>();
    bar.noentry = item.value("noentry", false);
    bar.type = item.value("type", "");
    const nlohmann::json& points = aligned.contains(bar.id) ? aligned[bar.id] : item["nodes"];
    for (const nlohmann::json& p : points) bar.points.push_back({p[0], p[1]});
    bars.push_back(std::move(bar));
  }
  return bars;
}

// The line style's colours of a lit and of a dark bar of this controller.
inline constexpr COLORREF kLineOn = RGB(235, 40, 40);
inline constexpr COLORREF kLineOff = RGB(120, 126, 134);

inline const KrocBar& FindBar(const std::vector<KrocBar>& bars, const std::string& id) {
  for (const KrocBar& bar : bars)
    if (bar.id == id) return bar;
  throw std::runtime_error("no bar " + id);
}

inline POINT Centre(const RECT& box) { return POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2}; }

// The bar's pixel bounding box on the screen (right and bottom inclusive).
inline RECT PixelBox(const Projection& projection, const KrocBar& bar) {
  RECT box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  for (const LatLon& p : bar.points) {
    const POINT px = PositionToPixel(projection, p.lat, p.lon);
    box.left = std::min(box.left, px.x);
    box.top = std::min(box.top, px.y);
    box.right = std::max(box.right, px.x);
    box.bottom = std::max(box.bottom, px.y);
  }
  return box;
}

// The objects of type `type` that the last refresh of `screen` registered
// (the last "screenObjects" event of that screen up to `before` seconds).
inline std::vector<nlohmann::json> LastObjects(const SimRun& run, const std::string& screen, int type,
                                               double before = 1e9) {
  std::vector<nlohmann::json> objects;
  for (const nlohmann::json& event : run.Events("screenObjects")) {
    if (event["screen"] != screen || event["t"].get<double>() > before) continue;
    objects.clear();
    for (const nlohmann::json& object : event["objects"])
      if (object["type"] == type) objects.push_back(object);
  }
  return objects;
}

// A click on a bar of KROC, waiting up to 60 s for the map to register it.
inline nlohmann::json BarClick(const std::string& screen, const std::string& bar, bool shift = false) {
  return {{"screen", screen},   {"type", 7001},   {"id", KrocKey(bar)},
          {"shift", shift},     {"within", 60}};
}
