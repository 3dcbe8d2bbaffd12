#include "state/traffic.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <nlohmann/json.hpp>

#include "platform/host/RevaDiridPlugIn.h"
#include "platform/sys/clock.h"
#include "state/geometry.h"
#include "state/shared_state.h"
#include "util/json_number.h"
#include "util/text.h"

namespace {

using RevaDiridPlugIn::CFlightPlan;
using RevaDiridPlugIn::CFlightPlanData;
using RevaDiridPlugIn::CRadarTarget;
using RevaDiridPlugIn::CRadarTargetPositionData;

// About one object of the document, so the text is allocated once per build.
constexpr std::size_t kBytesPerTarget = 160;


// `text` into `buffer`, reusing its storage; a null text is empty.
void Assign(std::string& buffer, const char* text) {
  if (text) {
    buffer.assign(text);
  } else {
    buffer.clear();
  }
}

double RoundToFiveDecimals(double value) { return std::round(value * 100000.0) / 100000.0; }

// The nearest airport within the traffic radius, or null. Distances are
// compared squared: the order is that of the distances themselves.
const std::string* NearestAirport(const std::map<std::string, LatLon>& airports, const LatLon& p) {
  const double kx = kMetresPerDegree * std::cos(p.lat * kPiP1 / 180.0);
  double best = 1e24;  // (1e12 m)^2
  const std::string* nearest = nullptr;
  for (const auto& [code, position] : airports) {  // ascending codes: a tie keeps the first
    const double north = (p.lat - position.lat) * kMetresPerDegree;
    const double east = (p.lon - position.lon) * kx;
    const double d = north * north + east * east;
    if (d < best) {
      best = d;
      nearest = &code;
    }
  }
  return (nearest && best <= kTrafficRadiusM * kTrafficRadiusM) ? nearest : nullptr;
}

// One target's values, gathered before its object is written (the members
// go out in key order). The texts reuse their storage from target to target.
struct TargetValues {
  std::string callsign, type, rwy, groundState, origin, destination;
  char wake = 0;
  const std::string* airport = nullptr;
  double lat = 0, lon = 0;
  int alt = 0, gs = 0, hdg = 0, age = 0;
  bool hasPlan = false, dep = false, arr = false;
};

// Reads the flight-plan members of one target.
void ReadFlightPlan(TargetValues& v, const CFlightPlan& plan) {
  const CFlightPlanData data = plan.GetFlightPlanData();
  Assign(v.type, data.GetAircraftFPType());
  v.wake = data.GetAircraftWtc();
  Assign(v.origin, data.GetOrigin());
  Assign(v.destination, data.GetDestination());
  const std::string_view origin = TrimmedBlanks(v.origin);
  const std::string_view destination = TrimmedBlanks(v.destination);
  v.dep = origin == *v.airport;
  v.arr = !v.dep && destination == *v.airport;
  if (v.dep) {
    Assign(v.rwy, data.GetDepartureRwy());
  } else if (v.arr) {
    Assign(v.rwy, data.GetArrivalRwy());
  } else {
    v.rwy.clear();
  }
  Assign(v.groundState, plan.GetGroundState());
}

// Each piece is written exactly as the JSON library's compact dump writes
// it. Texts that need escaping or are not valid UTF-8 (rare) go through the
// library itself, so bad bytes become U+FFFD instead of ending the timer call.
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

// Writes the target as a compact object with its keys in byte order, as the
// library orders them.
void AppendTarget(std::string& out, const TargetValues& v) {
  out += "{\"age\":";
  AppendJsonInteger(out, v.age);
  out += ",\"alt\":";
  AppendJsonInteger(out, v.alt);
  out += ",\"ap\":";
  AppendText(out, *v.airport);
  if (v.arr) out += ",\"arr\":1";
  out += ",\"cs\":";
  AppendText(out, v.callsign);
  if (v.dep) out += ",\"dep\":1";
  out += ",\"gs\":";
  AppendJsonInteger(out, v.gs);
  out += ",\"hdg\":";
  AppendJsonInteger(out, v.hdg);
  out += ",\"lat\":";
  AppendJsonReal(out, v.lat);
  out += ",\"lon\":";
  AppendJsonReal(out, v.lon);
  if (v.hasPlan) {
    if (!v.rwy.empty()) {
      out += ",\"rwy\":";
      AppendText(out, v.rwy);
    }
    if (!v.groundState.empty()) {
      out += ",\"st\":";
      AppendText(out, v.groundState);
    }
    if (!v.type.empty()) {
      out += ",\"type\":";
      AppendText(out, v.type);
    }
    if (v.wake != '\0' && v.wake != '?') {
      out += ",\"wtc\":";
      AppendText(out, std::string_view(&v.wake, 1));
    }
  }
  out += '}';
}

}  // namespace

