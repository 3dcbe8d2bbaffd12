// What the end-to-end tests of follow-the-greens through the simulated host
// share: KROC's sessions and traffic, the script's steps, the service's
// bodies and the tags the host drew, and a helper thread beside a run.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_bars/kroc.h"
#include "state/geometry.h"
#include "support/file_follower.h"
#include "support/temp_dir.h"

namespace ftg_sim_e2e {

using nlohmann::json;

inline const std::string kFam = "fam\x1F";
inline const std::string kPubRev = "p-d4d4d756634e";
// ASA123's stand and its route from there to the hold of runway 22.
inline const LatLon kGate{43.1258202, -77.6660393};
inline const std::vector<std::int32_t> kGateTo22{139, 119, 116, 39};

inline json Step(double at, const char* key, const json& value) { return {{"at", at}, {key, value}}; }
inline json WaitLog(double at, const std::string& line) {
  return {{"at", at}, {"waitFor", {{"file", "varnoke.log"}, {"line", line}, {"within", 60}}}};
}
// An "expect" step for a chat line that reads `text` exactly, from `at` on;
// the run lasts until it came (60 s at most).
inline json ExpectChatLine(double at, const std::string& text) {
  std::string pattern = "^";
  for (const char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return {{"at", at}, {"expect", {{"chat", pattern + "$"}, {"within", 60}}}};
}
inline json TagFn(double at, const std::string& callsign, int function) {
  return Step(at, "tagFunction", {{"callsign", callsign}, {"function", function}, {"item", ""}});
}
inline json Click(double at, const std::string& id) {
  return Step(at, "click", {{"screen", "main"}, {"type", 7003}, {"id", id}, {"button", "left"}, {"within", 20}});
}

inline json ClickNode(double at, const std::string& node, const std::string& icao = "KROC") {
  json step = Click(at, icao + "\x1F" + node);
  step["click"]["type"] = 7005;
  return step;
}
inline json WaitLogCount(double at, const std::string& line, int count) {
  json step = WaitLog(at, line);
  step["waitFor"]["count"] = count;
  return step;
}

inline json Aircraft(const std::string& callsign, const LatLon& at, int heading = -1) {
  json aircraft = {{"callsign", callsign},
                   {"flightPlan", {{"origin", "KROC"}, {"destination", "KBOS"}, {"type", "B738"}, {"wake", "M"},
                                   {"departureRunway", "22"}}},
                   {"track", {{{"t", 0}, {"lat", at.lat}, {"lon", at.lon}, {"alt", 559}, {"gs", 0}}}}};
  if (heading >= 0) aircraft["track"][0]["hdg"] = heading;
  return aircraft;
}

inline json Scenario(const std::string& name, double duration, json script, json traffic,
                     json settings = {{"log", true}}) {
  json scenario = KrocScenario(duration, settings, std::move(script));
  scenario["name"] = name;
  scenario["active"] = {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}};
  json screen = KrocScreen();
  screen["centre"] = {43.1245, -77.6700};
  screen["metresPerPixel"] = 1.2;
  scenario["screens"] = json::array({screen});
  scenario["traffic"] = std::move(traffic);
  return scenario;
}

// The bodies the service received for `path`, for one callsign ("" all).
inline std::vector<json> Bodies(const LocalService& service, const std::string& path,
                                const std::string& callsign = "") {
  std::vector<json> bodies;
  for (const json& request : service.RequestsTo("POST", path)) {
    json body = json::parse(request["body"].get<std::string>());
    if (callsign.empty() || body.value("callsign", "") == callsign) bodies.push_back(std::move(body));
  }
  return bodies;
}

inline std::vector<std::string> ChatLinesStarting(const SimRun& run, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& text : run.ChatTexts())
    if (text.rfind(prefix, 0) == 0) lines.push_back(text);
  return lines;
}

