// KROC's runways as the service publishes them, their automation directions,
// and aircraft placed in a direction's frame, for the automation's tests.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/alignment_offsets.h"
#include "automation/runway_frames.h"
#include "automation/thl_scene.h"
#include "state/engines.h"
#include "state/records.h"
#include "state/traffic.h"
#include "support/json_file.h"
#include "support/test_paths.h"

inline constexpr double kKrocElevationFt = 559.0;

// The runway records of data/airports/KROC/runways.json, in file order
// (04/22, 10/28, 07/25).
inline std::vector<RunwayGeometry> KrocRunwayRecords() {
  const nlohmann::json doc = ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/runways.json");
  std::vector<RunwayGeometry> runways;
  for (const nlohmann::json& r : doc["runways"]) {
    RunwayGeometry g;
    g.icao = "KROC";
    g.name = r["name"];
    g.a = {r["a"][0], r["a"][1]};
    g.b = {r["b"][0], r["b"][1]};
    g.width = r["width"];
    g.dispA = r["dispA"];
    g.dispB = r["dispB"];
    runways.push_back(g);
  }
  return runways;
}

// The REL anchors of data/airports/KROC/holds.json, as the map reader keeps
// them (id, runways, nodes, light row).
inline std::vector<RelAnchor> KrocRelAnchors() {
  const nlohmann::json doc = ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/holds.json");
  std::vector<RelAnchor> anchors;
  for (const nlohmann::json& a : doc["relAnchors"]) {
    RelAnchor anchor;
    anchor.airport = "KROC";
    anchor.id = a["id"];
    anchor.name = anchor.id;
    anchor.runways = a["runways"].get<std::vector<std::string>>();
    for (const nlohmann::json& p : a["nodes"]) anchor.nodes.push_back({p[0], p[1]});
    for (const nlohmann::json& p : a["pts"]) anchor.pts.push_back({p[0], p[1]});
    anchors.push_back(anchor);
  }
  return anchors;
}

inline RunwayGeometry KrocRecord(const std::string& name) {
  for (const RunwayGeometry& r : KrocRunwayRecords())
    if (r.name == name) return r;
  throw std::runtime_error("no KROC runway " + name);
}

// The two directions of a KROC runway, a to b first (04 then 22).
inline std::vector<AutomationRunway> KrocDirections(const std::string& name) {
  std::vector<AutomationRunway> list;
  BuildAutomationRunway({}, list, KrocRecord(name), false);
  return list;
}

inline AutomationRunway KrocDirection(const std::string& name, const std::string& designator) {
  for (const AutomationRunway& r : KrocDirections(name))
    if (r.designator == designator) return r;
  throw std::runtime_error("no KROC direction " + designator);
}

// The point `along` metres down the direction and `cross` metres to its left.
inline LatLon PlaceOn(const AutomationRunway& r, double along, double cross) {
  const double north = r.uy * along + r.ux * cross;
  const double east = r.ux * along - r.uy * cross;
  return {r.thresholdLat + north / kFrameMetresPerDegree,
          r.thresholdLon + east / (kFrameMetresPerDegree * std::cos(r.thresholdLat * kDegToRad))};
}

// A target `along` and `cross` in the direction's frame, heading `relative`
// degrees off its bearing at `knots`, at the field's elevation unless told.
inline TrafficTarget TargetOn(const std::string& callsign, const AutomationRunway& r, double along, double cross,
                              double relative, double knots, double altitudeFt = kKrocElevationFt) {
  TrafficTarget t;
  t.callsign = callsign;
  t.position = PlaceOn(r, along, cross);
  t.headingDeg = std::fmod(r.bearing + relative + 720.0, 360.0);
  t.groundSpeedKt = knots;
  t.altitudeFt = altitudeFt;
  return t;
}

// A REL entrance of KROC centred `along` and `cross` in the direction's frame.
inline RelEntrance RelEntranceAt(const std::string& id, const AutomationRunway& r, double along, double cross,
                                 std::vector<std::string> runways = {"04/22"}) {
  return {"KROC", id, PlaceOn(r, along, cross), std::move(runways)};
}

inline ThlTarget ThlTargetOf(const TrafficTarget& sample, double acceleration = 0.0) {
  return {sample.callsign, sample, acceleration};
}

// The scene of one tick over `runways` with the targets in that order.
struct TestScene {
  ThlEngine params;
  ThlRunwaySet set;
  ThlScene scene;

  TestScene(const std::vector<AutomationRunway>& runways, std::vector<ThlTarget> targets,
            const ThlEngine& p = ThlEngine{})
      : params(p), set(PrepareThlRunways(runways, p.zonePad)) {
    BuildThlScene(params, set, std::move(targets), scene);
  }
};
