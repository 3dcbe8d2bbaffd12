/*
 * Builds a Sector from airport descriptions and manages which runway ends are active.
 * AddSectorEntry takes a description in place or from a file, and both ways lead to ReadAirport,
 * which appends to the same Sector, so repeated calls gather several airports. Runways of all
 * airports share one list and are found by their airport's code. ReadActiveSetup checks a setup
 * against the sector without changing it, so the airports must be added first; ApplyActiveSetup
 * then sets the flags that DescribeActiveSetup and AirportIsActive read.
 */
#include "sim/sector.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sim/json_reader.h"

using nlohmann::json;

namespace {

// Goes through the runways added so far, in order: runways 04/22 and 12/30 give 04, 22, 12, 30. An
// airport without runways and an unknown one both give an empty list.
std::vector<std::string> EndsOf(const Sector& sector, const std::string& icao) {
  std::vector<std::string> ends;
  for (const SectorRunway& runway : sector.runways)
    if (runway.airport == icao)
      for (const RunwayEnd& end : runway.ends) ends.push_back(end.designator);
  return ends;
}

// Needed beside EndsOf, whose empty list cannot tell an unknown airport from one without runways.
// The comparison is exact, including case.
bool KnowsAirport(const Sector& sector, const std::string& icao) {
  for (const SectorAirport& airport : sector.airports)
    if (airport.icao == icao) return true;
  return false;
}

// A missing key gives an empty list, the same as an empty array: no end is active for that use.
// Repeated designators are kept; ApplyActiveSetup only asks whether a name occurs, so they make no
// difference there.
std::vector<std::string> ReadEndList(const JsonObject& object, std::string_view key,
                                     const std::vector<std::string>& known) {
  std::vector<std::string> ends;
  if (!object.Has(key)) return ends;
  const std::string path = object.PathOf(key);
  const json& list = ReadArray(object.value().at(key), path);
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string designator = ReadText(list[i], ElementPath(path, i));
    if (std::find(known.begin(), known.end(), designator) == known.end()) {
      std::string names;
      for (const std::string& k : known) names += (names.empty() ? "" : ", ") + k;
      FailAt(ElementPath(path, i), "no runway end \"" + designator + "\" at this airport (it has " +
                                       (names.empty() ? std::string("none") : names) + ")");
    }
    ends.push_back(std::move(designator));
  }
  return ends;
}

SectorShape ReadShape(const json& value, const std::string& path) {
  JsonObject object(value, path);
  SectorShape shape;
  shape.name = object.TextOr("name", "");
  shape.colour = object.TextOr("colour", "");
  std::uint32_t rgb = 0;
  // An empty colour means none was given and skips the parser. The parsed number is used only for
  // this check; the shape keeps the text.
  if (!shape.colour.empty() && !ParseHexColour(shape.colour, &rgb))
    FailAt(object.PathOf("colour"), "expected a colour \"#rrggbb\", found \"" + shape.colour + "\"");
  const json& points = ReadArray(object.Required("pts", "a list of [latitude, longitude]"),
                                 object.PathOf("pts"));
  for (std::size_t i = 0; i < points.size(); ++i) {
    LatLon p;
    ReadLatLon(points[i], ElementPath(object.PathOf("pts"), i), &p.lat, &p.lon);
    shape.points.push_back(p);
  }
  return shape;
}

SectorRunway ReadRunway(const json& value, const std::string& path, const std::string& icao) {
  JsonObject object(value, path);
  SectorRunway runway;
  runway.airport = icao;
  const std::string endsPath = object.PathOf("ends");
  const json& ends = ReadArray(object.Required("ends", "the runway's two ends"), endsPath);
  // Must come before the loop, which reads exactly the elements 0 and 1.
  if (ends.size() != 2) FailAt(endsPath, "expected exactly 2 runway ends, found " + std::to_string(ends.size()));
  for (int i = 0; i < 2; ++i) {
    JsonObject end(ends[i], ElementPath(endsPath, i));
    runway.ends[i].designator = end.Text("designator", "the runway end's name, e.g. \"22\"");
    // Active lists refer to an end by its designator, so an end without one could not be named
    // properly.
    if (runway.ends[i].designator.empty()) FailAt(end.PathOf("designator"), "must not be empty");
    runway.ends[i].position = {end.Number("lat", "the end's latitude"),
                               end.Number("lon", "the end's longitude")};
    // Reported at the end as a whole, since the check covers latitude and longitude together.
    CheckLatLon(runway.ends[i].position.lat, runway.ends[i].position.lon, end.path());
    runway.ends[i].displacedMetres = end.NumberOr("displaced", 0);
    if (!(runway.ends[i].displacedMetres >= 0)) FailAt(end.PathOf("displaced"), "must not be negative");
  }
  // The fallback joins both designators, such as "04/22", so it has to wait until the loop has
  // read them.
  runway.name = object.TextOr("name", runway.ends[0].designator + "/" + runway.ends[1].designator);
  runway.widthMetres = object.NumberOr("width", runway.widthMetres);
  // Both limits are excluded: 0 and 1000 fail, 999.5 passes.
  if (!(runway.widthMetres > 0 && runway.widthMetres < 1000))
    FailAt(object.PathOf("width"), "must be a width in metres above 0 (and below 1000)");
  return runway;
}

