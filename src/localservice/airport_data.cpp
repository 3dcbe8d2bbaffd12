/*
 * Reads the airport folders into memory and derives what the service looks up later. LoadAirports
 * first collects the folders that qualify, then reads each one's files through ReadJsonFile, which
 * turns read and parse faults into an error text. From the parsed documents it builds the light
 * index, the edge lengths and the entity tag. A missing optional file gets a default, but one that
 * is present and broken ends the whole load. Inside a document the helpers are lenient: a member
 * that is absent or of the wrong type reads as empty or false.
 */
#include "localservice/airport_data.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "localservice/http_text.h"

namespace {

bool ReadWholeFile(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  // An empty file counts as read here and is then refused by ReadJsonFile as not JSON.
  text = s.str();
  return static_cast<bool>(in) || in.eof();
}

bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& document, std::string& error) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    error = path.string() + ": cannot be read";
    return false;
  }
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    error = path.string() + ": not JSON (" + e.what() + ")";
    return false;
  }
  if (!document.is_object()) {
    error = path.string() + ": expected a JSON object at the top";
    return false;
  }
  return true;
}

// Elements that are not strings are dropped and the rest keep their order.
std::vector<std::string> StringList(const nlohmann::json& item, const char* key) {
  std::vector<std::string> list;
  auto it = item.find(key);
  if (it == item.end() || !it->is_array()) return list;
  for (const auto& element : *it) {
    if (element.is_string()) list.push_back(element.get<std::string>());
  }
  return list;
}

std::string StringMember(const nlohmann::json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool BoolMember(const nlohmann::json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_boolean() && it->get<bool>();
}

const nlohmann::json& ArrayMember(const nlohmann::json& document, const char* key) {
  // Static, because the function returns a reference and the fallback has to outlive the call.
  static const nlohmann::json empty = nlohmann::json::array();
  auto it = document.find(key);
  return it != document.end() && it->is_array() ? *it : empty;
}

// Two numbers of an array as latitude and longitude; false otherwise.
bool PointOf(const nlohmann::json& value, double& lat, double& lon) {
  // Both values are checked before either is written, so lat and lon keep their old contents on
  // false.
  if (!value.is_array() || value.size() < 2 || !value[0].is_number() || !value[1].is_number()) return false;
  lat = value[0].get<double>();
  lon = value[1].get<double>();
  return true;
}

}  // namespace

std::map<std::int32_t, double> EdgeLengths(const nlohmann::json& network) {
  std::map<std::int32_t, double> lengths;
  const auto nodes = network.find("nodes");
  if (nodes == network.end() || !nodes->is_object()) return lengths;
  for (const auto& edge : ArrayMember(network, "edges")) {
    if (!edge.is_object()) continue;
    const auto id = edge.find("id");
    const auto a = nodes->find(StringMember(edge, "a"));
    const auto b = nodes->find(StringMember(edge, "b"));
    if (id == edge.end() || !id->is_number_integer() || a == nodes->end() || b == nodes->end()) continue;
    const std::int64_t number = id->get<std::int64_t>();
    // The map is keyed by 32-bit ids, so anything outside that range is left out before the cast
    // below could change it.
    if (number < 0 || number > INT32_MAX) continue;
    std::vector<std::pair<double, double>> points;
    double lat = 0.0;
    double lon = 0.0;
    // A point that cannot be read is skipped and its neighbours are joined directly. With fewer
    // than two points left, the edge is still listed, with length 0.
    if (PointOf(*a, lat, lon)) points.emplace_back(lat, lon);
    for (const auto& point : ArrayMember(edge, "shape")) {
      if (PointOf(point, lat, lon)) points.emplace_back(lat, lon);
    }
    if (PointOf(*b, lat, lon)) points.emplace_back(lat, lon);
    double length = 0.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      // Degrees become metres at 111320 per degree, and the east part shrinks with the cosine of
      // the segment's starting latitude. For example, 0.001 degrees is 111.32 m northwards, but
      // 55.66 m eastwards at latitude 60.
      const double north = (points[i + 1].first - points[i].first) * 111320.0;
      const double east =
          (points[i + 1].second - points[i].second) * 111320.0 * std::cos(points[i].first * 3.141592653589793 / 180.0);
      length += std::hypot(north, east);
    }
    // When two edges share an id, the later one replaces the earlier.
    lengths[static_cast<std::int32_t>(number)] = length;
  }
  return lengths;
}