// Waits up to two minutes for `done`, looking every 20 ms; false at once
// when `runEnded` is set first (the run failed before it came: the test
// then reports the run instead of waiting out its time).
inline bool WaitFor(const std::function<bool()>& done, const std::atomic<bool>& runEnded) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (runEnded.load() || std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The plug-in's follow-the-greens log lines, for a failure's message.
inline std::string FtgLog(const TempDir& dir) {
  std::string text;
  for (const std::string& line : ProductLogLines(dir.File("run/plugin/varnoke.log")))
    if (line.rfind("ftg", 0) == 0) text += line + "\n";
  return text;
}

// The FTG items of a tag as the host drew it.
struct TagSeen {
  std::string status;       // "FTG status"
  std::string route;        // "FTG route"
  std::string routeColour;  // "#rrggbb", "" when not drawn
};

// The callsign's tag in one "tags" event; nothing when it was not drawn.
inline std::optional<TagSeen> TagIn(const json& event, const std::string& callsign) {
  for (const json& tag : event["tags"]) {
    if (tag["callsign"] != callsign) continue;
    TagSeen seen;
    for (const json& item : tag["items"]) {
      if (item["code"] == 2) seen.status = item["text"];
      if (item["code"] == 3) {
        seen.route = item["text"];
        seen.routeColour = item.value("colour", "");
      }
    }
    return seen;
  }
  return std::nullopt;
}

// The callsign's tag in every "tags" event so far, in order, read from the
// run's event file as it grows.
class TagWatch {
 public:
  TagWatch(std::string hostLog, std::string callsign) : file_(std::move(hostLog)), callsign_(std::move(callsign)) {}

  const std::vector<TagSeen>& Seen() {
    for (const std::string& line : file_.NewLines()) {
      if (line.find("\"tags\"") == std::string::npos) continue;
      const json event = json::parse(line, nullptr, false);
      if (event.is_discarded() || event.value("event", "") != "tags") continue;
      if (const std::optional<TagSeen> tag = TagIn(event, callsign_)) seen_.push_back(*tag);
    }
    return seen_;
  }

  // Drawn so far with the FTG status `status` and a route.
  bool Drawn(const std::string& status) {
    const std::vector<TagSeen>& seen = Seen();
    return std::any_of(seen.begin(), seen.end(),
                       [&](const TagSeen& tag) { return tag.status == status && !tag.route.empty(); });
  }

 private:
  FileFollower file_;
  std::string callsign_;
  std::vector<TagSeen> seen_;
};

// KROC's FTG state for the refusals and the session actions: ASA123 with its
// route under this controller, DAL2 under the ground controller, REQ4 asked
// for by the ground controller, OWN5 asked for by this one, HND6 offered to
// this controller, ORP7 left without a controller.
inline void StartSessions(const LocalService& service) {
  service.act({{"action", "pilots"},
               {"callsigns", {"ASA123", "DAL2", "REQ4", "OWN5", "HND6", "ORP7"}},
               {"ftgCapable", {"ASA123", "DAL2", "REQ4", "OWN5", "HND6", "ORP7"}}});
  service.act({{"action", "ftg"},
               {"icao", "KROC"},
               {"rev", kPubRev},
               {"esGeom", "g-d4d4d756634e"},
               {"active", {"ASA123", "DAL2", "HND6", "ORP7"}},
               {"requests", {"REQ4", "OWN5"}},
               {"reqBy", {{"REQ4", "KROC_GND"}, {"OWN5", "KROC_TWR"}}},
               {"atcs", {"KROC_TWR", "KROC_GND"}},
               {"sessions",
                {{"ASA123", {{"by", "KROC_TWR"}}},
                 {"DAL2", {{"by", "KROC_GND"}}},
                 {"HND6", {{"by", "KROC_GND"}, {"ho", "KROC_TWR"}}},
                 {"ORP7", {{"by", "KROC_APRON"}, {"orphan", true}}}}},
               {"routes", {{"ASA123", kGateTo22}, {"DAL2", {99, 101}}}}});
}

inline json SessionTraffic() {
  return json::array({Aircraft("ASA123", kGate), Aircraft("DAL2", {43.1235, -77.6680}),
                      Aircraft("REQ4", {43.1240, -77.6690}), Aircraft("OWN5", {43.1245, -77.6700}),
                      Aircraft("HND6", {43.1250, -77.6710}), Aircraft("ORP7", {43.1230, -77.6670})});
}

// The FTG status each "tags" event so far showed for the callsign.
inline std::vector<std::string> StatusesOf(const SimRun& run, const std::string& callsign) {
  std::vector<std::string> statuses;
  for (const json& event : run.Events("tags"))
    if (const std::optional<TagSeen> tag = TagIn(event, callsign)) statuses.push_back(tag->status);
  return statuses;
}

// The callsigns of the route posts, in the order the service had them.
inline std::vector<std::string> RouteCallsigns(const LocalService& service) {
  std::vector<std::string> callsigns;
  for (const json& body : Bodies(service, "/api/ftg/KROC/route")) callsigns.push_back(body["callsign"]);
  return callsigns;
}

// NEW1, another flight of this controller with a route at KROC, beside
// those StartSessions begins, and the traffic with it.
inline void StartNew1(const LocalService& service) {
  json ftg = service.state()["airports"]["KROC"]["ftg"];
  ftg["active"].push_back("NEW1");
  ftg["sessions"]["NEW1"] = {{"by", "KROC_TWR"}};
  ftg["routes"]["NEW1"] = {7};
  service.act({{"action", "ftg"}, {"icao", "KROC"}, {"state", ftg}});
}
inline json TrafficWithNew1() {
  json traffic = SessionTraffic();
  traffic.push_back(Aircraft("NEW1", {43.1238, -77.6675}));
  return traffic;
}

// Runs the scenario while `helper` plays the other side on a thread of its
// own, told through `runEnded` when the run is over.
inline SimRun RunBeside(const KrocService& kroc, const json& scenario, const TempDir& dir,
                 const std::function<void(const std::atomic<bool>& runEnded)>& helper) {
  std::atomic<bool> runEnded{false};
  std::thread other([&] { helper(runEnded); });
  SimRun run = kroc.Run(scenario, dir.File("run"));
  runEnded = true;
  other.join();
  return run;
}

// Adds `line` to pilot.txt in the plug-in folder, where a script waits for it.
inline void TellScript(const TempDir& dir, const std::string& line) {
  std::ofstream(dir.File("run/plugin/pilot.txt"), std::ios::app) << line << "\n";
}
inline json WaitScript(double at, const std::string& line) {
  return Step(at, "waitFor", {{"file", "pilot.txt"}, {"line", line}, {"within", 60}});
}

// True when the tag showed `then` after it had shown `first`.
inline bool ShownAfter(const std::vector<TagSeen>& seen, const std::string& first, const std::string& then) {
  const auto shown = std::find_if(seen.begin(), seen.end(), [&](const TagSeen& tag) { return tag.status == first; });
  return std::any_of(shown, seen.end(), [&](const TagSeen& tag) { return tag.status == then; });
}

// ASA123's stop, its clear and its GO as the service receives them.
inline const std::string kAsaStopBody = R"({"callsign":"ASA123","edges":[],"rev":"","stop")";
inline const std::string kAsaClearBody = R"({"callsign":"ASA123","edges":[],"rev":"p-)";
inline const std::string kAsaGoBody = "[139,119,116,39]";
// Every stop of ASA123 answered 500 for the whole run.
inline json AsaStopsFail() {
  return {{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 100000}, {"status", 500},
          {"bodyContains", kAsaStopBody}, {"body", {{"error", "db down"}}}};
}
// The product log's line of a route post of ASA123 failed otherwise than its stops.
inline const std::string kAsaOtherFailure = R"(ftg route ASA123 @ KROC -> err \((?!\{"error":"db down"\}))";

}  // namespace ftg_sim_e2e