SectorGate ReadGate(const json& value, const std::string& path) {
  JsonObject object(value, path);
  SectorGate gate;
  gate.name = object.Text("name", "the gate's name");
  gate.position = {object.Number("lat", "the gate's latitude"), object.Number("lon", "the gate's longitude")};
  CheckLatLon(gate.position.lat, gate.position.lon, path);
  // A missing heading becomes 0 and cannot be told from a given 0 afterwards. Both 0 and 360 are
  // accepted and stored as written.
  gate.headingDeg = object.NumberOr("heading", 0);
  if (!(gate.headingDeg >= 0 && gate.headingDeg <= 360)) FailAt(object.PathOf("heading"), "must be within 0..360 degrees");
  gate.node = object.TextOr("node", "");
  return gate;
}

// One airport description; keys the sim does not use are allowed, as the
// airport data carries more than the host needs.
void ReadAirport(Sector& sector, const json& value, const std::string& path,
                 const std::filesystem::path& folder) {
  JsonObject object(value, path);
  SectorAirport airport;
  airport.icao = object.Text("icao", "the airport's ICAO code");
  if (airport.icao.empty()) FailAt(object.PathOf("icao"), "must not be empty");
  airport.name = object.TextOr("name", "");
  if (object.Has("arp")) {
    ReadLatLon(object.value().at("arp"), object.PathOf("arp"), &airport.position.lat,
               &airport.position.lon);
    // Set only after the coordinates have been read, so that 0, 0 from the defaults is not taken
    // for a given position.
    airport.hasPosition = true;
  }
  airport.elevationFt = object.NumberOr("elevFt", 0);
  // Empty for an airport described inside the scenario; for a sector file, the folder that file
  // lies in.
  airport.folder = folder;
  if (object.Has("gates")) {
    const json& gates = ReadArray(object.value().at("gates"), object.PathOf("gates"));
    for (std::size_t i = 0; i < gates.size(); ++i)
      airport.gates.push_back(ReadGate(gates[i], ElementPath(object.PathOf("gates"), i)));
  }
  // From here on the sector is changed piece by piece. An error further down leaves this airport
  // and what was read so far in place, so a sector is not fit for use after an InputError.
  sector.airports.push_back(airport);

  if (object.Has("runways")) {
    const json& runways = ReadArray(object.value().at("runways"), object.PathOf("runways"));
    for (std::size_t i = 0; i < runways.size(); ++i)
      sector.runways.push_back(ReadRunway(runways[i], ElementPath(object.PathOf("runways"), i), airport.icao));
  }
  for (const char* key : {"geo", "regions"}) {
    if (!object.Has(key)) continue;
    const json& shapes = ReadArray(object.value().at(key), object.PathOf(key));
    // The key is wrapped in a string_view because == on two char pointers would compare addresses,
    // not text. The reference makes the shapes land in the sector's own list.
    auto& into = std::string_view(key) == "geo" ? sector.geo : sector.regions;
    for (std::size_t i = 0; i < shapes.size(); ++i)
      into.push_back(ReadShape(shapes[i], ElementPath(object.PathOf(key), i)));
  }
  if (object.Has("active")) {
    JsonObject active(object.value().at("active"), object.PathOf("active"));
    // The "runways" part above must have run, or EndsOf would find no ends and each name in the
    // lists would be refused. The result is only recorded; the flags on the ends stay as they are.
    const std::vector<std::string> known = EndsOf(sector, airport.icao);
    sector.ownActive[airport.icao] = {ReadEndList(active, "dep", known), ReadEndList(active, "arr", known)};
  }
}