PublishedTaxiNetwork PublishTaxiNetwork(const nlohmann::json& document) {
  PublishedTaxiNetwork network;
  // The text is filled even for a document that is not an object; the revisions and lengths then
  // stay empty.
  network.text = document.dump();
  if (!document.is_object()) return network;
  network.pubRev = StringMember(document, "pubRev");
  network.geomRev = StringMember(document, "geomRev");
  network.edgeLengths = EdgeLengths(document);
  return network;
}

std::map<std::string, LightInfo> IndexLights(const nlohmann::json& holds) {
  std::map<std::string, LightInfo> lights;
  // Remembers the runways of each bar by id, since a lead-on line names only its bar. The holds
  // therefore have to be read before the lead-on lines.
  std::map<std::string, std::vector<std::string>> barRunways;
  for (const auto& item : ArrayMember(holds, "holds")) {
    const std::string id = item.is_object() ? StringMember(item, "id") : std::string();
    if (id.empty()) continue;
    LightInfo bar{LightKind::Bar, id, StringList(item, "runways"), StringMember(item, "link"),
                  BoolMember(item, "noentry")};
    barRunways[id] = bar.runways;
    const std::string type = StringMember(item, "type");
    // Such a record gives two lights: id "A1" of type "bar+ihp" is entered as "A1" and as
    // "IHP-A1", both with the same runways. The runways are copied here, before bar is moved away
    // below.
    if (type == "ihp" || type == "bar+ihp") {
      lights["IHP-" + id] = LightInfo{LightKind::Ihp, id, bar.runways};
    }
    lights[id] = std::move(bar);
  }
  for (const auto& item : ArrayMember(holds, "relAnchors")) {
    const std::string id = item.is_object() ? StringMember(item, "id") : std::string();
    if (!id.empty()) lights["REL-" + id] = LightInfo{LightKind::Rel, id, StringList(item, "runways")};
  }
  for (const auto& item : ArrayMember(holds, "leadOn")) {
    const std::string id = item.is_object() ? StringMember(item, "id") : std::string();
    if (id.empty()) continue;
    auto runways = barRunways.find(StringMember(item, "bar"));
    // A lead-on line whose bar is unknown is still listed, but with no runways.
    lights["LEAD-" + id] = LightInfo{LightKind::LeadOn, id,
                                     runways != barRunways.end() ? runways->second
                                                                 : std::vector<std::string>{}};
  }
  return lights;
}

bool LoadAirports(const std::string& dataDir, std::vector<AirportData>& airports,
                  std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(dataDir, ec)) {
    error = dataDir + ": not a folder";
    return false;
  }
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(dataDir, ec)) {
    if (entry.is_directory() && IsAirportCode(entry.path().filename().string()) &&
        fs::exists(entry.path() / "holds.json")) {
      folders.push_back(entry.path());
    }
  }
  // If the folder could not be opened, the loop above ran zero times; only this check tells that
  // from a folder without airports.
  if (ec) {
    error = dataDir + ": " + ec.message();
    return false;
  }
  for (const auto& folder : folders) {
    // Airports are appended one by one, so after a failure the list still holds those loaded
    // before it.
    AirportData airport;
    airport.icao = UpperCase(folder.filename().string());
    if (!ReadJsonFile(folder / "holds.json", airport.holds, error)) return false;
    airport.mapRevision = StringMember(airport.holds, "mapRev");
    if (fs::exists(folder / "runways.json")) {
      nlohmann::json runways;
      if (!ReadJsonFile(folder / "runways.json", runways, error)) return false;
      airport.runwaysText = runways.dump();
    } else {
      airport.runwaysText = R"({"runways":[]})";
    }
    // The tag is made from the exact text stored, after either branch has set it, so it also
    // covers the empty default.
    airport.runwaysEtag = EntityTagOf(airport.runwaysText);
    if (fs::exists(folder / "status.json")) {
      if (!ReadJsonFile(folder / "status.json", airport.initialStatus, error)) return false;
    } else {
      airport.initialStatus = nlohmann::json::object();
    }
    airport.lights = IndexLights(airport.holds);
    if (fs::exists(folder / "taxinet.json")) {
      nlohmann::json network;
      if (!ReadJsonFile(folder / "taxinet.json", network, error)) return false;
      airport.taxiNetwork = PublishTaxiNetwork(network);
    }
    if (fs::exists(folder / "stdroutes.json")) {
      nlohmann::json routes;
      if (!ReadJsonFile(folder / "stdroutes.json", routes, error)) return false;
      airport.standardRoutesText = routes.dump();
    }
    airports.push_back(std::move(airport));
  }
  return true;
}
