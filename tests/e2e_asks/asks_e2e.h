// The lead-on windows at KROC, on top of the lead-on scenarios
// (e2e_leadon/leadon_e2e.h): where a bar's waiting aircraft stands, the
// windows' objects as the simulated host recorded them, and where their
// colours show in a picture.
#pragma once

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../sim/png_image.h"
#include "e2e_leadon/leadon_e2e.h"

// The centre of a KROC bar as the plug-in draws it (its display points).
inline LatLon KrocBarCentre(const std::string& bar) {
  const nlohmann::json& aligned = KrocHolds()["esView"]["ids"];
  const nlohmann::json* points = aligned.contains(bar) ? &aligned[bar] : nullptr;
  if (!points)
    for (const nlohmann::json& hold : KrocHolds()["holds"])
      if (hold["id"] == bar) points = &hold["nodes"];
  LatLon centre;
  for (const nlohmann::json& p : *points) {
    centre.lat += p[0].get<double>() / points->size();
    centre.lon += p[1].get<double>() / points->size();
  }
  return centre;
}

inline double KrocBarFace(const std::string& bar) {
  for (const nlohmann::json& hold : KrocHolds()["holds"])
    if (hold["id"] == bar) return hold.value("face", 0.0);
  return 0.0;
}

// `metres` from the bar's centre on its waiting side.
inline LatLon BehindBar(const std::string& bar, double metres) {
  const LatLon centre = KrocBarCentre(bar);
  const double face = KrocBarFace(bar) * 3.141592653589793 / 180.0;
  return {centre.lat + metres * std::cos(face) / 111320.0,
          centre.lon + metres * std::sin(face) / (111320.0 * std::cos(centre.lat * 3.141592653589793 / 180.0))};
}

// 800 x 600 px at `metresPerPixel` over the bar.
inline nlohmann::json ScreenOver(const std::string& bar, double metresPerPixel = 0.6) {
  const LatLon centre = KrocBarCentre(bar);
  return {{"name", "main"},  {"width", 800}, {"height", 600}, {"offset", {0, 40}}, {"centre", {centre.lat, centre.lon}},
          {"metresPerPixel", metresPerPixel}, {"rotation", 0}};
}

// host.jsonl as it is now, one object per line.
inline std::vector<nlohmann::json> EventsSoFar(const std::string& runDir) {
  std::vector<nlohmann::json> events;
  std::ifstream in(runDir + "/host.jsonl");
  for (std::string line; std::getline(in, line);) {
    nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_object()) events.push_back(std::move(event));
  }
  return events;
}

// The objects of the screen's last full refresh up to `before` seconds that
// `wanted` accepts.
inline std::vector<nlohmann::json> ObjectsWhere(const std::vector<nlohmann::json>& events, double before,
                                                const std::function<bool(const nlohmann::json&)>& wanted) {
  std::vector<nlohmann::json> objects;
  for (const nlohmann::json& event : events) {
    if (event.value("event", "") != "screenObjects" || event["t"].get<double>() > before) continue;
    objects.clear();
    for (const nlohmann::json& object : event["objects"])
      if (wanted(object)) objects.push_back(object);
  }
  return objects;
}

inline bool IdStartsWith(const nlohmann::json& object, const std::string& prefix) {
  return object["id"].get<std::string>().rfind(prefix, 0) == 0;
}

// When the snapshot of that name was written, in run seconds.
inline double SnapshotTime(const std::vector<nlohmann::json>& events, const std::string& name) {
  for (const nlohmann::json& event : events)
    if (event.value("event", "") == "snapshot" && event.value("name", "") == name) return event["t"];
  return -1;
}

inline RECT AreaOf(const nlohmann::json& object) {
  const nlohmann::json& a = object["area"];
  return RECT{a[0].get<LONG>(), a[1].get<LONG>(), a[2].get<LONG>(), a[3].get<LONG>()};
}

// The pixels of exactly that colour in the area (right and bottom outside).
inline int CountColour(const PngImage& image, RECT area, COLORREF colour) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) count += image.At(x, y) == colour;
  return count;
}

// The mean place of the pixels of that colour in the area; (-1, -1) without any.
inline POINT CentreOfColour(const PngImage& image, RECT area, COLORREF colour) {
  long sx = 0, sy = 0, n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (image.At(x, y) == colour) {
        sx += x;
        sy += y;
        ++n;
      }
  return n == 0 ? POINT{-1, -1} : POINT{static_cast<LONG>(sx / n), static_cast<LONG>(sy / n)};
}

inline std::string Key(std::initializer_list<std::string> parts) {
  std::string key;
  for (const std::string& part : parts) key += (key.empty() ? "" : std::string(1, '\x1F')) + part;
  return key;
}