// The second argument is the place in the scenario, used for the error alone. An empty file gives
// an empty string, which the JSON parser then rejects.
std::string ReadWholeFile(const std::filesystem::path& file, const std::string& path) {
  std::ifstream in(file, std::ios::binary);
  if (!in) FailAt(path, "cannot read sector file " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Accepts exactly "#" and six hex digits in either case. The result is written only on success,
// and a null pointer is allowed for a caller that wants just the check.
bool ParseHexColour(const std::string& text, std::uint32_t* rgb) {
  if (text.size() != 7 || text[0] != '#') return false;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    // Each digit moves the earlier ones up by four bits, so red ends in the highest of the three
    // bytes: for "#ff8000" the value is 255 after "ff", 4088 after "8" and 16744448 at the end.
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  if (rgb) *rgb = value;
  return true;
}

void AddSectorEntry(Sector& sector, const json& entry, const std::filesystem::path& scenarioFolder,
                    const std::string& path) {
  if (entry.is_object()) {
    ReadAirport(sector, entry, path, {});
    return;
  }
  if (!entry.is_string()) FailAt(path, "a sector file name or an airport description object", entry);
  // A relative name is taken from the scenario's folder; joining an absolute path replaces that
  // folder altogether.
  const std::filesystem::path file = scenarioFolder / entry.get<std::string>();
  const std::string text = ReadWholeFile(file, path);
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    FailAt(path, "sector file " + file.string() + " is not valid JSON: " + e.what());
  }
  // The empty path makes inner errors count from the top of the sector file. The catch puts the
  // scenario entry and the file name in front, so the message leads from the scenario to the exact
  // member.
  try {
    ReadAirport(sector, doc, "", file.parent_path());
  } catch (const InputError& e) {
    FailAt(path, "sector file " + file.string() + ": " + e.what());
  }
}

ActiveSetup ReadActiveSetup(const json& value, const std::string& path, const Sector& sector) {
  // Checked first because items() also works on an array, where it would hand out indexes as
  // airport codes.
  if (!value.is_object()) FailAt(path, "an object of ICAO code -> {\"dep\": [...], \"arr\": [...]}", value);
  ActiveSetup setup;
  for (const auto& item : value.items()) {
    const std::string where = MemberPath(path, item.key());
    if (!KnowsAirport(sector, item.key())) FailAt(where, "no airport " + item.key() + " in the sector");
    JsonObject ends(item.value(), where);
    ends.AllowOnly({"dep", "arr"});
    const std::vector<std::string> known = EndsOf(sector, item.key());
    // An airport named with an empty object gets two empty lists, which switches its ends off when
    // applied; an airport not named has no entry at all.
    setup[item.key()] = {ReadEndList(ends, "dep", known), ReadEndList(ends, "arr", known)};
  }
  return setup;
}

// For an airport in the setup, both flags of each end are overwritten; other airports keep theirs.
// If 22 was active for both uses on 04/22 and the setup gives "dep": ["04"] and no "arr", 04
// becomes active for departure and 22 for nothing. Names are not checked here: an unknown
// designator has no effect.
void ApplyActiveSetup(Sector& sector, const ActiveSetup& setup) {
  for (SectorRunway& runway : sector.runways) {
    auto it = setup.find(runway.airport);
    if (it == setup.end()) continue;
    const ActiveEnds& active = it->second;
    for (RunwayEnd& end : runway.ends) {
      end.activeDeparture = std::count(active.departure.begin(), active.departure.end(), end.designator) > 0;
      end.activeArrival = std::count(active.arrival.begin(), active.arrival.end(), end.designator) > 0;
    }
  }
}

// Each airport gets an entry, even with nothing active, in the form ReadActiveSetup accepts. The
// explicit object() and array() matter: a plain json starts as null, so empty results would
// otherwise be written as null.
json DescribeActiveSetup(const Sector& sector) {
  json out = json::object();
  for (const SectorAirport& airport : sector.airports) {
    json dep = json::array(), arr = json::array();
    for (const SectorRunway& runway : sector.runways) {
      if (runway.airport != airport.icao) continue;
      for (const RunwayEnd& end : runway.ends) {
        if (end.activeDeparture) dep.push_back(end.designator);
        if (end.activeArrival) arr.push_back(end.designator);
      }
    }
    out[airport.icao] = {{"dep", dep}, {"arr", arr}};
  }
  return out;
}

// The last argument picks the flag: departures if true, arrivals if false. One matching end is
// enough, and an unknown airport gives false.
bool AirportIsActive(const Sector& sector, const std::string& icao, bool departure) {
  for (const SectorRunway& runway : sector.runways) {
    if (runway.airport != icao) continue;
    for (const RunwayEnd& end : runway.ends)
      if (departure ? end.activeDeparture : end.activeArrival) return true;
  }
  return false;
}
