#include "support/traffic_reference.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <nlohmann/json.hpp>

#include "platform/host/RevaDiridPlugIn.h"
#include "state/geometry.h"
#include "state/traffic.h"

namespace {

using RevaDiridPlugIn::CFlightPlan;
using RevaDiridPlugIn::CFlightPlanData;
using RevaDiridPlugIn::CRadarTarget;
using RevaDiridPlugIn::CRadarTargetPositionData;

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// As the plug-in's TrimBlanks: without leading and trailing blanks and tabs.
// (Written here so the test helpers link without the plug-in's library.)
std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

double RoundToFiveDecimals(double value) { return std::round(value * 100000.0) / 100000.0; }

// The nearest airport within the traffic radius, or null.
const std::string* NearestAirport(const std::map<std::string, LatLon>& airports, const LatLon& p) {
  const double kx = kMetresPerDegree * std::cos(p.lat * kPiP1 / 180.0);
  double best = 1e12;
  const std::string* nearest = nullptr;
  for (const auto& [code, position] : airports) {  // ascending codes: a tie keeps the first
    const double north = (p.lat - position.lat) * kMetresPerDegree;
    const double east = (p.lon - position.lon) * kx;
    const double d = std::hypot(north, east);
    if (d < best) {
      best = d;
      nearest = &code;
    }
  }
  return (nearest && best <= kTrafficRadiusM) ? nearest : nullptr;
}

// One object of the traffic document; optional members are empty or false.
struct TrafficEntry {
  std::string cs, ap, type, wtc, rwy, st;
  double lat = 0, lon = 0;
  int alt = 0, gs = 0, hdg = 0, age = 0;
  bool dep = false, arr = false;
};

// Fills the flight-plan members of one target's entry.
void AddFlightPlan(TrafficEntry& entry, const CFlightPlan& plan) {
  const CFlightPlanData data = plan.GetFlightPlanData();
  entry.type = Text(data.GetAircraftFPType());
  const char wake = data.GetAircraftWtc();
  if (wake != '\0' && wake != '?') entry.wtc = std::string(1, wake);

  const std::string origin = TrimBlanks(Text(data.GetOrigin()));
  const std::string destination = TrimBlanks(Text(data.GetDestination()));
  entry.dep = origin == entry.ap;
  entry.arr = !entry.dep && destination == entry.ap;
  if (entry.dep) {
    entry.rwy = Text(data.GetDepartureRwy());
  } else if (entry.arr) {
    entry.rwy = Text(data.GetArrivalRwy());
  }
  entry.st = Text(plan.GetGroundState());
}

// The document is written by hand because building it as a tree of JSON
// values costs most of a timer call; each piece is written exactly as the
// JSON library's compact dump writes it, and texts that need escaping or are
// not valid UTF-8 go through the library itself (bad bytes become U+FFFD
// instead of ending the timer call).
void AppendText(std::string& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
  });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

// Opens a member of the object being written: a comma unless it is the first.
void AppendKey(std::string& out, const char* key) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void AppendMember(std::string& out, const char* key, std::string_view text) {
  AppendKey(out, key);
  AppendText(out, text);
}

void AppendMember(std::string& out, const char* key, long long number) {
  AppendKey(out, key);
  out += std::to_string(number);
}

void AppendReal(std::string& out, const char* key, double number) {
  AppendKey(out, key);
  out += nlohmann::json(number).dump();
}

// Writes the entry as a compact object with its keys in byte order, as the
// library orders them.
void AppendEntry(std::string& out, const TrafficEntry& e) {
  out += '{';
  AppendMember(out, "age", e.age);
  AppendMember(out, "alt", e.alt);
  AppendMember(out, "ap", e.ap);
  if (e.arr) AppendMember(out, "arr", 1);
  AppendMember(out, "cs", e.cs);
  if (e.dep) AppendMember(out, "dep", 1);
  AppendMember(out, "gs", e.gs);
  AppendMember(out, "hdg", e.hdg);
  AppendReal(out, "lat", e.lat);
  AppendReal(out, "lon", e.lon);
  if (!e.rwy.empty()) AppendMember(out, "rwy", e.rwy);
  if (!e.st.empty()) AppendMember(out, "st", e.st);
  if (!e.type.empty()) AppendMember(out, "type", e.type);
  if (!e.wtc.empty()) AppendMember(out, "wtc", e.wtc);
  out += '}';
}

}  // namespace

std::string BuildTrafficDocumentReference(RevaDiridPlugIn::CPlugIn& host,
                                          const std::map<std::string, LatLon>& airports) {
  if (airports.empty()) return {};
  std::string document;
  std::size_t count = 0;
  for (CRadarTarget target = host.RadarTargetSelectFirst(); target.IsValid() && count < kTrafficMaxTargets;
       target = host.RadarTargetSelectNext(target)) {
    const CRadarTargetPositionData position = target.GetPosition();
    const char* callsign = target.GetCallsign();
    if (!position.IsValid() || !callsign || !*callsign) continue;
    const RevaDiridPlugIn::CPosition p = position.GetPosition();
    const std::string* airport = NearestAirport(airports, {p.m_Latitude, p.m_Longitude});
    if (!airport) continue;

    TrafficEntry entry;
    entry.cs = callsign;
    entry.ap = *airport;
    entry.lat = RoundToFiveDecimals(p.m_Latitude);
    entry.lon = RoundToFiveDecimals(p.m_Longitude);
    entry.alt = position.GetPressureAltitude();
    entry.gs = position.GetReportedGS();
    entry.hdg = position.GetReportedHeadingTrueNorth();
    entry.age = position.GetReceivedTime();
    const CFlightPlan plan = target.GetCorrelatedFlightPlan();
    if (plan.IsValid()) AddFlightPlan(entry, plan);
    document += count++ == 0 ? '[' : ',';
    AppendEntry(document, entry);
  }
  if (count > 0) document += ']';
  return document;
}
