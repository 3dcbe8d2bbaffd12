// The lead-on scenarios at KROC: the bar A-22, whose line 1 "A-22-22" leads
// onto runway 22 and line 2 "A-22-X" across it, with runway 22 active and
// 04/22 claimed for this controller; a close screen over it.
//
// A scenario runs in the background while the test conducts it: the test
// watches the service's request log and the plug-in's logs, changes the
// service (faults, lights) when the scenario reaches a point, and tells the
// scenario to go on by a line in the plug-in folder's "conductor.txt", which
// its "waitFor" steps read. Nothing waits for a time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_bars/kroc.h"
#include "support/temp_dir.h"

inline const char* const kLeadLine = "A-22-22";

// 800 x 600 px at 0.5 m per pixel over A-22 and its lines.
inline nlohmann::json LeadOnScreen() {
  return {{"name", "main"},        {"width", 800},  {"height", 600},     {"offset", {0, 40}},
          {"centre", {43.1252, -77.6718}}, {"metresPerPixel", 0.5}, {"rotation", 0}};
}

inline const nlohmann::json& KrocHolds() {
  static const nlohmann::json holds = ReadJsonFile(SampleAirports() + "/KROC/holds.json");
  return holds;
}

// The centre of A-22 as the plug-in sees it (its display points).
inline LatLon BarA22Centre() {
  LatLon centre;
  const nlohmann::json& points = KrocHolds()["esView"]["ids"]["A-22"];
  for (const nlohmann::json& p : points) {
    centre.lat += p[0].get<double>() / points.size();
    centre.lon += p[1].get<double>() / points.size();
  }
  return centre;
}

// `metres` from A-22's centre on its waiting side, where traffic holds.
inline LatLon BehindA22(double metres) {
  const LatLon centre = BarA22Centre();
  const double face = 112.8 * 3.141592653589793 / 180.0;
  return {centre.lat + metres * std::cos(face) / 111320.0,
          centre.lon + metres * std::sin(face) / (111320.0 * std::cos(centre.lat * 3.141592653589793 / 180.0))};
}

// The lights of the line as the plug-in draws them.
inline std::vector<LatLon> LeadOnLights(const std::string& id) {
  const nlohmann::json& aligned = KrocHolds()["esView"]["lead"];
  std::vector<LatLon> points;
  const nlohmann::json* source = nullptr;
  if (aligned.contains(id)) {
    source = aligned[id].is_object() ? &aligned[id]["pts"] : &aligned[id];
  } else {
    for (const nlohmann::json& line : KrocHolds()["leadOn"])
      if (line["id"] == id) source = &line["lights"];
  }
  if (source)
    for (const nlohmann::json& p : *source) points.push_back({p[0], p[1]});
  return points;
}

// A departure of KROC for runway 22 parked at `at`, facing `heading`.
inline nlohmann::json ParkedDeparture(const std::string& callsign, LatLon at, double heading,
                                      const std::string& runway = "22") {
  return {{"callsign", callsign},
          {"flightPlan",
           {{"origin", "KROC"}, {"destination", "KORD"}, {"type", "B738"}, {"wake", "M"},
            {"departureRunway", runway}, {"groundState", "TAXI"}}},
          {"track", {{{"t", 0}, {"lat", at.lat}, {"lon", at.lon}, {"alt", 559}, {"hdg", heading}, {"gs", 0}}}}};
}

// A lead-on scenario over A-22 with the given traffic and script; the run
// lasts as long as its "waitFor" steps hold it.
// (The traffic is a vector: a braced single aircraft would be copied as an
// object by one compiler and wrapped in a list by another.)
inline nlohmann::json LeadOnScenario(std::vector<nlohmann::json> traffic, nlohmann::json script,
                                     nlohmann::json settings = {{"log", true}, {"leadMiniSec", 0}}) {
  nlohmann::json scenario = KrocScenario(1.0, settings, std::move(script));
  scenario["name"] = "KROC lead-on";
  scenario["screens"] = nlohmann::json::array({LeadOnScreen()});
  scenario["active"] = {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}};
  scenario["traffic"] = traffic;
  return scenario;
}

