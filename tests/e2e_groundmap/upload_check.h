// An independent check that an uploaded ground-map document holds every map
// element of the files it was made from, in simplified form: the test reads
// the GRP map files and the sector data its own plain way and finds each
// drawn point within the simplification's half metre (plus the rounding to a
// millionth of a degree) of a polyline of the upload, and each label where
// the file put it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace upload_check {

using nlohmann::json;

struct Point {
  double lat = 0, lon = 0;
};

// What the files say one airport's maps must show.
struct Expected {
  std::set<std::string> mapNames;
  struct Text {
    std::string map;
    Point p;
    std::string label;  // as the file has it, cut to 40 bytes
  };
  std::vector<Text> texts;
  struct Drawn {
    std::string map;
    std::vector<Point> points;  // a block of two or more points, or one LINE
  };
  std::vector<Drawn> drawn;
  struct Reference {
    std::string map;
    bool region = false;
    std::string name;
  };
  std::vector<Reference> references;
};

inline std::optional<double> Coordinate(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  if (text.empty()) return std::nullopt;
  const char h = text[0];
  if (h == 'N' || h == 'S' || h == 'E' || h == 'W') {
    int d = 0, m = 0;
    double s = 0;
    if (std::sscanf(text.c_str() + 1, "%d.%d.%lf", &d, &m, &s) != 3) return std::nullopt;
    const double v = d + m / 60.0 + s / 3600.0;
    return h == 'S' || h == 'W' ? -v : v;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end) return std::nullopt;
  return v;
}

inline std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, ':')) out.push_back(field);
  if (!text.empty() && text.back() == ':') out.push_back("");
  return out;
}

inline std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// Reads the files the way a person reads them: map blocks, and in the
// airport's own ones (a FOLDER or AIRPORT naming it, no ROUTE in the folder)
// the labels, the point blocks (COORD lines and bare coordinate lines in a
// row), the LINE segments and the SCTFILEDATA references.
inline Expected ReadFiles(const std::vector<std::string>& files, const std::string& icao) {
  Expected e;
  for (const std::string& file : files) {
    std::istringstream in(ReadFileOrEmpty(file));
    std::string map;
    bool mine = false;
    std::vector<Point> block;
    auto endBlock = [&] {
      if (mine && block.size() >= 2) e.drawn.push_back({map, block});
      block.clear();
    };
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
      line = line.substr(first);
      // A bare coordinate line: two coordinates and nothing else.
      if ((line[0] == 'N' || line[0] == 'S') && line.size() > 1 && std::isdigit(static_cast<unsigned char>(line[1]))) {
        const std::size_t sep = line.find_first_of(" :");
        const auto lat = Coordinate(line.substr(0, sep));
        const auto lon = sep == std::string::npos ? std::nullopt : Coordinate(line.substr(sep + 1));
        if (lat && lon) {
          block.push_back({*lat, *lon});
          continue;
        }
      }
      const std::size_t colon = line.find(':');
      const std::string key = Upper(line.substr(0, colon));
      const std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      const std::vector<std::string> f = Fields(value);
      if (key == "COORD") {
        if (f.size() >= 2 && Coordinate(f[0]) && Coordinate(f[1])) block.push_back({Coordinate(f[0]).value(), Coordinate(f[1]).value()});
        continue;
      }
      endBlock();
      if (key == "MAP") {
        map = value.substr(0, value.find_last_not_of(" \t") + 1);
        mine = false;
      } else if (key == "FOLDER" || key == "AIRPORT") {
        mine = Upper(value).find(icao) != std::string::npos && Upper(value).find("ROUTE") == std::string::npos;
        if (mine) e.mapNames.insert(map);
      } else if (!mine) {
        continue;
      } else if (key == "LINE" && f.size() >= 4) {
        e.drawn.push_back({map, {{Coordinate(f[0]).value(), Coordinate(f[1]).value()}, {Coordinate(f[2]).value(), Coordinate(f[3]).value()}}});
      } else if (key == "TEXT" && f.size() >= 3 && !f[2].empty()) {
        e.texts.push_back({map, {Coordinate(f[0]).value(), Coordinate(f[1]).value()}, f[2].substr(0, 40)});
      } else if (key.rfind("SCTFILEDATA", 0) == 0) {
        const std::size_t slash = value.find('\\');
        const std::string section = Upper(value.substr(0, slash));
        e.references.push_back({map, section == "REGIONS", value.substr(slash + 1)});
      }
    }
    endBlock();
  }
  return e;
}

