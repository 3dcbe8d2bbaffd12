#include "localservice/airport_data.h"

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
  static const nlohmann::json empty = nlohmann::json::array();
  auto it = document.find(key);
  return it != document.end() && it->is_array() ? *it : empty;
}

}  // namespace

std::map<std::string, LightInfo> IndexLights(const nlohmann::json& holds) {
  std::map<std::string, LightInfo> lights;
  std::map<std::string, std::vector<std::string>> barRunways;
  for (const auto& item : ArrayMember(holds, "holds")) {
    const std::string id = item.is_object() ? StringMember(item, "id") : std::string();
    if (id.empty()) continue;
    LightInfo bar{LightKind::Bar, id, StringList(item, "runways"), StringMember(item, "link"),
                  BoolMember(item, "noentry")};
    barRunways[id] = bar.runways;
    const std::string type = StringMember(item, "type");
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
  if (ec) {
    error = dataDir + ": " + ec.message();
    return false;
  }
  for (const auto& folder : folders) {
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
    airport.runwaysEtag = EntityTagOf(airport.runwaysText);
    if (fs::exists(folder / "status.json")) {
      if (!ReadJsonFile(folder / "status.json", airport.initialStatus, error)) return false;
    } else {
      airport.initialStatus = nlohmann::json::object();
    }
    airport.lights = IndexLights(airport.holds);
    airports.push_back(std::move(airport));
  }
  return true;
}