void CollectTraffic(RevaDiridPlugIn::CPlugIn& host, double now, TrafficSnapshot& snapshot) {
  // The targets' records and texts keep their storage from call to call:
  // this runs on every timer call with every target on the scope.
  static std::atomic<std::uint64_t> serials{0};
  snapshot.serial = ++serials;
  std::size_t count = 0;
  for (CRadarTarget target = host.RadarTargetSelectFirst(); target.IsValid();
       target = host.RadarTargetSelectNext(target)) {
    const CRadarTargetPositionData position = target.GetPosition();
    const char* callsign = target.GetCallsign();
    if (!position.IsValid() || !callsign || !*callsign) continue;

    if (count == snapshot.targets.size()) snapshot.targets.emplace_back();
    TrafficTarget& t = snapshot.targets[count++];
    t.callsign.assign(callsign);
    const RevaDiridPlugIn::CPosition p = position.GetPosition();
    t.position = {p.m_Latitude, p.m_Longitude};
    t.altitudeFt = position.GetPressureAltitude();
    t.groundSpeedKt = position.GetReportedGS();
    t.headingDeg = position.GetReportedHeadingTrueNorth();
    t.sampledAt = now;
    t.receivedTime = position.GetReceivedTime();

    const CFlightPlan plan = target.GetCorrelatedFlightPlan();
    t.hasPlan = plan.IsValid();
    if (!t.hasPlan) {
      t.origin.clear();
      t.aircraftType.clear();
      t.arrivalRunway.clear();
      t.departureRunway.clear();
      t.departing = false;
      continue;
    }
    const CFlightPlanData data = plan.GetFlightPlanData();
    Assign(t.origin, data.GetOrigin());
    Assign(t.aircraftType, data.GetAircraftFPType());
    Assign(t.arrivalRunway, data.GetArrivalRwy());
    Assign(t.departureRunway, data.GetDepartureRwy());
    const char* groundState = plan.GetGroundState();
    t.departing = groundState && std::string_view(groundState) == "DEPA";
  }
  snapshot.targets.resize(count);
}

std::string BuildTrafficDocument(RevaDiridPlugIn::CPlugIn& host,
                                 const std::map<std::string, LatLon>& airports) {
  if (airports.empty()) return {};
  std::string document;
  TargetValues v;
  std::size_t count = 0;
  for (CRadarTarget target = host.RadarTargetSelectFirst(); target.IsValid() && count < kTrafficMaxTargets;
       target = host.RadarTargetSelectNext(target)) {
    const CRadarTargetPositionData position = target.GetPosition();
    const char* callsign = target.GetCallsign();
    if (!position.IsValid() || !callsign || !*callsign) continue;
    const RevaDiridPlugIn::CPosition p = position.GetPosition();
    v.airport = NearestAirport(airports, {p.m_Latitude, p.m_Longitude});
    if (!v.airport) continue;

    v.callsign.assign(callsign);
    v.lat = RoundToFiveDecimals(p.m_Latitude);
    v.lon = RoundToFiveDecimals(p.m_Longitude);
    v.alt = position.GetPressureAltitude();
    v.gs = position.GetReportedGS();
    v.hdg = position.GetReportedHeadingTrueNorth();
    v.age = position.GetReceivedTime();
    const CFlightPlan plan = target.GetCorrelatedFlightPlan();
    v.hasPlan = plan.IsValid();
    v.dep = v.arr = false;
    if (v.hasPlan) ReadFlightPlan(v, plan);
    if (count++ == 0) {
      document.reserve(kTrafficMaxTargets * kBytesPerTarget);
      document += '[';
    } else {
      document += ',';
    }
    AppendTarget(document, v);
  }
  if (count > 0) document += ']';
  return document;
}

std::atomic<std::int64_t> statePushDueAt{0};

namespace {

TrafficDocumentWriter writerForTest = nullptr;  // host thread
// When the document was last built; host thread.
bool builtOnce = false;
std::int64_t lastBuild = 0;

}  // namespace

void SetTrafficDocumentWriterForTest(TrafficDocumentWriter writer) { writerForTest = writer; }

void BuildTrafficJson(RevaDiridPlugIn::CPlugIn& host) {
  const std::int64_t now = SteadyNanoseconds();
  if (builtOnce && (now < lastBuild || now - lastBuild < kTrafficPeriodNs)) return;
  const std::int64_t pushDue = statePushDueAt.load();
  if (pushDue != 0 && pushDue - now > kTrafficLeadNs) return;
  BuildTrafficJsonNow(host);
}

void BuildTrafficJsonNow(RevaDiridPlugIn::CPlugIn& host) {
  builtOnce = true;
  lastBuild = SteadyNanoseconds();

  std::map<std::string, LatLon> airports;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    airports = airportPositions;
  }
  std::string document = (writerForTest ? writerForTest : BuildTrafficDocument)(host, airports);
  std::lock_guard<std::mutex> lock(stateMutex);
  trafficJson = std::move(document);
}