// Metres from a point to a polyline, on the flat earth around `ref`.
inline double MetresToPolyline(const Point& p, const json& pts, const Point& ref) {
  const double kx = 111320.0 * std::cos(ref.lat * 3.14159265358979 / 180.0), ky = 111320.0;
  auto local = [&](double lat, double lon) { return std::make_pair((lon - ref.lon) * kx, (lat - ref.lat) * ky); };
  const auto [px, py] = local(p.lat, p.lon);
  double best = 1e18;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const auto [ax, ay] = local(pts[i][0], pts[i][1]);
    const auto [bx, by] = i + 1 < pts.size() ? local(pts[i + 1][0], pts[i + 1][1]) : std::make_pair(ax, ay);
    const double dx = bx - ax, dy = by - ay, l = dx * dx + dy * dy;
    double t = l > 0 ? ((px - ax) * dx + (py - ay) * dy) / l : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    best = std::min(best, std::hypot(px - ax - t * dx, py - ay - t * dy));
  }
  return best;
}

// Half a metre of simplification and the rounding to a millionth of a degree.
inline constexpr double kWithinMetres = 0.65;

inline bool OnSomeFeature(const Point& p, const json& features, const Point& ref) {
  for (const json& f : features)
    if (f.contains("pts") && MetresToPolyline(p, f["pts"], ref) <= kWithinMetres) return true;
  return false;
}

// Text written as the document writes it: bytes that are no UTF-8 become
// U+FFFD.
inline std::string AsWritten(const std::string& text) {
  return json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
}

// The sector data's GEO and REGIONS elements near the reference position.
struct SectorElement {
  std::string name;
  bool region = false;
  std::vector<Point> points;
};
inline std::vector<SectorElement> NearSectorElements(const json& sector, const Point& ref) {
  std::vector<SectorElement> out;
  const double kx = 111320.0 * std::cos(ref.lat * 3.14159265358979 / 180.0);
  for (const char* key : {"geo", "regions"}) {
    for (const json& shape : sector[key]) {
      SectorElement element{shape["name"], std::string(key) == "regions", {}};
      bool near = false;
      for (const json& p : shape["pts"]) {
        element.points.push_back({p[0], p[1]});
        near = near || (std::fabs((element.points.back().lon - ref.lon) * kx) < 4000 &&
                        std::fabs((element.points.back().lat - ref.lat) * 111320.0) < 4000);
      }
      if (near) out.push_back(element);
    }
  }
  return out;
}

// Checks `upload` (the document the service received) against the files and
// the sector data. Adds a failure per element missing.
inline void ExpectUploadHoldsEverything(const json& upload, const std::vector<std::string>& files,
                                        const std::string& sectorFile, const std::string& icao) {
  const json sector = json::parse(ReadFileOrEmpty(sectorFile));
  const Point ref{sector["arp"][0], sector["arp"][1]};
  const Expected e = ReadFiles(files, icao);
  ASSERT_EQ(upload["icao"], icao);

  std::set<std::string> names;
  auto featuresOf = [&](const std::string& map) -> json {
    for (const json& m : upload["maps"])
      if (m["name"] == AsWritten(map)) return m["feats"];
    return json::array();
  };
  for (const json& m : upload["maps"]) names.insert(m["name"].get<std::string>());
  std::set<std::string> expectedNames;
  for (const std::string& n : e.mapNames) expectedNames.insert(AsWritten(n));
  EXPECT_EQ(names, expectedNames);

  for (const Expected::Text& t : e.texts) {
    bool found = false;
    for (const json& f : featuresOf(t.map))
      found = found || (f["t"] == "tx" && f["label"] == AsWritten(t.label) &&
                        std::fabs(f["p"][0].get<double>() - t.p.lat) <= 5e-7 &&
                        std::fabs(f["p"][1].get<double>() - t.p.lon) <= 5e-7);
    EXPECT_TRUE(found) << "label \"" << t.label << "\" of map " << t.map;
  }
  int points = 0;
  for (const Expected::Drawn& d : e.drawn) {
    const json features = featuresOf(d.map);
    for (const Point& p : d.points) {
      ++points;
      EXPECT_TRUE(OnSomeFeature(p, features, ref)) << "point " << p.lat << "," << p.lon << " of map " << d.map;
    }
  }
  const std::vector<SectorElement> near = NearSectorElements(sector, ref);
  for (const Expected::Reference& r : e.references) {
    const json features = featuresOf(r.map);
    for (const SectorElement& element : near) {
      if (element.name != r.name || element.region != r.region) continue;
      for (const Point& p : element.points) {
        ++points;
        EXPECT_TRUE(OnSomeFeature(p, features, ref)) << r.name << " in map " << r.map;
      }
    }
  }
  for (const SectorElement& element : near) {
    json shapes = json::array();
    for (const json& s : upload["sector"])
      if (s["region"] == element.region) shapes.push_back(s);
    for (const Point& p : element.points) {
      ++points;
      EXPECT_TRUE(OnSomeFeature(p, shapes, ref)) << "sector element " << element.name;
    }
  }
  EXPECT_GT(points, 100) << "the check looked at too little to mean anything";
}

}  // namespace upload_check