// A "waitFor" step's value for a line of a file of the plug-in folder.
inline nlohmann::json WaitForFile(const std::string& file, const std::string& line, int count = 1) {
  return {{"file", file}, {"line", line}, {"count", count}, {"within", 60}};
}

// The scenario running in the background, and the test conducting it.
class ConductedRun {
 public:
  ConductedRun(const KrocService& kroc, const nlohmann::json& scenario, std::string outDir)
      : ConductedRun(kroc.service(), scenario, std::move(outDir)) {}

  ConductedRun(const LocalService& service, const nlohmann::json& scenario, std::string outDir)
      : outDir_(std::move(outDir)) {
    SimRunOptions options;
    options.servicePort = service.port();
    options.caFile = service.caFile();
    run_ = std::async(std::launch::async, [this, scenario, options] { return RunSim(scenario, outDir_, options); });
  }

  // Waits until `done` holds while the scenario runs: false when the run
  // ended first (or after a bound meant only to stop a stuck test).
  bool Await(const std::function<bool()>& done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done()) {
      if (run_.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) return done();
      if (std::chrono::steady_clock::now() > bound) return false;
    }
    return true;
  }

  // Tells the scenario to go on: a line of "conductor.txt".
  void Signal(const std::string& word) const {
    std::ofstream out(PluginFile("conductor.txt"), std::ios::app);
    out << word << "\n";
  }

  // The finished run (waits for its end).
  const SimRun& Finish() {
    if (!finished_) {
      result_ = run_.get();
      finished_ = true;
    }
    return result_;
  }

  // For a failed wait: what the run left when it has ended, else that it goes on.
  std::string Report() {
    if (!finished_ && run_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return "the run is still going; its plug-in log:\n" + ReadFileOrEmpty(PluginFile("varnoke.log"));
    return Finish().Describe();
  }

  // Waits until a timer call came after the refresh that first registered
  // the object: every lead-on evaluation from then on has seen what that
  // refresh drew.
  bool AwaitTimerAfterObject(int type, const std::string& id) {
    return Await([&] {
      bool registered = false;
      std::ifstream in(outDir_ + "/host.jsonl");
      for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_object()) continue;
        if (registered && event.value("event", "") == "callback" && event.value("name", "") == "OnHostTimer")
          return true;
        if (event.value("event", "") != "screenObjects") continue;
        for (const nlohmann::json& object : event["objects"])
          registered = registered || (object["type"] == type && object["id"] == id);
      }
      return false;
    });
  }

  std::string PluginFile(const std::string& name) const { return outDir_ + "/plugin/" + name; }
  std::vector<std::string> LogLines(const std::string& prefix) const {
    return ProductLogLines(PluginFile("varnoke.log"), prefix);
  }

 private:
  std::string outDir_;
  std::future<SimRun> run_;
  bool finished_ = false;
  SimRun result_;
};

// The light-status posts to KROC that switch lead-on lines, in order: state
// maps ({"LEAD-...": bool}) and lit-line commands ({"id": "LEAD-...", ...}).
inline std::vector<nlohmann::json> LeadOnPosts(const LocalService& service, std::uint64_t since = 0) {
  std::vector<nlohmann::json> posts;
  for (const nlohmann::json& request : service.RequestsTo("POST", "/api/status/KROC", since)) {
    const nlohmann::json body = nlohmann::json::parse(request["body"].get<std::string>(), nullptr, false);
    if (!body.is_object()) continue;
    bool lead = body.contains("id") && body["id"].is_string() && body["id"].get<std::string>().rfind("LEAD-", 0) == 0;
    for (const auto& [name, value] : body.items()) lead = lead || name.rfind("LEAD-", 0) == 0;
    if (lead) posts.push_back(body);
  }
  return posts;
}

inline bool HasPost(const std::vector<nlohmann::json>& posts, const nlohmann::json& body) {
  return std::find(posts.begin(), posts.end(), body) != posts.end();
}

// The state map that switches the line.
inline nlohmann::json LineState(const std::string& id, bool on) { return {{"LEAD-" + id, on}}; }
